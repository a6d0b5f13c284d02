// The zip package of a workbook, read and rewritten through libzip.
#include "datalink/workbook/package.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "datalink/workbook/workbook_error.h"

namespace xlsx::detail {

namespace {

// libzip builds the text inside the error object, so it is copied into a string here and outlives
// the zip_error_fini that callers run next.
std::string LibzipMessage(zip_error_t* error) { return zip_error_strerror(error); }

// Picks the message for bytes that libzip would not open. The eight-byte signature of a compound
// document is checked first because such a file is a workbook of another kind and deserves a
// clearer message than a zip error.
[[noreturn]] void ThrowNotAPackage(const std::string& bytes, int code) {
    static constexpr unsigned char kCompoundDocument[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // The size test comes first so that memcmp doesn't read past the end of a file shorter than
    // the signature.
    if (bytes.size() >= sizeof kCompoundDocument &&
        std::memcmp(bytes.data(), kCompoundDocument, sizeof kCompoundDocument) == 0) {
        throw Error(
            "The file is not an .xlsx package but a compound document: an encrypted (password-protected) "
            "workbook or an Excel 97-2003 (.xls) workbook");
    }
    // The caller has already released its own error object, so a new one is built from the numeric
    // code to get libzip's text for it.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = "The file is not an .xlsx workbook (not a zip package: " + LibzipMessage(&error) + ")";
    zip_error_fini(&error);
    throw Error(message);
}

}  // namespace

// Folds A to Z and leaves other bytes alone, so the bytes of multi-byte UTF-8 characters pass
// through unchanged and the result doesn't depend on the locale. "XL/Workbook.xml" becomes
// "xl/workbook.xml".
std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Owns the open libzip handle. The archive is opened for reading, so it is discarded and not
// closed: zip_close would be the call that writes changes.
struct Package::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip != nullptr) zip_discard(zip);
    }
};

// These are defaulted here and not in the header because Archive is an incomplete type there, and
// the unique_ptr that holds it needs the full type to destroy it.
Package::Package() = default;
Package::~Package() = default;
Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;

// Builds the part directory without inflating anything. Each entry gets its position in the zip
// and a place in the table of folded names, which Lookup uses later.
Package Package::FromBytes(std::string bytes) {
    if (bytes.empty()) throw Error("The file is empty: it is not an .xlsx workbook");
    // Checked before libzip sees the bytes; the second limit, on the parts' total, is applied
    // while the entries are listed.
    if (bytes.size() > kMaxPackageBytes) throw Error("The workbook is larger than 1 GiB");
    Package package;
    package.bytes_ = std::make_unique<std::string>(std::move(bytes));
    // The zip source below reads from this buffer for as long as the archive is open. The string
    // sits behind a unique_ptr so that its address stays the same when the Package is moved; a
    // plain string member could move its characters, short ones above all.
    const std::string& data = *package.bytes_;

    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which belongs to the package.
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    if (source == nullptr) {
        std::string message = "Can't read the workbook: " + LibzipMessage(&error);
        zip_error_fini(&error);
        throw Error(message);
    }
    // ZIP_CHECKCONS makes libzip compare the central directory with the local headers and refuse a
    // package where they disagree.
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip == nullptr) {
        // A failed open leaves the source with the caller, so it is freed here; after a successful
        // open the archive owns it.
        zip_source_free(source);
        // The code is taken out before the error object is released, since ThrowNotAPackage needs
        // it.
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
        // An entry without a name could not be looked up, so it counts as damage just like a
        // failed stat.
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
            throw Error("The workbook's zip directory is damaged (entry " + std::to_string(i) + ")");
        }
        Entry entry;
        entry.name = stat.name;
        // The index is the position in the zip, folders included, and can differ from the position
        // in entries_. With "xl/" first and "xl/workbook.xml" second, the workbook part has index
        // 1 but sits at entries_[0].
        entry.index = i;
        // A size that libzip doesn't know is taken as 0, so this field is a hint; Read counts the
        // real bytes as they arrive.
        entry.size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
        entry.encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
        // Folders have entries of their own in some packages; they are no parts.
        if (!entry.name.empty() && entry.name.back() == '/') continue;
        // Capping each size keeps the sum from wrapping around. Before the addition the total is
        // at most 2^30, and at most 2^30 + 1 is added, so even an entry that claims nearly 2^64
        // bytes ends in the error below.
        total += std::min(entry.size, kMaxPackageBytes + 1);
        if (total > kMaxPackageBytes) throw Error("The workbook's parts together are larger than 1 GiB");
        std::string folded = FoldName(entry.name);
        // The value stored is the position the entry takes in the push_back below, so the two must
        // stay together. A failed emplace means that the folded name is already there, as with
        // "xl/A.xml" and "xl/a.xml".
        if (!package.byFoldedName_.emplace(folded, package.entries_.size()).second) {
            throw Error("The workbook holds two parts named " + entry.name);
        }
        package.entries_.push_back(std::move(entry));
    }
    return package;
}

