// Fields of a snapshot read and written by key: the record found through the data/index file,
// read from the snapshot text or from the records kept in the file, and an updated record
// stored so that a failure never leaves the tree pointing at a record that is not whole.
#include <algorithm>
#include <new>

#include "datalink/engine/sources/snapshot_index_build.h"
#include "datalink/engine/sources/snapshot_index_keys.h"
#include "datalink/engine/sources/snapshot_internal.h"
#include "datalink/engine/sources/snapshot_records.h"
#include "datalink/engine/sources/snapshot_source.h"
#include "datalink/engine/sources/snapshot_text_agent.h"
#include "framework/text/text_stream.h"

namespace {

// Reads the record at a place of the snapshot text into the source's record; a record of the
// file is decoded once and then kept by the file's agent.
MacStatus ReadSnapshotRecord(DataSource& source, int64_t place) {
    auto* agent = dynamic_cast<SnapshotTextAgent*>(source.agent.get());
    SnapshotRecordCache* kept = agent != nullptr ? &agent->Records() : nullptr;
    if (kept != nullptr && kept->Find(place, source.record)) return kMacNoError;
    ZuTextStream& text = *source.delimitedStream->GetTextStream();
    text.ClearStatus();
    text.SeekRead(place);
    if (text.GetStatus() != 0) {
        const MacStatus error = SnapshotReadError(source);
        return error != kMacNoError ? error : kMacIOError;
    }
    source.record.Read(*source.delimitedStream);
    const MacStatus error = SnapshotReadError(source);
    if (error != kMacNoError) return error;
    switch (source.record.Status()) {
        case kZuRecordOK:
            if (kept != nullptr) kept->Keep(place, source.record);
            return kMacNoError;
        case kZuRecordEndOfInput: return kMacEndOfFile;
        case kZuRecordOutOfMemory: return kMacOutOfMemory;
        default: return kMacIOError;
    }
}

// Makes the record of an index key the current one: 0, 6, 8 or 9.
GFWKResult LoadRecord(DataSource& source, const KeyFieldUse& use, const char16_t* key, MacStatus& status) {
    if (source.cachedKeyValid != 0 && use.compare(source.cachedKey, key, kIndexKeyBytes) == 0) return GFWK_OK;
    source.cachedKeyValid = 0;
    void* pointer = const_cast<char16_t*>(key);
    int64_t data = 0;
    int16_t code = kDataIndexFind;
    status = DataIndexAccess(&code, source.index, 0, &data, &pointer, KeyBytes(key), use.compare);
    if (status != kMacNoError) return GFWK_DIFAILURE;
    if (code != kDataIndexFound) return GFWK_KEYNOTFOUND;
    source.recordPlace = data;
    if ((source.flags & kSnapshotRecordsInIndex) != 0) {
        status = ReadIndexRecord(source);
        if (status != kMacNoError) return GFWK_DIFAILURE;
    } else {
        status = ReadSnapshotRecord(source, data);
        if (status != kMacNoError) return GFWK_DATAFILEFAILURE;
    }
    std::copy_n(key, kIndexKeyUnits, source.cachedKey);
    source.cachedKeyValid = 1;
    return GFWK_OK;
}

// Finds the record of a key: 0 with the index key in key, else 6, 8 or 9 (a damaged data/index
// file is rebuilt and asked again).
GFWKResult FindRecord(DataSource& source, const DataDescriptor& dd, std::u16string_view text, char16_t* key,
                      MacStatus& status) {
    status = kMacNoError;
    const KeyFieldUse use = KeyFieldOf(dd);
    bool hashed = false;
    if (!MakeKey(key, text.data(), text.size(), use.keepAsWritten, &hashed)) return GFWK_KEYNOTFOUND;
    GFWKResult result = LoadRecord(source, use, key, status);
    if (result == GFWK_DIFAILURE && (status == kDataIndexDamaged || status == kSnapshotRecordDamaged)) {
        if (!RebuildDamagedIndex(source, dd)) return GFWK_DIFAILURE;
        result = LoadRecord(source, use, key, status);
    }
    if (result != GFWK_OK) return result;
    // A hashed index key stands for many texts: the record's own key must be the one asked for.
    if (hashed && !SameKey(Cell(source.record, use.position), text, use)) return GFWK_KEYNOTFOUND;
    return GFWK_OK;
}

}  // namespace

GFWKResult SnapshotGetField(ustring& value, MacStatus& status, std::u16string_view key, int16_t fieldIndex,
                            DataSource& source, const DataDescriptor* dd) {
    value.clear();
    status = kMacNoError;
    if (!HasKeyField(dd) || fieldIndex < 0 || fieldIndex >= dd->fieldCount) return GFWK_KEYNOTFOUND;
    char16_t indexKey[kIndexKeyUnits];
    const GFWKResult result = FindRecord(source, *dd, key, indexKey, status);
    if (result != GFWK_OK) return result;
    value = Cell(source.record, dd->fields[static_cast<std::size_t>(fieldIndex)].position);
    return GFWK_OK;
}

