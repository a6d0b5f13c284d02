// The check of tables on open, over the stored records before anything is made of them. Every
// table model and table frame record reads whole; each table's grid passes FindGridProblem
// (areas inside the grid covering it exactly without overlap, anchors at their top-left in
// row-major order, GridIDs unique); its frames are table frames naming it, each in one table
// only; the primary frame is owned at a U+0016 of the primary thread of the table's story and
// the others are owned nowhere; a graphic cell's content is a graphic content object holding at
// most one child, which names it as its parent, and an object naming a content as its parent
// is that content's child (the layout's check makes it a page item); a story holds a thread for
// every text cell of its tables. A table frame of no table (a placeholder) may be owned
// anywhere. Damage is kDamagedFileError, so a loaded table always lets a walk end; it is noted
// by its check: record.* for a record, the grid's table.* checks, table.model-class,
// table.story, table.frame, table.frame-twice, table.frame-owned, table.frame-anchor,
// table.graphic-content, table.graphic-child, table.frame-unlisted and table.cell-threads.
#include <map>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "host/core/database.h"
#include "host/core/pm_stream.h"
#include "host/core/stream_records.h"
#include "host/layout/layout_records.h"
#include "host/tables/table_records.h"

using namespace table_records;
using layout_records::HierarchyRecord;
using stream_records::DecodeImage;
using stream_records::ReadWhole;
using stream_records::RecordRead;
using stream_records::XferList;

