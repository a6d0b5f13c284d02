// Reading data descriptors from real files of a set folder (every encoding and line-end form),
// from UTF-16 text in memory, and the queries: fields, maps, names.
#include "datalink/engine/descriptor/data_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "datalink/engine/descriptor/price_styles.h"
#include "framework/files/mac_files.h"
#include "host/core/locale_separators.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"

namespace {

// Helpers that turn the current descriptor into plain vectors to compare. Both show what dd_ holds
// at the moment of the call, so call them only after a read that succeeded.
class DataDescriptorTest : public DDFixture {
protected:
    // Positions of the map selected last, one for each field in field order. They count from 0
    // while the descriptor text counts from 1, so a cell of 3 shows as 2, and a field the map
    // leaves empty shows as -1.
    std::vector<int16_t> Positions() const {
        std::vector<int16_t> out;
        for (const DDFieldSpec& field : dd_->fields) out.push_back(field.position);
        return out;
    }
    // Counts up until GetDDMapName refuses the index, which makes its result the end mark. An
    // empty name does not stop the loop: a first line without a map name gives an empty string in
    // the list.
    std::vector<std::u16string> MapNames() const {
        std::vector<std::u16string> out;
        char16_t name[kDDMapNameUnits];
        for (int32_t n = 0; GetDDMapName(name, dd_, n); ++n) out.emplace_back(name);
        return out;
    }
};

// The edge cases, each from a file in every encoding and line-end form.
using DDForm = std::tuple<DDFileEncoding, DDLineEnd>;

// Runs each TEST_P once for every pair of encoding and line-end form. The bodies need no loop,
// because the fixture's WriteDD takes both from the members set here.
class DDEdgeCaseTest : public DataDescriptorTest, public ::testing::WithParamInterface<DDForm> {
protected:
    void SetUp() override {
        DataDescriptorTest::SetUp();
        std::tie(encoding_, lineEnd_) = GetParam();
    }
};

// GoogleTest needs these generated names to be unique and made of letters, digits and underscores,
// so Name has to give such text for every value.
INSTANTIATE_TEST_SUITE_P(EveryForm, DDEdgeCaseTest,
                         ::testing::Combine(::testing::ValuesIn(kDDFileEncodings), ::testing::ValuesIn(kDDLineEnds)),
                         [](const ::testing::TestParamInfo<DDForm>& info) {
                             return std::string(Name(std::get<0>(info.param))) + "_" + Name(std::get<1>(info.param));
                         });

// Four fields, three maps and an empty line, with characters beyond ASCII in names and texts.
constexpr char16_t kSampleDD[] =
    u"Items\tSKU[*]\tPrice [P\"Retail\" ~\"|\"]\tNam\u00E9  Of [R\",\"] x\tStock \u20AC[N O _\"n/a\" ?\"\u2014\"]\n"
    u"Alt\t1\t\t2[F\"Col B\"]\t4\n"
    u"\n"
    u"Web\t1[F\"sku\" D\"products\"]\t3\t2\t\n";

TEST_P(DDEdgeCaseTest, TheSampleReadsWhole) {
    // Without this file the style Retail would be unknown and the read would log a message, which
    // the check for an empty log below would catch.
    Write("(Price Styles).txt", "Retail\t,2\t$^W^.^F\r");
    WriteDD("sample.txt", kSampleDD);
    ASSERT_TRUE(Read(u"sample.txt", u"alt"));
    // The streamed operand is evaluated only when the check fails, so [0] is not touched while the
    // log is empty.
    EXPECT_TRUE(LoggedEntries().empty()) << ToUtf8(LoggedEntries()[0].text);

    EXPECT_EQ(dd_->version, 1);
    EXPECT_EQ(dd_->fieldCount, 4);
    EXPECT_EQ(dd_->keyField, 0);
    EXPECT_EQ(std::u16string(dd_->ddName), u"sample.txt");
    EXPECT_EQ(std::u16string(dd_->mapName), u"Alt") << "the map's own name";
    EXPECT_EQ(std::u16string(dd_->fields[1].priceStyle), u"Retail");
    EXPECT_EQ(dd_->fields[1].lineBreakChar, '|');
    // The bracketed arguments are taken out of the middle of the cell and the spaces left around
    // them shrink to one, as does the double space after the first word.
    EXPECT_EQ(std::u16string(dd_->fields[2].name), u"Nam\u00E9 Of x");
    EXPECT_EQ(dd_->fields[2].repeatSeparator, ',');
    // The lookup ignores case: the file spells this name Stock.
    const DDFieldSpec& stock = Field(u"STOCK \u20AC");
    EXPECT_EQ(stock.valueFlags, kDDValueCount);
    EXPECT_EQ(stock.linkFlags, kDDLinkReported | kDDLinkReadOnly);
    EXPECT_EQ(GetDDText(dd_, stock.missingValueText), u"n/a");
    EXPECT_EQ(GetDDText(dd_, stock.missingKeyText), u"\u2014");
    EXPECT_EQ(dd_->countFieldCount, 1);

    // The field line is itself the first map, and the empty line between Alt and Web adds none.
    EXPECT_EQ(MapNames(), (std::vector<std::u16string>{u"Items", u"Alt", u"Web"}));
    // Alt's cells are 1, empty, 2 and 4, which gives 0, -1, 1 and 3.
    EXPECT_EQ(Positions(), (std::vector<int16_t>{0, -1, 1, 3}));
    EXPECT_EQ(std::u16string(dd_->fields[2].column), u"Col B");
    ASSERT_TRUE(SelectDDMap(dd_, u"WEB"));
    // Selecting another map rewrites the positions in place. Web's cells 1, 3, 2 and empty become
    // 0, 2, 1 and -1, so the Price field unmapped by Alt is mapped again.
    EXPECT_EQ(Positions(), (std::vector<int16_t>{0, 2, 1, -1}));
    EXPECT_EQ(std::u16string(dd_->fields[0].column), u"sku");
    EXPECT_EQ(std::u16string(dd_->fields[0].table), u"products");
    ASSERT_TRUE(SelectDDMap(dd_, u"Items"));
    // The map of the field line gives each field its own place, which undoes what Alt and Web
    // changed.
    EXPECT_EQ(Positions(), (std::vector<int16_t>{0, 1, 2, 3}));
}

TEST_P(DDEdgeCaseTest, AKeyAndAPricedFieldInANamedMap) {
    // The field line's own map can be asked for by name like any later one.
    ASSERT_TRUE(ReadText(u"Items\tSKU[*]\tPrice [P\"Retail\" ~\"|\"]", u"Items"));
    EXPECT_EQ(dd_->fieldCount, 2);
    EXPECT_EQ(dd_->keyField, 0);
    EXPECT_EQ(std::u16string(dd_->fields[0].name), u"SKU");
    EXPECT_EQ(std::u16string(dd_->fields[1].name), u"Price");
    EXPECT_EQ(std::u16string(dd_->fields[1].priceStyle), u"Retail");
    EXPECT_EQ(dd_->fields[1].lineBreakChar, '|');
    EXPECT_EQ(MapNames(), std::vector<std::u16string>{u"Items"});
    EXPECT_EQ(Positions(), (std::vector<int16_t>{0, 1}));
    // No price-styles file: only the built-in style, so the field's style is unknown.
    EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kDDMsgNoSuchPriceStyle});
    EXPECT_EQ(LoggedEntries()[0].text,
              ExpectedEntry(kLogError, kDDMsgNoSuchPriceStyle, {u"dd.txt", u"Price", u"Retail"}));
}