SFWKResult SnapshotSetField(MacStatus& status, const ustring& value, std::u16string_view key, int16_t fieldIndex,
                            DataSource& source, const DataDescriptor* dd, bool create) {
    status = kMacNoError;
    if ((source.flags & kSourceForUpdate) == 0 || (source.flags & kSnapshotRecordsInIndex) == 0)
        return SFWK_NOTUPDATEABLE;
    if (!HasKeyField(dd) || fieldIndex < 0 || fieldIndex >= dd->fieldCount) {
        status = kMacBadParameter;
        return SFWK_DIFAILURE;
    }
    const KeyFieldUse use = KeyFieldOf(*dd);
    char16_t indexKey[kIndexKeyUnits];
    if (!MakeKey(indexKey, key.data(), key.size(), use.keepAsWritten, nullptr)) return SFWK_KEYNOTFOUND;
    ZuDelimitedRecord& record = source.record;
    const int16_t position = dd->fields[static_cast<std::size_t>(fieldIndex)].position;
    // Whatever fails below leaves the record in memory unlike the one stored.
    auto failed = [&](MacStatus why) {
        source.cachedKeyValid = 0;
        if (why != kMacNoError) status = why;
        return SFWK_DIFAILURE;
    };
    const GFWKResult found = FindRecord(source, *dd, key, indexKey, status);
    bool isNew = false;
    try {
        if (found == GFWK_KEYNOTFOUND) {
            if (!create) return SFWK_KEYNOTFOUND;
            if (use.position < 0) return failed(kMacBadParameter);
            record.Clear();
            if (!record.SetFieldCount(static_cast<std::size_t>(use.position) + 1, ustring()))
                return failed(kMacOutOfMemory);
            record.Field(static_cast<std::size_t>(use.position)).assign(key.data(), key.size());
            std::copy_n(indexKey, kIndexKeyUnits, source.cachedKey);
            source.cachedKeyValid = 1;
            source.recordPlace = -1;
            isNew = true;
        } else if (found != GFWK_OK) {
            return failed(kMacNoError);
        }
        if (position < 0) return failed(kMacBadParameter);
        if (record.Count() < static_cast<std::size_t>(position) + 1 &&
            !record.SetFieldCount(static_cast<std::size_t>(position) + 1, ustring()))
            return failed(kMacOutOfMemory);
        record.Field(static_cast<std::size_t>(position)) = value;
    } catch (const std::bad_alloc&) {
        return failed(kMacOutOfMemory);
    }

    // The header says so before any record changes, so that a change never goes unsaved.
    SnapshotAppArea area = ReadAppArea(*source.index);
    if (area.unsavedUpdates == 0) {
        area.unsavedUpdates = 1;
        WriteAppArea(*source.index, area);
        if (const MacStatus flushed = DataIndexFlushHeader(source.index); flushed != kMacNoError) return failed(flushed);
    }
    IndexRecordRun oldRun;
    if (const MacStatus written = WriteIndexRecord(source, &oldRun); written != kMacNoError) return failed(written);
    if (!isNew && oldRun.place == -1) return SFWK_OK;

    // The tree's item follows the record to its new run; until it does, the old run stays.
    const IndexRecordRun newRun = CurrentIndexRun(source);
    void* pointer = indexKey;
    const int32_t keyBytes = KeyBytes(indexKey);
    int64_t data = 0;
    int16_t code = kDataIndexDeleteKey;
    MacStatus result = kMacNoError;
    bool deleted = false;
    if (!isNew) {
        result = DataIndexAccess(&code, source.index, 0, &data, &pointer, keyBytes, use.compare);
        deleted = result == kMacNoError && code == kDataIndexDeleted;
    }
    bool inserted = false;
    if (isNew || deleted) {
        data = newRun.place;
        code = kDataIndexInsertKey;
        result = DataIndexAccess(&code, source.index, 0, &data, &pointer, keyBytes, use.compare);
        inserted = result == kMacNoError && code == kDataIndexInserted;
    }
    if (!inserted) {
        if (deleted) {
            data = oldRun.place;
            code = kDataIndexInsertKey;
            (void)DataIndexAccess(&code, source.index, 0, &data, &pointer, keyBytes, use.compare);
        }
        (void)ReleaseIndexRun(source, newRun);
        source.recordPlace = oldRun.place;
        return failed(result);
    }
    if (const MacStatus released = ReleaseIndexRun(source, oldRun); released != kMacNoError) return failed(released);
    return SFWK_OK;
}
