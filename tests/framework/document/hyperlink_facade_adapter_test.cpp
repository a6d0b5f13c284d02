// The hyperlink facade adapter through the recording facades of each layout: every operation
// reaches its host position with its arguments; acquire and release count the host facade's
// references; no facade (or one of another layout) answers 1 and is never called; the
// service-provider lookup; ResolveItemRef from frames to their stories.
#include "framework/document/hyperlink_facade_adapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "host/testing/document_builder.h"
#include "host/testing/host_fixture.h"
#include "host/testing/hyperlink_facade_recorder.h"
#include "host/text/tagged_text.h"
#include "host/text/text_model.h"
#include "tests/host/text/text_fixture.h"

namespace {

// Drives the adapter through recorders that stand in for the host facade: Record sets the host's
// minor version, installs a recorder of that layout, and the acquire that follows binds the
// adapter to it. The table of operations serves two tests, one where every call must reach the
// recorder and one where none may. The adapter's layout and user count outlive a single test, so
// set-up and teardown both reset it, and the reset succeeds only with no user left. The last test
// is apart from this and resolves page items to stories in a built document.
class HyperlinkFacadeAdapterTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // A layout left over from an earlier test would decide this test's host positions, because
        // the first acquire fixes it until a reset.
        ASSERT_TRUE(ResetHyperlinkFacadeAdapter());
    }
    void TearDown() override {
        // Checked before the reset, which is refused while a user is counted, so an unbalanced
        // acquire shows up in the test that made it. EXPECT rather than ASSERT lets the rest of
        // the teardown run.
        EXPECT_EQ(HyperlinkFacadeUserCount(), 0);
        EXPECT_TRUE(ResetHyperlinkFacadeAdapter());
        // Destroyed after the adapter's reset and before the host it was installed on goes down.
        recorder_.reset();
        HostFixture::TearDown();
    }
    // A recorder of a layout on a host of the minor version that selects it.
    HyperlinkFacadeRecorder& Record(int32_t layout) {
        // Must come before the test's first acquire, since that is when the version is read. For
        // 0, 1 and 2 the minor version and the layout are the same number.
        host().SetApplicationMinorVersion(layout);
        recorder_ = HyperlinkFacadeRecorder::Make(layout);
        recorder_->Install();
        return *recorder_;
    }

    // Owns the recorder behind the reference Record returns; a second Record in one test would
    // destroy the first recorder and leave its reference dangling.
    std::unique_ptr<HyperlinkFacadeRecorder> recorder_;
};

// Each operation called once with distinct arguments; the host position it reached in the
// 21.0 (and 21.2) and 21.1 layouts.
struct OperationCase {
    // Used for trace and failure messages only; the call itself is fixed by the lambda.
    int op;
    // position holds for layouts 0 and 2, position1 for layout 1. Up to 16 the two agree; from 17
    // on layout 1 lies one higher, so operation 3 is at 17 or 18.
    int32_t position, position1;
    // The recorder's text of the arguments in call order: references as "uid 5", lists as "[7,8]",
    // pointers in hex, rectangles in parentheses.
    std::string arguments;
    // A plain function pointer, which the lambdas convert to because they capture nothing. The
    // facade is passed in at the call, so one row runs against any layout.
    int32_t (*call)(Facade::IHyperlinkFacade*);
};

// The expected texts show no database, so the references can carry a null one.
IDataBase* const kDb = nullptr;
// Made-up addresses that are passed along and printed, not dereferenced here; the two differ so
// that swapping them shows.
void* const kP = reinterpret_cast<void*>(0xA0);
void* const kQ = reinterpret_cast<void*>(0xB0);
// Four different sides, so a reordered rectangle would not print as (1,2,3,4).
const PMRect kRect(1, 2, 3, 4);
UIDRef Ref(uint32_t uid) { return UIDRef(kDb, UID(uid)); }
UIDList List() {
    UIDList l(kDb);
    l.push_back(UID(7));
    l.push_back(UID(8));
    return l;
}

