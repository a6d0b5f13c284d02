// Link tags as text: the text form written and read through the link attributes' 37633 in both
// modes, the results of malformed text, damaged records written and read back, the reports,
// and linked stories through the host's tagged-text writer, its import and its reader.
#include "datalink/plugin/link_tag_import_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "datalink/plugin/link_tag_data.h"
#include "datalink/plugin/link_tag_reports.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"
#include "host/core/pm_stream.h"
#include "host/text/tagged_text.h"
#include "host/testing/text_builder.h"
#include "host/text/text_model.h"
#include "taggedtext/host/indesign_tag_putter.h"
#include "taggedtext/host/indesign_tag_scanner.h"
#include "tests/host/text/text_fixture.h"
#include "tests/support/linked_vellacord_fixture.h"
#include "tests/support/story_building_agent.h"
#include "tests/support/tagged_text_kit.h"

// Tags are written as designated initializers that name only what differs from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Texts are compared as UTF-8 so that they are std::string values, which can also be streamed into
// a failure message.
std::string Utf8(std::u16string_view text) { return PMString(text).GetUTF8String(); }

// The defaults already make a complete tag with name, key and field, whose value text is
// "Prices,,A100,l,Price,,". A test row therefore names just the part it is about.
struct TagSpec {
    std::u16string name = u"Prices";
    uint8_t flags = 0;
    std::u16string key = u"A100";
    int16_t keySource = kKeySourceTag;
    std::u16string field = u"Price";
    int32_t subfield = 0;
    std::u16string priceStyle;
    int16_t placement = 0;
};

// The copy calls write no terminator. The record is cleared first and each copy stops one unit
// short of its array, so the zero left behind ends the string; longer input is cut without a
// report.
plom_multitag MakeTag(const TagSpec& s) {
    plom_multitag tag;
    ClearTag(tag);
    s.name.copy(tag.ddName, kTagNameUnits - 1);
    s.key.copy(tag.key, kTagNameUnits - 1);
    s.field.copy(tag.fieldName, kTagFieldUnits - 1);
    s.priceStyle.copy(tag.priceStyle, kTagFieldUnits - 1);
    tag.flags = s.flags;
    tag.keySource = s.keySource;
    tag.subfield = s.subfield;
    tag.picturePlacement = s.placement;
    return tag;
}

// Every text made here is also checked for being marked as not translatable, so the tests that
// format tags cover that rule without repeating it.
std::u16string Format(const plom_multitag& tag, bool exportMode) {
    PMString text;
    FormatLinkTag(&text, tag, exportMode);
    EXPECT_FALSE(text.IsTranslatable());
    return std::u16string(text.View());
}

// What the host's tagged-text reader hands on of a value: each "\" takes the next unit as it is.
std::u16string ReaderUnescape(std::u16string_view value) {
    std::u16string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The backslash is skipped and the unit after it is taken literally, even if that is
        // another backslash: two backslashes and a comma come out as one backslash and a comma. A
        // backslash at the very end has nothing to protect and is kept.
        if (value[i] == u'\\' && i + 1 < value.size()) ++i;
        out.push_back(value[i]);
    }
    return out;
}

class LinkTagImportExportTest : public LinkedVellacordFixture<TextFixture> {
protected:
    // The object is asked for by its tagged-text interface, as the host would do it, and then cast
    // across to the import and export interface. The returned pointer takes over the reference
    // that CreateObject gave.
    InterfacePtr<IAttrImportExport> NewAttribute(ClassID cls = kLinkTagTextAttrBoss) {
        auto* tagged = static_cast<ITaggedTextAttribute*>(CreateObject(cls, ITaggedTextAttribute::kIID));
        auto* importExport = dynamic_cast<IAttrImportExport*>(tagged);
        // When the cast fails no smart pointer takes the object over, so its reference has to be
        // given back here.
        if (importExport == nullptr && tagged != nullptr) tagged->Release();
        return InterfacePtr<IAttrImportExport>(importExport);
    }
    static InterfacePtr<ITagData> DataOf(IPMUnknown* attribute) {
        return InterfacePtr<ITagData>(attribute, ITagData::kIID);
    }
    // The bytes ExportLinkTagText writes; false when it wrote nothing.
    static bool Export(const IAttrImportExport* attribute, int32_t encoding, std::string* bytes) {
        // Each call writes to a stream of its own, and the bytes are copied out whatever the
        // result, so a caller can check that a false answer also means no output.
        InterfacePtr<IPMStream> out(StreamUtil::CreateMemoryStreamWrite());
        const bool wrote = attribute->ExportLinkTagText(out, encoding);
        *bytes = StreamUtil::GetMemoryStreamBytes(out);
        return wrote;
    }
};