namespace {

// What the check needs of a story: its thread count, its primary thread's length and its
// owned-item strand, read from the front of its record (text_records.h: version 1, the thread
// lengths, the four strands).
struct StoryFacts {
    int32_t threads = 0;
    int32_t primaryLength = 0;
    UID owned;
};

bool ReadStoryFacts(std::string_view bytes, StoryFacts* facts) {
    InterfacePtr<IPMStream> s(StreamUtil::CreateMemoryStreamRead(bytes));
    if (!s) return false;
    int32_t version = 0, count = 0;
    s->XferInt32(version);
    s->XferInt32(count);
    if (version != 1 || count < 1 || s->GetStreamState() != kStreamStateGood) return false;
    for (int32_t i = 0; i < count && s->GetStreamState() == kStreamStateGood; ++i) {
        int32_t length = 0;
        s->XferInt32(length);
        if (i == 0) facts->primaryLength = length;
    }
    UID strand;
    for (int i = 0; i < 4; ++i) s->XferReference(i == 3 ? facts->owned : strand);
    facts->threads = count;
    return s->GetStreamState() == kStreamStateGood;
}

// A graphic cell's content holds at most one child, which names it as its parent. A content
// whose hierarchy was never made has no record: it holds nothing.
bool HoldsItsPicture(const std::map<UID, HierarchyRecord>& hierarchies, UID content) {
    auto h = hierarchies.find(content);
    if (h == hierarchies.end()) return true;
    if (h->second.children.size() > 1) return false;
    if (h->second.children.empty()) return true;
    auto picture = hierarchies.find(h->second.children[0]);
    return picture != hierarchies.end() && picture->second.parent == content;
}

ErrorCode CheckTables(const ObjectModel&, DataBase& db, DocumentDamage& damage) {
    std::map<UID, ClassID> classes;
    std::map<UID, TableRecord> tables;
    std::map<UID, UID> frames;  // table frame -> its model
    std::map<UID, StoryFacts> stories;
    std::map<UID, std::string_view> ownedImages;
    std::map<UID, HierarchyRecord> hierarchies;
    db.VisitStoredImageSlices([&](UID uid, ClassID cls, std::span<const StoredImage> slices) {
        classes.emplace(uid, cls);
        for (const StoredImage& image : slices) {
            if (damage.Found()) return;
            if (image.impl == kPersistTableModelImpl) {
                TableRecord r;
                if (const RecordRead read = DecodeImage(image.bytes, &r); !read) NoteDamage(damage, read.Check(), uid, image.impl);
                tables.emplace(uid, std::move(r));
            } else if (image.impl == kPersistTableFrameImpl) {
                UID model;
                if (const RecordRead read = ReadWhole(image.bytes, [&](IPMStream* s) { XferFrame(s, model); }); !read)
                    NoteDamage(damage, read.Check(), uid, image.impl);
                frames.emplace(uid, model);
            } else if (image.impl == kPersistTextModelImpl) {
                // Stories and hierarchies are checked whole by their own folders' checks.
                StoryFacts facts;
                if (ReadStoryFacts(image.bytes, &facts)) stories.emplace(uid, facts);
            } else if (image.impl == kPersistOwnedItemStrandImpl) {
                ownedImages.emplace(uid, image.bytes);
            } else if (image.impl == kPersistHierarchyImpl) {
                HierarchyRecord h;
                if (DecodeImage(image.bytes, &h)) hierarchies.emplace(uid, std::move(h));
            }
        }
    });
    if (damage.Found()) return kDamagedFileError;
    auto classOf = [&](UID uid) {
        auto it = classes.find(uid);
        return it == classes.end() ? kInvalidClass : it->second;
    };
    // Where each object is owned: story and index.
    std::map<UID, std::pair<UID, int32_t>> ownedAt;
    for (const auto& [story, facts] : stories) {
        auto image = ownedImages.find(facts.owned);
        if (image == ownedImages.end()) continue;
        std::vector<std::pair<int32_t, UID>> items;
        // A strand that does not read whole is the text check's to refuse; its list is empty.
        (void)ReadWhole(image->second, [&](IPMStream* s) {
            XferList(s, items, [s](std::pair<int32_t, UID>& item) {
                s->XferInt32(item.first);
                s->XferReference(item.second);
            });
        });
        for (const auto& [at, item] : items) ownedAt[item] = {story, at};
    }
    const std::map<UID, TextStories::StoredOwnedUnit> units = TextStories::StoredOwnedUnits(db);
    std::set<UID> listed;
    std::map<UID, int64_t> textCells;  // per story
    for (const auto& [model, r] : tables) {
        if (classOf(model) != kTableModelBoss) return Damaged(damage, "table.model-class", model, kPersistTableModelImpl);
        if (const GridProblem grid = FindGridProblem(r); !grid.check.empty())
            return Damaged(damage, grid.check, model, kPersistTableModelImpl);
        auto story = stories.find(r.story);
        if (classOf(r.story) != kTextStoryBoss || story == stories.end())
            return Damaged(damage, "table.story", model, kPersistTableModelImpl);
        for (std::size_t i = 0; i < r.frames.size(); ++i) {
            const UID frame = r.frames[i];
            auto named = frames.find(frame);
            if (classOf(frame) != kTableFrameBoss || named == frames.end() || named->second != model)
                return Damaged(damage, "table.frame", model, kPersistTableModelImpl);
            if (!listed.insert(frame).second) return Damaged(damage, "table.frame-twice", model, kPersistTableModelImpl);
            auto owned = ownedAt.find(frame);
            auto unit = units.find(frame);
            if (i > 0) {
                if (owned != ownedAt.end()) return Damaged(damage, "table.frame-owned", frame, kPersistTableFrameImpl);
                continue;
            }
            if (owned == ownedAt.end() || owned->second.first != r.story || owned->second.second < 0 ||
                owned->second.second >= story->second.primaryLength || unit == units.end() ||
                unit->second.unit != kTextChar_Table)
                return Damaged(damage, "table.frame-anchor", frame, kPersistTableFrameImpl);
        }
        for (const CellRecord& c : r.cells) {
            if (c.kind == kTextCellKind) ++textCells[r.story];
            else if (classOf(c.content) != kGraphicCellContentBoss || !HoldsItsPicture(hierarchies, c.content))
                return Damaged(damage, "table.graphic-content", model, kPersistTableModelImpl);
        }
    }
    for (const auto& [uid, h] : hierarchies) {
        if (classOf(h.parent) != kGraphicCellContentBoss) continue;
        auto content = hierarchies.find(h.parent);
        if (content == hierarchies.end() || content->second.children != std::vector<UID>{uid})
            return Damaged(damage, "table.graphic-child", uid, kPersistHierarchyImpl);
    }
    for (const auto& [frame, model] : frames)
        if (model != kInvalidUID && !listed.contains(frame))
            return Damaged(damage, "table.frame-unlisted", frame, kPersistTableFrameImpl);
    for (const auto& [story, cells] : textCells)
        if (stories[story].threads < 1 + cells) return Damaged(damage, "table.cell-threads", story, kPersistTextModelImpl);
    return kSuccess;
}

struct CheckRegistration {
    CheckRegistration() { AddDocumentCheck(&CheckTables, DocumentCheckStage::kOverStories); }
};
const CheckRegistration gCheck;

}  // namespace
