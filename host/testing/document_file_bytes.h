// A reader and writer of the document file written here, without the code under test: the
// objects with their images, so that tests can change one record and write the file back with
// a correct checksum (the byte table is in host/core/database_file.cpp).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace document_file_bytes {

// The whole of a file's bytes (empty when it cannot be read).
inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes written as a new file in file's place: a file emptied and written again is flushed to
// the disk when closed (ext4's auto_da_alloc), which makes thousands of them slow.
inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::remove(file);
    std::ofstream(file, std::ios::binary) << bytes;
}

struct Object {
    uint32_t uid = 0;
    uint32_t cls = 0;
    std::map<uint32_t, std::string> images;  // by implementation
};

struct File {
    uint32_t version = 0, root = 0, nextUID = 0;
    std::vector<Object> objects;

    Object* Find(uint32_t uid) {
        for (Object& o : objects)
            if (o.uid == uid) return &o;
        return nullptr;
    }
    const Object* Find(uint32_t uid) const { return const_cast<File*>(this)->Find(uid); }
};

inline uint32_t GetU32(const std::string& b, std::size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

inline void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline void SetU32(std::string& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The file as written by a save; none for anything else.
inline std::optional<File> Parse(const std::string& b) {
    if (b.size() < 32) return std::nullopt;
    File f;
    std::size_t at = 8;
    f.version = GetU32(b, at);
    f.root = GetU32(b, at + 4);
    f.nextUID = GetU32(b, at + 8);
    const uint32_t count = GetU32(b, at + 12);
    at += 16;
    for (uint32_t i = 0; i < count; ++i) {
        if (b.size() - at < 12) return std::nullopt;
        Object o;
        o.uid = GetU32(b, at);
        o.cls = GetU32(b, at + 4);
        const uint32_t images = GetU32(b, at + 8);
        at += 12;
        for (uint32_t j = 0; j < images; ++j) {
            if (b.size() - at < 8) return std::nullopt;
            const uint32_t impl = GetU32(b, at), length = GetU32(b, at + 4);
            at += 8;
            if (b.size() - at < length) return std::nullopt;
            o.images[impl] = b.substr(at, length);
            at += length;
        }
        f.objects.push_back(std::move(o));
    }
    if (b.size() - at != 8) return std::nullopt;
    return f;
}

inline std::string Write(const File& f) {
    std::string out("\x89VCDOC\r\n", 8);
    PutU32(out, f.version);
    PutU32(out, f.root);
    PutU32(out, f.nextUID);
    PutU32(out, static_cast<uint32_t>(f.objects.size()));
    for (const Object& o : f.objects) {
        PutU32(out, o.uid);
        PutU32(out, o.cls);
        PutU32(out, static_cast<uint32_t>(o.images.size()));
        for (const auto& [impl, bytes] : o.images) {
            PutU32(out, impl);
            PutU32(out, static_cast<uint32_t>(bytes.size()));
            out += bytes;
        }
    }
    out += "VEND";
    PutU32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data()), out.size())));
    return out;
}

// Little-endian pieces of an image.
inline std::string U32(uint32_t v) {
    std::string s;
    PutU32(s, v);
    return s;
}

inline std::string Real(double v) {
    uint64_t u = 0;
    static_assert(sizeof u == sizeof v);
    std::memcpy(&u, &v, sizeof v);
    std::string s;
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    return s;
}

}  // namespace document_file_bytes