// Writing: the value text (plain) and the export form of tags, one row per edge.
TEST_F(LinkTagImportExportTest, TheTextFormInBothModes) {
    // The plain form is the value text, where a backslash protects commas and backslashes inside a
    // part. The exported form adds a second layer on top for the tagged-text reader, which removes
    // one layer before the text is parsed.
    struct Case {
        const char* what;
        TagSpec tag;
        std::u16string plain;
        std::u16string exported;
    };
    // A comma in the name shows the two layers: "A,B" is "A\,B" as value text, and the export
    // doubles that backslash but leaves the comma alone. Parentheses and angle brackets mean
    // nothing to the value text, so they get a backslash in the export form alone. For the flags,
    // 0x03 gives "pt" and 0x06 gives "tu", while 0xFC gives nothing, since "u" is written just
    // together with "t".
    const std::vector<Case> cases = {
        {"the example", {.flags = 0x03, .priceStyle = u"Euro"}, u"Prices,pt,A100,l,Price,,Euro",
         u"Prices,pt,A100,l,Price,,Euro"},
        {"a subfield", {.subfield = 12}, u"Prices,,A100,l,Price,12,", u"Prices,,A100,l,Price,12,"},
        {"subfield below 1 is empty", {.subfield = -5}, u"Prices,,A100,l,Price,,", u"Prices,,A100,l,Price,,"},
        {"key source 9 as l", {.keySource = 9}, u"Prices,,A100,l,Price,,", u"Prices,,A100,l,Price,,"},
        {"every key source", {.key = u"", .keySource = kKeySourceDown}, u"Prices,,,d,Price,,", u"Prices,,,d,Price,,"},
        {"tagged with option", {.flags = 0x06, .keySource = kKeySourceAround}, u"Prices,tu,A100,g,Price,,",
         u"Prices,tu,A100,g,Price,,"},
        {"option without tagged, bits 3-7 not carried", {.flags = 0xFC}, u"Prices,,A100,l,Price,,",
         u"Prices,,A100,l,Price,,"},
        {"placement not carried", {.placement = 4}, u"Prices,,A100,l,Price,,", u"Prices,,A100,l,Price,,"},
        {"a comma", {.name = u"A,B"}, u"A\\,B,,A100,l,Price,,", u"A\\\\,B,,A100,l,Price,,"},
        {"letters, digits, hyphens, full stops", {.name = u"Cat-2.1"}, u"Cat-2.1,,A100,l,Price,,",
         u"Cat-2.1,,A100,l,Price,,"},
        {"parentheses", {.key = u"(x)"}, u"Prices,,(x),l,Price,,", u"Prices,,\\(x\\),l,Price,,"},
        {"a tab dropped", {.name = u"A\tB"}, u"AB,,A100,l,Price,,", u"AB,,A100,l,Price,,"},
        {"a backslash", {.field = u"a\\b"}, u"Prices,,A100,l,a\\\\b,,", u"Prices,,A100,l,a\\\\\\\\b,,"},
        {"angle brackets", {.priceStyle = u"<b>"}, u"Prices,,A100,l,Price,,<b>", u"Prices,,A100,l,Price,,\\<b\\>"},
        {"Greek and a surrogate pair", {.name = u"\u03A4\u03B9\u03BC\U0001F600"},
         u"\u03A4\u03B9\u03BC\U0001F600,,A100,l,Price,,", u"\u03A4\u03B9\u03BC\U0001F600,,A100,l,Price,,"},
        {"an unpaired surrogate dropped", {.name = u"A\xD800" u"B"}, u"AB,,A100,l,Price,,", u"AB,,A100,l,Price,,"},
    };
    for (const Case& c : cases) {
        const plom_multitag tag = MakeTag(c.tag);
        EXPECT_EQ(Utf8(Format(tag, false)), Utf8(c.plain)) << c.what;
        EXPECT_EQ(Utf8(Format(tag, true)), Utf8(c.exported)) << c.what;
        // The reader's unescaping of the export form gives the value text (what was dropped
        // stays dropped).
        EXPECT_EQ(Utf8(ReaderUnescape(c.exported)), Utf8(c.plain)) << c.what;
    }
}

