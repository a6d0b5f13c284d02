// Layout in the document file: save, reopen and save again gives the same bytes and the same
// outline; damaged files (cut at every length, a flipped bit, each layout record's fields
// corrupted under a correct checksum) are refused with kDamagedFileError by the check each
// damage is for.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/layout/document_dump.h"
#include "host/layout/hierarchy.h"
#include "host/testing/document_file_bytes.h"
#include "host/testing/fuzz_seeds.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

namespace dfb = document_file_bytes;
using dfb::ReadFile;
using dfb::WriteFile;

// Each test starts from the document LayoutFixture builds in db_, with the objects' ids in f_.
// Tests that need the fullest file call SaveFull first. The damage tests then edit that file's
// bytes, or its parsed form, and check which check refuses it.
class LayoutFileTest : public LayoutFixture {
protected:
    // The fixture with the records it lacks (an other graphic, a reference, a name, a lock,
    // a page name) and every record made, saved.
    std::filesystem::path SaveFull() {
        // The additions come before Dump and the save, so their records are in the file too. Their
        // values matter later: the page name test computes an offset from the three characters of
        // "iii", and the bounds test relies on the graphic starting at 0, 0.
        DocumentBuilder b(db_);
        graphic_ = b.AddOtherGraphic(f_.emptyGraphicFrame, PMRect(0, 0, 40, 30));
        b.SetReferencedItem(f_.unassignedFrame, f_.imageFrame);
        b.SetName(f_.image, "picture");
        b.SetLocked(f_.pasteboardFrame, true);
        b.SetPageNames(f_.page3, "iii", "3a");
        (void)Dump();  // every record of every object is made and so written
        const std::filesystem::path file = Sandbox() / "full.vcd";
        // The document stays open after this save. Tests can still read ids from db_, and those
        // that count the session's documents expect this one to be there.
        EXPECT_EQ(SaveDocumentAs(db_, file), kSuccess);
        return file;
    }

    // Set by SaveFull, so it is of use only in tests that have called it.
    UID graphic_;
};

// Three saves are compared: the first from the built document, the second straight after
// reopening, the third after the outline has walked the reopened document. The outline and the
// bytes are taken before the close, while db_ can still be read.
TEST_F(LayoutFileTest, SaveReopenSaveGivesTheSameBytesAndOutline) {
    const std::filesystem::path first = SaveFull();
    const std::string outline = Dump();
    const std::string bytes = ReadFile(first);
    ASSERT_EQ(CloseDocument(db_), kSuccess);

    // Starts as a failure, so the check for kSuccess passes only if OpenDocument really writes its
    // result.
    ErrorCode error = kFailure;
    IDataBase* reopened = OpenDocument(first, &error);
    ASSERT_EQ(error, kSuccess);
    ASSERT_NE(reopened, nullptr);
    const std::filesystem::path second = Sandbox() / "second.vcd";
    // This save must come before DumpDocument. Dumping makes records, so a save after it would no
    // longer show that a document nobody has read is written back unchanged.
    ASSERT_EQ(SaveDocumentAs(reopened, second), kSuccess);
    EXPECT_EQ(ReadFile(second), bytes);
    EXPECT_EQ(DumpDocument(reopened), outline);
    // Once its records are made again (the outline makes them), it still saves the same.
    const std::filesystem::path third = Sandbox() / "third.vcd";
    ASSERT_EQ(SaveDocumentAs(reopened, third), kSuccess);
    EXPECT_EQ(ReadFile(third), bytes);
}

TEST_F(LayoutFileTest, ADocumentSavedWithoutItsRecordsMadeReopensTheSame) {
    // Straight from the builder: records of interfaces nobody asked for are not written.
    const std::filesystem::path file = Sandbox() / "plain.vcd";
    // Saved before Dump, the other way round from SaveFull: the file lacks the records that Dump
    // then makes in memory. The outlines agree only if a record missing from the file reads the
    // same as one made on demand.
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    const std::string outline = Dump();
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    IDataBase* reopened = OpenDocument(file);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(DumpDocument(reopened), outline);
}

