// The stand-in's file types by name.
#include "host/files/file_type_registry.h"

#include <gtest/gtest.h>


namespace {

// Looks up each path's file type by its extension, then turns that id into a type code and a
// creator code. Case is ignored, and only the last part of the path counts: a dot in a folder's
// name does not, and neither does one that starts the name, as in ".jpg".
TEST(FileTypeRegistryTest, TypesByExtension) {
    struct Case {
        std::u16string path;
        FileTypeInfoID id;
        uint32_t type;
    };
    const Case cases[] = {
        {u"C:\\pics\\a.jpg", kJPEGFileTypeInfoID, 0x4A504547},   // JPEG
        {u"a.JPEG", kJPEGFileTypeInfoID, 0x4A504547},
        {u"C:\\x.y\\logo.Png", kPNGFileTypeInfoID, 0x504E4766},  // PNGf
        {u"scan.tiff", kTIFFFileTypeInfoID, 0x54494646},
        {u"doc.pdf", kPDFFileTypeInfoID, 0x50444620},            // "PDF "
        {u"notes.txt", kTextFileTypeInfoID, 0x54455854},
        {u"C:\\x.jpg\\name", kInvalidFileTypeInfoID, 0},
        {u".jpg", kInvalidFileTypeInfoID, 0},
        {u"a.jpgx", kInvalidFileTypeInfoID, 0},
        {u"", kInvalidFileTypeInfoID, 0},
    };
    for (const Case& c : cases) {
        FileTypeInfoID id = FileTypeRegistry::GetFileTypeInfoIDForFile(IDFile(c.path));
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(FileTypeRegistry::GetCurrentFileType(id), c.type);
        // The creator is the same for every known type and zero for the invalid id.
        EXPECT_EQ(FileTypeRegistry::GetCurrentFileCreator(id), c.type != 0 ? 0x56485354u : 0u);  // 'VHST'
    }
    // An id outside the table gives zero, not an error.
    EXPECT_EQ(FileTypeRegistry::GetCurrentFileType(FileTypeInfoID(273)), 0u);
}

}  // namespace
