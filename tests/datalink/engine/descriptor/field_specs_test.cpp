// Field and position specs: what each modifier and argument sets, the results of
// malformed ones, and the masking of secrets in specs that messages show.
#include "datalink/engine/descriptor/field_specs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"

namespace {

// A descriptor of three fields whose field 1 is parsed; field 0 may already be the key.
struct Parsed {
    // Parsing happens in the constructor, so each Parsed starts from a fresh descriptor and a
    // check for an unchanged setting compares with the descriptor's defaults. The fields must
    // exist before the call, because the parser writes into field 1 of dd. A keyField of -1 means
    // that no field is the key yet.
    explicit Parsed(std::u16string_view spec, int16_t keyField = -1) {
        dd.fields.resize(3);
        dd.fieldCount = 3;
        dd.keyField = keyField;
        result = ParseFieldSpec(&dd, 1, spec);
    }
    const DDFieldSpec& field() const { return dd.fields[1]; }
    // Missing-value and missing-key texts are references that need the descriptor to resolve them,
    // unlike names and columns, which are read straight from the field.
    std::u16string_view Text(const DDTextRef& ref) const { return GetDDText(&dd, ref); }

    DataDescriptor dd;
    DDSpecResult result;
};

// One spec, the result it must give and a look at what it set. The check receives the whole
// Parsed, since some modifiers write to the descriptor and others to the field. It is null where
// the result alone matters.
struct FieldCase {
    const char16_t* spec;
    DDSpecResult result;
    std::function<void(const Parsed&)> check;
};

// Shared by the refused separators and by the empty argument, which is accepted: in all of them
// the field ends with separator 0.
void NoSeparator(const Parsed& p) { EXPECT_EQ(p.field().repeatSeparator, 0); }

TEST(FieldSpecTest, ModifiersArgumentsAndResults) {
    // A modifier is one character inside square brackets, and a quoted argument belongs to the
    // modifier before it. Letters work in either case, and spaces between modifiers are skipped.
    const FieldCase cases[] = {
        {u"SKU[*]", kDDSpecOK, [](const Parsed& p) {
             // The key is recorded in the descriptor as a zero-based field index, so marking field
             // 1 gives 1.
             EXPECT_EQ(p.dd.keyField, 1);
             EXPECT_EQ(std::u16string(p.field().name), u"SKU");
         }},
        {u"*SKU [k K]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.dd.keyField, 1) << "marking it twice is fine"; }},
        {u"Price [P\"Retail\" ~\"|\"]", kDDSpecOK, [](const Parsed& p) {
             EXPECT_EQ(std::u16string(p.field().name), u"Price");
             EXPECT_EQ(std::u16string(p.field().priceStyle), u"Retail");
             EXPECT_EQ(p.field().lineBreakChar, '|');
             // P does two things: it stores the style name and marks the field as priced.
             EXPECT_EQ(p.field().linkFlags, kDDLinkPrice);
         }},
        {u"Name  Of [R\",\"] x", kDDSpecOK, [](const Parsed& p) {
             // The text before and after the block is joined to form the name, and the runs of
             // spaces shrink to one: "Name  Of " and " x" give "Name Of x".
             EXPECT_EQ(std::u16string(p.field().name), u"Name Of x");
             // A single character that is no digit is the separator itself. Digits are read as a
             // decimal code instead, even a lone one: "124" gives 124 and "7" gives 7, not the
             // character 7. Codes 0 and 300 are refused, and so is "ab", which is neither one
             // character nor a number.
             EXPECT_EQ(p.field().repeatSeparator, ',');
             EXPECT_EQ(p.field().valueFlags, kDDValueRepeating);
             // The comparison is exact: with R as the only modifier, the field ends with the
             // quote-keys bit and no other source bit.
             EXPECT_EQ(p.field().sourceFlags, kDDSourceQuoteKeys);
         }},
        {u"List[R\"124\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.field().repeatSeparator, 124); }},
        {u"List[r\"7\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.field().repeatSeparator, 7) << "a code"; }},
        {u"List[R\"0\"]", kDDSpecBadRepeatSeparator, NoSeparator},
        {u"List[R\"300\"]", kDDSpecBadRepeatSeparator, NoSeparator},
        {u"List[R\"ab\"]", kDDSpecBadRepeatSeparator, NoSeparator},
        {u"List[R\"\"]", kDDSpecOK, NoSeparator},
        {u"Pages[#]", kDDSpecOK, [](const Parsed& p) {
             // The # modifier gives the same three value flags as the G and M row below and adds
             // the page-label flag. It also counts as a global field in the descriptor.
             EXPECT_EQ(p.field().valueFlags,
                       kDDValueRepeating | kDDValueGlobal | kDDValueAddable | kDDValuePageLabel);
             EXPECT_EQ(p.field().linkFlags, kDDLinkReported);
             EXPECT_EQ(p.dd.globalFieldCount, 1);
         }},
        {u"Notes[G][g m]", kDDSpecOK, [](const Parsed& p) {
             // G stands in both blocks of this spec. The counter belongs to the descriptor, so
             // raising it for each G seen would give 2 for one field.
             EXPECT_EQ(p.dd.globalFieldCount, 1) << "once per field";
             EXPECT_EQ(p.field().valueFlags, kDDValueRepeating | kDDValueGlobal | kDDValueAddable);
         }},
        {u"Seq[N n]", kDDSpecOK, [](const Parsed& p) {
             // The same rule holds for count fields: N and n in one spec raise the descriptor's
             // counter once.
             EXPECT_EQ(p.dd.countFieldCount, 1);
             EXPECT_EQ(p.field().valueFlags, kDDValueCount);
             EXPECT_EQ(p.field().linkFlags, kDDLinkReported);
         }},
        {u"Key[c o e a s q ' w i b Z z]", kDDSpecOK, [](const Parsed& p) {
             // The letters share out their bits over three flag words. All three are compared
             // exactly, so a letter that set an extra bit in another word would fail here.
             EXPECT_EQ(p.field().valueFlags, kDDValueCreate | kDDValueReportEmptyKeys | kDDValueCaseSensitiveKeys);
             EXPECT_EQ(p.field().linkFlags, kDDLinkReadOnly | kDDLinkKeepParagraphs | kDDLinkSingleLine);
             EXPECT_EQ(p.field().sourceFlags,
                       kDDSourceKeepWhiteSpace | kDDSourceQuoteKeys | kDDSourceQuoteValues | kDDSourceW);
         }},
        {u"Price[,]", kDDSpecOK,
         [](const Parsed& p) { EXPECT_EQ(p.field().linkFlags, kDDLinkPrice | kDDLinkPriceComma); }},
        {u"Body[, U]", kDDSpecOK, [](const Parsed& p) {
             // Tagged and priced exclude each other, and the later modifier wins. Here the comma
             // sets both price bits and U then replaces them. In the rows below, T after U drops
             // the plain-tags bit, and P after T drops the tagged bit.
             EXPECT_EQ(p.field().linkFlags, kDDLinkTagged | kDDLinkPlainTags) << "T clears the price bits";
         }},
        {u"Body[U T]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.field().linkFlags, kDDLinkTagged); }},
        {u"Body[T P]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.field().linkFlags, kDDLinkPrice); }},
        {u"Body[<\"x\"]", kDDSpecOK, [](const Parsed& p) {
             // The tag format is one setting for the whole descriptor, while the tagged bit
             // belongs to the field. When < is given twice, the last argument that is recognised
             // decides, and an unknown one such as "z" leaves the format alone.
             EXPECT_EQ(p.dd.tagFormat, kDDTivraTags);
             EXPECT_EQ(p.field().linkFlags, kDDLinkTagged);
         }},
        {u"Body[<\"q\" <\"Inline\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.dd.tagFormat, kDDHostTags); }},
        {u"Body[<\"z\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.dd.tagFormat, kDDHostTags) << "unchanged"; }},
        {u"Col[F\"Col B\" D\"items\" Y\"sku\" @\"Other\" V\"qty > 0\"]", kDDSpecOK, [](const Parsed& p) {
             // Each of the five letters fills its own member: F the column, D the table, Y the key
             // column, @ the indirect key field and V the condition. Spaces and signs inside the
             // quotes are kept.
             EXPECT_EQ(std::u16string(p.field().column), u"Col B");
             EXPECT_EQ(std::u16string(p.field().table), u"items");
             EXPECT_EQ(std::u16string(p.field().keyColumn), u"sku");
             EXPECT_EQ(std::u16string(p.field().indirectKeyField), u"Other");
             EXPECT_EQ(std::u16string(p.field().whereText), u"qty > 0");
         }},
        {u"Col[F\"a\" \"b\"]", kDDSpecOK,
         [](const Parsed& p) { EXPECT_EQ(std::u16string(p.field().column), u"b") << "the letter stays pending"; }},
        {u"Col[F][\"c\"]", kDDSpecOK,
         [](const Parsed& p) { EXPECT_EQ(std::u16string(p.field().column), u"c") << "across blocks"; }},
        {u"Col[\"lost\" F]", kDDSpecOK,
         [](const Parsed& p) { EXPECT_EQ(p.field().column[0], 0) << "no letter yet: dropped"; }},
        {u"Col[F\"a\\\"b\\\\c\"]", kDDSpecOK,
         [](const Parsed& p) { EXPECT_EQ(std::u16string(p.field().column), u"a\"b\\c"); }},
        {u"Col[F\"a\u200Bb\"]", kDDSpecOK,
         [](const Parsed& p) { EXPECT_EQ(std::u16string(p.field().column), u"ab") << "ignorable dropped"; }},
        {u"Col[F\"never closed", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.field().column[0], 0); }},
        {u"Odbc[& \"shop\" $\"?\" ! \"pw\" X\"-\" .\" ,\"]", kDDSpecOK, [](const Parsed& p) {
             // Space is allowed between a modifier and its argument. All six settings of this row
             // land in the descriptor, not in the field.
             EXPECT_EQ(std::u16string(p.dd.odbcDsn), u"shop");
             EXPECT_EQ(std::u16string(p.dd.odbcUser), u"?");
             EXPECT_EQ(std::u16string(p.dd.odbcPassword), u"pw");
             EXPECT_EQ(p.dd.keyPrefixDelimiter, '-');
             // The argument of the point modifier holds two characters, first the thousands
             // separator and then the decimal one, so " ," gives a space and a comma. With three
             // characters, as in the next row, the separators stay as they were.
             EXPECT_EQ(p.dd.thousandsSeparator, ' ');
             EXPECT_EQ(p.dd.decimalSeparator, ',');
         }},
        {u"Odbc[.\"xyz\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.dd.thousandsSeparator, ',') << "unchanged"; }},
        {u"Enc[%\"Mac\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.dd.textEncoding, kZuEncodingMacRoman); }},
        {u"Enc[%\"win\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.dd.textEncoding, kZuEncodingWindows1252); }},
        {u"Enc[%\"UTF-16\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.dd.textEncoding, kZuEncodingUtf16); }},
        {u"Enc[%\"Unicode\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.dd.textEncoding, kZuEncodingUtf16); }},
        {u"Enc[%\"utf8\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.dd.textEncoding, kZuEncodingUtf8); }},
        {u"Enc[%\"\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.dd.textEncoding, kZuEncodingUtf8); }},
        {u"Enc[%\"ebcdic\"]", kDDSpecUnknownEncoding, nullptr},
        {u"Key[L\"g\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.field().defaultKeySource, 1); }},
        {u"Key[L\"D\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.field().defaultKeySource, 6); }},
        {u"Key[L\"gb\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.field().defaultKeySource, 7) << "unchanged"; }},
        {u"Key[L\"x\"]", kDDSpecBadKeySource, nullptr},
        {u"Text[~\"\"]", kDDSpecOK, [](const Parsed& p) { EXPECT_EQ(p.field().lineBreakChar, 0); }},
        {u"Text", kDDSpecOK, [](const Parsed& p) {
             // These are the values of a field without modifiers. An empty ~ argument gives 0
             // instead of this default, and a two-letter L argument leaves the default key source,
             // written as 7 in the row above.
             EXPECT_EQ(p.field().lineBreakChar, '~');
             EXPECT_EQ(p.field().defaultKeySource, kDDNoDefaultKeySource);
         }},
        {u"Text[_\"n/a\" ?\"unknown\" ^\"ignored\"]", kDDSpecOK, [](const Parsed& p) {
             // The ^ modifier accepts its argument without an error, but the argument reaches
             // neither of the two texts.
             EXPECT_EQ(p.Text(p.field().missingValueText), u"n/a");
             EXPECT_EQ(p.Text(p.field().missingKeyText), u"unknown");
         }},
        {u"Na\u00ADme\u2028 \u2013 x\u200B", kDDSpecOK,
         [](const Parsed& p) { EXPECT_EQ(std::u16string(p.field().name), u"Name - x"); }},
        {u"Text[J]", kDDSpecUnknownModifier, nullptr},
        {u"Text[F\"kept\" J F\"not reached\"]", kDDSpecUnknownModifier,
         [](const Parsed& p) { EXPECT_EQ(std::u16string(p.field().column), u"kept"); }},
        {u"Text[_\"not kept\" J]", kDDSpecUnknownModifier,
         [](const Parsed& p) { EXPECT_EQ(p.Text(p.field().missingValueText), u"") << "texts only on success"; }},
        {u"Text[\u200B]", kDDSpecUnknownModifier, nullptr},
        {u"Price[P\"1234567890123456789012345678901234567890123456789012345678901234\"]", kDDSpecPriceStyleTooLong,
         nullptr},
        {u"Price[P\"123456789012345678901234567890123456789012345678901234567890123\"]", kDDSpecOK, nullptr},
        {u"A1234567890123456789012345678901234567890123456789012345678901234", kDDSpecNameTooLong, nullptr},
        {u"Col[D\"1234567890123456789012345678901234567890123456789012345678901234\"]", kDDSpecNameTooLong, nullptr},
        {u"Pw[!\"1234567890123456789012345678901234567890123456789012345678901234\"]", kDDSpecNameTooLong, nullptr},
    };
    // The last rows of the table test length limits. A price style of 63 characters is accepted
    // and one of 64 is refused with a result of its own, while an overlong field name, table or
    // password gives the name result.
    for (const FieldCase& c : cases) {
        // A check that fails reports the line of its lambda; the trace adds the spec that was
        // being parsed.
        SCOPED_TRACE(ToUtf8(c.spec));
        // A new descriptor for each row keeps flags, counters and the key of one spec from leaking
        // into the next.
        const Parsed parsed(c.spec);
        EXPECT_EQ(parsed.result, c.result);
        if (c.check) c.check(parsed);
    }
}

// Field 0 is already the key when field 1 asks for it. Marking the same field twice is accepted,
// as the table above shows, but a different field is refused and must not overwrite keyField.
TEST(FieldSpecTest, ASecondKeyFieldIsRefusedAndTheFirstStays) {
    const Parsed parsed(u"Other[*]", 0);
    EXPECT_EQ(parsed.result, kDDSpecSecondKey);
    EXPECT_EQ(parsed.dd.keyField, 0);
}

// Each emoji takes two UTF-16 units. A parser that counted units would see two characters in the R
// argument and refuse it as it refuses "ab"; the expected values are whole code points.
TEST(FieldSpecTest, SupplementaryCharactersAreOneCharacter) {
    const Parsed parsed(u"Emoji \U0001F600[R\"\U0001F4CE\" X\"\U0001F511\"]");
    EXPECT_EQ(parsed.result, kDDSpecOK);
    EXPECT_EQ(std::u16string(parsed.field().name), u"Emoji \U0001F600");
    EXPECT_EQ(parsed.field().repeatSeparator, 0x1F4CE);
    EXPECT_EQ(parsed.dd.keyPrefixDelimiter, 0x1F511);
}

// The expected position is zero-based, with -1 for none. The column and table are those of the
// map's first names entry, or empty when there is no entry.
struct MapCase {
    const char16_t* spec;
    DDSpecResult result;
    int16_t position;
    const char16_t* column;
    const char16_t* table;
};

TEST(MapSpecTest, PositionsNamesAndResults) {
    // Specs count positions from 1 and the map stores them from 0, so " 3 " gives 2. With an upper
    // limit of 3, the specs 0, -1 and 4 are out of range. An empty spec, or one with only a name,
    // is valid and gives -1. Text after the number is ignored, and a spec that fails leaves
    // neither a position nor a name.
    const MapCase cases[] = {
        {u"1", kDDSpecOK, 0, u"", u""},
        {u" 3 ", kDDSpecOK, 2, u"", u""},
        {u"", kDDSpecOK, -1, u"", u""},
        {u"2[F\"Col B\"]", kDDSpecOK, 1, u"Col B", u""},
        {u"[f\"x\" d\"t\"] 2", kDDSpecOK, 1, u"x", u"t"},
        {u"[F\"only a name\"]", kDDSpecOK, -1, u"only a name", u""},
        {u"2[\"dropped\"]", kDDSpecOK, 1, u"", u""},
        {u"3abc", kDDSpecOK, 2, u"", u""},
        {u"abc", kDDSpecNotANumber, -1, u"", u""},
        {u"0", kDDSpecOutOfRange, -1, u"", u""},
        {u"-1", kDDSpecOutOfRange, -1, u"", u""},
        {u"4", kDDSpecOutOfRange, -1, u"", u""},
        {u"2[X]", kDDSpecUnknownModifier, -1, u"", u""},
        {u"2[F\"1234567890123456789012345678901234567890123456789012345678901234\"]", kDDSpecNameTooLong, -1, u"", u""},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.spec));
        DDMap map{};
        // The positions start at 0, which is itself a valid position, so an expected -1 must have
        // been written by the parser.
        map.positions.assign(3, 0);
        EXPECT_EQ(ParseMapSpec(map, 1, c.spec, 3), c.result);
        EXPECT_EQ(map.positions[1], c.position);
        // The entry parsed is number 1, yet its names are found at index 0: names are not stored
        // by position, and the list may be empty.
        const std::u16string column = map.names.empty() ? u"" : map.names[0].column;
        const std::u16string table = map.names.empty() ? u"" : map.names[0].table;
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(table, c.table);
    }
}

TEST(MaskSecretsTest, PasswordsAndConnectionStringsAreMasked) {
    // The argument of ! is replaced by eight stars whatever its length, so the mask does not give
    // the length away. An & argument is masked when it is a connection string and shown when it is
    // a plain source name. Masking carries on across blocks, past an escaped quote, after an
    // unknown modifier and in an argument that is never closed, because a message may show a spec
    // that failed to parse. A ! outside the brackets is plain text.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Pw[!\"hunter2\"]", u"Pw[!\"********\"]"},
        {u"Pw[! \"hunter2\" \"again\"]", u"Pw[! \"********\" \"********\"]"},
        {u"Pw[!][\"hunter2\"]", u"Pw[!][\"********\"]"},
        {u"Pw[!\"hunt\\\"er2\"]", u"Pw[!\"********\"]"},
        {u"Pw[!\"hunter2", u"Pw[!\"********"},
        {u"Pw[J!\"hunter2\"]", u"Pw[J!\"********\"]"},
        {u"Db[&\"DSN=shop;PWD=hunter2\"]", u"Db[&\"********\"]"},
        {u"Db[&\"shop\" $\"sa\"]", u"Db[&\"shop\" $\"sa\"]"},
        {u"Pw[!\"a\" F\"col\"]", u"Pw[!\"********\" F\"col\"]"},
        {u"Name\"!\"", u"Name\"!\""},
    };
    for (const auto& [spec, shown] : cases) EXPECT_EQ(std::u16string(MaskDDSpecSecrets(spec)), shown) << ToUtf8(spec);
}

}  // namespace