// Reading: each row's text through op 6 of the text attribute, which holds a tag already. A
// result other than 0 keeps that tag; 0 gives the row's tag, shown as its value text.
TEST_F(LinkTagImportExportTest, ImportResultsAndTags) {
    // Result 1 stands for text that ends before the key part, as in "Prices,pt". Result 2 is a
    // numeric subfield outside 1 to 32767. The other refusals in the rows give 3, among them an
    // unknown letter, a missing name or field, a part that is too long, a stray backslash and a
    // lone surrogate.
    struct Case {
        std::u16string text;
        int32_t result;
        std::u16string tag;  // the value text of the imported tag
    };
    // The lengths sit on both sides of the limits: 255 units of name or key and 63 of field or
    // price style leave room for the terminator. One more is refused with 3, so the import does
    // not shorten names as the version 2 stream does.
    const std::u16string name255(255, u'n'), name256(256, u'n'), field63(63, u'f'), field64(64, u'f');
    // Several rows come back in a normal form: capital letters turn small, "uP" becomes "ptu"
    // because "u" brings "t" with it, and an empty key source beside a key becomes "l". With "l"
    // or an empty key source the key must be there, whereas "G" does without one. The row with a
    // zero unit passes its length, 12, since the literal would otherwise end after "P".
    std::vector<Case> cases = {
        {u"Prices,pt,A100,l,Price,,Euro", 0, u"Prices,pt,A100,l,Price,,Euro"},
        {u"Prices,T,A100,,Price,,Euro", 0, u"Prices,t,A100,l,Price,,Euro"},
        {u"Prices,x,A100,l,Price,,", 3, u""},
        {u"Prices", 1, u""},
        {u"Prices,pt", 1, u""},
        {u"Prices,pt,A100", 3, u""},
        {u"Prices,pt,A100,l", 3, u""},
        {u"Prices,pt,A100,l,Price", 3, u""},
        {u"Prices,uP,A100,l,Price,,", 0, u"Prices,ptu,A100,l,Price,,"},
        {u",,A,l,F,,", 3, u""},
        {u"P,,,l,F,,", 3, u""},
        {u"P,,,,F,,", 3, u""},
        {u"P,,,G,F,,", 0, u"P,,,g,F,,"},
        {u"P,,A,D,F,,", 0, u"P,,A,d,F,,"},
        {u"P,,A,lg,F,,", 3, u""},
        {u"P,,A,z,F,,", 3, u""},
        {u"P,,A,l,,,", 3, u""},
        {u"P,,A,l,F,0,", 2, u""},
        {u"P,,A,l,F,-5,", 2, u""},
        {u"P,,A,l,F,32768,", 2, u""},
        {u"P,,A,l,F,99999999999,", 2, u""},
        {u"P,,A,l,F,32767,", 0, u"P,,A,l,F,32767,"},
        {u"P,,A,l,F,1x,", 3, u""},
        {u"P,,A,l,F, 1,", 3, u""},
        {u"P,,A,l,F,,E,x", 3, u""},
        {u"P\\,Q,,A\\\\B,l,F\\(1\\),,", 0, u"P\\,Q,,A\\\\B,l,F(1),,"},
        {u"P,,A,l,F,,E\\", 3, u""},
        {u"P\\", 3, u""},
        {name255 + u",,A,l,F,,", 0, name255 + u",,A,l,F,,"},
        {name256 + u",,A,l,F,,", 3, u""},
        {u"P,," + name256 + u",l,F,,", 3, u""},
        {u"P,,A,l," + field63 + u",,", 0, u"P,,A,l," + field63 + u",,"},
        {u"P,,A,l," + field64 + u",,", 3, u""},
        {u"P,,A,l,F,," + field63, 0, u"P,,A,l,F,," + field63},
        {u"P,,A,l,F,," + field64, 3, u""},
        {std::u16string(u"P\0Q,,A,l,F,,", 12), 3, u""},
        {u"P\tQ,,A,l,F,,", 3, u""},
        {u"P,,A\xD800,l,F,,", 3, u""},
        {u"P,,A,l,F\xDC00,,", 3, u""},
        {u"P,,A,l,F,,\xD83D", 3, u""},
        {u"\u03A4\u03B9\u03BC\U0001F600,,A,l,F,,", 0, u"\u03A4\u03B9\u03BC\U0001F600,,A,l,F,,"},
        {std::u16string(10000, u','), 3, u""},
        {std::u16string(100 * 1024, u'v') + u",,A,l,F,,", 3, u""},
        {u"P,,A,l,F,," + std::u16string(100 * 1024, u'v'), 3, u""},
        {u"", 3, u""},
    };
    // The earlier tag has a placement of 4, which the text form cannot express. After a refusal
    // the byte comparison covers it too, and after a success it must be gone.
    const plom_multitag before = MakeTag({.name = u"Before", .placement = 4});
    for (const Case& c : cases) {
        const std::string what = Utf8(c.text.substr(0, 40));
        InterfacePtr<IAttrImportExport> attribute = NewAttribute();
        ASSERT_TRUE(attribute);
        DataOf(attribute)->Set(&before);
        EXPECT_EQ(attribute->ImportLinkTagText(PMString(c.text)), c.result) << what;
        // The same text goes through the host's entry point on the same attribute, so both ways in
        // must agree on the result, and the checks below see the state after two imports.
        EXPECT_EQ(attribute->ParseValue(PMString(c.text), db_), c.result) << what << " (the host's op 6)";
        plom_multitag now;
        ASSERT_TRUE(DataOf(attribute)->Get(&now)) << what;
        if (c.result != 0) {
            EXPECT_TRUE(SameTagBytes(now, before)) << what << ": the tag is kept";
            continue;
        }
        EXPECT_EQ(Utf8(Format(now, false)), Utf8(c.tag)) << what;
        // A successful import replaces the whole record; the 4 from the earlier tag must not
        // linger.
        EXPECT_EQ(now.picturePlacement, 0) << what;
        // The string starts with other text so that a call that leaves it untouched is noticed.
        PMString shown(u"kept");
        attribute->GetLinkTagValueText(&shown);
        EXPECT_EQ(Utf8(shown.View()), Utf8(c.tag)) << what << " (op 5)";
    }
}

