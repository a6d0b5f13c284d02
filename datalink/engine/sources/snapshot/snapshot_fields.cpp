// Fields of a snapshot read and written by key: the record found through the data/index file,
// read from the snapshot text or from the records kept in the file, and an updated record
// stored so that a failure never leaves the tree pointing at a record that is not whole.
#include <algorithm>
#include <cstdio>
#include <string>

#include "datalink/engine/sources/snapshot/snapshot_index_build.h"
#include "datalink/engine/sources/snapshot/snapshot_index_keys.h"
#include "datalink/engine/sources/snapshot/snapshot_internal.h"
#include "datalink/engine/sources/snapshot/snapshot_plain_record.h"
#include "datalink/engine/sources/snapshot/snapshot_records.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "datalink/engine/sources/snapshot/snapshot_text_agent.h"
#include "framework/base/out_of_memory.h"
#include "framework/text/text_stream.h"

namespace {

// The bytes a look-up reads first around a record of the snapshot text: most records fit, and
// one that does not is read on with twice as many bytes, up to a chunk of the text agent.
constexpr std::size_t kFirstRecordBytes = 512;

// Reads a record of plain text from the bytes at its place (SnapshotTextAgent::BytesAt); false
// when it must be read through the text stream.
bool ReadPlainRecordAt(DataSource& source, SnapshotTextAgent& agent, int64_t place) {
    const ZuDelimitedOptions& options = source.delimitedStream->Options();
    const ZuTextEncoding encoding = source.delimitedStream->GetTextStream()->GetEncoding();
    ZuDelimitedRecord& record = SnapshotOf(source).record;
    for (std::size_t wanted = kFirstRecordBytes;; wanted *= 2) {
        int64_t count = 0;
        const uint8_t* bytes = agent.BytesAt(place, wanted, &count);
        if (bytes == nullptr) return false;
        switch (ReadPlainRecordFrom(bytes, static_cast<std::size_t>(count), options, encoding, record)) {
            case PlainRecordRead::kRead: return true;
            case PlainRecordRead::kNotPlain: return false;
            case PlainRecordRead::kCutShort: break;
        }
        // Cut short by the end of the file, or longer than a chunk: the text stream's.
        if (count < static_cast<int64_t>(wanted) || wanted >= static_cast<std::size_t>(SnapshotTextAgent::kChunkBytes))
            return false;
    }
}

// Reads the record at a place of the snapshot text into the source's record; a record of the
// file is decoded once and then kept by the file's agent.
MacStatus ReadSnapshotRecord(DataSource& source, int64_t place) {
    SnapshotSource& snapshot = SnapshotOf(source);
    // A record read from the data/index file before has a fixed number of fields.
    if (!snapshot.record.IsVariable()) snapshot.record = ZuDelimitedRecord();
    auto* agent = dynamic_cast<SnapshotTextAgent*>(source.agent.get());
    ZuTextStream& text = *source.delimitedStream->GetTextStream();
    // Plain text is read straight from the file's bytes, the rest decoded once and kept.
    if (agent != nullptr && ReadPlainRecordAt(source, *agent, place)) return kMacNoError;
    SnapshotRecordCache* kept = agent != nullptr ? &agent->Records() : nullptr;
    if (kept != nullptr && kept->Find(place, snapshot.record)) return kMacNoError;
    text.ClearStatus();
    text.SeekRead(place);
    if (text.GetStatus() != 0) {
        const MacStatus error = SnapshotReadError(source);
        return error != kMacNoError ? error : kMacIOError;
    }
    snapshot.record.Read(*source.delimitedStream);
    const MacStatus error = SnapshotReadError(source);
    if (error != kMacNoError) return error;
    switch (snapshot.record.Status()) {
        case kZuRecordOK:
            if (kept != nullptr) kept->Keep(place, snapshot.record);
            return kMacNoError;
        case kZuRecordEndOfInput: return kMacEndOfFile;
        case kZuRecordOutOfMemory: return kMacOutOfMemory;
        default: return kMacIOError;
    }
}

// Makes the record of an index key the current one: GFWK_OK, GFWK_KEYNOTFOUND, GFWK_DIFAILURE
// or GFWK_DATAFILEFAILURE. fresh tells whether it was read now rather than held from the look-up
// before.
GFWKResult LoadRecord(DataSource& source, const KeyFieldUse& use, const char16_t* key, MacStatus& status,
                      bool& fresh) {
    SnapshotSource& snapshot = SnapshotOf(source);
    fresh = false;
    if (snapshot.cachedKeyValid != 0 && use.compare(snapshot.cachedKey, key, kIndexKeyBytes) == 0) return GFWK_OK;
    snapshot.cachedKeyValid = 0;
    void* pointer = const_cast<char16_t*>(key);
    int64_t data = 0;
    int16_t code = kDataIndexFind;
    status = DataIndexAccess(&code, snapshot.index, 0, &data, &pointer, KeyBytes(key), use.find);
    if (status != kMacNoError) return GFWK_DIFAILURE;
    if (code != kDataIndexFound) return GFWK_KEYNOTFOUND;
    snapshot.recordPlace = data;
    if ((source.flags & kSnapshotRecordsInIndex) != 0 && !IsTextPlaceData(data)) {
        status = ReadIndexRecord(snapshot);
        if (status != kMacNoError) return GFWK_DIFAILURE;
    } else {
        status = ReadSnapshotRecord(source, IsTextPlaceData(data) ? TextPlaceOf(data) : data);
        if (status != kMacNoError) return GFWK_DATAFILEFAILURE;
    }
    std::copy_n(key, kIndexKeyUnits, snapshot.cachedKey);
    snapshot.cachedKeyValid = 1;
    fresh = true;
    return GFWK_OK;
}

// What the key cell of a record read through the index says of the key asked for.
enum class KeyCheck { kSame, kOther, kStale };

KeyCheck CheckKey(const ustring& cell, std::u16string_view text, const char16_t* key, const KeyFieldUse& use,
                  bool fresh) {
    // Mostly the key asked for is the cell as it stands.
    if (std::u16string_view(cell) == text) return KeyCheck::kSame;
    if (fresh) {
        // A cell whose index key is not the one the tree gave it: the index is not the
        // snapshot's.
        char16_t cellKey[kIndexKeyUnits];
        if (!MakeKey(cellKey, cell.data(), cell.size(), use.keepAsWritten, nullptr) ||
            use.compare(cellKey, key, kIndexKeyBytes) != 0)
            return KeyCheck::kStale;
    }
    // One index key may stand for several texts: a long key's shortened form, or a literal key
    // of kLongestIndexKey units that equals it.
    return SameKey(cell, text, use) ? KeyCheck::kSame : KeyCheck::kOther;
}

// Finds the record of a key: GFWK_OK with the index key in key, else GFWK_KEYNOTFOUND,
// GFWK_DIFAILURE or GFWK_DATAFILEFAILURE. A damaged data/index file is rebuilt and asked again,
// and so is one whose record does not carry the key the tree gave it (noted for the close's
// log).
GFWKResult FindRecord(DataSource& source, const DataDescriptor& dd, std::u16string_view text, char16_t* key,
                      MacStatus& status) {
    SnapshotSource& snapshot = SnapshotOf(source);
    status = kMacNoError;
    const KeyFieldUse use = KeyFieldOf(dd);
    if (!MakeKey(key, text.data(), text.size(), use.keepAsWritten, nullptr)) return GFWK_KEYNOTFOUND;
    for (int attempt = 0;; ++attempt) {
        bool fresh = false;
        GFWKResult result = LoadRecord(source, use, key, status, fresh);
        const bool damaged =
            result == GFWK_DIFAILURE && (status == kDataIndexDamaged || status == kSnapshotRecordDamaged);
        KeyCheck check = KeyCheck::kSame;
        if (result == GFWK_OK) check = CheckKey(Cell(snapshot.record, use.position), text, key, use, fresh);
        if (!damaged && check != KeyCheck::kStale) {
            if (result != GFWK_OK) return result;
            return check == KeyCheck::kSame ? GFWK_OK : GFWK_KEYNOTFOUND;
        }
        if (attempt > 0) {
            snapshot.cachedKeyValid = 0;
            status = kDataIndexDamaged;
            return GFWK_DIFAILURE;
        }
        if (check == KeyCheck::kStale && !snapshot.notes.indexOutOfDate) {
            snapshot.notes.indexOutOfDate = true;
            snapshot.notes.askedKey.assign(text.data(), text.size());
            snapshot.notes.foundKey = Cell(snapshot.record, use.position);
        }
        snapshot.cachedKeyValid = 0;
        if (!RebuildDamagedIndex(source, dd)) {
            status = kDataIndexDamaged;
            return GFWK_DIFAILURE;
        }
    }
}

// The first character of the record that the encoding cannot hold: its field's position and
// the character; false when every character can be written.
bool FindUnwritable(const ZuDelimitedRecord& record, ZuTextEncoding encoding, std::size_t& position,
                    char32_t& character) {
    for (std::size_t i = 0; i < record.Count(); ++i) {
        const ustring& field = record.Field(i);
        for (std::size_t u = 0; u < field.size();) {
            char32_t c = field[u++];
            bool lone = false;
            if (IsHighSurrogate(c) && u < field.size() && IsLowSurrogate(field[u]))
                c = CombineSurrogates(static_cast<char16_t>(c), field[u++]);
            else if (IsHighSurrogate(c) || IsLowSurrogate(c))
                lone = true;
            // Sub-value marks are written as the separator.
            if (c < 0x80 || c == kSubValueMark) continue;
            bool writable = !lone;
            switch (encoding) {
                case kZuEncodingAscii: writable = false; break;
                case kZuEncodingWindows1252:
                    writable = CodePointToWindows1252(static_cast<int32_t>(c), 0) != 0;
                    break;
                case kZuEncodingMacRoman: writable = CodePointToMacRoman(static_cast<int32_t>(c), 0) != 0; break;
                default: break;
            }
            if (!writable) {
                position = i;
                character = c;
                return true;
            }
        }
    }
    return false;
}

// The name of the descriptor's field at a position (the first one mapped there).
std::u16string FieldNameAt(const DataDescriptor& dd, std::size_t position) {
    for (const DDFieldSpec& field : dd.fields)
        if (field.position >= 0 && static_cast<std::size_t>(field.position) == position) return field.name;
    const std::string number = std::to_string(position + 1);
    return u"#" + std::u16string(number.begin(), number.end());
}

// One SnapshotSetField, in its four steps: the value into the record in memory, the checks that
// the record can be stored, the record stored, and the tree's item moved to the record's new run.
// Nothing is stored when a step fails; whatever fails leaves the record in memory unlike the one
// stored (Failed).
class FieldSet {
public:
    FieldSet(DataSource& source, const DataDescriptor& dd, MacStatus& status, char16_t* errorText)
        : source_(source), snapshot_(SnapshotOf(source)), dd_(dd), use_(KeyFieldOf(dd)), status_(status),
          errorText_(errorText) {}

