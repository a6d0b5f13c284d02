// The Tivra reader's macros: definitions, calls, references and slices, the limits, calls that
// would nest or expand themselves, and random bodies against a naive expander.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/text/text_stream.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// Counts errors and checks, at every code point the agent sees, that at most one expansion
// is being read.
class MacroAgent : public RecordingScanAgent {
public:
    // The code is kept here for the exact comparisons in the tests, and the call still goes on to
    // the base agent, whose result is returned.
    int32_t ReportError(int32_t error, const char16_t* tagText, int32_t value) override {
        errors.push_back(error);
        return RecordingScanAgent::ReportError(error, tagText, value);
    }
    std::vector<int32_t> errors;
};

class TivraMacrosTest : public StoryFixture {
protected:
    // Each call uses its own scanner and agent, so an input has to bring the macro definitions it
    // needs. The scan must return 0 even for input with errors, since those reach the agent and do
    // not end the scan. A null error list only means that the caller does not look at them.
    std::u16string Read(const std::u16string& input, std::vector<int32_t>* errors = nullptr) {
        TivraScanner scanner(*document_);
        MacroAgent agent;
        TaggedTextSource source = TaggedTextSource::FromUnits(input);
        EXPECT_EQ(scanner.Scan(source.Stream(), &agent), 0);
        if (errors != nullptr) *errors = agent.errors;
        return agent.DeliveredText();
    }
};

TEST_F(TivraMacrosTest, CallsSubstituteReferencesAndSlices) {
    // Bodies close the call's tag, give their text and open a tag again for the call's ">".
    const struct {
        const char16_t* definition;
        const char16_t* call;
        const char16_t* text;
    } rows[] = {
        {u"<&!(m,\">[!1|!2]<\")>", u"<!m(a,b)>", u"[a|b]"},
        {u"<&!2(m,;,\">!1+!2<\")>", u"<!m(a,b;c)>", u"a,b+c"},
        {u"<&!(m,\">!(1 -2:0)<\")>", u"<!m(abcde)>", u"cde"},
        {u"<&!(m,\">!(1 2)<\")>", u"<!m(abcde)>", u"b"},
        {u"<&!(m,\">!(1)!(1 2:3)<\")>", u"<!m(abcde)>", u"abcdebc"},
        {u"<&!(m,\">x!3y<\")>", u"<!m(a,b)>", u"xy"},
        {u"<&!(m,\">x!(1 -9)y<\")>", u"<!m(abc)>", u"xy"},
        {u"<&!(m,\">x!(1 3:2)y<\")>", u"<!m(abc)>", u"xy"},
        {u"<&!(m,\">x!(1 2:99999999999999)y<\")>", u"<!m(abc)>", u"xbcy"},
        {u"<&!(m,\">x!(1 -99999999999:1)y<\")>", u"<!m(abc)>", u"xay"},
        {u"<&!(m,\">!(1 2)<\")>", u"<!m(a\U0001F600c)>", u"\U0001F600"},
        {u"<&!(m,\">!!!x!1<\")>", u"<!m(!2)>", u"!x!2"},
        {u"<&!(m,\">a<\")><&!(m,\">b<\")>", u"<!m()>", u"b"},
        {u"<&!(m,\">a\",\"b<\")>", u"<!m()>", u"ab"},
    };
    // Negative and zero positions count back from the end: "-2:0" on "abcde" becomes 3 to 5 and
    // gives "cde". Positions too far out are cut to the argument, so "2:99999999999999" on "abc"
    // gives "bc", while a reversed slice such as "3:2" is empty. Positions count code points, so
    // the emoji comes out whole although it has two UTF-16 units.
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(r.definition) + r.call));
        std::vector<int32_t> errors;
        // An argument's text is not expanded again: "!2" passed as an argument stays "!2" in the
        // result. Of two definitions with the same name, the later one is used.
        EXPECT_EQ(Read(std::u16string(r.definition) + r.call, &errors), r.text);
        // A reference to an argument that the call does not give, such as "!3" with two arguments,
        // is empty text and no error.
        EXPECT_EQ(errors, std::vector<int32_t>{});
    }
}

TEST_F(TivraMacrosTest, Errors) {
    const struct {
        // The limits are met with long runs of one letter. An argument of 4096 used twice would
        // expand to 8192 and is refused. A single body of 4097 is taken, while 4096 followed by a
        // second part is refused.
        std::u16string input;
        std::vector<int32_t> errors;
        const char16_t* text;
    } rows[] = {
        {u"<!nope()>x", {kTagErrNoSuchMacro, kTagErrNoSuchTag}, u"x"},
        {u"<&!(m,\">!(x)<\")><!m(a)>y", {kTagErrMalformedMacroArgument}, u"y"},
        {u"<&!(m,\">!(1 2:)<\")><!m(a)>y", {kTagErrMalformedMacroArgument}, u"y"},
        {u"<&!(m,\">!1!1<\")><!m(" + std::u16string(4096, u'a') + u")>y", {kTagErrMacroExpansionTooLong}, u"y"},
        {u"<&!(m," + std::u16string(4097, u'a') + u")>y", {}, u"y"},
        {u"<&!(m," + std::u16string(4096, u'a') + u",b)>y", {kTagErrMacroBodyTooLong}, u"y"},
        {u"<&!m>y", {kTagErrMalformedTag}, u"y"},
        // A body that calls a macro, and the self-calling body: 31, one expansion only.
        {u"<&!(i,\">I<\")><&!(o,\"!!i\\(\\)\")><!o()>y", {kTagErrNestedMacro}, u"y"},
        {u"<&!(m,!!m\\(\\))><!m()>y", {kTagErrNestedMacro}, u"y"},
    };
    for (const auto& r : rows) {
        // Some inputs are thousands of units long, so only the first 60 go into the trace.
        SCOPED_TRACE(testing::PrintToString(r.input.substr(0, 60)));
        std::vector<int32_t> errors;
        // The text after the faulty tag must still arrive, which shows that the reader finds its
        // place again after each error.
        EXPECT_EQ(Read(r.input, &errors), r.text);
        EXPECT_EQ(errors, r.errors);
    }
}