TEST_F(LinkTagImportExportTest, BothClassesAnswerTheirNamesAndTheSameData) {
    struct Case {
        ClassID cls;
        const char16_t* longName;
        const char16_t* shortName;
    };
    // The two classes differ in their long and short tag names. The rest of the loop expects the
    // same answers from both.
    for (const Case& c : {Case{kLinkTagTextAttrBoss, u"cZuDataLink", u"czudl"},
                          Case{kLinkTagCellAttrBoss, u"tZuCellDataLink", u"tzucdl"}}) {
        InterfacePtr<IAttrImportExport> attribute = NewAttribute(c.cls);
        const std::string what = Utf8(c.longName);
        ASSERT_TRUE(attribute) << what;
        EXPECT_EQ(attribute->GetLongTagName().View(), c.longName);
        EXPECT_EQ(attribute->GetShortTagName().View(), c.shortName);
        EXPECT_FALSE(attribute->GetLongTagName().IsTranslatable());
        EXPECT_EQ(attribute->GetDataInterface(), kTagDataIID) << what;
        // The cell attribute also answers with the text attribute's class here, so this value
        // cannot be used to tell the two apart.
        EXPECT_EQ(attribute->GetAttributeClass(), kLinkTagTextAttrBoss) << what;

        PMString shown(u"kept");
        attribute->GetLinkTagValueText(&shown);
        EXPECT_EQ(shown.View(), u"kept") << "an unset tag leaves the string";
        std::string bytes;
        EXPECT_FALSE(Export(attribute, 0, &bytes));
        EXPECT_TRUE(bytes.empty()) << "an unset tag exports nothing";

        // The import takes value text, from which the reader's layer is already gone, so the
        // parentheses stand bare. The export below puts a backslash before each of them.
        ASSERT_EQ(attribute->ImportLinkTagText(PMString(u"Prices,pt,A(1),c,Price,3,Euro")), 0);
        attribute->GetLinkTagValueText(&shown);
        EXPECT_EQ(shown.View(), u"Prices,pt,A(1),c,Price,3,Euro");
        EXPECT_FALSE(shown.IsTranslatable());
        ASSERT_TRUE(Export(attribute, 0, &bytes));
        EXPECT_EQ(bytes, "Prices,pt,A\\(1\\),c,Price,3,Euro") << what;
    }
}