    SFWKResult Run(const ustring& value, std::u16string_view key, int16_t position, bool create) {
        if (!MakeKey(indexKey_, key.data(), key.size(), use_.keepAsWritten, nullptr)) return SFWK_KEYNOTFOUND;
        const GFWKResult found = FindRecord(source_, dd_, key, indexKey_, status_);
        if (const SFWKResult put = PutValue(found, value, key, position, create); put != SFWK_OK) return put;
        SnapshotAppArea area = ReadAppArea(*snapshot_.index);
        if (const SFWKResult checked = CheckStorable(area); checked != SFWK_OK) return checked;
        IndexRecordRun oldRun;
        if (const SFWKResult stored = Store(area, oldRun); stored != SFWK_OK) return stored;
        if (!isNew_ && !keptInText_ && oldRun.place == -1) return SFWK_OK;
        return FollowRecord(oldRun);
    }

private:
    SFWKResult Failed(MacStatus why) {
        snapshot_.cachedKeyValid = 0;
        if (why != kMacNoError) status_ = why;
        return SFWK_DIFAILURE;
    }

    // The value into the record in memory (a new one when the key is not there yet and may be
    // created): SFWK_OK to go on, else the set's result.
    SFWKResult PutValue(GFWKResult found, const ustring& value, std::u16string_view key, int16_t position,
                        bool create) {
        SFWKResult put = SFWK_OK;
        if (!CatchOutOfMemory([&] { put = PutValueInRecord(found, value, key, position, create); }))
            return Failed(kMacOutOfMemory);
        return put;
    }
    SFWKResult PutValueInRecord(GFWKResult found, const ustring& value, std::u16string_view key, int16_t position,
                                bool create) {
        ZuDelimitedRecord& record = snapshot_.record;
        if (found == GFWK_KEYNOTFOUND) {
            if (!create) return SFWK_KEYNOTFOUND;
            if (use_.position < 0) return Failed(kMacBadParameter);
            record.Clear();
            if (!record.SetFieldCount(static_cast<std::size_t>(use_.position) + 1, ustring()))
                return Failed(kMacOutOfMemory);
            record.Field(static_cast<std::size_t>(use_.position)).assign(key.data(), key.size());
            std::copy_n(indexKey_, kIndexKeyUnits, snapshot_.cachedKey);
            snapshot_.cachedKeyValid = 1;
            snapshot_.recordPlace = -1;
            isNew_ = true;
        } else if (found != GFWK_OK) {
            return Failed(kMacNoError);
        }
        if (position < 0) return Failed(kMacBadParameter);
        if (record.Count() < static_cast<std::size_t>(position) + 1 &&
            !record.SetFieldCount(static_cast<std::size_t>(position) + 1, ustring()))
            return Failed(kMacOutOfMemory);
        record.Field(static_cast<std::size_t>(position)) = value;
        return SFWK_OK;
    }

