// The check of text frames on open, over the stored records before anything is made of them:
// frame list, column and inset records read whole; a story's frame list names column items,
// each once and in no other list, and each of them names that story back; a column item that
// names a story is in its list; insets are finite and from 0; a column item's options read
// whole, in range, and only on column items. Damage is kDamagedFileError, noted by its check:
// record.unreadable, record.left-over or record.value for a record; frame.options-class,
// frame.list-story, frame.list-class, frame.list-twice, frame.column-story and
// frame.column-unlisted across records.
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/compose/text_frame_options.h"
#include "host/compose/text_frames.h"
#include "host/core/database.h"
#include "host/core/pm_stream.h"
#include "host/core/stream_records.h"
#include "host/text/text_records.h"

using stream_records::ReadWhole;
using stream_records::RecordRead;

namespace {

ErrorCode CheckFrames(const ObjectModel&, DataBase& db, DocumentDamage& damage) {
    std::unordered_map<uint32_t, ClassID> classes;
    std::map<uint32_t, std::vector<UID>> lists;  // story -> its frames
    std::map<uint32_t, UID> columns;             // column item -> its story
    db.VisitStoredImageSlices([&](UID uid, ClassID cls, std::span<const StoredImage> slices) {
        classes.emplace(uid.Get(), cls);
        for (const StoredImage& image : slices) {
            if (damage.Found()) return;
            RecordRead read;
            if (image.impl == kPersistTextFrameListImpl) {
                std::vector<UID> frames;
                read = ReadWhole(image.bytes, [&](IPMStream* s) { text_records::XferUIDs(s, frames); });
                lists[uid.Get()] = std::move(frames);
            } else if (image.impl == kPersistTextFrameColumnImpl) {
                UID story;
                read = ReadWhole(image.bytes, [&](IPMStream* s) { s->XferReference(story); });
                columns[uid.Get()] = story;
            } else if (image.impl == kPersistTextColumnOptionsImpl) {
                TextColumnOptions options;
                read = ReadWhole(image.bytes, [&](IPMStream* s) {
                    s->XferInt32(options.firstBaselineKind);
                    s->XferRealNumber(options.firstBaselineMinimum);
                    s->XferInt32(options.verticalJustification);
                    s->XferRealNumber(options.verticalJustificationLimit);
                    s->XferInt32(options.frameSetting24);
                    s->XferRealNumber(options.fixedColumnWidth);
                });
                if (read && !options.Valid()) read = RecordRead::Fault::kValue;
                if (read && cls != kMultiColumnItemBoss) NoteDamage(damage, "frame.options-class", uid, image.impl);
            } else if (image.impl == kPersistTextInsetImpl) {
                TextInsets in;
                read = ReadWhole(image.bytes, [&](IPMStream* s) {
                    for (double* v : {&in.left, &in.top, &in.right, &in.bottom}) s->XferRealNumber(*v);
                });
                if (read && !in.Valid()) read = RecordRead::Fault::kValue;
            }
            if (!read) NoteDamage(damage, read.Check(), uid, image.impl);
        }
    });
    if (damage.Found()) return kDamagedFileError;
    auto classOf = [&](UID uid) {
        auto it = classes.find(uid.Get());
        return it == classes.end() ? kInvalidClass : it->second;
    };
    std::set<uint32_t> listed;
    for (const auto& [story, frames] : lists) {
        if (classOf(UID(story)) != kTextStoryBoss) return Damaged(damage, "frame.list-story", UID(story), kPersistTextFrameListImpl);
        for (UID item : frames) {
            auto named = columns.find(item.Get());
            if (classOf(item) != kMultiColumnItemBoss) return Damaged(damage, "frame.list-class", UID(story), kPersistTextFrameListImpl);
            if (!listed.insert(item.Get()).second) return Damaged(damage, "frame.list-twice", UID(story), kPersistTextFrameListImpl);
            if (named == columns.end() || named->second != UID(story))
                return Damaged(damage, "frame.column-story", item, kPersistTextFrameColumnImpl);
        }
    }
    for (const auto& [item, story] : columns) {
        if (story != kInvalidUID && !listed.contains(item))
            return Damaged(damage, "frame.column-unlisted", UID(item), kPersistTextFrameColumnImpl);
    }
    return kSuccess;
}

struct CheckRegistration {
    CheckRegistration() { AddDocumentCheck(&CheckFrames); }
};
const CheckRegistration gCheck;

}  // namespace