// Returns a pointer into entries_, which the next Add may invalidate when the vector grows; use it
// at once and don't keep it.
const Package::Entry* Package::Lookup(std::string_view name) const {
    const auto found = byFoldedName_.find(FoldName(name));
    return found == byFoldedName_.end() ? nullptr : &entries_[found->second];
}

std::string Package::Find(std::string_view name) const {
    const Entry* entry = Lookup(name);
    return entry == nullptr ? std::string() : entry->name;
}

// The entry keeps its default index of -1, by which Read and Write know that its bytes are in
// added_ and not in the zip.
void Package::Add(std::string name, std::string bytes) {
    std::string folded = FoldName(name);
    if (byFoldedName_.count(folded) != 0) throw Error("The workbook holds two parts named " + name);
    // Takes the vector's size before the push_back, which is the position the new entry will have.
    byFoldedName_.emplace(std::move(folded), entries_.size());
    Entry entry;
    entry.name = name;
    entry.size = bytes.size();
    entries_.push_back(entry);
    // The name is moved last because the entry above still needs it. The key is the name as given,
    // not folded, so look-ups in added_ must use the stored spelling from the entry.
    added_.emplace(std::move(name), std::move(bytes));
}

// Finds the entry by folded name, then takes the bytes from added_ for a part made in memory or
// inflates them from the zip.
std::string Package::Read(std::string_view name) const {
    const Entry* entry = Lookup(name);
    if (entry == nullptr) throw Error("The workbook has no part " + std::string(name));
    if (entry->index < 0) return added_.at(entry->name);
    if (entry->encrypted) throw Error("The part " + entry->name + " is encrypted");
    // Refuses on the declared size before anything is inflated, which also bounds the reserve
    // below to 256 MiB.
    if (entry->size > kMaxPartBytes) throw Error("The part " + entry->name + " is larger than 256 MiB");

    zip_file_t* file = zip_fopen_index(archive_->zip, static_cast<zip_uint64_t>(entry->index), 0);
    if (file == nullptr) {
        throw Error("Can't read the part " + entry->name + ": " + zip_strerror(archive_->zip));
    }
    std::string bytes;
    bytes.reserve(entry->size);
    char chunk[65536];
    for (;;) {
        // libzip returns a negative count on an error, 0 at the end of the part and otherwise the
        // number of bytes placed in the chunk.
        const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        if (got < 0) {
            // The text belongs to the open file, so the message is put together before zip_fclose.
            std::string message = "The part " + entry->name + " is damaged: " + zip_file_strerror(file);
            zip_fclose(file);
            throw Error(message);
        }
        if (got == 0) break;
        // The declared size may be missing or too small, so the limit is applied again to what
        // really comes out, before the append, and the string can't grow past it.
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

// Written parts are deflated here, at zlib's default level, and handed to libzip already
// compressed: libzip would deflate a replaced part at its own default, the best level, which
// takes three to four times as long on a sheet's XML for a few percent of its size, and libzip
// 1.7 keeps no other level for a part whose method stays deflate.
constexpr int kDeflateLevel = Z_DEFAULT_COMPRESSION;

// A part as a raw deflate stream, with what a zip entry records of it.
struct DeflatedPart {
    // The stream and sizes are fixed once Deflate returns. Of these fields, libzip's reading
    // changes just the read position and the error.
    std::string stream;
    uint64_t size = 0;
    uint32_t crc = 0;
    std::time_t written = 0;
    std::size_t at = 0;
    zip_error_t error{};
};

// Compresses the whole part in memory and records the checksum and size of the uncompressed bytes,
// which ReadDeflatedPart later reports to libzip.
std::unique_ptr<DeflatedPart> Deflate(const std::string& name, const std::string& bytes) {
    auto part = std::make_unique<DeflatedPart>();
    part->size = bytes.size();
    part->written = std::time(nullptr);
    uLong crc = crc32(0, nullptr, 0);
    z_stream z{};
    // The negative window size asks zlib for a raw stream without its own header and trailer, the
    // form a zip entry holds; with a positive one the entry could not be read back.
    if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Error("Can't write the part " + name + ": zlib can't deflate");
    // deflateBound gives an upper limit for the compressed size, so the output is allocated once
    // and cut to its real length at the end.
    part->stream.resize(deflateBound(&z, static_cast<uLong>(bytes.size())));
    // zlib counts its input and output in uInt, which is narrower than size_t on 64-bit platforms,
    // so the input is passed in steps that fit.
    constexpr std::size_t kStep = std::numeric_limits<uInt>::max();
    std::size_t in = 0;
    int status = Z_OK;
    z.next_out = reinterpret_cast<Bytef*>(part->stream.data());
    z.avail_out = static_cast<uInt>(std::min(part->stream.size(), kStep));
    // The loop goes on while zlib reports Z_OK. The normal way out is Z_STREAM_END; another status
    // ends it too and is turned into an error below.
    while (status == Z_OK) {
        const std::size_t step = std::min(bytes.size() - in, kStep);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + in));
        z.avail_in = static_cast<uInt>(step);
        // The checksum must be taken before deflate, which moves next_in forward and lowers
        // avail_in.
        crc = crc32(crc, z.next_in, z.avail_in);
        in += step;
        // Z_FINISH goes with the last step. An empty part gets there at once: the step is 0, in
        // equals the size, and zlib writes a valid empty stream.
        status = deflate(&z, in == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    }
    const std::size_t written = z.total_out;
    // Runs before the status is tested so that zlib's memory is freed on failure as well.
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw Error("Can't write the part " + name + ": zlib can't deflate it");
    part->stream.resize(written);
    part->crc = static_cast<uint32_t>(crc);
    // ReadDeflatedPart reads this error on ZIP_SOURCE_ERROR and finishes it on ZIP_SOURCE_FREE, so
    // it has to be initialised before the part is handed over.
    zip_error_init(&part->error);
    return part;
}

// libzip's source over a deflated part: it stats as deflated data with its size and checksum,
// so libzip copies it into the package as it is.
zip_int64_t ReadDeflatedPart(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    // The state is the pointer that PutPart gave to zip_source_function.
    auto* part = static_cast<DeflatedPart*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            // Each opening starts again at the first byte, so the source can be read more than
            // once.
            part->at = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // At the end of the stream n is 0, which libzip takes as the end of the data.
            const std::size_t n = std::min<std::size_t>(length, part->stream.size() - part->at);
            std::memcpy(data, part->stream.data() + part->at, n);
            part->at += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            // The valid bits tell libzip which fields to trust, so a field filled in below needs
            // its bit here.
            stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
            stat->size = part->size;
            stat->comp_size = part->stream.size();
            stat->comp_method = ZIP_CM_DEFLATE;
            stat->crc = part->crc;
            stat->mtime = part->written;
            // For this command libzip expects the number of bytes written to data, not 0.
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&part->error, data, length);
        case ZIP_SOURCE_FREE:
            // The end of the part's life: this delete matches the release in PutPart and runs when
            // the last reference to the source is dropped.
            zip_error_fini(&part->error);
            delete part;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The list must end with -1 and has to agree with the cases handled above.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&part->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// Adds or replaces one part.
void PutPart(zip_t* zip, const std::string& name, const std::string& bytes) {
    // Deflating comes first, so a failure in zlib is thrown before the archive is touched.
    std::unique_ptr<DeflatedPart> part = Deflate(name, bytes);
    zip_source_t* source = zip_source_function(zip, ReadDeflatedPart, part.get());
    // On this path the unique_ptr still holds the part and deletes it.
    if (source == nullptr) throw Error("Can't write the part " + name + ": " + zip_strerror(zip));
    part.release();  // the source owns it now
    // Flags of 0 make the search case-sensitive, so the name must be spelled as it is stored;
    // another spelling would be added as a second part.
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
    if (index >= 0) {
        if (zip_file_replace(zip, static_cast<zip_uint64_t>(index), source, 0) != 0) {
            // libzip takes the source over only when the call succeeds. Freeing it here sends
            // ZIP_SOURCE_FREE, which deletes the part too.
            zip_source_free(source);
            throw Error("Can't write the part " + name + ": " + zip_strerror(zip));
        }
        return;
    }
    // The flag marks the name as UTF-8 in the zip, whatever characters it holds.
    const zip_int64_t added = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (added < 0) {
        zip_source_free(source);
        throw Error("Can't write the part " + name + ": " + zip_strerror(zip));
    }
}

}  // namespace