    // The record is written back in the snapshot's encoding: a character it cannot hold fails
    // the set before anything is stored, and so does a record no run of the file can hold.
    SFWKResult CheckStorable(const SnapshotAppArea& area) {
        std::size_t badField = 0;
        char32_t bad = 0;
        if (FindUnwritable(snapshot_.record, static_cast<ZuTextEncoding>(area.textEncoding), badField, bad)) {
            char16_t units[3] = {};
            Utf16EncodeCodePoint(units, 2, static_cast<int32_t>(bad));
            if (IsHighSurrogate(bad) || IsLowSurrogate(bad)) units[0] = 0xFFFD;
            char hex[16];
            std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(bad));
            const std::string digits = hex;
            SnapshotErrorText(errorText_, kSnapshotTextNotEncodable, units,
                              std::u16string(digits.begin(), digits.end()), FieldNameAt(dd_, badField));
            return Failed(kSnapshotValueNotEncodable);
        }
        oldData_ = isNew_ ? -1 : snapshot_.recordPlace;
        keptInText_ = IsTextPlaceData(oldData_);
        // A record kept in the snapshot text moves into the file when it fits a run now.
        if (keptInText_) snapshot_.recordPlace = -1;
        if (RecordTooLarge(snapshot_)) return TooLarge();
        return SFWK_OK;
    }
    SFWKResult TooLarge() {
        const std::string size = std::to_string(StoredRecordBytes(snapshot_.record));
        const std::string limit = std::to_string(LargestRecordRun(*snapshot_.index));
        SnapshotErrorText(errorText_, kSnapshotTextRecordTooLarge, std::u16string(size.begin(), size.end()),
                          std::u16string(limit.begin(), limit.end()));
        snapshot_.recordPlace = oldData_;
        return Failed(kSnapshotRecordTooLarge);
    }