// The export stream: UTF-16 units for encoding 4, else UTF-8 bytes (a name outside
// Windows-1252 came back as another name through the platform's 8-bit set); nothing for a
// stream that reads.
TEST_F(LinkTagImportExportTest, ExportWritesUtf16UnitsOrUtf8Bytes) {
    InterfacePtr<IAttrImportExport> attribute = NewAttribute();
    ASSERT_TRUE(attribute);
    // The Greek name has no place in Windows-1252, and the key combines a euro sign with a comma.
    // Both the choice of encoding and the escaping are thus tested by one tag.
    const plom_multitag tag = MakeTag({.name = u"\u03A4\u03B9\u03BC\u03AD\u03C2", .key = u"\u20AC,1"});
    DataOf(attribute)->Set(&tag);
    const std::u16string expected = u"\u03A4\u03B9\u03BC\u03AD\u03C2,,\u20AC\\\\,1,l,Price,,";

    // None of these values is the UTF-16 one, so each of them must lead to the same UTF-8 bytes.
    for (int32_t encoding : {0, 1, 3, 5}) {
        std::string bytes;
        ASSERT_TRUE(Export(attribute, encoding, &bytes));
        EXPECT_EQ(bytes, Utf8(expected)) << "encoding " << encoding;
        PMString read;
        read.SetUTF8String(bytes);
        InterfacePtr<IAttrImportExport> back = NewAttribute();
        // This is the full way back: bytes to units, one layer of backslashes removed as the
        // reader does, then the import. The byte comparison can hold because the tag has no
        // placement, which the text would lose.
        ASSERT_EQ(back->ImportLinkTagText(PMString(ReaderUnescape(read.View()))), 0);
        plom_multitag got;
        ASSERT_TRUE(DataOf(back)->Get(&got));
        EXPECT_TRUE(SameTagBytes(got, tag)) << "encoding " << encoding;
    }

    std::string units;
    ASSERT_TRUE(Export(attribute, kLinkTagExportUtf16, &units));
    InterfacePtr<IPMStream> in(StreamUtil::CreateMemoryStreamRead(units));
    std::u16string read;
    // The output is taken as two-byte units and read through the stream's own transfer call, so
    // the test makes no assumption about the byte order in the buffer.
    for (std::size_t n = 0; n < units.size() / 2; ++n) {
        int16_t unit = 0;
        in->XferInt16(unit);
        read.push_back(static_cast<char16_t>(unit));
    }
    EXPECT_EQ(Utf8(read), Utf8(expected));

    InterfacePtr<IPMStream> reading(StreamUtil::CreateMemoryStreamRead(std::string("xyz")));
    // A stream opened for reading and a null stream are both refused with false.
    EXPECT_FALSE(attribute->ExportLinkTagText(reading, 0));
    EXPECT_FALSE(attribute->ExportLinkTagText(nullptr, 0));
}

