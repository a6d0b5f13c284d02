// The zip package of a workbook, read and rewritten through libzip.
#include "datalink/workbook/package.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "datalink/workbook/workbook_error.h"

namespace xlsx::detail {

namespace {

std::string LibzipMessage(zip_error_t* error) { return zip_error_strerror(error); }

[[noreturn]] void ThrowNotAPackage(const std::string& bytes, int code) {
    static constexpr unsigned char kCompoundDocument[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (bytes.size() >= sizeof kCompoundDocument &&
        std::memcmp(bytes.data(), kCompoundDocument, sizeof kCompoundDocument) == 0) {
        throw Error(
            "The file is not an .xlsx package but a compound document: an encrypted (password-protected) "
            "workbook or an Excel 97-2003 (.xls) workbook");
    }
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = "The file is not an .xlsx workbook (not a zip package: " + LibzipMessage(&error) + ")";
    zip_error_fini(&error);
    throw Error(message);
}

}  // namespace

std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

struct Package::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip != nullptr) zip_discard(zip);
    }
};

Package::Package() = default;
Package::~Package() = default;
Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;

Package Package::FromBytes(std::string bytes) {
    if (bytes.empty()) throw Error("The file is empty: it is not an .xlsx workbook");
    if (bytes.size() > kMaxPackageBytes) throw Error("The workbook is larger than 1 GiB");
    Package package;
    package.bytes_ = std::make_unique<std::string>(std::move(bytes));
    const std::string& data = *package.bytes_;

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    if (source == nullptr) {
        std::string message = "Can't read the workbook: " + LibzipMessage(&error);
        zip_error_fini(&error);
        throw Error(message);
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip == nullptr) {
        zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        ThrowNotAPackage(data, code);
    }
    zip_error_fini(&error);
    package.archive_ = std::make_unique<Archive>();
    package.archive_->zip = zip;

    const zip_int64_t count = zip_get_num_entries(zip, 0);
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
            throw Error("The workbook's zip directory is damaged (entry " + std::to_string(i) + ")");
        }
        Entry entry;
        entry.name = stat.name;
        entry.index = i;
        entry.size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
        entry.encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
        // Folders have entries of their own in some packages; they are no parts.
        if (!entry.name.empty() && entry.name.back() == '/') continue;
        total += std::min(entry.size, kMaxPackageBytes + 1);
        if (total > kMaxPackageBytes) throw Error("The workbook's parts together are larger than 1 GiB");
        std::string folded = FoldName(entry.name);
        if (!package.byFoldedName_.emplace(folded, package.entries_.size()).second) {
            throw Error("The workbook holds two parts named " + entry.name);
        }
        package.entries_.push_back(std::move(entry));
    }
    return package;
}

const Package::Entry* Package::Lookup(std::string_view name) const {
    const auto found = byFoldedName_.find(FoldName(name));
    return found == byFoldedName_.end() ? nullptr : &entries_[found->second];
}

std::string Package::Find(std::string_view name) const {
    const Entry* entry = Lookup(name);
    return entry == nullptr ? std::string() : entry->name;
}

void Package::Add(std::string name, std::string bytes) {
    std::string folded = FoldName(name);
    if (byFoldedName_.count(folded) != 0) throw Error("The workbook holds two parts named " + name);
    byFoldedName_.emplace(std::move(folded), entries_.size());
    Entry entry;
    entry.name = name;
    entry.size = bytes.size();
    entries_.push_back(entry);
    added_.emplace(std::move(name), std::move(bytes));
}