TEST_P(DDEdgeCaseTest, AMapOfThreeFieldsMayLeaveOneUnmapped) {
    // B's empty cell is no error. C takes column 2, so its position is 1 although it is the third
    // field.
    ASSERT_TRUE(ReadText(u"\tA[*]\tB\tC\nAlt\t1\t\t2[F\"Col B\"]", u"Alt"));
    EXPECT_EQ(Positions(), (std::vector<int16_t>{0, -1, 1}));
    EXPECT_EQ(std::u16string(dd_->fields[2].column), u"Col B");
    EXPECT_TRUE(LoggedEntries().empty());
}

TEST_P(DDEdgeCaseTest, ColumnNamesOfAMapStayWhenTheNextMapGivesNone) {
    ASSERT_TRUE(ReadText(u"\tK[*]\tV\nA\t1\t2[F\"X\"]\nB\t1\t2"));
    ASSERT_TRUE(SelectDDMap(dd_, u"A"));
    ASSERT_TRUE(SelectDDMap(dd_, u"B"));
    // B gives V a position but no column name, and selecting it does not clear the one A set. Code
    // that reads column after a change of map may see the earlier map's value.
    EXPECT_EQ(std::u16string(dd_->fields[1].column), u"X");
    EXPECT_EQ(std::u16string(dd_->mapName), u"B");
    EXPECT_FALSE(SelectDDMap(dd_, u"C"));
    // A failed selection leaves the name of the current map as it was.
    EXPECT_EQ(std::u16string(dd_->mapName), u"B");
}