// Damaged records put in raw: strings without terminators, flag bits 5-7, key source 200,
// subfield -5. The export stays within the record and reads back, or gives 3.
TEST_F(LinkTagImportExportTest, DamagedRecordsExportTextThatImportsBackOrGives3) {
    // The damage is a plain function pointer, so the lambdas in the table capture nothing and work
    // on the record they are handed.
    struct Case {
        const char* what;
        void (*damage)(plom_multitag&);
        bool importsBack;
    };
    // A string without a terminator fills its array, for example 256 units of name where the
    // import takes 255, and so ends in 3. Flags of 0xE7 lose their high bits and leave "ptu",
    // subfield -5 is written as empty, and key source 200 is written as "l"; these read back.
    const std::vector<Case> cases = {
        {"no terminator in the name",
         [](plom_multitag& t) { std::fill(std::begin(t.ddName), std::end(t.ddName), u'N'); }, false},
        {"no terminator in the key",
         [](plom_multitag& t) { std::fill(std::begin(t.key), std::end(t.key), u','); }, false},
        {"no terminator in the field",
         [](plom_multitag& t) { std::fill(std::begin(t.fieldName), std::end(t.fieldName), u'('); }, false},
        {"no terminator in the price style",
         [](plom_multitag& t) { std::fill(std::begin(t.priceStyle), std::end(t.priceStyle), u'\\'); }, false},
        {"flag bits 5-7", [](plom_multitag& t) { t.flags = 0xE7; }, true},
        {"key source 200", [](plom_multitag& t) { t.keySource = 200; }, true},
        {"key source 200 without a key",
         [](plom_multitag& t) {
             t.keySource = 200;
             // Key source 200 goes out as "l", and "l" needs a key. With the key emptied the text
             // is still written, but the import answers 3.
             t.key[0] = 0;
         },
         false},
        {"subfield -5", [](plom_multitag& t) { t.subfield = -5; }, true},
        {"control characters and lone surrogates",
         [](plom_multitag& t) {
             // The dropped units leave "Pces" as the name and ",d" as the field. Both parts still
             // have text, so the import accepts them.
             t.ddName[1] = 0x01;
             t.ddName[2] = 0xDC00;
             t.fieldName[0] = 0xD800;
         },
         true},
        {"fill bytes set", [](plom_multitag& t) { t.fill0 = 0xFF, t.fill1[0] = 0xFF, t.fill1[1] = 0xFF; }, true},
    };
    for (const Case& c : cases) {
        // Each string holds a character that matters to one of the escaping layers or to the
        // tagged text around it, so the damage is tested together with escaping.
        plom_multitag raw = MakeTag({.name = u"Pr;ces", .key = u"K<1>", .field = u"F,d", .subfield = 7,
                                     .priceStyle = u"E\\u"});
        c.damage(raw);
        InterfacePtr<IAttrImportExport> attribute = NewAttribute();
        ASSERT_TRUE(attribute);
        InterfacePtr<ITagData> data = DataOf(attribute);
        const std::string bytes(reinterpret_cast<const char*>(&raw), sizeof raw);
        InterfacePtr<IPMStream> in(StreamUtil::CreateMemoryStreamRead(bytes));
        // The record goes in as raw bytes and not through Set, so the attribute holds it exactly
        // as damaged. The cast relies on the attribute's data being implemented by this class.
        static_cast<PersistLinkTagData*>(data.get())->XferRawRecord(in);

        std::string exported;
        ASSERT_TRUE(Export(attribute, 0, &exported)) << c.what;
        PMString text;
        text.SetUTF8String(exported);
        InterfacePtr<IAttrImportExport> back = NewAttribute();
        const int32_t result = back->ImportLinkTagText(PMString(ReaderUnescape(text.View())));
        EXPECT_EQ(result, c.importsBack ? 0 : 3) << c.what << ": " << exported;
        // After a refusal the second attribute has no tag, so there is nothing to compare.
        if (result != 0) continue;
        // What came back formats as what went out.
        PMString again(u"");
        back->GetLinkTagValueText(&again);
        PMString shown(u"");
        attribute->GetLinkTagValueText(&shown);
        // The value texts are compared and not the records, since the bytes may rightly differ: a
        // key source of 200, for one, comes back as the value for "l".
        EXPECT_EQ(Utf8(again.View()), Utf8(shown.View())) << c.what;
    }
}

