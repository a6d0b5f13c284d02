// Stories made from host tagged text: the form each header and the force-ASCII flag choose,
// special characters forced to ASCII arriving intact, refusals giving 29442 with no story and
// no change, and the import option set for the import and restored on every path.
#include <gtest/gtest.h>

#include <string>

#include "framework/document/tagged_text_import.h"
#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"
#include "host/core/error_utils.h"
#include "host/text/tagged_text.h"
#include "tests/framework/story/story_fixture.h"

namespace {

class TaggedTextStoryTest : public StoryFixture {
protected:
    // The story's text, or "(none)" with the code when no story was made.
    std::u16string Import(std::u16string_view text, bool forceAscii, int16_t option, ErrorCode* code) {
        ZuRefPtr<ZuStory> story(
            document_->ImportTaggedTextStory(text.data(), static_cast<int32_t>(text.size()), forceAscii, option, code));
        if (!story) return u"(none)";
        EXPECT_EQ(story->GetDocument(), document_);
        EXPECT_EQ(*story->GetRange(), std::pair(0, 0));
        return Text(::GetUID(story->GetTextModel()));
    }
};

TEST_F(TaggedTextStoryTest, HeadersAndFormsGiveTheStorysText) {
    const struct {
        std::u16string text;
        bool forceAscii;
        int16_t option;
        std::u16string story;
    } cases[] = {
        {u"Plain words", false, 0, u"Plain words\r"},
        {u"<UNICODE-WIN>\r\n\u03A9 and \u4E2D", false, 0, u"\u03A9 and \u4E2D\r"},
        {u"<UNICODE-MAC>Two\rparagraphs", false, 0, u"Two\rparagraphs\r"},
        {u"<ANSI-WIN>\r\nCaf\u00E9 \u20AC", false, 0, u"Caf\u00E9 \u20AC\r"},
        {u"<ASCII-MAC>\r\nMac header, 1252 form", false, 0, u"Mac header, 1252 form\r"},
        {u"<BIG5-WIN>The host refuses BIG5; its header goes", false, 0, u"The host refuses BIG5; its header goes\r"},
        // A Greek word, forced to ASCII, arrives intact; so do CJK and a pair of surrogates.
        {u"\u03BB\u03CC\u03B3\u03BF\u03C2", true, 0, u"\u03BB\u03CC\u03B3\u03BF\u03C2\r"},
        {u"<ANSI-WIN>\u03BB\u03CC\u03B3\u03BF\u03C2", false, 0, u"\u03BB\u03CC\u03B3\u03BF\u03C2\r"},
        {u"\u4E2D\u6587 \U0001F600!", true, 0, u"\u4E2D\u6587 \U0001F600!\r"},
        {u"<cSize:14>\u03A9<cSize:>\\\u03A3", true, 0, u"\u03A9\u03A3\r"},
        {u"<ParaStyle:>\\<0x41> <0x42>", true, 0, u"<0x41> B\r"},
        // The option is in effect for the import.
        {u"\"q\" -- x", false, kTaggedTextTypographicQuotes, u"\u201Cq\u201D \u2014 x\r"},
        {u"\"q\" -- x", true, 0, u"\"q\" -- x\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text.begin(), c.text.end())));
        ErrorCode code = kFailure;
        EXPECT_EQ(Import(c.text, c.forceAscii, c.option, &code), c.story);
        EXPECT_EQ(code, kSuccess);
        EXPECT_EQ(TaggedTextImportOptionScope::CurrentOption(), 0);
    }
    EXPECT_EQ(UndoNames(db_).back(), "Import Tagged Text");
}

TEST_F(TaggedTextStoryTest, ARefusedImportGives29442NoStoryAndTheOptionBack) {
    ASSERT_EQ(SetTaggedTextImportOption(4), kSuccess);
    const std::string before = Dump();
    const struct {
        std::u16string text;
        bool forceAscii;
    } cases[] = {
        {u"a<cSize:12", false},                  // a tag open at the end
        {u"<ParaStyle:\u03A9>x", true},           // a special character inside a tag, forced
        {u"<UNICODE-WIN>\r\n<cSize:huge>x", false},
        {u"\xD800 lone", true},                   // written as <0xD800>: no scalar value
        {u"<0x110000>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text.begin(), c.text.end())));
        ErrorCode code = kSuccess;
        EXPECT_EQ(Import(c.text, c.forceAscii, 2, &code), u"(none)");
        EXPECT_EQ(code, kZuTaggedTextImportRefused);
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
        EXPECT_EQ(TaggedTextImportOptionScope::CurrentOption(), 4);
        EXPECT_EQ(Dump(), before);
    }
    // Without a code asked for.
    const std::u16string bad = u"<cSize:12";
    EXPECT_EQ(document_->ImportTaggedTextStory(bad.data(), static_cast<int32_t>(bad.size()), false, 0, nullptr),
              nullptr);
    // A success keeps the option as well.
    ErrorCode code = kFailure;
    EXPECT_EQ(Import(u"fine", false, 2, &code), u"fine\r");
    EXPECT_EQ(TaggedTextImportOptionScope::CurrentOption(), 4);
}

TEST_F(TaggedTextStoryTest, StrictModeRefusesWhatTheDocumentLacks) {
    const std::u16string text = u"<ParaStyle:Nowhere>x";
    ErrorCode code = kFailure;
    EXPECT_EQ(Import(text, false, 0, &code), u"x\r");
    TaggedText::SetStrict(true);
    EXPECT_EQ(Import(text, false, 0, &code), u"(none)");
    TaggedText::SetStrict(false);
    EXPECT_EQ(code, kZuTaggedTextImportRefused);
}

}  // namespace