TEST_F(LayoutFileTest, DamagedLayoutRecordsAreRefused) {
    const std::filesystem::path file = SaveFull();
    const std::string good = ReadFile(file);
    std::optional<dfb::File> parsed = dfb::Parse(good);
    ASSERT_TRUE(parsed);
    // This must hold before any damage is tried. If the test's writer produced other bytes for an
    // undamaged file, a refusal below could come from the writer and not from the edit.
    ASSERT_EQ(dfb::Write(*parsed), good);  // the test's writer agrees with the host's

    // Gives the bytes of one object's record by reference, so that callers edit the parsed file in
    // place. The count is checked before the subscript because operator[] would add an empty
    // record under a missing key, and the case would then damage something the file never had.
    auto image = [](dfb::File& f, UID uid, ImplementationID impl) -> std::string& {
        dfb::Object* o = f.Find(uid.Get());
        EXPECT_NE(o, nullptr) << uid.Get();
        EXPECT_EQ(o->images.count(impl.Get()), 1u) << uid.Get() << " " << std::hex << impl.Get();
        return o->images[impl.Get()];
    };
    // Returns the edit instead of doing it, since the cases run only at the end of the test. The
    // inner lambda copies its captures because the parameters are gone once setU32 returns. It
    // overwrites four bytes and keeps the record's length, so only the value is wrong.
    auto setU32 = [&](UID uid, ImplementationID impl, std::size_t at, uint32_t v) {
        return [=](dfb::File& f) { dfb::SetU32(image(f, uid, impl), at, v); };
    };
    // The same for an eight-byte floating point field. Offsets are in bytes, so the third number
    // of a record made only of such fields is at 16.
    auto setReal = [&](UID uid, ImplementationID impl, std::size_t at, double v) {
        return [=](dfb::File& f) { image(f, uid, impl).replace(at, 8, dfb::Real(v)); };
    };
    // The largest positive 32-bit signed number. As a count or length it passes a test for
    // negative values, so it has to be caught by comparing it with the bytes the record has left.
    const uint32_t huge = 0x7FFFFFFF;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const UID root = Root();
    // These layer objects have no id in f_, so they are looked up through the parent of something
    // that lies on them. That needs the document open, and the ids are the same ones the saved
    // file uses.
    const UID pageLayer1 = Get<IHierarchy>(f_.page1)->GetParentUID();
    const UID layer1Part = Get<IHierarchy>(f_.unassignedFrame)->GetParentUID();
    const UID backPart = Get<IHierarchy>(f_.backFrame)->GetParentUID();

    // A case holds a name, an edit of the parsed file and the damage expected: the check, the
    // object and the record. Many edits capture the test's locals by reference, so the cases have
    // to be run before this test returns.
    std::vector<DamageCase> cases;
    // Every layout record, cut by a byte and grown by one.
    const std::vector<std::pair<UID, ImplementationID>> records = {
        {root, kPersistSpreadListImpl},       {root, kPersistMasterSpreadListImpl},
        {root, kPersistLayerListImpl},        {f_.layer1, kPersistDocumentLayerImpl},
        {layer1Part, kPersistSpreadLayerImpl}, {f_.masterA, kPersistMasterSpreadImpl},
        {f_.spread1, kPersistHierarchyImpl},  {f_.page1, kPersistPageGeometryImpl},
        {f_.page1, kPersistTransformImpl},    {f_.page1, kPersistAppliedMasterImpl},
        {f_.page2, kPersistOverrideListImpl}, {f_.page3, kPersistPageNameImpl},
        {f_.imageFrame, kPersistFrameDataImpl}, {f_.imageFrame, kPersistPathGeometryImpl},
        {f_.image, kPersistImageGeometryImpl}, {f_.image, kPersistImageAttributesImpl},
        {f_.image, kPersistItemNameImpl},     {f_.unassignedFrame, kPersistLabelDataImpl},
        {f_.pasteboardFrame, kPersistItemLockImpl}, {f_.unassignedFrame, kPersistReferencedItemImpl},
        {f_.columnItems[0], kPersistTextColumnsImpl}, {graphic_, kPersistGraphicBoundsImpl},
    };
    // The 22 records give 44 cases. Both edits copy the id and the record number, since they run
    // long after the loop has moved on.
    for (const auto& [uid, impl] : records) {
        char name[64];
        std::snprintf(name, sizeof name, "object %u, record 0x%X", uid.Get(), impl.Get());
        // One byte short, the last field can't be read in full, so the reader itself must fail.
        // The next case is the opposite: each field reads well and a byte remains, which only a
        // check for the record's end can notice.
        cases.push_back({std::string(name) + " cut by a byte", [=](dfb::File& f) { image(f, uid, impl).pop_back(); },
                         {"record.unreadable", uid, impl}});
        cases.push_back({std::string(name) + " with a byte left over", [=](dfb::File& f) { image(f, uid, impl) += 'x'; },
                         {"record.left-over", uid, impl}});
    }
    // Lists.
    cases.push_back({"spread count beyond the record", setU32(root, kPersistSpreadListImpl, 0, huge), {"record.unreadable", root, kPersistSpreadListImpl}});
    // Read as a signed number, 0xFFFFFFFF is -1. It takes the other way out from the count above,
    // which is positive but too large.
    cases.push_back({"a negative spread count", setU32(root, kPersistSpreadListImpl, 0, 0xFFFFFFFF), {"record.unreadable", root, kPersistSpreadListImpl}});
    // A list record holds its count at 0 and then four-byte ids, the first at 4 and the second at
    // 8. The count stays right here, so the record reads well and the class of the listed object
    // is what is refused.
    cases.push_back({"a master spread in the spread list", setU32(root, kPersistSpreadListImpl, 4, f_.masterA.Get()), {"layout.list-class", root, kPersistSpreadListImpl}});
    // The second entry becomes a copy of the first. This also drops the spread that stood there,
    // yet the damage expected is the repeat and not the missing spread.
    cases.push_back({"a spread twice", setU32(root, kPersistSpreadListImpl, 8, f_.spread1.Get()), {"layout.list-twice", root, kPersistSpreadListImpl}});
    // No object has the id 9999. An id that leads nowhere is expected to fail the same check as an
    // object of the wrong class.
    cases.push_back({"a spread that does not exist", setU32(root, kPersistSpreadListImpl, 4, 9999), {"layout.list-class", root, kPersistSpreadListImpl}});
    cases.push_back({"a spread left out of the list", [&](dfb::File& f) {
                         std::string& list = image(f, root, kPersistSpreadListImpl);
                         // The count and the length are changed together: one entry takes 4 + 4 =
                         // 8 bytes. The list is then well formed, and the fault shows only from
                         // the side of the spread nobody lists, which is why the expected damage
                         // names spread2 and no record.
                         dfb::SetU32(list, 0, 1);
                         list.resize(8);
                     }, {"layout.list-missing", f_.spread2}});
    cases.push_back({"a spread in the master list", setU32(root, kPersistMasterSpreadListImpl, 4, f_.spread2.Get()), {"layout.list-class", root, kPersistMasterSpreadListImpl}});
    cases.push_back({"a spread layer in the layer list", setU32(root, kPersistLayerListImpl, 4, layer1Part.Get()), {"layout.list-class", root, kPersistLayerListImpl}});
    cases.push_back({"a layer twice", setU32(root, kPersistLayerListImpl, 8, f_.layer1.Get()), {"layout.list-twice", root, kPersistLayerListImpl}});
    // Hierarchies.
    cases.push_back({"a spread with a parent", setU32(f_.spread1, kPersistHierarchyImpl, 0, f_.spread2.Get()), {"layout.spread-parent", f_.spread1, kPersistHierarchyImpl}});
    // A hierarchy record holds the parent at 0, the child count at 4 and the children's ids from 8
    // on, so child i is at 8 + 4 * i. The edits below rely on this.
    cases.push_back({"child count beyond the record", setU32(f_.spread1, kPersistHierarchyImpl, 4, huge), {"record.unreadable", f_.spread1, kPersistHierarchyImpl}});
    cases.push_back({"a spread's layers out of order", [&](dfb::File& f) {
                         std::string& h = image(f, f_.spread2, kPersistHierarchyImpl);
                         // The first child's id is copied out before the second is written over
                         // it. Parent, count and the set of children stay as they were, so nothing
                         // but the order can be refused.
                         const std::string first = h.substr(8, 4);
                         h.replace(8, 4, h.substr(12, 4));
                         h.replace(12, 4, first);
                     }, {"layout.spread-layers", f_.spread2, kPersistHierarchyImpl}});
    cases.push_back({"a spread without its part of a layer", [&](dfb::File& f) {
                         std::string& h = image(f, f_.spread2, kPersistHierarchyImpl);
                         // Two children take 8 + 2 * 4 = 16 bytes, so the count matches the
                         // shortened record and it still reads well. The refusal has to come from
                         // comparing the spread's layers with the document's.
                         dfb::SetU32(h, 4, 2);
                         h.resize(16);
                         f.Find(backPart.Get());  // the part stays, its parent no longer names it
                     }, {"layout.spread-layers", f_.spread2, kPersistHierarchyImpl}});
    cases.push_back({"an item's parent not naming it",
                     setU32(f_.unassignedFrame, kPersistHierarchyImpl, 0, backPart.Get()), {"layout.child-parent", f_.unassignedFrame, kPersistHierarchyImpl}});
    // Taken out of its layer's children, so that its own record is what is wrong.
    auto unlist = [&](dfb::File& f, UID parent, UID child) {
        // Removes the child from the parent's list and works the count out again from the length:
        // 20 bytes left give (20 - 8) / 4 = 3. After an erase the loop steps past the entry that
        // moved into the gap, so it suits a child that is listed once.
        std::string& h = image(f, parent, kPersistHierarchyImpl);
        for (std::size_t at = 8; at + 4 <= h.size(); at += 4)
            if (dfb::GetU32(h, at) == child.Get()) h.erase(at, 4);
        dfb::SetU32(h, 4, static_cast<uint32_t>((h.size() - 8) / 4));
    };
    cases.push_back({"an item's parent that does not exist",
                     [&](dfb::File& f) {
                         // setU32 only returns an edit, so it is called with f at once. Both
                         // halves are needed: if the layer still listed the frame, the mismatch
                         // between the two could be reported before the missing parent.
                         setU32(f_.unassignedFrame, kPersistHierarchyImpl, 0, 9999)(f);
                         unlist(f, layer1Part, f_.unassignedFrame);
                     },
                     {"layout.parent-missing", f_.unassignedFrame, kPersistHierarchyImpl}});
    // Only the parent's side is changed. The frame still names its layer, so the damage is found
    // from the frame's own record.
    cases.push_back({"an item its parent does not list", [&](dfb::File& f) { unlist(f, layer1Part, f_.unassignedFrame); },
                     {"layout.parent-unlisted", f_.unassignedFrame, kPersistHierarchyImpl}});
    cases.push_back({"a page layer holding an item", [&](dfb::File& f) {
                         std::string& h = image(f, pageLayer1, kPersistHierarchyImpl);
                         // The page layer gets a second child, and the item is told that this is
                         // its parent. The two agree with each other, which leaves the item's
                         // class as the thing wrong with the page layer's list.
                         dfb::SetU32(h, 4, 2);
                         h += dfb::U32(f_.pasteboardFrame.Get());
                         dfb::SetU32(image(f, f_.pasteboardFrame, kPersistHierarchyImpl), 0, pageLayer1.Get());
                         // the item's old layer still names it
                     }, {"layout.child-class", pageLayer1, kPersistHierarchyImpl}});
    cases.push_back({"a page among items", [&](dfb::File& f) {
                         std::string& h = image(f, f_.groupOfThree, kPersistHierarchyImpl);
                         // Offset 8 is the group's first child. The page's own parent is not
                         // changed to match, yet the expected damage is the class of the child and
                         // not the disagreement.
                         dfb::SetU32(h, 8, f_.page1.Get());
                     }, {"layout.child-class", f_.groupOfThree, kPersistHierarchyImpl}});
    cases.push_back({"a child named twice", [&](dfb::File& f) {
                         std::string& h = image(f, f_.groupOfThree, kPersistHierarchyImpl);
                         // Offset 12 is the second child, which becomes a copy of the first. The
                         // count is unchanged, so the record reads well.
                         dfb::SetU32(h, 12, f_.groupFrames[0].Get());
                     }, {"layout.child-twice", f_.groupOfThree, kPersistHierarchyImpl}});
    cases.push_back({"a cycle of two groups", [&](dfb::File& f) {
                         // The text group and its holder each hold the other.
                         std::string& group = image(f, f_.textGroup, kPersistHierarchyImpl);
                         std::string& holder = image(f, f_.textHolder, kPersistHierarchyImpl);
                         // The old parent is read before it is overwritten, because the holder
                         // must also leave that layer's list. After the edit each parent and child
                         // agree with one another, so no check of a single link can see the
                         // damage; only following the chain of parents or children does. The
                         // expectation names no object.
                         const uint32_t layer = dfb::GetU32(holder, 0);
                         dfb::SetU32(holder, 0, f_.textGroup.Get());
                         group += dfb::U32(f_.textHolder.Get());
                         dfb::SetU32(group, 4, dfb::GetU32(group, 4) + 1);
                         std::string& part = image(f, UID(layer), kPersistHierarchyImpl);
                         for (std::size_t at = 8; at + 4 <= part.size(); at += 4)
                             if (dfb::GetU32(part, at) == f_.textHolder.Get()) part.erase(at, 4);
                         dfb::SetU32(part, 4, static_cast<uint32_t>((part.size() - 8) / 4));
                     }, {"layout.cycle", {}, kPersistHierarchyImpl}});
    // Values.
    cases.push_back({"a layer name beyond the record", setU32(f_.layer1, kPersistDocumentLayerImpl, 0, huge), {"record.unreadable", f_.layer1, kPersistDocumentLayerImpl}});
    // The first field is the id of the document layer this spread layer belongs to. A page exists
    // but is of the wrong class for it.
    cases.push_back({"a spread layer of a page", setU32(layer1Part, kPersistSpreadLayerImpl, 0, f_.page1.Get()), {"layout.spread-layer", layer1Part, kPersistSpreadLayerImpl}});
    // As a signed number 0xFFFFFFFE is -2, a length that must be refused before it is used as a
    // size.
    cases.push_back({"a negative prefix length", setU32(f_.masterA, kPersistMasterSpreadImpl, 0, 0xFFFFFFFE), {"record.unreadable", f_.masterA, kPersistMasterSpreadImpl}});
    cases.push_back({"a page of no width", setReal(f_.page1, kPersistPageGeometryImpl, 0, 0), {"record.value", f_.page1, kPersistPageGeometryImpl}});
    // Offset 8 is the second number of the page's size. A NaN compares false with everything, so a
    // test for "zero or less" alone would let it through.
    cases.push_back({"a page of no number", setReal(f_.page1, kPersistPageGeometryImpl, 8, nan), {"record.value", f_.page1, kPersistPageGeometryImpl}});
    cases.push_back({"a matrix that cannot be inverted", [&](dfb::File& f) {
                         std::string& m = image(f, f_.image, kPersistTransformImpl);
                         // The numbers at 0 and 24 are the first and fourth of the matrix, a and
                         // d. With both zero the determinant a * d - b * c is 0 when b or c is 0,
                         // and the matrix has no inverse.
                         m.replace(0, 8, dfb::Real(0));
                         m.replace(24, 8, dfb::Real(0));
                     }, {"record.value", f_.image, kPersistTransformImpl}});
    // Offset 32 is the fifth number, a translation. It plays no part in the determinant, so the
    // check for an inverse can't find it.
    cases.push_back({"an infinite translation",
                     setReal(f_.image, kPersistTransformImpl, 32, std::numeric_limits<double>::infinity()), {"record.value", f_.image, kPersistTransformImpl}});
    // The id belongs to a real spread, but not to a master spread.
    cases.push_back({"a document spread as master", setU32(f_.page1, kPersistAppliedMasterImpl, 0, f_.spread2.Get()), {"layout.reference", f_.page1, kPersistAppliedMasterImpl}});
    // After the count at 0, an entry holds the overridden item at 4 and the item that overrides it
    // at 8. This case and the next spoil one side each.
    cases.push_back({"an override of a page", setU32(f_.page2, kPersistOverrideListImpl, 4, f_.page3.Get()), {"layout.reference", f_.page2, kPersistOverrideListImpl}});
    cases.push_back({"an override by nothing", setU32(f_.page2, kPersistOverrideListImpl, 8, 0), {"layout.reference", f_.page2, kPersistOverrideListImpl}});
    cases.push_back({"override count beyond the record", setU32(f_.page2, kPersistOverrideListImpl, 0, huge), {"record.unreadable", f_.page2, kPersistOverrideListImpl}});
    cases.push_back({"a number text beyond the record", [&](dfb::File& f) {
                         std::string& names = image(f, f_.page3, kPersistPageNameImpl);
                         // The record holds two texts, each a four-byte length followed by two
                         // bytes a character. The first is "iii", so the second length is at 4 + 2
                         // * 3 = 10; it says 200 where "3a" has 2. A change to the names in
                         // SaveFull must be followed here.
                         dfb::SetU32(names, 4 + 2 * 3, 200);
                     }, {"record.unreadable", f_.page3, kPersistPageNameImpl}});
    // The fields are packed without padding: the point count is at 5 and the first coordinate
    // follows at 5 + 4 = 9, which the next case overwrites.
    cases.push_back({"point count beyond the record", setU32(f_.imageFrame, kPersistPathGeometryImpl, 5, huge), {"record.unreadable", f_.imageFrame, kPersistPathGeometryImpl}});
    cases.push_back({"a path point of no number", setReal(f_.imageFrame, kPersistPathGeometryImpl, 9, nan), {"record.value", f_.imageFrame, kPersistPathGeometryImpl}});
    cases.push_back({"an image of no pixels", setU32(f_.image, kPersistImageGeometryImpl, 0, 0), {"record.value", f_.image, kPersistImageGeometryImpl}});
    // The number fits the field but adding one to it overflows a signed 32-bit integer, which C++
    // leaves undefined. So it must be refused when the record is read.
    cases.push_back({"a picture format of INT32_MAX", setU32(f_.image, kPersistImageAttributesImpl, 0, 0x7FFFFFFF), {"record.value", f_.image, kPersistImageAttributesImpl}});
    cases.push_back({"a negative picture format", setU32(f_.image, kPersistImageAttributesImpl, 0, 0xFFFFFFFF), {"record.value", f_.image, kPersistImageAttributesImpl}});
    cases.push_back({"a name beyond the record", setU32(f_.image, kPersistItemNameImpl, 0, huge), {"record.unreadable", f_.image, kPersistItemNameImpl}});
    cases.push_back({"keyed labels beyond the record", [&](dfb::File& f) {
                         std::string& label = image(f, f_.unassignedFrame, kPersistLabelDataImpl);
                         // The count of keyed labels follows the plain label, so its place depends
                         // on that label's length: 4 for an empty one, 10 for three characters.
                         const std::size_t keyedAt = 4 + 2 * dfb::GetU32(label, 0);
                         dfb::SetU32(label, keyedAt, huge);
                     }, {"record.unreadable", f_.unassignedFrame, kPersistLabelDataImpl}});
    cases.push_back({"a reference to a page", setU32(f_.unassignedFrame, kPersistReferencedItemImpl, 0, f_.page1.Get()), {"layout.reference", f_.unassignedFrame, kPersistReferencedItemImpl}});
    cases.push_back({"a reference to nothing there", setU32(f_.unassignedFrame, kPersistReferencedItemImpl, 0, 9999), {"layout.reference", f_.unassignedFrame, kPersistReferencedItemImpl}});
    // The column count is a four-byte number at 0 and the gutter a floating point number right
    // after it at 4.
    cases.push_back({"no columns", setU32(f_.columnItems[0], kPersistTextColumnsImpl, 0, 0), {"record.value", f_.columnItems[0], kPersistTextColumnsImpl}});
    cases.push_back({"a negative gutter", setReal(f_.columnItems[0], kPersistTextColumnsImpl, 4, -1), {"record.value", f_.columnItems[0], kPersistTextColumnsImpl}});
    // Offset 16 is the third number. At -5 it lies below the 0 the graphic starts from, so the far
    // edge comes before the near one.
    cases.push_back({"graphic bounds turned over", setReal(graphic_, kPersistGraphicBoundsImpl, 16, -5), {"record.value", graphic_, kPersistGraphicBoundsImpl}});

    ExpectEachDamageRefused(*parsed, cases);
    // Only the fixture's own document may be left. A refused file that stayed registered in the
    // session would raise the number.
    EXPECT_EQ(host().GetSession().Documents().size(), 1u);
}