TEST_F(LinkTagImportExportTest, ReportsShowTheTagAndTheCellLinkName) {
    // The object is held by its base interface so that the report and the tag data can both be
    // queried from the same attribute.
    InterfacePtr<IPMUnknown> text(static_cast<IPMUnknown*>(CreateObject(kLinkTagTextAttrBoss, IAttrReport::kIID)));
    InterfacePtr<IAttrReport> report(text, IAttrReport::kIID);
    ASSERT_TRUE(report);
    EXPECT_EQ((std::vector<int32_t>{report->Answer3(), report->Answer4(), report->Answer5(), report->Answer6(),
                                    report->Answer7()}),
              (std::vector<int32_t>{0, 1, 1, 0, 0}));
    report->Notify8();

    PMString shown(u"");
    report->BuildReport(&shown);
    EXPECT_EQ(Utf8(shown.View()), "+ Vellacord Tag: ") << "an unset tag";
    EXPECT_FALSE(shown.IsTranslatable());
    const plom_multitag tag = MakeTag({.name = u"A,B", .flags = 0x01, .keySource = kKeySourceForward,
                                       .subfield = 2, .priceStyle = u"(Euro)"});
    DataOf(text)->Set(&tag);
    // The string still holds the first report. The exact match below shows that BuildReport
    // replaces the text, whereas AppendName further down adds to what it is given.
    report->BuildReport(&shown);
    // The report uses the value text and not the export form: the comma has its single backslash
    // and the parentheses stay bare.
    EXPECT_EQ(Utf8(shown.View()), "+ Vellacord Tag: A\\,B,p,A100,f,Price,2,(Euro)");
    EXPECT_FALSE(shown.IsTranslatable());

    InterfacePtr<ITableAttrReport> cell(
        static_cast<ITableAttrReport*>(CreateObject(kLinkTagCellAttrBoss, ITableAttrReport::kIID)));
    ASSERT_TRUE(cell);
    PMString name(u"Cell: ");
    cell->AppendName(&name);
    EXPECT_EQ(Utf8(name.View()), "Cell: Vellacord Link");
    EXPECT_FALSE(name.IsTranslatable());
    EXPECT_EQ(cell->Answer4(), 2);
    EXPECT_EQ(cell->Answer5(), 0);
}

// A story with link runs through the host's tagged-text writer, then its import and its reader:
// every unit keeps its tag, but for the placement.
class LinkedStoryTaggedTextTest : public LinkTagImportExportTest {
protected:
    void SetUp() override {
        LinkTagImportExportTest::SetUp();
        // A failed ASSERT in the base SetUp ends just that function, so this one has to stop by
        // itself before it uses the database.
        if (HasFatalFailure()) return;
        document_ = CreateZuDocument(db_);
    }
    void TearDown() override {
        // The document is built on the fixture's database, so its reference is given back before
        // the base class takes that down.
        ReleaseDocumentRef(document_);
        LinkTagImportExportTest::TearDown();
    }

    // Gives [start, end) of the story the link attribute holding the tag.
    void Link(UID story, int32_t start, int32_t end, const plom_multitag& tag) {
        InterfacePtr<IPMUnknown> attribute(static_cast<IPMUnknown*>(CreateObject(kLinkTagTextAttrBoss, ITagData::kIID)));
        DataOf(attribute)->Set(&tag);
        AttributeBossList list;
        list.ApplyAttribute(attribute);
        // The host call wants a start and a length, hence the subtraction. A failed ASSERT leaves
        // just this helper, which is why the callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(TextStories::ApplyOverrides(db_, story, start, end - start, list, kCharAttrStrandBoss), kSuccess);
    }

    // The tag of each unit before the final return: its value text, or "-" for none.
    std::vector<std::string> Tags(UID story) const {
        std::vector<std::string> tags;
        InterfacePtr<IAttributeStrand> strand = Strand<IAttributeStrand>(story, kCharAttrStrandBoss);
        const auto length = static_cast<TextIndex>(Text(story).size());
        // The condition stops one unit early to leave out the final return. If there is no strand
        // the loop does not run and the list stays empty.
        for (TextIndex at = 0; strand && at + 1 < length; ++at) {
            TextIndex runStart = 0;
            int32_t runLength = 0;
            const AttributeBossListRef overrides = strand->GetOverrides(at, &runStart, &runLength);
            // A unit without overrides gives a null pointer, which ends up as "-", the same as a
            // run whose overrides hold no link tag.
            InterfacePtr<ITagData> data(
                overrides ? static_cast<ITagData*>(overrides->QueryByClassID(kLinkTagTextAttrBoss, ITagData::kIID))
                          : nullptr);
            plom_multitag tag;
            // The placement is added after a slash because the value text does not carry it. The
            // second tag of the test below reads "Prices,,,g,Price,3,/0".
            tags.push_back(data && data->Get(&tag) ? Utf8(Format(tag, false)) + "/" + std::to_string(tag.picturePlacement)
                                                   : "-");
        }
        return tags;
    }

