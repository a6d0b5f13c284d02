// The engine's agents on their own: the tags-initialization agent resolving file references
// beside the document or in the descriptor set's folder, and the extraction agent keeping the
// link attribute out of extracted tagged text.
#include "datalink/engine/update/engine_agents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/files/file_uris.h"
#include "framework/story/attribute_sets.h"
#include "host/testing/document_builder.h"
#include "taggedtext/host/indesign_tag_putter.h"
#include "tests/host/text/text_fixture.h"
#include "tests/support/descriptor_set.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

plom_multitag Tag() {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"Catalog").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Name").copy(tag.fieldName, kTagFieldUnits - 1);
    return tag;
}

class EngineAgentsTest : public LinkedVellacordFixture<TextFixture> {
protected:
    void SetUp() override {
        LinkedVellacordFixture<TextFixture>::SetUp();
        if (HasFatalFailure()) return;
        db_ = NewDocument("Agents");
        doc_ = new XDocument(db_);
        set_ = std::make_unique<DescriptorSet>();
        dd_.ddSetFolder.Assign(set_->Folder());
    }
    void TearDown() override {
        set_.reset();
        ReleaseDocumentRef(doc_);
        LinkedVellacordFixture<TextFixture>::TearDown();
    }
    int16_t Resolve(const char16_t* reference, std::string* path = nullptr) {
        TagsInitScannerAgent agent(doc_, &dd_);
        URI uri;
        const int16_t result = agent.ResolveFileReference(uri, ustring(reference));
        if (path != nullptr) {
            const AString text = FileURIToPath(uri);
            *path = std::string(text.begin(), text.end());
        }
        return result;
    }

    XDocument* doc_ = nullptr;
    std::unique_ptr<DescriptorSet> set_;
    DataDescriptor dd_;
};

TEST_F(EngineAgentsTest, TagsInitializationReferencesResolveBesideTheDocumentOrInTheSet) {
    set_->Write("inset.png", "x");
    set_->Write("both.png", "set");
    std::filesystem::create_directories(Sandbox() / "folder");
    std::ofstream(Sandbox() / "both.png") << "doc";
    std::string path;
    // A document never saved: the set's folder.
    EXPECT_EQ(Resolve(u"inset.png", &path), 0);
    EXPECT_EQ(path, "S:\\set\\inset.png");
    EXPECT_EQ(Resolve(u"missing.png"), kAgentNoSuchFile);
    EXPECT_EQ(Resolve(u"http://127.0.0.1/x.png"), 0) << "no file URI";

    ASSERT_EQ(SaveDocumentAs(db_, Sandbox() / "doc.vcd"), kSuccess);
    EXPECT_EQ(Resolve(u"both.png", &path), 0);
    EXPECT_NE(path.find("both.png"), std::string::npos);
    EXPECT_EQ(path.find("S:\\set"), std::string::npos) << "beside the document first: " << path;
    EXPECT_EQ(Resolve(u"folder"), kAgentNotAFile);
    EXPECT_EQ(Resolve(u"inset.png"), 0) << "not beside the document: the set's folder";
}

TEST_F(EngineAgentsTest, ExtractionNeverCarriesTheLinkAttribute) {
    const UID bold = TextBuilder(db_).CharacterStyle("Bold");
    const UID story = TextBuilder(db_).Story(u"plain linked plain");
    ASSERT_EQ(TextBuilder(db_).CharacterRun(story, 6, 6, bold), kSuccess);
    ZuRefPtr<XStory> s(new XStory(doc_, story, nullptr));
    const plom_multitag tag = Tag();
    int32_t start = 6, end = 12;
    ASSERT_TRUE(s->SetRangeTag(start, end, &tag));

    // The attributes handed to the agent lose the link, whatever else they hold.
    ZuCharacterAttributeMgr attributes(doc_);
    ASSERT_TRUE(XStory::AddLinkTagAttribute(attributes, tag));
    ustring output;
    ExtractionTPAgent agent(&output);
    EXPECT_EQ(agent.CharacterAttributes(attributes), 0);
    EXPECT_FALSE(XStory::GetLinkTagAttribute(attributes, nullptr));

    // Through the host's writer: the text of the linked range, in its style, without the link.
    InDesignTagPutter putter(-1);
    EXPECT_EQ(putter.PutStory(*s, 6, 12, &agent), 0);
    EXPECT_NE(output.find(u"linked"), std::u16string::npos);
    EXPECT_NE(output.find(u"Bold"), std::u16string::npos);
    EXPECT_TRUE(s->FindTaggedRun(nullptr, 0, 18, &start, &end)) << "the story keeps its link";
}

}  // namespace