// A picture whose format is the largest number a record holds is damage: the framework answers
// the format + 1. The saved file seeds the document fuzz target.
TEST_F(LayoutFileTest, APictureFormatOfTheLargestNumberIsRefused) {
    DocumentBuilder b(db_);
    // The builder takes the value and the save succeeds, so this file gets its bad number from the
    // host's own writer and not from edited bytes. The refusal is left to the reader.
    const UID image = b.AddImage(f_.emptyGraphicFrame, 10, 10, std::numeric_limits<int32_t>::max(), 3);
    ASSERT_NE(image, kInvalidUID);
    const std::filesystem::path file = Sandbox() / "format_max.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    // The closed document must not be reached through the fixture's pointer any more.
    db_ = nullptr;
    UpdateFuzzSeedIfAsked(file, "document_file/image_format_max.vcd");
    ExpectDamageRefused(file, {"record.value", image, kPersistImageAttributesImpl});
}

// Groups nested as deep as the host allows open, and their outline writes the level as a
// number past a few levels instead of indenting further; one group more is damage, named by
// the object past the limit.
TEST_F(LayoutFileTest, NestingDeeperThanTheHostAllowsIsRefused) {
    DocumentBuilder b(db_);
    // The spread has no parent, its layer one, a group on the layer two.
    const UID layer = b.SpreadLayer(f_.spread1, f_.layer1);
    ASSERT_NE(layer, kInvalidUID);
    std::vector<UID> groups;
    UID parent = layer;
    // The layer is level 1, so n groups reach level n + 1 and the loop stops when that equals the
    // limit. With a limit of 5 it would make 4 groups, at levels 2 to 5.
    while (static_cast<int32_t>(groups.size()) + 1 < kMaxHierarchyDepth) {
        parent = b.AddGroup(parent, {});
        ASSERT_NE(parent, kInvalidUID);
        groups.push_back(parent);
    }
    const std::filesystem::path deepest = Sandbox() / "deepest.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, deepest), kSuccess);
    // One group below the deepest allowed. The file at the limit has to be saved first, because
    // both files come from the same growing document. Saving does not enforce the limit; opening
    // does.
    const UID tooDeep = b.AddGroup(parent, {});
    ASSERT_NE(tooDeep, kInvalidUID);
    const std::filesystem::path file = Sandbox() / "too_deep.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = nullptr;

    ErrorCode error = kFailure;
    IDataBase* opened = OpenDocument(deepest, &error);
    ASSERT_EQ(error, kSuccess);
    ASSERT_NE(opened, nullptr);
    const std::string outline = DumpDocument(opened);
    // The deepest group's level as the outline writes it, in brackets. The text between the start
    // of that line and this mark must be 24 blanks, two for each of twelve levels. The size limit
    // further down grows in step with the depth, while indenting all the way would grow with its
    // square.
    const std::string last = "[" + std::to_string(kMaxHierarchyDepth) + "] ";
    const std::size_t at = outline.find(last);
    ASSERT_NE(at, std::string::npos);
    // The line of the deepest group is indented as the twelfth level is.
    EXPECT_EQ(outline.substr(outline.rfind('\n', at) + 1, at - outline.rfind('\n', at) - 1), std::string(24, ' '));
    // Indented two blanks a level all the way down, it would hold a million blanks.
    EXPECT_LT(outline.size(), std::size_t{500} * kMaxHierarchyDepth);
    ASSERT_EQ(CloseDocument(opened), kSuccess);

    ExpectDamageRefused(file, {"layout.depth", tooDeep, kPersistHierarchyImpl});
}