std::string Package::Write(const std::map<std::string, std::string>& puts, const std::set<std::string>& deletes) const {
    // Without changes the loaded bytes are returned as they are, so an untouched workbook comes
    // back byte for byte. Parts from Add count as a change.
    if (bytes_ != nullptr && added_.empty() && puts.empty() && deletes.empty()) return *bytes_;

    zip_error_t error;
    zip_error_init(&error);
    // A package that was not read from bytes has nothing to copy from and starts as an empty
    // archive.
    const bool fresh = bytes_ == nullptr;
    // libzip rewrites the package in its buffer source and frees the buffer it was given, so it
    // gets a copy of its own.
    void* copy = nullptr;
    if (!fresh) {
        // The copy comes from malloc because libzip releases it with free; memory from new would
        // not match.
        copy = std::malloc(bytes_->size());
        if (copy == nullptr) throw Error("Can't write the workbook: out of memory");
        std::memcpy(copy, bytes_->data(), bytes_->size());
    }
    zip_source_t* source = zip_source_buffer_create(copy, fresh ? 0 : bytes_->size(), 1, &error);
    if (source == nullptr) {
        // The buffer passes to libzip only when the source is created, so it is still ours to free
        // here.
        std::free(copy);
        std::string message = "Can't write the workbook: " + LibzipMessage(&error);
        zip_error_fini(&error);
        throw Error(message);
    }
    // Adds a second reference. Closing or discarding the archive drops one, and this one keeps the
    // source alive so that the written package can be read from it afterwards.
    zip_source_keep(source);
    zip_t* zip = zip_open_from_source(source, fresh ? ZIP_CREATE | ZIP_TRUNCATE : 0, &error);
    if (zip == nullptr) {
        std::string message = "Can't write the workbook: " + LibzipMessage(&error);
        zip_error_fini(&error);
        // Both references are still held here, the one from creation and the one from
        // zip_source_keep, because a failed open takes neither.
        zip_source_free(source);
        zip_source_free(source);
        throw Error(message);
    }
    zip_error_fini(&error);

    try {
        for (const std::string& name : deletes) {
            const zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
            // A name that the zip doesn't hold is passed over, which covers parts that exist only
            // in memory.
            if (index >= 0 && zip_delete(zip, static_cast<zip_uint64_t>(index)) != 0) {
                throw Error("Can't remove the part " + name + ": " + zip_strerror(zip));
            }
        }
        // Parts made in memory first, in the order they were added, then the other changes.
        for (const Entry& entry : entries_) {
            // Loaded parts are skipped here; unless deleted or put, they stay in the archive and
            // libzip copies them.
            if (entry.index >= 0 || deletes.count(entry.name) != 0) continue;
            const auto put = puts.find(entry.name);
            PutPart(zip, entry.name, put != puts.end() ? put->second : added_.at(entry.name));
        }
        for (const auto& [name, bytes] : puts) {
            // Names in added_ were dealt with by the loop above, and writing them here would
            // repeat the work.
            if (added_.count(name) == 0) PutPart(zip, name, bytes);
        }
    } catch (...) {
        // Discarding drops the archive's reference to the source and the next call drops the kept
        // one; both are needed to free it.
        zip_discard(zip);
        zip_source_free(source);
        throw;
    }
    // The changes so far were only recorded; the new package is written here. If that fails the
    // archive is still open and has to be discarded, after its error text has been read.
    if (zip_close(zip) != 0) {
        std::string message = std::string("Can't write the workbook: ") + zip_strerror(zip);
        zip_discard(zip);
        zip_source_free(source);
        throw Error(message);
    }

    std::string out;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // After the close the source holds the new package, so its size and bytes are read back
    // through it.
    if (zip_source_stat(source, &stat) != 0 || zip_source_open(source) != 0) {
        zip_source_free(source);
        throw Error("Can't write the workbook: the written package can't be read back");
    }
    out.resize(static_cast<std::size_t>(stat.size));
    const zip_int64_t got = zip_source_read(source, out.data(), out.size());
    zip_source_close(source);
    zip_source_free(source);
    // The sign is tested first because a negative count would turn into a huge one in the cast. A
    // short read is an error too, since the rest of the package would be zero bytes.
    if (got < 0 || static_cast<uint64_t>(got) != out.size()) {
        throw Error("Can't write the workbook: the written package can't be read back");
    }
    return out;
}

}  // namespace xlsx::detail
