// The document check of the text-thread records.
#include "textflow/plugin/text_thread_check.h"

#include <algorithm>
#include <vector>

#include "host/core/pm_stream.h"
#include "host/core/stream_records.h"
#include "textflow/plugin/ombrex_ids.h"

namespace {

using stream_records::AtEnd;
using stream_records::Good;

// Opens a read stream over one stored record. The stream comes with a reference, which the
// InterfacePtr holds and gives back, so the readers below need no cleanup on an early return.
InterfacePtr<IPMStream> Reader(std::string_view bytes) {
    return InterfacePtr<IPMStream>(StreamUtil::CreateMemoryStreamRead(bytes));
}

// The name: a PMString.
bool ReadsThreadData(std::string_view bytes) {
    InterfacePtr<IPMStream> s(Reader(bytes));
    int32_t units = 0;
    s->XferInt32(units);
    // The count is held against the record's length before the loop trusts it. A 10-byte record
    // has room for (10 - 4) / 2 = 3 units, so a count of 4 is refused. Good comes first: once four
    // bytes were read, the subtraction cannot wrap.
    if (!Good(s.get()) || units < 0 || static_cast<std::size_t>(units) > (bytes.size() - 4) / 2) return false;
    for (int32_t i = 0; i < units; ++i) {
        int16_t unit = 0;
        s->XferInt16(unit);
    }
    // Catches what the division rounds away: 11 bytes with a count of 3 pass the test above but
    // leave one byte over.
    return AtEnd(s.get(), bytes.size());
}

// For records of fixed length, where the length is the whole test: 4 bytes for a UID, 1 for a
// bool.
bool ReadsOne(std::string_view bytes, std::size_t size) { return bytes.size() == size; }

// The autoflow preferences: a bool, two int16s (the mode first, 0-3), three bools.
bool ReadsAutoFlowPrefs(std::string_view bytes) {
    if (bytes.size() != 8) return false;
    // The mode is the int16 after the leading bool, low byte first. Bytes 03 00 give 3 and pass;
    // FF FF give -1 and fail.
    const auto mode = static_cast<int16_t>(static_cast<uint8_t>(bytes[1]) | (static_cast<uint8_t>(bytes[2]) << 8));
    return mode >= 0 && mode <= 3;
}

struct ThreadList {
    UID defaultThread;
    std::vector<UID> threads;
};

// The list as the thread list stores it; false when it does not read whole.
bool ReadsThreadList(std::string_view bytes, ThreadList* out) {
    InterfacePtr<IPMStream> s(Reader(bytes));
    s->XferReference(out->defaultThread);
    int32_t count = 0;
    s->XferInt32(count);
    // Default and count take 8 bytes and a UID takes 4, so a 16-byte record holds at most (16 - 8)
    // / 4 = 2 threads.
    if (!Good(s.get()) || count < 0 || static_cast<std::size_t>(count) > (bytes.size() - 8) / 4) return false;
    for (int32_t i = 0; i < count; ++i) {
        UID thread;
        s->XferReference(thread);
        out->threads.push_back(thread);
    }
    return AtEnd(s.get(), bytes.size());
}

}  // namespace

ErrorCode CheckTextThreads(const ObjectModel& model, DataBase& db, DocumentDamage& damage) {
    // A host without the plug-in keeps its records as they are.
    if (model.FindImplementation(kPersistTextThreadListImpl) == nullptr) return kSuccess;
    ErrorCode result = kSuccess;
    std::vector<std::pair<UID, ThreadList>> lists;
    db.VisitStoredImageSlices([&](UID uid, ClassID, std::span<const StoredImage> images) {
        // The visitor cannot end the walk, so later objects are skipped here and the first damage
        // found is the one reported.
        if (result != kSuccess) return;
        for (const StoredImage& image : images) {
            bool whole = true;
            // An image of an implementation not named in this chain leaves whole true and passes.
            if (image.impl == kPersistTextThreadDataImpl) whole = ReadsThreadData(image.bytes);
            else if (image.impl == kPersistUIDRefDataImpl) whole = ReadsOne(image.bytes, 4);
            else if (image.impl == kPersistBoolDataImpl) whole = ReadsOne(image.bytes, 1);
            else if (image.impl == kPersistAutoFlowPrefsDataImpl) whole = ReadsAutoFlowPrefs(image.bytes);
            else if (image.impl == kPersistTextThreadListImpl) {
                ThreadList list;
                whole = ReadsThreadList(image.bytes, &list);
                if (whole) lists.emplace_back(uid, std::move(list));
            }
            if (!whole) {
                result = Damaged(damage, "thread.record", uid, image.impl);
                return;
            }
        }
    });
    if (result != kSuccess) return result;
    for (const auto& [uid, list] : lists) {
        // Sorts a copy so that equal UIDs become neighbours: 7, 3, 7 turns into 3, 7, 7 and is
        // refused. The sorted copy also serves the search for the default.
        std::vector<UID> seen = list.threads;
        std::sort(seen.begin(), seen.end());
        if (std::adjacent_find(seen.begin(), seen.end()) != seen.end() ||
            std::binary_search(seen.begin(), seen.end(), list.defaultThread))
            return Damaged(damage, "thread.list-twice", uid, kPersistTextThreadListImpl);
        // DeleteTextThreadCmd takes a UID off the list before it deletes the object, so a list it
        // leaves behind passes this test.
        for (UID thread : list.threads)
            if (db.GetClass(thread) != kTextThreadBoss)
                return Damaged(damage, "thread.list-no-thread", uid, kPersistTextThreadListImpl);
        // A replaced or deleted default stays named; only another object is damage.
        if (list.defaultThread != kInvalidUID && db.IsValidUID(list.defaultThread) &&
            db.GetClass(list.defaultThread) != kTextThreadBoss)
            return Damaged(damage, "thread.default-no-thread", uid, kPersistTextThreadListImpl);
    }
    return kSuccess;
}
