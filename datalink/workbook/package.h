// The zip package of a workbook, read and rewritten through libzip (private to the workbook
// layer).
//
// A package keeps the bytes it was loaded from. Parts are inflated only when asked for; a
// rewrite copies every part that is neither replaced nor deleted in its compressed form, so
// their bytes, names, order and times stay as they were.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xlsx::detail {

// A part that inflates beyond this is refused.
inline constexpr uint64_t kMaxPartBytes = uint64_t{256} << 20;
// A package whose file, or whose parts together, exceed this is refused.
inline constexpr uint64_t kMaxPackageBytes = uint64_t{1} << 30;

class Package {
public:
    // A package without parts (a new workbook adds its parts with Add).
    Package();
    ~Package();
    Package(Package&&) noexcept;
    Package& operator=(Package&&) noexcept;

    // Reads the zip directory of the bytes. Throws Error for anything that is not a zip
    // package (naming a compound document: an encrypted or an .xls workbook), for two parts
    // whose names differ only in case, and for a package beyond kMaxPackageBytes.
    static Package FromBytes(std::string bytes);

    // The name under which a part is stored, found without regard to case; empty when there
    // is no such part. Part names have no leading '/'.
    std::string Find(std::string_view name) const;
    bool Has(std::string_view name) const { return !Find(name).empty(); }

    // The inflated bytes of a part. Throws Error naming the part when it is missing,
    // encrypted, damaged or larger than kMaxPartBytes.
    std::string Read(std::string_view name) const;

    // Adds a part that exists only in memory (a new package's parts).
    void Add(std::string name, std::string bytes);

    // The package with parts replaced or added (puts) and parts deleted, as zip bytes. Parts
    // added by Add are written too unless put or deleted. Throws Error when libzip fails.
    std::string Write(const std::map<std::string, std::string>& puts, const std::set<std::string>& deletes) const;

private:
    struct Entry {
        std::string name;
        int64_t index = -1;  // in the zip; -1 for a part added in memory
        uint64_t size = 0;
        bool encrypted = false;
    };
    struct Archive;

    const Entry* Lookup(std::string_view name) const;

    std::unique_ptr<std::string> bytes_;
    std::unique_ptr<Archive> archive_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> byFoldedName_;
    std::map<std::string, std::string> added_;
};

// ASCII lower case, the case folding of part names.
std::string FoldName(std::string_view name);

}  // namespace xlsx::detail