// Neighbouring arguments differ in every row, so swapping two of them changes the text. Negative
// values such as -9 show that the sign survives.
const OperationCase kOperations[] = {
    {0, 3, 3, "uid 5 uid 6 -9 0xa0 1 2 3 4 5 6 7 0xb0",
     [](Facade::IHyperlinkFacade* f) { return f->Op0(Ref(5), Ref(6), -9, kP, 1, 2, 3, 4, 5, 6, 7, kQ); }},
    {1, 23, 24, "uid 5 10 11", [](Facade::IHyperlinkFacade* f) { return f->Op1(Ref(5), 10, 11); }},
    {2, 26, 27, "[7,8]", [](Facade::IHyperlinkFacade* f) { return f->UpdateSources(List()); }},
    {3, 17, 18, "[7,8]", [](Facade::IHyperlinkFacade* f) { return f->Op3(List()); }},
    {4, 18, 19, "uid 5 1 2 0xa0 0xb0 3 -4",
     [](Facade::IHyperlinkFacade* f) { return f->Op4(Ref(5), 1, 2, kP, kQ, 3, -4); }},
    {5, 16, 16, "[7,8] 9", [](Facade::IHyperlinkFacade* f) { return f->Op5(List(), 9); }},
    {6, 32, 33, "[7,8]", [](Facade::IHyperlinkFacade* f) { return f->Op6(List()); }},
    {7, 34, 35, "uid 5 1 2 0xa0 0xb0 3", [](Facade::IHyperlinkFacade* f) { return f->Op7(Ref(5), 1, 2, kP, kQ, 3); }},
    {8, 28, 29, "uid 5 1 2 3", [](Facade::IHyperlinkFacade* f) { return f->Op8(Ref(5), 1, 2, 3); }},
    {9, 37, 38, "uid 5 1 2 3 0xa0 4 (1,2,3,4) 5",
     [](Facade::IHyperlinkFacade* f) { return f->Op9(Ref(5), 1, 2, 3, kP, 4, kRect, 5); }},
    {10, 38, 39, "uid 5 1 2 0xa0 4 (1,2,3,4) 5",
     [](Facade::IHyperlinkFacade* f) { return f->Op10(Ref(5), 1, 2, kP, 4, kRect, 5); }},
    {11, 43, 44, "uid 5 1 uid 6 0 -1 0 -1 0 (0,0,0,0)",
     [](Facade::IHyperlinkFacade* f) { return f->SetPageDestination(Ref(5), 1, Ref(6), 0, -1.0, 0, -1, 0, PMRect()); }},
    {12, 33, 34, "uid 5 1 2 0xa0 3 4 5", [](Facade::IHyperlinkFacade* f) { return f->Op12(Ref(5), 1, 2, kP, 3, 4, 5); }},
    {13, 36, 37, "uid 5 1 uid 6 2 3 4 0xa0",
     [](Facade::IHyperlinkFacade* f) { return f->Op13(Ref(5), 1, Ref(6), 2, 3, 4, kP); }},
    {14, 48, 49, "1 2 3 4 -5", [](Facade::IHyperlinkFacade* f) { return f->Op14(1, 2, 3, 4, -5); }},
    {15, 19, 20, "uid 5 1 2 3 0xa0 0xb0 4",
     [](Facade::IHyperlinkFacade* f) { return f->Op15(Ref(5), 1, 2, 3, kP, kQ, 4); }},
};

// Runs each of its tests once per layout; the parameter is also the minor version Record sets.
class HyperlinkFacadeLayoutTest : public HyperlinkFacadeAdapterTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(HyperlinkFacadeLayoutTest, EveryOperationReachesItsHostPositionWithItsArguments) {
    const int32_t layout = GetParam();
    HyperlinkFacadeRecorder& recorder = Record(layout);
    // Declared after Record so that its acquire finds the recorder installed, and released at the
    // end of the test, before TearDown expects a count of 0.
    HyperlinkFacadeUse use;
    EXPECT_EQ(HyperlinkFacadeLayout(), layout);
    for (const OperationCase& c : kOperations) {
        SCOPED_TRACE("operation " + std::to_string(c.op));
        // Without this the calls of earlier rows would add up and the size check below would fail
        // from the second row on.
        recorder.ClearCalls();
        const int32_t position = layout == 1 ? c.position1 : c.position;
        // The recorder answers each call with its position, so this one comparison covers both the
        // dispatch and the passing back of the result.
        EXPECT_EQ(c.call(Facade::GetHyperlinkFacade()), position) << "the host method's answer is returned";
        // ASSERT, because the next two lines index the first call.
        ASSERT_EQ(recorder.Calls().size(), 1u);
        EXPECT_EQ(recorder.Calls()[0].position, position);
        EXPECT_EQ(recorder.Calls()[0].arguments, c.arguments);
    }
}