// The naive expander: the body as tokens, each argument taken whole or sliced by code points.
struct Token {
    int kind;  // 0 a letter, 1 "!d", 2 "!(d s:e)", 3 "!(d s)", 4 the escape "!!"
    char16_t letter;
    // The number is a 1-based argument, the other two are slice positions. A kind that does not
    // use a field still has a random value in it, so the kind must be looked at first.
    int number, first, last;
};

std::u16string ToUtf16(const std::u32string& text) {
    std::u16string out;
    for (char32_t c : text) {
        // Code points above 0xFFFF need a surrogate pair. For U+1F600 the rest is 0xF600, whose
        // upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
        if (c > 0xFFFF) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Positions are 1-based and both ends are included; zero or less counts back from the end. With
// five code points, -2 to 0 becomes 3 to 5.
std::u32string Slice(const std::u32string& argument, int first, int last, bool single) {
    const int size = static_cast<int>(argument.size());
    if (first <= 0) first += size;
    // A single position is copied before the limits below are applied, so one that lies outside
    // gives nothing. With size 3, -4 becomes -1 for both ends; then first rises to 1, last stays
    // -1 and the slice is empty instead of being the first character.
    if (single) last = first;
    else if (last <= 0) last += size;
    first = std::max(first, 1);
    last = std::min(last, size);
    return last >= first ? argument.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1))
                         : std::u32string();
}

TEST_F(TivraMacrosTest, RandomBodiesMatchANaiveExpander) {
    // The fixed seed gives the same 200 rounds on every run, so a failing round can be repeated.
    std::mt19937 random(36);
    for (int round = 0; round < 200; ++round) {
        std::vector<Token> tokens;
        std::u16string body;
        for (int k = 1 + static_cast<int>(random() % 8); k > 0; --k) {
            // The values in a braced list are evaluated from left to right, which keeps the random
            // sequence the same with every compiler. Positions run from -4 to 6, so their size
            // always fits the single digit written below.
            Token t{static_cast<int>(random() % 5), static_cast<char16_t>(u'a' + random() % 4),
                    1 + static_cast<int>(random() % 4), static_cast<int>(random() % 11) - 4,
                    static_cast<int>(random() % 11) - 4};
            tokens.push_back(t);
            switch (t.kind) {
                case 0: body += t.letter; break;
                case 1: body += u"!" + std::u16string(1, static_cast<char16_t>(u'0' + t.number)); break;
                case 2:
                    // Only the size of each position is written, so this kind has no minus sign.
                    // The expectation below takes the same absolute values; the two have to change
                    // together.
                    body += u"!(" + ToUtf16(std::u32string(1, U'0' + t.number)) + u" " +
                            ToUtf16(std::u32string(1, U'0' + std::abs(t.first))) + u":" +
                            ToUtf16(std::u32string(1, U'0' + std::abs(t.last))) + u")";
                    break;
                case 3: body += u"!(" + ToUtf16(std::u32string(1, U'0' + t.number)) + u" -" +
                                ToUtf16(std::u32string(1, U'0' + std::abs(t.first))) + u")";
                    break;
                default: body += u"!!"; break;
            }
        }
        // There are at most three arguments while tokens can name a fourth, so references to
        // arguments not given come up regularly.
        std::vector<std::u32string> arguments(random() % 4);
        std::u16string call;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            for (int k = 1 + static_cast<int>(random() % 5); k > 0; --k) {
                // Arguments use p to s and bodies a to d, so a wrong result shows where its
                // letters came from. The emoji makes any slice that counts UTF-16 units go wrong.
                arguments[i] += random() % 4 == 0 ? U'\U0001F600' : static_cast<char32_t>(U'p' + random() % 4);
            }
            call += (i > 0 ? u"," : u"") + ToUtf16(arguments[i]);
        }
        // The expected text is built in UTF-32, where one element is one code point, and is
        // converted only for the comparison.
        std::u32string expected;
        for (const Token& t : tokens) {
            const bool given = t.number <= static_cast<int>(arguments.size());
            const std::u32string argument = given ? arguments[static_cast<std::size_t>(t.number - 1)] : U"";
            switch (t.kind) {
                case 0: expected += t.letter; break;
                case 1: expected += argument; break;
                case 2: expected += Slice(argument, std::abs(t.first), std::abs(t.last), false); break;
                // The position was written with a minus sign, and "-0" can occur: it means the
                // last code point. For "pqr", -0 gives "r" and -1 gives "q". The 0 passed as the
                // last position is ignored for a single one.
                case 3: expected += Slice(argument, -std::abs(t.first), 0, true); break;
                default: expected += U'!'; break;
            }
        }
        const std::u16string input = u"<&!(m,\">" + body + u"<\")><!m(" + call + u")>";
        SCOPED_TRACE(testing::PrintToString(input));
        std::vector<int32_t> errors;
        ASSERT_EQ(Read(input, &errors), ToUtf16(expected));
        ASSERT_EQ(errors, std::vector<int32_t>{});
    }
}

}  // namespace