    // Stores the record, in its run or a new one (whose old run comes back in oldRun). The
    // header says there are unsaved updates before any record changes, so that a change never
    // goes unsaved.
    SFWKResult Store(SnapshotAppArea& area, IndexRecordRun& oldRun) {
        if (area.unsavedUpdates == 0) {
            area.unsavedUpdates = 1;
            WriteAppArea(*snapshot_.index, area);
            if (const MacStatus flushed = DataIndexFlushHeader(snapshot_.index); flushed != kMacNoError) {
                snapshot_.recordPlace = oldData_;
                return Failed(flushed);
            }
        }
        if (const MacStatus written = WriteIndexRecord(snapshot_, true, &oldRun); written != kMacNoError) {
            if (written == kSnapshotRecordTooLarge) return TooLarge();
            snapshot_.recordPlace = oldData_;
            return Failed(written);
        }
        return SFWK_OK;
    }

    // The tree's item follows the record to its new run; until it does, the old run stays.
    SFWKResult FollowRecord(const IndexRecordRun& oldRun) {
        const IndexRecordRun newRun = CurrentIndexRun(snapshot_);
        void* pointer = indexKey_;
        const int32_t keyBytes = KeyBytes(indexKey_);
        int64_t data = 0;
        int16_t code = kDataIndexDeleteKey;
        MacStatus result = kMacNoError;
        bool deleted = false;
        if (!isNew_) {
            result = DataIndexAccess(&code, snapshot_.index, 0, &data, &pointer, keyBytes, use_.compare);
            deleted = result == kMacNoError && code == kDataIndexDeleted;
            if (result == kMacNoError && !deleted) result = kDataIndexDamaged;
        }
        bool inserted = false;
        if (isNew_ || deleted) {
            data = newRun.place;
            code = kDataIndexInsertKey;
            result = DataIndexAccess(&code, snapshot_.index, 0, &data, &pointer, keyBytes, use_.compare);
            inserted = result == kMacNoError && code == kDataIndexInserted;
            if (result == kMacNoError && !inserted) result = kDataIndexDamaged;
        }
        if (inserted) {
            // The record and the tree are whole; giving the old run back only frees room.
            (void)ReleaseIndexRun(snapshot_, oldRun);
            return SFWK_OK;
        }
        if (deleted) {
            data = oldData_;
            code = kDataIndexInsertKey;
            // The key goes back to its old record; whether it got there, the find below tells.
            (void)DataIndexAccess(&code, snapshot_.index, 0, &data, &pointer, keyBytes, use_.compare);
        }
        // Where the key leads now decides which run is in use; the other one is given back
        // (a run that cannot be given back only takes room).
        data = 0;
        code = kDataIndexFind;
        const MacStatus found = DataIndexAccess(&code, snapshot_.index, 0, &data, &pointer, keyBytes, use_.compare);
        if (found == kMacNoError && code == kDataIndexFound && data == newRun.place) {
            // The insert reached the tree after all: the set is done.
            (void)ReleaseIndexRun(snapshot_, oldRun);
            return SFWK_OK;
        }
        snapshot_.recordPlace = oldData_;
        if (found != kMacNoError) return Failed(found);
        // The new run holds nothing the tree leads to: giving it back only frees room.
        (void)ReleaseIndexRun(snapshot_, newRun);
        // A key that no longer leads anywhere dropped out of the tree: that is the failure.
        if (code != kDataIndexFound) return Failed(result != kMacNoError ? result : kDataIndexDamaged);
        return Failed(result);
    }

