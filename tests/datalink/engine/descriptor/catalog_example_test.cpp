// The example data-descriptor set in examples/catalog reads cleanly and means what its README
// says.
#include <gtest/gtest.h>

#include <string>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/descriptor/price_styles.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"

namespace {

// Reads the example catalogue from the source tree into the fixture's descriptor and checks its
// fields, maps and price styles. The folder is reached by a Windows path built from the build's
// source directory. The checks depend on order: column positions are compared before a map is
// selected, because selecting one changes the fields of the same descriptor that the later lines
// look at.
class CatalogExampleTest : public DDFixture {
protected:
    // The example folder where it is, through drive C:, which the stand-in maps to /.
    ZuFile ExampleFolder() {
        std::u16string path = u"C:";
        // Turns a POSIX path into one on drive C: unit by unit, so /src/examples/catalog becomes
        // C:\src\examples\catalog.
        for (char c : std::string(VC_SOURCE_DIR "/examples/catalog"))
            path.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
        ZuFile folder;
        EXPECT_EQ(folder.SetPath(path), kMacNoError);
        return folder;
    }
    std::u16string Price(std::u16string_view value, const char16_t* style = u"Retail") {
        ustring out;
        // The status must be kPriceFormatted for each value tried, including the empty one and
        // text that is no number.
        EXPECT_EQ(FormatPrice(out, dd_, style, ',', '.', value, dd_->thousandsSeparator, dd_->decimalSeparator),
                  kPriceFormatted);
        return out;
    }
};

TEST_F(CatalogExampleTest, TheCatalogueReadsWithItsMapsAndStyles) {
    const ZuFile folder = ExampleFolder();
    ASSERT_TRUE(ReadDataDescriptor(dd_, folder, u"Catalog.txt", nullptr, u"", false, log_));
    // The message is built only when the check fails, so entry 0 is not touched while the log is
    // empty.
    EXPECT_TRUE(LoggedEntries().empty()) << ToUtf8(LoggedEntries()[0].text);

    // Fatal, because the lines below index fields 0 to 4.
    ASSERT_EQ(dd_->fieldCount, 5);
    const char16_t* names[] = {u"SKU", u"Name", u"Price", u"Description", u"Picture"};
    for (int16_t k = 0; k < 5; ++k) {
        EXPECT_EQ(FindDDField(dd_, names[k]), k);
        // Positions count from 0 and the failure text from 1, so Price, at position 2, is reported
        // as column 3.
        EXPECT_EQ(dd_->fields[static_cast<std::size_t>(k)].position, k) << "snapshot column " << k + 1;
    }
    EXPECT_EQ(dd_->keyField, 0);
    EXPECT_EQ(dd_->fields[0].valueFlags, kDDValueReportEmptyKeys);
    EXPECT_EQ(dd_->fields[1].linkFlags, kDDLinkSingleLine);
    EXPECT_EQ(GetDDText(dd_, dd_->fields[1].missingKeyText), u"(not in the catalogue)");
    EXPECT_EQ(dd_->fields[2].linkFlags, kDDLinkPrice);
    EXPECT_EQ(std::u16string(dd_->fields[2].priceStyle), u"Retail");
    EXPECT_EQ(GetDDText(dd_, dd_->fields[3].missingValueText), u"No description yet.");

    char16_t map[kDDMapNameUnits];
    ASSERT_TRUE(GetDDMapName(map, dd_, 1));
    EXPECT_EQ(std::u16string(map), u"Shop");
    ASSERT_TRUE(GetDDMapName(map, dd_, 2));
    EXPECT_EQ(std::u16string(map), u"Print");
    ASSERT_TRUE(SelectDDMap(dd_, u"Shop"));
    EXPECT_EQ(std::u16string(dd_->fields[4].column), u"image");
    for (const DDFieldSpec& field : dd_->fields) EXPECT_EQ(std::u16string(field.table), u"products");
    ASSERT_TRUE(SelectDDMap(dd_, u"Print"));
    // Under Print the description has no column, shown by -1, and the picture keeps position 4
    // instead of moving up.
    EXPECT_EQ(dd_->fields[3].position, -1);
    EXPECT_EQ(dd_->fields[4].position, 4);

    // The Retail style groups thousands and pads to two decimals; zero and an empty value get
    // wordings of their own, and text that is no number comes back unchanged.
    EXPECT_EQ(Price(u"1234.5"), u"$1,234.50");
    EXPECT_EQ(Price(u"0"), u"free");
    EXPECT_EQ(Price(u"n/a"), u"n/a");
    EXPECT_EQ(Price(u""), u"call for price");
    EXPECT_EQ(Price(u"19.9", u"Sale"), u"now $19.90");
}

}  // namespace
