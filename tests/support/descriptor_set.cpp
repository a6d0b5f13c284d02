// Descriptor files, the core plug-in's string lists and the sandboxed set folder.
#include "tests/support/descriptor_set.h"

#include <filesystem>
#include <fstream>
#include <new>

#include "datalink/resources/string_lists.h"
#include "framework/files/resource_strings.h"
#include "framework/text/string_bridges.h"
#include "framework/text/text_encoding.h"
#include "host/core/string_table.h"

// Turns descriptor text into file bytes, registers string lists for the running module, and keeps
// one set folder where descriptors are written and read back. Text goes from WriteDD through
// EncodeDDText to Write and onto the disk, and Read takes it up again through folder_. The log is
// optional: log_ is null until StartLog and after DisposeLog, and Read passes it on either way.
const char* Name(DDFileEncoding e) {
    switch (e) {
        case DDFileEncoding::kWindows1252: return "cp1252";
        case DDFileEncoding::kUtf8: return "utf8";
        case DDFileEncoding::kUtf8Bom: return "utf8bom";
        case DDFileEncoding::kUtf16LeBom: return "utf16le";
        default: return "utf16be";
    }
}

const char* Name(DDLineEnd e) { return e == DDLineEnd::kCR ? "cr" : e == DDLineEnd::kLF ? "lf" : "crlf"; }

std::string EncodeDDText(std::u16string_view text, DDFileEncoding encoding, DDLineEnd lineEnd) {
    const std::u16string end = lineEnd == DDLineEnd::kCR ? u"\r" : lineEnd == DDLineEnd::kLF ? u"\n" : u"\r\n";
    std::u16string lines;
    for (char16_t c : text) {
        // Only '\n' is replaced, so "a\nb" with kCRLF gives the four units a, \r, \n, b, while a
        // '\r' already in the text stays as it is.
        if (c == u'\n') lines += end;
        else lines.push_back(c);
    }
    std::string bytes;
    switch (encoding) {
        case DDFileEncoding::kWindows1252: {
            // One byte per UTF-16 unit is room enough for a single-byte code page; the count
            // returned then trims the buffer.
            bytes.resize(lines.size());
            const std::size_t n = ConvertFromUtf16(bytes.data(), bytes.size(), kZuEncodingWindows1252, lines.data(),
                                                   lines.size());
            bytes.resize(n);
            return bytes;
        }
        case DDFileEncoding::kUtf8Bom:
            bytes = "\xEF\xBB\xBF";
            [[fallthrough]];
        case DDFileEncoding::kUtf8:
            bytes += ToUtf8(lines);
            return bytes;
        default: {
            const bool little = encoding == DDFileEncoding::kUtf16LeBom;
            // The byte order mark takes the same path as the text, so it comes out as FF FE or FE
            // FF to match; 'A' becomes 41 00 or 00 41.
            for (char16_t unit : u"\uFEFF" + lines) {
                const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
                bytes.push_back(little ? low : high);
                bytes.push_back(little ? high : low);
            }
            return bytes;
        }
    }
}

// The address of a function linked into this program finds the module that the lists are
// registered under.
CoreStringLists::CoreStringLists(PluginID id, const char* name)
    : module_(ModuleOf(reinterpret_cast<const void*>(&CoreStringListResources))) {
    resources_.id = id;
    resources_.name = name;
    resources_.moduleResources = CoreStringListResources();
    // Registration gets the address of the member, so resources_ is filled in first.
    RegisterModuleResources(module_, &resources_);
    SetMacResourceSource(module_, kStringListResourceType);
    SetLogStringLists(static_cast<int16_t>(kLogTextsStringList), static_cast<int16_t>(kMessagesStringList));
}

CoreStringLists::~CoreStringLists() {
    // The resource source is cleared before the module's resources are unregistered, the reverse
    // of the constructor's order.
    SetMacResourceSource(nullptr, 0);
    UnregisterModuleResources(module_);
}

DescriptorSet::DescriptorSet() {
    std::filesystem::create_directories(sandbox_.Posix("set"));
    folderStatus_ = folder_.SetPath(sandbox_.Win(u"set"));
}

// The body runs before the members are destroyed, so the log goes while sandbox_ still exists.
DescriptorSet::~DescriptorSet() { DisposeLog(); }

void DescriptorSet::DisposeLog() {
    DisposeMessageLog(log_);
    log_ = nullptr;
}

ZuMessageLog* DescriptorSet::StartLog(ZuLogEntryCallback callback) {
    // The callback of a repeated call is ignored; call DisposeLog first to change it.
    if (log_ != nullptr) return log_;
    log_ = NewMessageLog(callback);
    if (log_ != nullptr) BeginLogSession(log_, 1, 0);
    return log_;
}

void DescriptorSet::Write(const std::string& name, std::string_view bytes) const {
    // The temporary stream closes at the end of the statement, so a Read that follows sees the
    // whole file; binary mode keeps the line ends as encoded.
    std::ofstream(sandbox_.Posix("set/" + name), std::ios::binary) << bytes;
}

void DescriptorSet::WriteDD(const std::string& name, std::u16string_view text, DDFileEncoding encoding,
                            DDLineEnd lineEnd) const {
    Write(name, EncodeDDText(text, encoding, lineEnd));
}

void DescriptorSet::Remove(const std::string& name) const { std::filesystem::remove(sandbox_.Posix("set/" + name)); }

bool DescriptorSet::Read(DataDescriptor*& dd, const char16_t* name, const char16_t* map, bool keyUpdate) const {
    // What dd held is freed before the read, so pointers into the old descriptor are dead even
    // when the read fails.
    FreeDataDescriptor(dd);
    return ReadDataDescriptor(dd, folder_, name, nullptr, map, keyUpdate, log_);
}