TEST_F(LayoutFileTest, CutAtEveryLengthOrWithAFlippedBitNothingOpens) {
    const std::string good = ReadFile(SaveFull());
    const std::filesystem::path bad = Sandbox() / "damaged.vcd";
    // Stops one short of the full length, since the whole file would open.
    for (std::size_t n = 0; n < good.size(); ++n) {
        WriteFile(bad, good.substr(0, n));
        // Starts as a success here, the opposite of the tests that expect the file to open: a
        // refusal that left the error unset would be caught.
        ErrorCode error = kSuccess;
        ASSERT_EQ(OpenDocument(bad, &error), nullptr) << "cut at " << n;
        // Asserts, unlike expectations, end the test at the first bad length, and the message
        // tells which one. Below 32 bytes the file is refused for its length alone; from 32 on the
        // missing end marker is what is reported.
        ASSERT_EQ(error, kDamagedFileError) << "cut at " << n;
        // Cut short, the file has no end marker where one should be.
        ASSERT_EQ(LastOpenDamage().check, n < 32 ? "file.length" : "file.end-marker") << "cut at " << n;
    }
    // All three places lie before the checksum in the last four bytes, so the stored checksum
    // stays intact and no longer fits the contents. The expected position is therefore that of the
    // checksum, size - 4, wherever the bit was flipped.
    for (std::size_t at : {good.size() / 3, good.size() / 2, good.size() - 12}) {
        SCOPED_TRACE("bit flipped at " + std::to_string(at));
        std::string flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x04);
        WriteFile(bad, flipped);
        ExpectDamageRefused(bad, {"file.checksum", {}, {}, static_cast<int64_t>(good.size() - 4)});
    }
    EXPECT_EQ(host().GetSession().Documents().size(), 1u);
}