std::string Package::Read(std::string_view name) const {
    const Entry* entry = Lookup(name);
    if (entry == nullptr) throw Error("The workbook has no part " + std::string(name));
    if (entry->index < 0) return added_.at(entry->name);
    if (entry->encrypted) throw Error("The part " + entry->name + " is encrypted");
    if (entry->size > kMaxPartBytes) throw Error("The part " + entry->name + " is larger than 256 MiB");

    zip_file_t* file = zip_fopen_index(archive_->zip, static_cast<zip_uint64_t>(entry->index), 0);
    if (file == nullptr) {
        throw Error("Can't read the part " + entry->name + ": " + zip_strerror(archive_->zip));
    }
    std::string bytes;
    bytes.reserve(entry->size);
    char chunk[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        if (got < 0) {
            std::string message = "The part " + entry->name + " is damaged: " + zip_file_strerror(file);
            zip_fclose(file);
            throw Error(message);
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<uint64_t>(got) > kMaxPartBytes) {
            zip_fclose(file);
            throw Error("The part " + entry->name + " inflates to more than 256 MiB");
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    zip_fclose(file);
    return bytes;
}

namespace {

// Adds or replaces one part; the bytes must outlive zip_close.
void PutPart(zip_t* zip, const std::string& name, const std::string& bytes) {
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    if (source == nullptr) throw Error("Can't write the part " + name + ": " + zip_strerror(zip));
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
    if (index >= 0) {
        if (zip_file_replace(zip, static_cast<zip_uint64_t>(index), source, 0) != 0) {
            zip_source_free(source);
            throw Error("Can't write the part " + name + ": " + zip_strerror(zip));
        }
        return;
    }
    const zip_int64_t added = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (added < 0) {
        zip_source_free(source);
        throw Error("Can't write the part " + name + ": " + zip_strerror(zip));
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(added), ZIP_CM_DEFLATE, 0);
}

}  // namespace

std::string Package::Write(const std::map<std::string, std::string>& puts, const std::set<std::string>& deletes) const {
    if (bytes_ != nullptr && added_.empty() && puts.empty() && deletes.empty()) return *bytes_;

    zip_error_t error;
    zip_error_init(&error);
    const bool fresh = bytes_ == nullptr;
    // libzip rewrites the package in its buffer source and frees the buffer it was given, so it
    // gets a copy of its own.
    void* copy = nullptr;
    if (!fresh) {
        copy = std::malloc(bytes_->size());
        if (copy == nullptr) throw Error("Can't write the workbook: out of memory");
        std::memcpy(copy, bytes_->data(), bytes_->size());
    }
    zip_source_t* source = zip_source_buffer_create(copy, fresh ? 0 : bytes_->size(), 1, &error);
    if (source == nullptr) {
        std::free(copy);
        std::string message = "Can't write the workbook: " + LibzipMessage(&error);
        zip_error_fini(&error);
        throw Error(message);
    }
    zip_source_keep(source);
    zip_t* zip = zip_open_from_source(source, fresh ? ZIP_CREATE | ZIP_TRUNCATE : 0, &error);
    if (zip == nullptr) {
        std::string message = "Can't write the workbook: " + LibzipMessage(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        zip_source_free(source);
        throw Error(message);
    }
    zip_error_fini(&error);

    try {
        for (const std::string& name : deletes) {
            const zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
            if (index >= 0 && zip_delete(zip, static_cast<zip_uint64_t>(index)) != 0) {
                throw Error("Can't remove the part " + name + ": " + zip_strerror(zip));
            }
        }
        // Parts made in memory first, in the order they were added, then the other changes.
        for (const Entry& entry : entries_) {
            if (entry.index >= 0 || deletes.count(entry.name) != 0) continue;
            const auto put = puts.find(entry.name);
            PutPart(zip, entry.name, put != puts.end() ? put->second : added_.at(entry.name));
        }
        for (const auto& [name, bytes] : puts) {
            if (added_.count(name) == 0) PutPart(zip, name, bytes);
        }
    } catch (...) {
        zip_discard(zip);
        zip_source_free(source);
        throw;
    }
    if (zip_close(zip) != 0) {
        std::string message = std::string("Can't write the workbook: ") + zip_strerror(zip);
        zip_discard(zip);
        zip_source_free(source);
        throw Error(message);
    }

    std::string out;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source, &stat) != 0 || zip_source_open(source) != 0) {
        zip_source_free(source);
        throw Error("Can't write the workbook: the written package can't be read back");
    }
    out.resize(static_cast<std::size_t>(stat.size));
    const zip_int64_t got = zip_source_read(source, out.data(), out.size());
    zip_source_close(source);
    zip_source_free(source);
    if (got < 0 || static_cast<uint64_t>(got) != out.size()) {
        throw Error("Can't write the workbook: the written package can't be read back");
    }
    return out;
}

}  // namespace xlsx::detail