TEST_P(DDEdgeCaseTest, WithoutAKeyMarkTheFirstFieldIsTheKey) {
    ASSERT_TRUE(ReadText(u"\tCode\tName"));
    // The missing mark costs only a warning: the read succeeds, field 0 becomes the key and the
    // message quotes its name.
    EXPECT_EQ(dd_->keyField, 0);
    ASSERT_EQ(LoggedMessages(), std::vector<int32_t>{kDDMsgNoKeyField});
    EXPECT_EQ(LoggedEntries()[0].level, kLogWarning);
    EXPECT_EQ(LoggedEntries()[0].text, ExpectedEntry(kLogWarning, kDDMsgNoKeyField, {u"dd.txt", u"Code"}));
}

TEST_P(DDEdgeCaseTest, ASecondKeyIsReportedAndTheFirstStays) {
    ASSERT_TRUE(ReadText(u"\tA\tB[*]\tC[*]"));
    // B at index 1 is the first field marked. The unmarked A does not count, and the later mark on
    // C is reported without replacing B.
    EXPECT_EQ(dd_->keyField, 1);
    EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kDDMsgDuplicateKey});
}

TEST_P(DDEdgeCaseTest, AMapThatMovesTheKeyIsCutThere) {
    ASSERT_TRUE(ReadText(u"\tA\tK[*]\tC\nAlt\t3\t1\t2", u"Alt"));
    EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kDDMsgKeyRemapped});
    // The last parameter is the key's own place counted from 1. K is the second field, so a map
    // must give it 2, and Alt gives 1.
    EXPECT_EQ(LoggedEntries()[0].text, ExpectedEntry(kLogError, kDDMsgKeyRemapped, {u"dd.txt", u"Alt", u"K", u"2"}));
    // Field 1 was mapped before the key; what follows the key is ignored.
    EXPECT_EQ(Positions(), (std::vector<int16_t>{2, 0, -1}));
}

TEST_P(DDEdgeCaseTest, RefusedMapsAreNotKept) {
    // A map name of 64 units, and a name that repeats one (case aside), are refused.
    const std::u16string longName(64, u'm');
    ASSERT_TRUE(ReadText(u"Main\tK[*]\tV\n" + longName + u"\t1\t2\nmain\t1\t2\nOther\t1\t2", u"main"));
    EXPECT_EQ(LoggedMessages(), (std::vector<int32_t>{kDDMsgMapNameTooLong, kDDMsgDuplicateMap}));
    // A long map name on a later line is a plain error and loses only that map. On the field line
    // the same message is fatal and the read fails.
    EXPECT_EQ(LoggedEntries()[0].level, kLogError);
    EXPECT_EQ(LoggedEntries()[1].text, ExpectedEntry(kLogError, kDDMsgDuplicateMap, {u"dd.txt", u"main", u"3"}));
    EXPECT_EQ(MapNames(), (std::vector<std::u16string>{u"Main", u"Other"}));
}

