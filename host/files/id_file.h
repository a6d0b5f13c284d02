// IDFile and AFile: the host's reference to a file and the host's file object over it.
//
// An IDFile holds a Windows path (host/win/win_paths.h); AFile asks the file system about it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class IDFile {
public:
    IDFile() = default;
    explicit IDFile(std::u16string_view path) : path_(path) {}

    void SetTString(std::u16string_view path) { path_.assign(path); }
    const std::u16string& GetTString() const { return path_; }
    bool IsEmpty() const { return path_.empty(); }
    void Clear() { path_.clear(); }

    friend bool operator==(const IDFile&, const IDFile&) = default;

private:
    std::u16string path_;
};

class AFile {
public:
    // Yes-or-no attributes read into a byte.
    enum Attribute : int32_t {
        kLocked = 2,  // the read-only attribute
    };

    explicit AFile(const IDFile& file) : file_(file) {}

    const IDFile& GetIDFile() const { return file_; }
    // True when the path names an existing file or folder.
    bool Exists() const;
    // False when the item cannot be read or the attribute is unknown.
    bool GetAttribute(Attribute attribute, uint8_t& value) const;

private:
    IDFile file_;
};
