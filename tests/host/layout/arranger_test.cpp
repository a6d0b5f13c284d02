// The stacking order: the hierarchy's order test and sorting items back to front, across
// spreads, layers, groups and the pasteboard; and the wrappers of layout commands on master
// items, which process their command and announce the item they changed.
#include "host/layout/arranger.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/layout/layout_commands.h"
#include "host/layout/master_item_commands.h"
#include "host/testing/notification_recorder.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

class ArrangerTest : public LayoutFixture {
protected:
    std::string Names(const UIDList& items) const {
        std::string out;
        for (UID uid : items) {
            std::string name = "?";
            for (const auto& [n, u] : named_)
                if (u == uid) name = n;
            out += (out.empty() ? "" : " ") + name;
        }
        return out;
    }
    void Name(const std::string& n, UID uid) { named_.emplace_back(n, uid); }

    std::vector<std::pair<std::string, UID>> named_;
};

TEST_F(ArrangerTest, ItemsSortBackToFrontAndTheOrderTestAgrees) {
    DocumentBuilder b(db_);
    const UID layer1 = b.SpreadLayer(f_.spread1);
    const UID front = b.AddRectangle(layer1, PMRect(0, 0, 10, 10));  // last child: the front
    const UID otherSpread = b.AddRectangle(b.SpreadLayer(f_.spread2), PMRect(0, 0, 10, 10));
    Name("group", f_.groupOfThree);
    for (std::size_t i = 0; i < f_.groupFrames.size(); ++i) Name("g" + std::to_string(i), f_.groupFrames[i]);
    Name("front", front);
    Name("spread2", otherSpread);
    Name("unassigned", f_.unassignedFrame);
    // Given front to back and mixed; a story (no hierarchy) goes last.
    UIDList items = List({otherSpread, front, f_.groupFrames[2], f_.groupFrames[0], f_.groupOfThree, f_.groupFrames[1]});
    Arranger::SortItemsBackToFront(&items);
    EXPECT_EQ(Names(items), "group g0 g1 g2 front spread2");
    // The order test says the same of each pair.
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        InterfacePtr<IHierarchy> back = Get<IHierarchy>(items[i]), next = Get<IHierarchy>(items[i + 1]);
        EXPECT_TRUE(back->IsBehind(next)) << i;
        EXPECT_FALSE(next->IsBehind(back)) << i;
    }
    InterfacePtr<IHierarchy> one = Get<IHierarchy>(front);
    EXPECT_FALSE(one->IsBehind(one));
    EXPECT_FALSE(one->IsBehind(nullptr));
    UIDList single = List({front});
    Arranger::SortItemsBackToFront(&single);
    EXPECT_EQ(Names(single), "front");
}

// Each wrapper processes its command, takes its items, names the first in its data 11266 and
// tells the document kMasterItemChangedMessage; undone as one step.
TEST_F(ArrangerTest, WrappersOfLayoutCommandsOnMasterItemsAnnounceTheirItem) {
    NotificationRecorder heard;
    ASSERT_TRUE(heard.Attach(Ref(Root()), kDocPageItemProtocol));
    for (ClassID wrapper : {kMoveMasterItemsCmdBoss, kResizeMasterItemsCmdBoss, kTransformMasterItemsCmdBoss,
                            kDeleteMasterItemsCmdBoss}) {
        SCOPED_TRACE(wrapper.Get());
        heard.Clear();
        InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kMoveToCmdBoss));
        InterfacePtr<IPointListData>(move, IPointListData::kIID)->SetPoints({PMPoint(5, 7)});
        move->SetItemList(List({f_.masterAFrame1}));
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(wrapper));
        ASSERT_TRUE(cmd);
        InterfacePtr<IWrappedCommandData>(cmd, IWrappedCommandData::kIID)->SetCommand(move);
        const std::string before = DumpDocument(db_);
        ASSERT_EQ(ProcessCommand(cmd), kSuccess);
        EXPECT_EQ(cmd->GetItemList()->size(), 1u);
        InterfacePtr<IUIDData> item(cmd, kIID_IMASTERITEMDATA);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetUID(), f_.masterAFrame1);
        int told = 0;
        for (const HeardChange& h : heard.Heard())
            if (h.change == kMasterItemChangedMessage && h.changerClass == wrapper) ++told;
        EXPECT_EQ(told, 1);
        EXPECT_NE(DumpDocument(db_), before);
        ASSERT_EQ(Undo(db_), kSuccess);
        EXPECT_EQ(DumpDocument(db_), before);
    }
    // Without a command it fails and tells nothing.
    heard.Clear();
    InterfacePtr<ICommand> empty(CmdUtils::CreateCommand(kMoveMasterItemsCmdBoss));
    EXPECT_NE(ProcessCommand(empty), kSuccess);
    for (const HeardChange& h : heard.Heard()) EXPECT_NE(h.change, kMasterItemChangedMessage);
}

}  // namespace