TEST_P(DDEdgeCaseTest, AnUnknownMapFailsTheReadAndNothingIsHeld) {
    // The descriptor itself is well formed. The unknown map alone fails the read, and dd_ is left
    // null rather than holding a descriptor with no map selected.
    EXPECT_FALSE(ReadText(u"\tK[*]\tV\nAlt\t1\t2", u"Print"));
    EXPECT_EQ(dd_, nullptr);
    EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kDDMsgNoSuchMap});
    EXPECT_EQ(LoggedEntries()[0].text, ExpectedEntry(kLogFatalError, kDDMsgNoSuchMap, {u"dd.txt", u"Print"}));
}

TEST_P(DDEdgeCaseTest, TheLastLineNeedsNoLineEndAndEmptyLinesAreSkipped) {
    ASSERT_TRUE(ReadText(u"\tK[*]\tV\n\n\nLast\t1\t2", u"Last"));
    EXPECT_EQ(MapNames(), (std::vector<std::u16string>{u"", u"Last"}));
    // Line 1 is the first line, empty or not.
    EXPECT_FALSE(ReadText(u"\n\tK[*]\tV"));
    // The first read logged nothing, so this one entry belongs to the second: its empty first line
    // is taken as the field line and has no fields.
    EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kDDMsgNoFields});
}

TEST_F(DataDescriptorTest, TextInMemoryReadsLikeAFile) {
    // Covers what differs most from a simple file: a CR LF pair as line end, a character stored as
    // two UTF-16 units, and a last line that ends in an empty cell.
    const std::u16string text = u"\tK[*]\tV[_\"\U0001F600\"]\r\nAlt\t1\t";
    // The handle's size is in bytes, two for each UTF-16 unit, and no terminator is stored, so the
    // reader has only the size to tell it where the text ends.
    MacHandle handle = NewMacHandle(static_cast<int64_t>(text.size() * 2));
    std::memcpy(handle->block, text.data(), text.size() * 2);
    // The result is kept and not asserted at once, so that the handle is disposed of even when the
    // read fails.
    const bool read = ReadDataDescriptor(dd_, folder_, u"Scripted", handle, u"alt", true, log_);
    // The handle still belongs to the caller after the read. The checks below then show that the
    // descriptor keeps its texts without it.
    ASSERT_EQ(DisposeMacHandle(handle), kMacNoError);
    ASSERT_TRUE(read);
    EXPECT_EQ(GetDDText(dd_, dd_->fields[1].missingValueText), u"\U0001F600");
    EXPECT_EQ(Positions(), (std::vector<int16_t>{0, -1}));
    // With key update asked for, both fields are listed, counted from 1. Without it the first
    // entry is 0, as DefaultsAndLocaleSeparators checks.
    EXPECT_EQ(dd_->keyUpdateFields[0], 1);
    EXPECT_EQ(dd_->keyUpdateFields[1], 2);
    EXPECT_EQ(std::u16string(dd_->ddName), u"Scripted");
}

TEST_F(DataDescriptorTest, DefaultsAndLocaleSeparators) {
    // Must come before the read, which takes the separators into the descriptor. The point groups
    // thousands and the comma marks decimals, the reverse of the US form, so a fixed default would
    // show.
    SetHostLocaleSeparators(u".", u",");
    ASSERT_TRUE(ReadText(u"\tK[*]"));
    EXPECT_EQ(dd_->thousandsSeparator, '.');
    EXPECT_EQ(dd_->decimalSeparator, ',');
    EXPECT_EQ(dd_->tagFormat, kDDHostTags);
    EXPECT_EQ(dd_->textEncoding, kZuEncodingUtf8);
    EXPECT_EQ(dd_->keyUpdateFields[0], 0);
    EXPECT_EQ(dd_->tagsInitText, nullptr);
    ASSERT_NE(dd_->priceStyles, nullptr);
    // With no price-styles file in the set the list is still there and holds just the built-in
    // style.
    EXPECT_EQ(dd_->priceStyles->styles.size(), 1u);
    // The descriptor's '.' argument wins over the locale.
    ASSERT_TRUE(ReadText(u"\tK[*]\tV[.\" ,\"]"));
    // The argument's first character is the thousands separator and its second the decimal one.
    // Only the space proves that the argument won, since the locale's decimal separator is a comma
    // as well.
    EXPECT_EQ(dd_->thousandsSeparator, ' ');
    EXPECT_EQ(dd_->decimalSeparator, ',');
}