    ZuDocument* document_ = nullptr;
};

TEST_F(LinkedStoryTaggedTextTest, LinkRunsSurviveTheWriterTheImportAndTheReader) {
    const UID story = TextBuilder(db_).Story(u"Price 12 and \u03A4\u03B9\u03BC\u03AE here\r");
    // The name, key and price style mix brackets, parentheses, a comma, a backslash and letters
    // outside Windows-1252, so the text must survive the escaping layers and the encoding. The
    // placement of 4 is there to be lost.
    const plom_multitag greek = MakeTag({.name = u"\u039A\u03B1\u03C4\u03AC\u03BB\u03BF\u03B3\u03BF\u03C2 <1>",
                                         .flags = 0x03, .key = u"A(1),\\2", .field = u"\u03A4\u03B9\u03BC\u03AE",
                                         .priceStyle = u"\u20AC Euro", .placement = 4});
    const plom_multitag plain = MakeTag({.key = u"", .keySource = kKeySourceAround, .subfield = 3});
    ASSERT_NO_FATAL_FAILURE(Link(story, 0, 5, greek));
    // "Price" takes units 0 to 5 and the Greek word 13 to 17, end excluded. The units between and
    // after them stay without a link, so a tag that spreads beyond its run would be seen.
    ASSERT_NO_FATAL_FAILURE(Link(story, 13, 17, plain));
    const std::vector<std::string> written = Tags(story);
    std::vector<std::string> expected;
    // The expected list is the written one with the last two characters, the slash and a one-digit
    // placement, exchanged for "/0". Units without a tag stay "-".
    for (const std::string& tag : written) expected.push_back(tag == "-" ? tag : tag.substr(0, tag.size() - 2) + "/0");
    // These two checks make sure that the link and its placement were really there before the
    // export; otherwise a story without links would match itself.
    ASSERT_NE(written[0], "-");
    ASSERT_EQ(written[0].substr(written[0].size() - 2), "/4");

    // The round trip runs once with long tag names and once with short ones, and both must lead
    // back to the same tags.
    for (const int32_t flags : {0, static_cast<int32_t>(InDesignTagPutter::kFlagShortNames)}) {
        InDesignTagPutter putter(-1);
        putter.SetFlags(CTaggedTextPutter::kFlagNoStylePass | flags);
        putter.SetEncoding(kZuEncodingUtf16);
        CollectingPutAgent agent;
        const ZuRefPtr<ZuStory> s(new ZuStory(document_, story, nullptr));
        ASSERT_EQ(putter.PutStory(*s, 0, 0, &agent), 0);
        const std::u16string tagged = agent.Output();
        EXPECT_NE(tagged.find(flags != 0 ? u"<czudl:" : u"<cZuDataLink:"), std::u16string::npos) << Utf8(tagged);

        UID imported = kInvalidUID;
        // The writer leaves the header to its caller; the import wants one.
        const std::u16string file = u"<UNICODE-WIN>\r\n" + tagged;
        // The host's import gets an encoded file with a byte order mark and the header, while the
        // scanner below works on the bare units as the writer gave them.
        ASSERT_EQ(TaggedText::Import(db_, EncodeTaggedText(file, TaggedTextForm::kUtf16LeBom), 0, &imported),
                  kSuccess)
            << Utf8(tagged);
        EXPECT_EQ(Tags(imported), expected) << "the host's import of " << Utf8(tagged);

        TaggedTextSource source = TaggedTextSource::FromUnits(tagged);
        InDesignTagScanner scanner(*document_);
        StoryBuildingAgent building(db_);
        ASSERT_EQ(scanner.Scan(source.Stream(), &building), 0) << Utf8(tagged);
        // The scanner's story is built in the same database and read with the same helper, so both
        // ways back are held to one list of tags, unit by unit.
        EXPECT_EQ(Tags(building.Build()), expected) << "the reader's story of " << Utf8(tagged);
    }
}

}  // namespace