    DataSource& source_;
    SnapshotSource& snapshot_;
    const DataDescriptor& dd_;
    const KeyFieldUse use_;
    MacStatus& status_;
    char16_t* errorText_;
    char16_t indexKey_[kIndexKeyUnits];
    bool isNew_ = false;
    // The place of the record before the set (-1 for a new one), and whether that place is in
    // the snapshot text.
    int64_t oldData_ = -1;
    bool keptInText_ = false;
};

}  // namespace

GFWKResult SnapshotGetField(ustring& value, MacStatus& status, std::u16string_view key, int16_t fieldIndex,
                            DataSource& source, const DataDescriptor* dd) {
    value.clear();
    status = kMacNoError;
    if (!HasKeyField(dd) || fieldIndex < 0 || fieldIndex >= dd->fieldCount) return GFWK_KEYNOTFOUND;
    char16_t indexKey[kIndexKeyUnits];
    const GFWKResult result = FindRecord(source, *dd, key, indexKey, status);
    if (result != GFWK_OK) return result;
    value = Cell(SnapshotOf(source).record, dd->fields[static_cast<std::size_t>(fieldIndex)].position);
    return GFWK_OK;
}

SFWKResult SnapshotSetField(MacStatus& status, char16_t* errorText, const ustring& value, std::u16string_view key,
                            int16_t fieldIndex, DataSource& source, const DataDescriptor* dd, bool create) {
    status = kMacNoError;
    if ((source.flags & kSourceForUpdate) == 0 || (source.flags & kSnapshotRecordsInIndex) == 0)
        return SFWK_NOTUPDATEABLE;
    if (!HasKeyField(dd) || fieldIndex < 0 || fieldIndex >= dd->fieldCount) {
        status = kMacBadParameter;
        return SFWK_DIFAILURE;
    }
    const int16_t position = dd->fields[static_cast<std::size_t>(fieldIndex)].position;
    return FieldSet(source, *dd, status, errorText).Run(value, key, position, create);
}
