// Parcel handles as text objects: the text model's text object of an index (op 25), the parcel
// UID it names for an index (op 14), its own parcel UID and the frame of a parcel UID (401
// ops 9 and 17), over columns, frames, overset text, indexes out of range and a story that
// is gone.
#include "host/compose/text_parcels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/testing/document_builder.h"
#include "tests/host/text/text_fixture.h"

namespace {

// At 12 pt a unit is 6 pt wide and a line 14.4 pt high: a 100 x 100 frame of two columns 10
// apart holds 7 units a line and 6 lines in each column.
class TextParcelsTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        layer_ = layout.SpreadLayer(layout.AddSpread(1));
    }
    TextBuilder B() { return TextBuilder(db_); }
    static PMRect Box(double x, double h = 100) { return PMRect(x, 0, x + 100, h); }
    static std::u16string Units(int n) { return std::u16string(static_cast<std::size_t>(n), u'a'); }
    InterfacePtr<ITextLocator> Locator(UID story, TextIndex at) {
        InterfacePtr<ITextModel> model = Get<ITextModel>(story);
        return InterfacePtr<ITextLocator>(model ? model->QueryTextLocator(at) : nullptr);
    }

    UID layer_;
};

TEST_F(TextParcelsTest, TheTextObjectOfAnIndexNamesTheColumnItemOfItsParcel) {
    // Frame 0 shows 0..83 (columns 0..41, 42..83), frame 1 84..150, the final return included.
    const std::vector<UID> frames = B().Thread(layer_, {Box(0), Box(200)}, Units(150), 2, 10);
    const UID story = B().StoryOf(frames[0]);
    const UID first = B().ColumnItem(frames[0]), second = B().ColumnItem(frames[1]);
    struct Case {
        TextIndex at;
        UID parcel;  // kInvalidUID: no text object
    };
    const Case cases[] = {{0, first},   {41, first},  {42, first},          {83, first},           {84, second},
                          {150, second}, {-1, kInvalidUID}, {151, kInvalidUID}, {100000, kInvalidUID}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        InterfacePtr<ITextLocator> locator = Locator(story, c.at);
        ASSERT_EQ(static_cast<bool>(locator), c.parcel != kInvalidUID);
        if (!locator) continue;
        EXPECT_EQ(locator->GetParcelUIDAt(c.at), c.parcel);
        InterfacePtr<IParcelIdentity> identity(locator, IParcelIdentity::kIID);
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->GetParcelUID(), c.parcel);
        EXPECT_EQ(identity->GetTextFrameUID(identity->GetParcelUID()), c.parcel);
        // The handle is op 21's kind of parcel handle too.
        InterfacePtr<ITextParcel> parcel(locator, ITextParcel::kIID);
        ASSERT_TRUE(parcel);
        EXPECT_EQ(parcel->GetFrameUID(), c.parcel);
    }
}

TEST_F(TextParcelsTest, AnIndexOutsideTheHandlesParcelNamesNone) {
    const std::vector<UID> frames = B().Thread(layer_, {Box(0), Box(200)}, Units(150), 2, 10);
    const UID story = B().StoryOf(frames[0]);
    InterfacePtr<ITextLocator> locator = Locator(story, 50);  // frame 0, second column: 42..83
    ASSERT_TRUE(locator);
    const struct {
        TextIndex at;
        bool inside;
    } cases[] = {{41, false}, {42, true}, {83, true}, {84, false}, {-1, false}, {151, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(locator->GetParcelUIDAt(c.at), c.inside ? B().ColumnItem(frames[0]) : kInvalidUID);
    }
}

TEST_F(TextParcelsTest, OversetTextHasTheLastParcelWithTextButNoParcelOfItsOwn) {
    const std::vector<UID> frames = B().Thread(layer_, {Box(0), Box(200, 10)}, Units(250));
    const UID story = B().StoryOf(frames[0]);
    // The second frame is too short for a line: the first shows 0..95, the rest is overset.
    InterfacePtr<ITextLocator> locator = Locator(story, 200);
    ASSERT_TRUE(locator);
    EXPECT_EQ(locator->GetParcelUIDAt(200), kInvalidUID);
    InterfacePtr<IParcelIdentity> identity(locator, IParcelIdentity::kIID);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->GetParcelUID(), B().ColumnItem(frames[0]));
    // A story without frames has no parcels.
    EXPECT_FALSE(Locator(B().Story(u"x"), 0));
}

TEST_F(TextParcelsTest, OnlyColumnItemsOfTheHandlesDocumentAreParcels) {
    const std::vector<UID> frames = B().Thread(layer_, {Box(0)}, Units(10));
    const std::vector<UID> others = B().Thread(layer_, {Box(200)}, Units(10));
    const UID story = B().StoryOf(frames[0]);
    InterfacePtr<ITextLocator> locator = Locator(story, 0);
    InterfacePtr<IParcelIdentity> identity(locator, IParcelIdentity::kIID);
    ASSERT_TRUE(identity);
    const struct {
        const char* what;
        UID uid;
        UID frame;
    } cases[] = {
        {"its column item", B().ColumnItem(frames[0]), B().ColumnItem(frames[0])},
        {"another story's column item", B().ColumnItem(others[0]), B().ColumnItem(others[0])},
        {"the frame", frames[0], kInvalidUID},
        {"the story", story, kInvalidUID},
        {"the layer", layer_, kInvalidUID},
        {"no UID", kInvalidUID, kInvalidUID},
        {"a UID not in the document", UID(0x7FFFFFF0), kInvalidUID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(identity->GetTextFrameUID(c.uid), c.frame);
    }
}

TEST_F(TextParcelsTest, AHandleOutlivesItsStory) {
    const std::vector<UID> a = B().Thread(layer_, {Box(0)}, u"first");
    const std::vector<UID> b = B().Thread(layer_, {Box(200)}, u"second");
    InterfacePtr<ITextLocator> locator = Locator(B().StoryOf(b[0]), 0);
    InterfacePtr<IParcelIdentity> identity(locator, IParcelIdentity::kIID);
    ASSERT_TRUE(identity);
    // Linking b behind a deletes b's story.
    InterfacePtr<ICommand> link(CmdUtils::CreateCommand(kLinkTextFramesCmdBoss));
    UIDList items(db_);
    items.push_back(a[0]);
    items.push_back(b[0]);
    link->SetItemList(items);
    ASSERT_EQ(ProcessCommand(link), kSuccess);
    EXPECT_EQ(identity->GetParcelUID(), B().ColumnItem(b[0]));  // what it was made with
    EXPECT_EQ(identity->GetTextFrameUID(B().ColumnItem(b[0])), kInvalidUID);
}

}  // namespace