TEST_F(DataDescriptorTest, NamesAndLookups) {
    ASSERT_TRUE(ReadText(u"\tSKU[*]\tName\tname"));
    EXPECT_EQ(FindDDField(dd_, u"sku"), 0);
    EXPECT_EQ(FindDDField(dd_, u"NAME"), 1) << "the first match wins";
    EXPECT_EQ(FindDDField(dd_, u"Price"), -1);
    // A null descriptor is allowed and gives the same -1 as a name that is not found.
    EXPECT_EQ(FindDDField(nullptr, u"SKU"), -1);

    char16_t buffer[kDDNameUnits];
    GetDDName(buffer, dd_);
    EXPECT_EQ(std::u16string(buffer), u"dd.txt");
    GetDDSetName(buffer, dd_);
    // The set's name is the name of the folder the descriptor was read from.
    EXPECT_EQ(std::u16string(buffer), u"set");
    // A reference that starts far beyond the descriptor's texts gives an empty text instead of
    // reading outside them.
    EXPECT_EQ(GetDDText(dd_, DDTextRef{1 << 20, 4}), u"");
    char16_t map[kDDMapNameUnits];
    // Map 0 has an empty name here, so the result tells whether the map exists, not whether it is
    // named.
    EXPECT_TRUE(GetDDMapName(map, dd_, 0));
    EXPECT_FALSE(GetDDMapName(map, dd_, 1));
    EXPECT_FALSE(GetDDMapName(map, dd_, -1));
}

TEST_P(DDEdgeCaseTest, MatchesDDName) {
    WriteDD("Catalog", u"\tK[*]");
    ASSERT_TRUE(Read(u"Catalog"));
    // Names match with case aside when they are equal or when one is the other plus a single
    // ending, .txt or .dd.
    for (const char16_t* name : {u"Catalog", u"CATALOG", u"catalog.TXT", u"Catalog.dd"})
        EXPECT_TRUE(MatchesDDName(name, dd_)) << ToUtf8(name);
    // Near misses: a longer or shorter ending, a letter too few or too many, an empty name, and
    // two endings in a row.
    for (const char16_t* name : {u"Catalog.txt2", u"Catalo", u"Catalog.d", u"Catalogs", u"", u"Catalog.txt.dd"})
        EXPECT_FALSE(MatchesDDName(name, dd_)) << ToUtf8(name);
    EXPECT_FALSE(MatchesDDName(u"Catalog", nullptr));

    WriteDD("Catalog.txt", u"\tK[*]");
    ASSERT_TRUE(Read(u"Catalog.txt"));
    EXPECT_TRUE(MatchesDDName(u"catalog", dd_)) << "the shorter may be the given name";
    // Both names carry an ending and neither is the other plus one, so they differ although they
    // share a stem.
    EXPECT_FALSE(MatchesDDName(u"Catalog.dd", dd_));
}

TEST_F(DataDescriptorTest, AReadFailureOfTheFileIsAnIOErrorNotTheEnd) {
    // Lines past the first 512-byte block are read by a second read, which fails.
    std::u16string text = u"\tK[*]\tV\n";
    // Each line is 10 units, so 60 of them with the 8 of the first line make 608, past the first
    // block. The two letters make every name unique with case aside, from MapAa through MapAb at
    // 26 to MapHc at 59. A repeated name would be refused and spoil the count of 61 below.
    for (int i = 0; i < 60; ++i) text += u"Map" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                         std::u16string(1, static_cast<char16_t>(u'a' + i / 26)) + u"\t1\t2\n";
    WriteDD("dd.txt", text);
    {
        // The inner block ends the injector's life before the second read of the file, which must
        // meet no fault.
        ZuFileFaultInjector faults;
        faults.FailNth(ZuFileOperation::kRead, 2, kMacIOError);
        EXPECT_FALSE(Read(u"dd.txt"));
    }
    EXPECT_EQ(dd_, nullptr);
    ASSERT_EQ(LoggedMessages(), std::vector<int32_t>{kDDMsgReadError});
    // The failing read has to close the file on its way out.
    EXPECT_EQ(MacOpenFileCount(), 0u);
    // Without the fault the same file reads.
    EXPECT_TRUE(Read(u"dd.txt"));
    // The 60 lines added above and the map of the field line.
    EXPECT_EQ(dd_->maps.size(), 61u);
}

