// Stories and styles in document files: a styled document saved and opened dumps alike (and
// against its golden outline); damaged stories and styles refuse the file; a plug-in's link-tag
// attribute survives save and open, also through a host without the plug-in.
//
// With VC_UPDATE_GOLDEN=1 in the environment the golden outline and the fuzz seed of the
// saved document are written anew instead of compared.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "host/core/plugin_manager.h"
#include "host/core/session.h"
#include "host/testing/document_file_bytes.h"
#include "tests/host/text/text_fixture.h"
#include "tests/plugins/link_tag_plugin/link_tag_plugin_interfaces.h"
#include "host/testing/fuzz_seeds.h"

namespace {

namespace dfb = document_file_bytes;
using dfb::ReadFile;
using dfb::WriteFile;

const std::filesystem::path kGolden = std::filesystem::path(VC_SOURCE_DIR) / "tests/data/host/text/styled_stories.dump";
const std::filesystem::path kLinkTagPlugin =
    std::filesystem::path(VC_TEST_PLUGIN_DIR "-text") / "LinkTagTestPlugin.so";

std::string Le32(uint32_t v) {
    std::string s;
    dfb::PutU32(s, v);
    return s;
}

class TextFileTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        s_ = BuildStyledStories(db_);
        saved_ = Sandbox() / "styled.vcd";
    }

    // Saves, closes and parses the file.
    dfb::File SaveAndParse() {
        EXPECT_EQ(SaveDocumentAs(db_, saved_), kSuccess);
        EXPECT_EQ(CloseDocument(db_), kSuccess);
        db_ = nullptr;
        std::optional<dfb::File> file = dfb::Parse(ReadFile(saved_));
        EXPECT_TRUE(file);
        return file ? *file : dfb::File{};
    }
    std::string& ImageOf(dfb::File& file, UID uid, ImplementationID impl) {
        static std::string none;
        dfb::Object* o = file.Find(uid.Get());
        if (o == nullptr || o->images.count(impl.Get()) == 0) {
            ADD_FAILURE() << "no image " << impl.Get() << " of " << uid.Get();
            return none;
        }
        return o->images[impl.Get()];
    }
    // The object named at a byte of a record.
    static UID UidAt(const std::string& image, std::size_t at) { return UID(dfb::GetU32(image, at)); }

    StyledStories s_;
    std::filesystem::path saved_;
};

