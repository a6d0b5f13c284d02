// Fuzz target: arbitrary bytes read as a data descriptor, from a file of a set folder (read as
// Windows-1252 unless a byte-order mark or the text says otherwise) and from UTF-16 text in
// memory, with and without a log. A read either fails and holds nothing, or gives a
// descriptor whose fields, maps and texts are all in bounds (CheckDescriptor).
#include <cstring>

#include "fuzz/descriptor_fuzz_support.h"

namespace {

void ReadAndCheck(const ZuFile& folder, MacHandle text, ZuMessageLog* log) {
    DataDescriptor* dd = nullptr;
    const bool read = ReadDataDescriptor(dd, folder, u"dd.txt", text, u"", true, log);
    Require(read == (dd != nullptr));
    if (read) CheckDescriptor(dd);
    FreeDataDescriptor(dd);
    Require(dd == nullptr && MacOpenFileCount() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    DDFuzzSetting& setting = DDFuzzSetting::Get();
    setting.Write("dd.txt", data, size);
    ReadAndCheck(setting.Folder(), nullptr, setting.Log());

    MacHandle handle = NewMacHandle(static_cast<int64_t>(size));
    Require(handle != nullptr);
    if (size > 0) std::memcpy(handle->block, data, size);
    ReadAndCheck(setting.Folder(), handle, nullptr);
    Require(DisposeMacHandle(handle) == kMacNoError);
    return 0;
}