// The ODBC password of a descriptor is needed by the ODBC source and shown nowhere: not in a
// log entry, not in the session's log text, whatever message shows the spec.
TEST_F(DataDescriptorTest, TheOdbcPasswordNeverReachesTheLog) {
    // The password stands before, after or inside the part that causes the message, so masking
    // cannot depend on how far parsing got. One spec carries it within a connection string, and in
    // the last the spec is shortened as well.
    const std::u16string specs[] = {
        u"Db[& \"shop\" $\"sa\" !\"hunter2\"]",                 // read fine
        u"Db[!\"hunter2\" J]",                                 // kDDMsgUnknownModifier
        u"Db[J !\"hunter2\"]",                                 // kDDMsgUnknownModifier, before the password is reached
        u"Db[!\"hunter2\" P\"" + std::u16string(64, u'p') + u"\"]",  // kDDMsgPriceStyleNameTooLong
        u"Db[!\"hunter2\" *]",                                 // kDDMsgDuplicateKey
        u"Db[!\"hunter2\" R\"xy\"]",                           // kDDMsgBadRepeatSeparator
        u"Db[!\"hunter2\" L\"q\"]",                            // kDDMsgBadKeySource
        u"Db[!\"hunter2\" %\"q\"]",                            // kDDMsgUnknownEncoding
        u"Db[!\"hunter2" + std::u16string(64, u'2') + u"\"]",  // kDDMsgFieldNameTooLong: the password too long
        u"Db[& \"DSN=shop;UID=sa;PWD=hunter2\" J]",             // kDDMsgUnknownModifier: a connection string
        u"Db[!\"hunter2\"]" + std::u16string(300, u'x'),       // kDDMsgSpecTooLong, shortened
    };
    ustring logText;
    for (const std::u16string& spec : specs) {
        // The result is ignored on purpose: some of these specs fail the read and others do not,
        // and only what gets logged matters here.
        ReadText(u"\tK[*]\t" + spec);
        // Checked inside the loop because the next read frees this descriptor, and only the first
        // spec is free of errors.
        if (dd_ != nullptr && spec == specs[0]) {
            EXPECT_EQ(std::u16string(dd_->odbcPassword), u"hunter2") << "kept for the ODBC source";
            EXPECT_EQ(std::u16string(dd_->odbcUser), u"sa");
        }
    }
    // Ending the session hands over its whole text, which is searched below apart from the single
    // entries.
    EndLogSession(log_, &logText);
    // Ten of the eleven specs are faulty. Without this count the searches below would pass on an
    // empty log.
    EXPECT_GE(LoggedEntries().size(), 10u);
    for (const LoggedEntry& entry : LoggedEntries()) {
        EXPECT_EQ(entry.text.find(u"hunter2"), std::u16string::npos) << ToUtf8(entry.text);
        // Masking must leave the message's wording intact, so each entry can still be traced to
        // its number.
        EXPECT_NE(MessageOf(entry), 0) << ToUtf8(entry.text);
    }
    EXPECT_EQ(logText.find(u"hunter2"), ustring::npos);
    // Shows that the specs were logged with the password replaced by asterisks, and not that the
    // part was simply absent.
    EXPECT_NE(logText.find(u"********"), ustring::npos);
    // The log object keeps message parameters of its own, a third place where the password could
    // remain after the session.
    for (const auto& parameter : log_->parameters)
        EXPECT_EQ(std::u16string_view(parameter).find(u"hunter2"), std::u16string_view::npos);
}

}  // namespace