TEST_F(TextFileTest, AStyledDocumentDumpsAlikeAfterSaveAndOpen) {
    EXPECT_EQ(Check(s_.story), "");
    EXPECT_EQ(Check(s_.second), "");
    const std::string outline = Dump();
    ASSERT_EQ(SaveDocumentAs(db_, saved_), kSuccess);
    if (UpdateFuzzSeedIfAsked(saved_, "document_file/styled_stories.vcd")) {
        std::filesystem::create_directories(kGolden.parent_path());
        WriteFile(kGolden, outline);
        GTEST_SKIP() << "wrote " << kGolden << " and the fuzz seed";
    }
    EXPECT_EQ(outline, ReadFile(kGolden));
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    ErrorCode error = kFailure;
    db_ = OpenDocument(saved_, &error);
    ASSERT_NE(db_, nullptr) << error.Get();
    EXPECT_EQ(Dump(), outline);
    EXPECT_EQ(Check(s_.story), "");
    // Open, edited and saved again, it still reads back as it was.
    InterfacePtr<ITextModelCmds> cmds(db_, s_.story);
    InterfacePtr<ICommand> insert(cmds->InsertCmd(2, std::make_shared<WideString>(u"xyz"), 0));
    ASSERT_EQ(ProcessCommand(insert), kSuccess);
    const std::string edited = Dump();
    ASSERT_EQ(SaveDocumentAs(db_, Sandbox() / "again.vcd"), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(Sandbox() / "again.vcd");
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(Dump(), edited);
}

TEST_F(TextFileTest, DamagedStoriesAndStylesRefuseTheFile) {
    const dfb::File good = SaveAndParse();
    dfb::File probe = good;
    // Where the parts of the first story are, read from its record: version, thread count,
    // two thread lengths, then the text, paragraph, character and owned-item strands.
    const std::string story = ImageOf(probe, s_.story, kPersistTextModelImpl);
    const UID textStrand = UidAt(story, 16), paraStrand = UidAt(story, 20), charStrand = UidAt(story, 24),
              ownedStrand = UidAt(story, 28);
    const std::string texts = ImageOf(probe, textStrand, kPersistTextStrandImpl);
    const UID textBlock = UidAt(texts, 4);
    const std::string paras = ImageOf(probe, paraStrand, kPersistAttributeStrandImpl);
    const UID paraBlock = UidAt(paras, 8);
    const std::string chars = ImageOf(probe, charStrand, kPersistAttributeStrandImpl);
    const UID charBlock = UidAt(chars, 8);

    const auto patch = [this](UID uid, ImplementationID impl, std::size_t at, uint32_t value) {
        return [=, this](dfb::File& f) { dfb::SetU32(ImageOf(f, uid, impl), at, value); };
    };
    const auto add = [this](UID uid, ImplementationID impl, std::size_t at, int32_t delta) {
        return [=, this](dfb::File& f) {
            std::string& image = ImageOf(f, uid, impl);
            dfb::SetU32(image, at, dfb::GetU32(image, at) + static_cast<uint32_t>(delta));
        };
    };
    const std::vector<DamageCase> cases = {
        // Run blocks: count, then per run its length, style and list.
        {"run lengths that do not sum to the text",
         [&](dfb::File& f) {
             add(charBlock, kPersistRunBlockImpl, 4, 1)(f);
             add(charStrand, kPersistAttributeStrandImpl, 12, 1)(f);  // the strand agrees with its block
         }, {"text.runs-length", charStrand, kPersistAttributeStrandImpl}},
        {"a run block that is not what its strand says", add(charStrand, kPersistAttributeStrandImpl, 16, 1), {"text.run-block", charStrand, kPersistAttributeStrandImpl}},
        {"a paragraph run that ends inside a paragraph",
         [&](dfb::File& f) {
             add(paraBlock, kPersistRunBlockImpl, 4, -1)(f);
             std::string& image = ImageOf(f, paraBlock, kPersistRunBlockImpl);
             // The second run's length comes after the first's list, entry by entry.
             std::size_t at = 12;
             const uint32_t entries = dfb::GetU32(image, at);
             at += 4;
             for (uint32_t i = 0; i < entries; ++i) at += 8 + dfb::GetU32(image, at + 4);
             dfb::SetU32(image, at, dfb::GetU32(image, at) + 1);
         }, {"text.paragraph-run", paraBlock, kPersistRunBlockImpl}},
        {"a run of no style", patch(charBlock, kPersistRunBlockImpl, 8, 9999), {"text.run-style", charBlock, kPersistRunBlockImpl}},
        {"a run of a style of the other kind", patch(charBlock, kPersistRunBlockImpl, 8, s_.text.Get()), {"text.run-style", charBlock, kPersistRunBlockImpl}},
        {"a run of a style group", patch(paraBlock, kPersistRunBlockImpl, 8, s_.body.Get()), {"text.run-style", paraBlock, kPersistRunBlockImpl}},
        {"a thread without its final return",
         [&](dfb::File& f) {
             add(s_.story, kPersistTextModelImpl, 8, -1)(f);
             add(s_.story, kPersistTextModelImpl, 12, 1)(f);
         }, {"text.thread-end", s_.story, kPersistTextModelImpl}},
        {"an empty thread",
         [&](dfb::File& f) {
             std::string& image = ImageOf(f, s_.story, kPersistTextModelImpl);
             dfb::SetU32(image, 12, dfb::GetU32(image, 12) + dfb::GetU32(image, 8));
             dfb::SetU32(image, 8, 0);
         }, {"text.threads", s_.story, kPersistTextModelImpl}},
        {"threads longer than the text", add(s_.story, kPersistTextModelImpl, 12, 1), {"text.length", s_.story, kPersistTextModelImpl}},
        {"a text block that is not what its strand says", add(textStrand, kPersistTextStrandImpl, 12, 1), {"text.block", textStrand, kPersistTextStrandImpl}},
        {"an owned object past the end", patch(ownedStrand, kPersistOwnedItemStrandImpl, 4, 1000), {"text.owned-index", ownedStrand, kPersistOwnedItemStrandImpl}},
        {"an owned object that does not exist", patch(ownedStrand, kPersistOwnedItemStrandImpl, 8, 9999), {"text.owned-object", ownedStrand, kPersistOwnedItemStrandImpl}},
        {"a strand of the wrong class", patch(s_.story, kPersistTextModelImpl, 20, s_.text.Get()), {"text.part-class", s_.text}},
        {"a strand that does not exist", patch(s_.story, kPersistTextModelImpl, 16, 9999), {"text.part-class", UID(9999)}},
        {"a block of two stories",
         [&](dfb::File& f) {
             const std::string other = ImageOf(f, s_.second, kPersistTextModelImpl);
             const UID otherText = UidAt(other, 12);
             patch(otherText, kPersistTextStrandImpl, 4, textBlock.Get())(f);
         }, {"text.part-twice", textBlock}},
        {"a story that is not in the story list",
         [&](dfb::File& f) { ImageOf(f, UID(f.root), kPersistStoryListImpl) = Le32(1) + Le32(s_.story.Get()); }, {"text.story-unlisted", s_.second}},
        {"a story list naming a style",
         [&](dfb::File& f) {
             std::string& list = ImageOf(f, UID(f.root), kPersistStoryListImpl);
             list += Le32(s_.text.Get());
             dfb::SetU32(list, 0, dfb::GetU32(list, 0) + 1);
         }, {"text.story-list-class", UID(good.root), kPersistStoryListImpl}},
        {"a negative count", patch(charStrand, kPersistAttributeStrandImpl, 4, 0xFFFFFFFF), {"record.unreadable", charStrand, kPersistAttributeStrandImpl}},
        {"a count past the data", patch(textBlock, kPersistTextBlockImpl, 0, 0x7FFFFFFF), {"record.unreadable", textBlock, kPersistTextBlockImpl}},
        {"a cut record", [&](dfb::File& f) { ImageOf(f, s_.story, kPersistTextModelImpl).pop_back(); }, {"record.unreadable", s_.story, kPersistTextModelImpl}},
        {"bytes left over", [&](dfb::File& f) { ImageOf(f, paraStrand, kPersistAttributeStrandImpl) += "x"; }, {"record.left-over", paraStrand, kPersistAttributeStrandImpl}},
        // Styles: kind, name, parent, based-on, next, attributes.
        {"a based-on cycle",
         [&](dfb::File& f) {
             std::string& text = ImageOf(f, s_.text, kPersistStyleImpl);
             const std::size_t nameLength = dfb::GetU32(text, 4);
             dfb::SetU32(text, 4 + 4 + 2 * nameLength + 4, s_.quote.Get());
         }, {"style.based-on-cycle", s_.text, kPersistStyleImpl}},
        {"a style based on a style of the other kind",
         [&](dfb::File& f) {
             std::string& text = ImageOf(f, s_.text, kPersistStyleImpl);
             const std::size_t nameLength = dfb::GetU32(text, 4);
             dfb::SetU32(text, 4 + 4 + 2 * nameLength + 4, s_.strong.Get());
         }, {"style.based-on", s_.text, kPersistStyleImpl}},
        {"a style of no kind", patch(s_.text, kPersistStyleImpl, 0, 7), {"record.unreadable", s_.text, kPersistStyleImpl}},
        {"a style whose group does not list it",
         [&](dfb::File& f) {
             std::string& text = ImageOf(f, s_.text, kPersistStyleImpl);
             const std::size_t nameLength = dfb::GetU32(text, 4);
             dfb::SetU32(text, 4 + 4 + 2 * nameLength, s_.emphasis.Get());
         }, {"style.group-mismatch", s_.text, kPersistStyleImpl}},
        {"two styles of one name in a group",
         [&](dfb::File& f) {
             std::string& quote = ImageOf(f, s_.quote, kPersistStyleImpl);
             // "Quote" becomes "TEXT" (same length as "Text"): the rest of its record stays.
             const std::size_t quoteName = dfb::GetU32(quote, 4);
             std::string renamed = quote.substr(0, 4) + Le32(4) + std::string("T\0E\0X\0T\0", 8) + quote.substr(8 + 2 * quoteName);
             quote = renamed;
         }, {"style.same-name", {}, kPersistStyleGroupImpl}},
        {"a tree whose default is a group",
         [&](dfb::File& f) {
             for (dfb::Object& o : f.objects)
                 if (o.cls == kDocWorkspaceBoss.Get()) dfb::SetU32(o.images[kPersistParaStyleTreeImpl.Get()], 4, s_.body.Get());
         }, {"style.tree-default", {}, kPersistParaStyleTreeImpl}},
    };
    ExpectEachDamageRefused(good, cases);
    WriteFile(saved_, dfb::Write(good));
    EXPECT_NE(OpenDocument(saved_), nullptr) << "the file itself is sound";
}

TEST_F(TextFileTest, ALinkTagAppliedOverARangeSurvivesSaveAndOpenWithAndWithoutItsPlugIn) {
    ASSERT_EQ(LoadPlugin(kLinkTagPlugin).state, PluginState::kLoaded);
    {
        InterfacePtr<ILinkTagData> tag(static_cast<ILinkTagData*>(CreateObject(kLinkTagAttrBoss, ILinkTagData::kIID)));
        ASSERT_TRUE(tag);
        tag->Set(4711, PMString("price"));
        InterfacePtr<ITextAttrKind> kind(tag, ITextAttrKind::kIID);
        ASSERT_TRUE(kind) << "the host's kind interface reaches a derived class";
        EXPECT_FALSE(kind->IsParagraphAttribute()) << "a plug-in's attribute is a character attribute";
        InterfacePtr<ITextAttributeUtils> utils = Utils<ITextAttributeUtils>();
        InterfacePtr<ITextModel> model(db_, s_.story);
        InterfacePtr<ICommand> apply(utils->BuildApplyTextAttrCmd(model, 0, 9, tag, kCharAttrStrandBoss));
        ASSERT_EQ(ProcessCommand(apply), kSuccess);
    }
    const auto tagAt = [this](TextIndex at) {
        InterfacePtr<IParagraphAccess> access(db_, s_.story);
        int32_t run = 0;
        InterfacePtr<ILinkTagData> found(static_cast<ILinkTagData*>(
            access->QueryAttributeRun(kLinkTagAttrBoss, ILinkTagData::kIID, at, 0, &run)));
        return found ? std::to_string(found->GetTag()) + " " + found->GetField().GetUTF8String() + " " + std::to_string(run)
                     : std::string("none");
    };
    EXPECT_EQ(tagAt(0), "4711 price 9");
    EXPECT_EQ(tagAt(9), "none");
    const std::string outline = Dump();
    EXPECT_NE(outline.find("0x43A0F="), std::string::npos) << outline;
    ASSERT_EQ(SaveDocumentAs(db_, saved_), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = nullptr;

    // A host without the plug-in keeps the tags as they are and writes them back unchanged.
    RestartHost();
    db_ = OpenDocument(saved_);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(Dump(), outline) << "the tag shows as its bytes, with or without its plug-in";
    EXPECT_EQ(Check(s_.story), "");
    EXPECT_EQ(tagAt(0), "none") << "no object can be made of it";
    {
        InterfacePtr<ITextModelCmds> cmds(db_, s_.story);
        InterfacePtr<ICommand> edit(cmds->InsertCmd(3, std::make_shared<WideString>(u"++"), 0));
        ASSERT_EQ(ProcessCommand(edit), kSuccess);
    }
    const std::filesystem::path without = Sandbox() / "without.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, without), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = nullptr;

    RestartHost();
    ASSERT_EQ(LoadPlugin(kLinkTagPlugin).state, PluginState::kLoaded);
    db_ = OpenDocument(without);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(tagAt(0), "4711 price 11") << "the edit made without the plug-in kept the tag over the new text";
    EXPECT_EQ(tagAt(11), "none");
}

}  // namespace