TEST_F(LayoutFileTest, ObjectsOfAClassNotRegisteredMayStandWhereItemsStand) {
    // A plug-in's page item, saved and opened without the plug-in: its record is kept, the
    // document opens, and it saves back unchanged.
    const std::filesystem::path file = SaveFull();
    std::optional<dfb::File> parsed = dfb::Parse(ReadFile(file));
    ASSERT_TRUE(parsed);
    dfb::Object* frame = parsed->Find(f_.imageFrame.Get());
    ASSERT_NE(frame, nullptr);
    // Only the class number changes. The frame keeps its records, its layer still lists it, it
    // still holds its image, and SaveFull made another frame refer to it. So both a child and a
    // referenced item of an unknown class must be accepted, where a page in either place is
    // refused.
    frame->cls = 0x7E4F0;  // a class nobody registered
    const std::string bytes = dfb::Write(*parsed);
    const std::filesystem::path foreign = Sandbox() / "foreign.vcd";
    WriteFile(foreign, bytes);
    ErrorCode error = kFailure;
    IDataBase* doc = OpenDocument(foreign, &error);
    ASSERT_EQ(error, kSuccess);
    const std::filesystem::path again = Sandbox() / "again.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, again), kSuccess);
    // Compared with the edited bytes and not with the first file: the unknown class number and the
    // records under it must come back exactly as they were read.
    EXPECT_EQ(ReadFile(again), bytes);
}

}  // namespace
