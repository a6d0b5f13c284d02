// Fuzz target: the document-file reader. Any bytes must give a database or
// kDamagedFileError, never a crash; a database read must make its objects (which reads
// their images) and write itself back. The target puts the end marker and a correct
// checksum on inputs long enough to hold them, so the fuzzer reaches the structure behind.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/core/database.h"
#include "host/core/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Host* host = new Host();
    std::unique_ptr<DataBase> db;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() >= 32) {
        const std::size_t body = bytes.size() - 4;
        bytes.replace(body - 4, 4, "VEND");
        const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), body));
        for (int i = 0; i < 4; ++i) bytes[body + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
    if (DataBase::Deserialize(host->Model(), nullptr, bytes, &db) != kSuccess) return 0;
    for (UID uid : db->UIDs()) {
        IPMUnknown* object = db->Instantiate(uid, kIID_IUNKNOWN);
        if (object == nullptr) continue;
        for (const InterfaceEntry& e : host->Model().InterfacesOf(db->GetClass(uid))) {
            IPMUnknown* iface = object->QueryInterface(e.iid);
            if (iface != nullptr) iface->Release();
        }
        object->Release();
    }
    (void)db->Serialize();
    return 0;
}
