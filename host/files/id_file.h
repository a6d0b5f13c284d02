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
    // Times, in 100-ns ticks since 1601-01-01 UTC.
    enum TimeAttribute : int32_t {
        kModificationTime = 2,
    };

    AFile() = default;
    explicit AFile(const IDFile& file) : file_(file) {}

    const IDFile& GetIDFile() const { return file_; }
    void SetIDFile(const IDFile& file) { file_ = file; }
    // True when the path names an existing file or folder.
    bool Exists() const;
    // False when the item cannot be read or the attribute is unknown.
    bool GetAttribute(Attribute attribute, uint8_t& value) const;
    bool GetAttribute(TimeAttribute attribute, uint64_t& ticks) const;
    // Sets the time of an existing file; false when it cannot.
    bool SetAttribute(TimeAttribute attribute, uint64_t ticks);

    // True when the path is a full Windows path (a drive or \server\share) of fewer than
    // MAX_PATH units whose names Windows takes and whose root is mapped. Nothing on disk is
    // looked at.
    bool HasValidPath() const;
    // Appends one name after a separator. Refused (false, the path unchanged): an empty name,
    // `.` and `..`, and a name Windows refuses (a separator, < > : " | ? *, a control
    // character, a lone surrogate, over 255 units). The length of the whole path is not
    // checked here.
    bool AppendName(std::u16string_view name);
    // Makes the file, empty, when nothing has its name; with makeFolders its missing folders
    // first. False when it cannot, or when the name is taken (by a file or a folder).
    [[nodiscard]] bool MakeFile(bool makeFolders);

private:
    IDFile file_;
};
