// The stand-in's table of file types.
#include "host/files/file_type_registry.h"

#include <string_view>

namespace {

// Maps a file's extension to a file type id, and an id to its four-character type and creator
// codes, all from one constant table. The extension alone decides; the file is not opened. Unknown
// input gives kInvalidFileTypeInfoID from the first lookup and 0 from the other two.
constexpr uint32_t TypeCode(const char (&text)[5]) {
    // The first character goes in the highest byte, so "TEXT" becomes 0x54455854.
    return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

// A type with one extension leaves the second slot empty, and the lookup skips it. Extensions must
// be written in lower case, as EqualsNoCase requires.
struct FileType {
    FileTypeInfoID id;
    uint32_t typeCode;
    std::u16string_view extensions[2];
};

const FileType kFileTypes[] = {
    {kJPEGFileTypeInfoID, TypeCode("JPEG"), {u"jpg", u"jpeg"}},
    {kPNGFileTypeInfoID, TypeCode("PNGf"), {u"png"}},
    {kTIFFFileTypeInfoID, TypeCode("TIFF"), {u"tif", u"tiff"}},
    {kGIFFileTypeInfoID, TypeCode("GIFf"), {u"gif"}},
    {kBMPFileTypeInfoID, TypeCode("BMPf"), {u"bmp"}},
    {kPSDFileTypeInfoID, TypeCode("8BPS"), {u"psd"}},
    {kPDFFileTypeInfoID, TypeCode("PDF "), {u"pdf"}},
    {kEPSFileTypeInfoID, TypeCode("EPSF"), {u"eps"}},
    {kTextFileTypeInfoID, TypeCode("TEXT"), {u"txt"}},
};

// Only a is folded, and only A to Z, so b must already be lower case: "JPG" matches "jpg", but not
// the other way round.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t c = a[i] >= u'A' && a[i] <= u'Z' ? static_cast<char16_t>(a[i] + 32) : a[i];
        if (c != b[i]) return false;
    }
    return true;
}

}  // namespace

FileTypeInfoID FileTypeRegistry::GetFileTypeInfoIDForFile(const IDFile& file) {
    std::u16string_view path = file.GetTString();
    // The colon counts as a separator too, so "C:photo.jpg" has the leaf "photo.jpg".
    std::size_t leaf = path.find_last_of(u"\\/:");
    std::u16string_view name = leaf == std::u16string_view::npos ? path : path.substr(leaf + 1);
    std::size_t dot = name.rfind(u'.');
    // A leading dot starts a name, not an extension: ".txt" has no type. With several dots the
    // last one counts.
    if (dot == std::u16string_view::npos || dot == 0) return kInvalidFileTypeInfoID;
    std::u16string_view extension = name.substr(dot + 1);
    // Passing over empty slots keeps a name that ends in a dot from matching a type with one
    // extension.
    for (const FileType& type : kFileTypes)
        for (std::u16string_view known : type.extensions)
            if (!known.empty() && EqualsNoCase(extension, known)) return type.id;
    return kInvalidFileTypeInfoID;
}

uint32_t FileTypeRegistry::GetCurrentFileType(FileTypeInfoID id) {
    for (const FileType& type : kFileTypes)
        if (type.id == id) return type.typeCode;
    return 0;
}

uint32_t FileTypeRegistry::GetCurrentFileCreator(FileTypeInfoID id) {
    // Known types share one creator code; the type lookup serves as the test for a known id.
    return GetCurrentFileType(id) != 0 ? TypeCode("VHST") : 0;
}