// Traces the references: the first acquire gets one from its query, the second adds one, and each
// release gives one back, which leaves 0 held.
TEST_P(HyperlinkFacadeLayoutTest, TwoUsersQueryTheFacadeOnceAndTheLastReleaseLetsItGo) {
    HyperlinkFacadeRecorder& recorder = Record(GetParam());
    int token = 0;
    EXPECT_EQ(AcquireHyperlinkFacade(&token), &token);
    // The token comes back unchanged, as checked just above.
    (void)AcquireHyperlinkFacade(&token);
    EXPECT_EQ(HyperlinkFacadeUserCount(), 2);
    EXPECT_EQ(recorder.Queries(), 1);
    EXPECT_EQ(recorder.AddRefs(), 1);
    ReleaseHyperlinkFacade(&token);
    EXPECT_EQ(recorder.Releases(), 1);
    // The first release must not drop the pointer: operation 14 still lands at 49 in layout 1 and
    // at 48 in the others.
    EXPECT_EQ(Facade::GetHyperlinkFacade()->Op14(0, 0, 0, 0, 0), GetParam() == 1 ? 49 : 48) << "one user left";
    ReleaseHyperlinkFacade(&token);
    EXPECT_EQ(recorder.Releases(), 2);
    EXPECT_EQ(recorder.Held(), 0);
    // The pointer is gone: an operation between uses answers 1 and calls nothing.
    recorder.ClearCalls();
    // The adapter itself outlives its last user, so the lookup still gives a pointer that can be
    // called; only the host facade behind it has been let go.
    EXPECT_EQ(Facade::GetHyperlinkFacade()->Op14(0, 0, 0, 0, 0), 1);
    EXPECT_TRUE(recorder.Calls().empty());
    // A release with no user counted does nothing.
    ReleaseHyperlinkFacade(&token);
    EXPECT_EQ(recorder.Releases(), 2);
    EXPECT_EQ(HyperlinkFacadeUserCount(), 0);
    // The next use queries again.
    { HyperlinkFacadeUse use; }
    EXPECT_EQ(recorder.Queries(), 2);
    EXPECT_EQ(recorder.Held(), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, HyperlinkFacadeLayoutTest, ::testing::Values(0, 1, 2));

// After the reset in SetUp there is no adapter: the layout reads -1 and the lookup gives null
// until a first acquire, and a release must not create one.
TEST_F(HyperlinkFacadeAdapterTest, AReleaseWithoutAnAdapterDoesNothing) {
    int token = 0;
    ReleaseHyperlinkFacade(&token);
    EXPECT_EQ(HyperlinkFacadeLayout(), -1);
    EXPECT_EQ(Facade::GetHyperlinkFacade(), nullptr);
}

TEST_F(HyperlinkFacadeAdapterTest, TheLayoutIsChosenOnceByTheFirstAcquire) {
    // Minor versions 0 and 1 have layouts of their own; the others tried here, even 3 and -1, get
    // layout 2.
    const struct {
        int32_t minor, layout;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {-1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minor);
        // Needed in each round, or the layout of the first case would stay for all of them.
        ASSERT_TRUE(ResetHyperlinkFacadeAdapter());
        host().SetApplicationMinorVersion(c.minor);
        { HyperlinkFacadeUse use; }
        EXPECT_EQ(HyperlinkFacadeLayout(), c.layout);
        // Picks a version that would select another layout if it were read again: 0 when the
        // layout is 1, otherwise 1.
        host().SetApplicationMinorVersion(c.layout == 1 ? 0 : 1);
        { HyperlinkFacadeUse use; }
        EXPECT_EQ(HyperlinkFacadeLayout(), c.layout) << "a later version changes nothing";
    }
    ASSERT_TRUE(ResetHyperlinkFacadeAdapter());
    HyperlinkFacadeUse use;
    EXPECT_FALSE(ResetHyperlinkFacadeAdapter()) << "not while a user holds it";
}

// Answers no interface at all, as a host without the facade would.
class NoInterface final : public IPMUnknown {
public:
    IPMUnknown* QueryInterface(PMIID) const override { return nullptr; }
    // Counts nothing, since the object lives on the test's stack and must not be deleted by a
    // release.
    void AddRef() const override {}
    void Release() const override {}
};

TEST_F(HyperlinkFacadeAdapterTest, WithoutAHostFacadeEveryOperationAnswers1AndCallsNothing) {
    NoInterface none;
    // Set before the use below, because the facade is queried on acquire.
    host().SetUtilsStandIn(kIID_IHYPERLINKFACADE, &none);
    {
        HyperlinkFacadeUse use;
        for (const OperationCase& c : kOperations) EXPECT_EQ(c.call(Facade::GetHyperlinkFacade()), 1) << c.op;
    }
    // Taken away while the object still exists, and before the recorder is installed for the
    // second half.
    host().SetUtilsStandIn(kIID_IHYPERLINKFACADE, nullptr);

    // A facade of another layout than the adapter's is not called either, and its reference
    // goes back at once.
    host().SetApplicationMinorVersion(2);
    std::unique_ptr<HyperlinkFacadeRecorder> other = HyperlinkFacadeRecorder::Make(1);
    other->Install();
    {
        HyperlinkFacadeUse use;
        for (const OperationCase& c : kOperations) EXPECT_EQ(c.call(Facade::GetHyperlinkFacade()), 1) << c.op;
        // Checked while the use is still alive, which shows that the reference was returned during
        // the acquire and not at the release.
        EXPECT_EQ(other->Held(), 0);
    }
    EXPECT_TRUE(other->Calls().empty());
}

TEST_F(HyperlinkFacadeAdapterTest, TheServiceProviderLookupFindsTheSessionsProvider) {
    // The InterfacePtr takes over the reference the query returns and releases it when the test
    // ends.
    InterfacePtr<ITaggedTextImport> import(static_cast<ITaggedTextImport*>(
        QueryServiceProvider(kTaggedTextImportService, kTaggedTextImportProviderBoss, ITaggedTextImport::kIID)));
    EXPECT_TRUE(import);
    EXPECT_EQ(QueryServiceProvider(kTaggedTextImportService, kTaggedTextImportProviderBoss, kIID_IHYPERLINKFACADE),
              nullptr)
        << "an interface the provider lacks";
    EXPECT_EQ(QueryServiceProvider(ServiceID(0xF0000EFF), kTaggedTextImportProviderBoss, ITaggedTextImport::kIID),
              nullptr)
        << "a service nobody provides";
}

// Not built on the adapter fixture: ResolveItemRef is called here without any acquire.
class ResolveItemRefTest : public TextFixture {};

// Frames go to the story their text frame shows; everything else keeps its reference.
TEST_F(ResolveItemRefTest, AFrameResolvesToTheStoryItsTextFrameShows) {
    DocumentBuilder layout(db_);
    layout.AddLayer("Layer 1");
    const UID layer = layout.SpreadLayer(layout.AddSpread(1));
    TextBuilder text(db_);
    const std::vector<UID> thread =
        text.Thread(layer, {PMRect(0, 0, 100, 100), PMRect(200, 0, 300, 100)}, std::u16string(150, u'a'));
    const UID story = text.StoryOf(thread[0]);
    // Made by the layout builder alone, so unlike the threaded frames it has no story.
    const UID skeleton = layout.AddTextFrame(layer, PMRect(400, 0, 500, 100));
    const UID graphic = layout.AddFrame(layer, PMRect(600, 0, 700, 100), DocumentBuilder::FrameKind::kGraphic);
    const UID picture = layout.AddFrame(layer, PMRect(800, 0, 900, 100), DocumentBuilder::FrameKind::kGraphic);
    const UID image = layout.AddImage(picture, 10, 10);
    const UID unassigned = layout.AddRectangle(layer, PMRect(1000, 0, 1100, 100));
    const UID group = layout.AddGroup(layer, {unassigned});
    // Only the first three rows expect a change; in the others item and resolved are the same UID.
    const struct {
        const char* what;
        UID item;
        UID resolved;
    } cases[] = {
        {"first frame of a thread", thread[0], story},
        {"second frame of the thread", thread[1], story},
        // A text frame of no story gives what its text frame names: no item.
        {"text frame of no story", skeleton, kInvalidUID},
        {"graphic frame", graphic, graphic},
        {"frame holding a picture", picture, picture},
        {"unassigned frame", unassigned, unassigned},
        // No frame data: unchanged.
        {"the picture", image, image},
        {"group", group, group},
        {"column item", text.ColumnItem(thread[0]), text.ColumnItem(thread[0])},
        {"the story itself", story, story},
        {"spread layer", layer, layer},
        {"no item", kInvalidUID, kInvalidUID},
        {"a UID the document lacks", UID(99999), UID(99999)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reference is both input and output: the call rewrites its UID in place and must
        // leave the database as it was.
        UIDRef ref(db_, c.item);
        ResolveItemRef(ref);
        EXPECT_EQ(ref.GetDataBase(), db_);
        EXPECT_EQ(ref.GetUID(), c.resolved);
    }
    // What a text frame resolves to carries the text model.
    UIDRef ref(db_, thread[1]);
    ResolveItemRef(ref);
    EXPECT_TRUE(InterfacePtr<ITextModel>(ref, ITextModel::kIID));
    // Without a database nothing is found and nothing changes.
    UIDRef none(nullptr, thread[0]);
    ResolveItemRef(none);
    EXPECT_EQ(none, UIDRef(nullptr, thread[0]));
}

}  // namespace
