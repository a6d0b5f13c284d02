// The snapshot data source: opening a snapshot (a file, or text in memory) with its
// data/index file, and closing it, with a write-back of its updates when they wait. The other
// parts are listed in snapshot_internal.h.
#include "datalink/engine/sources/snapshot/snapshot_source.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "datalink/engine/sources/snapshot/snapshot_index_build.h"
#include "datalink/engine/sources/snapshot/snapshot_internal.h"
#include "datalink/engine/sources/snapshot/snapshot_records.h"
#include "datalink/engine/sources/snapshot/snapshot_text_agent.h"
#include "framework/base/out_of_memory.h"
#include "framework/files/file_replacement.h"
#include "framework/files/file_stream_agent.h"
#include "framework/files/mac_files.h"
#include "framework/files/path_resolution.h"
#include "framework/files/path_text.h"
#include "framework/files/resource_strings.h"
#include "datalink/resources/string_lists.h"
#include "framework/log/framework_errors.h"
#include "framework/text/string_bridges.h"
#include "framework/text/buffer_strings.h"
#include "framework/text/text_stream.h"

namespace {

constexpr const char16_t* kMemoryBasedName = u"(Memory-based)";

// The last parameter, the buffer for an error text, goes unused: a failed read tells its reason
// only through the result and status.
GFWKResult ReadOp(DataSource& source, const DataDescriptor& dd, const DataSourceFieldRequest& request, ustring& value,
                  MacStatus& status, char16_t*) {
    return SnapshotGetField(value, status, request.key, request.fieldIndex, source, &dd);
}

// Unlike a read, a set hands errorText on, so that a refused value or record can be explained in
// words. The unnamed bool is ignored.
SFWKResult WriteOp(DataSource& source, const DataDescriptor& dd, const DataSourceFieldRequest& request,
                   const ustring& value, bool create, bool, MacStatus& status, char16_t* errorText) {
    return SnapshotSetField(status, errorText, value, request.key, request.fieldIndex, source, &dd, create);
}

// A snapshot looks every key up as it is given, and its reader holds each sub-value separator
// as the sub-value mark (the writer turns it back).
const DataSourceOps kSnapshotOps = {ReadOp, WriteOp, nullptr, CloseSnapshot, false, kSubValueMark};

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// IndexRecordChunks and SetRecordList, and the unique_ptr members need their complete types from
// snapshot_records.h.
SnapshotSource::SnapshotSource() = default;

// CloseSnapshot releases this block too and then sets the pointer to null, which keeps the block
// from being released twice.
SnapshotSource::~SnapshotSource() { FreeMemoryBlock(recordBuffer); }

// The leaf comes back by value, so a c_str() taken from the result directly is valid only until
// the end of that statement. A caller that needs it longer keeps the string, as CloseSnapshot does
// with snapshotName.
ustring LeafOf(const ZuFile& file) {
    ustring leaf;
    PathLeafName(file.Path(), leaf);
    return leaf;
}

// Only the three statuses tested here get the source's own words, for example -1801 gives "-1801
// (Record damaged)"; every other status goes to MacStatusText.
std::u16string SnapshotStatusText(MacStatus status) {
    const char16_t* words = status == kDataIndexDamaged         ? u"Data/index file damaged"
                            : status == kSnapshotRecordDamaged  ? u"Record damaged"
                            : status == kSnapshotRecordTooLarge ? u"Record too large for an update"
                                                                : nullptr;
    if (words == nullptr) return MacStatusText(status);
    return FromUtf8(std::to_string(status)) + u" (" + words + u")";
}

// Builds the text in a string of its own and copies it out at the end, so errorText must have room
// for kDataSourceErrorTextUnits units. For an entry "Short|Bad value ^1" and p1 "x" the result is
// " (Bad value x)".
void SnapshotErrorText(char16_t* errorText, LogMessageID entry, std::u16string_view p1, std::u16string_view p2,
                       std::u16string_view p3) {
    if (errorText == nullptr) return;
    errorText[0] = 0;
    char16_t buffer[kLogBufferLength];
    const std::u16string_view whole(buffer,
                                    GetIndexedResourceString(buffer, kLogBufferLength, kMessagesStringList, entry));
    // The long text is what follows the first bar; an entry without a bar is used whole.
    const std::size_t bar = whole.find(u'|');
    const std::u16string_view text = bar == std::u16string_view::npos ? whole : whole.substr(bar + 1);
    std::u16string out = u" (";
    const std::u16string_view parameters[] = {p1, p2, p3};
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A caret counts as a placeholder only before 1, 2 or 3, so "^4" or a caret at the very
        // end is copied as it stands. The scan runs over the entry and not over the output, so a
        // "^1" inside a parameter is not replaced again.
        if (text[i] == u'^' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'3') {
            out += parameters[text[++i] - u'1'];
        } else {
            out += text[i];
        }
    }
    out += u")";
    // One unit is kept for the terminator. A text that is too long loses its end, the closing
    // parenthesis included.
    const std::size_t length = std::min(out.size(), kDataSourceErrorTextUnits - 1);
    std::copy_n(out.begin(), length, errorText);
    errorText[length] = 0;
}

// A position that is negative or past the end of a short record reads as an empty field. The empty
// string is static because a reference to it is returned.
const ustring& Cell(const ZuDelimitedRecord& record, int32_t position) {
    static const ustring empty;
    return position >= 0 && static_cast<std::size_t>(position) < record.Count()
               ? record.Field(static_cast<std::size_t>(position))
               : empty;
}

// The flag is tested before the cast because text in memory is read by a ZuMacHandleStreamAgent,
// not by a file agent. Reaching the end of the file is the normal end of reading and counts as no
// error.
MacStatus SnapshotReadError(const DataSource& source) {
    if ((source.flags & kSnapshotInMemory) != 0 || source.agent == nullptr) return kMacNoError;
    const MacStatus error = static_cast<const ZuFileStreamAgent&>(*source.agent).LastError();
    return error == kMacEndOfFile ? kMacNoError : error;
}

// Returns the length in bytes of the byte order mark, 0 for none, and seeks back to the start, so
// a caller that wants to skip the mark must do so itself.
int32_t ProbeByteOrderMark(ZuStreamAgent& agent) {
    if (agent.Seek(0, kZuSeekStart, kZuSeekRead) != 0) return 0;
    int b[4];
    for (int& byte : b) byte = agent.ReadByte();
    // The same seek just went well; should it fail now, the agent keeps the error for the
    // next read to report.
    (void)agent.Seek(0, kZuSeekStart, kZuSeekRead);
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return 3;
    // The UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16 one, FF FE, so the next two
    // bytes decide between 4 and 2.
    if (b[0] == 0xFF && b[1] == 0xFE) return b[2] == 0 && b[3] == 0 ? 4 : 2;
    if (b[0] == 0xFE && b[1] == 0xFF) return 2;
    if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) return 4;
    return 0;
}

// Once the slot holds the new source, every failure path closes it again, with no log given to
// that close, so the caller finds the slot empty.
bool OpenSnapshotSource(int32_t slot, const ZuFile& snapshot, MacHandle text, bool forUpdate, bool writeBack,
                        bool keepIndex, const ZuDelimitedOptions& options, const DataDescriptor* dd,
                        ZuMessageLog* log) {
    SnapshotLog out(log, dd);
    DataSource* source = CreateDataSource(slot, kSnapshotFileKind, log);
    if (source == nullptr) {
        // The source held there kept changes it could not save, and said so.
        if (GetOpenDataSource(slot) != nullptr) return false;
        out.WithDD(kLogFatalError, kSnapshotMsgNoMemory, "u");
        return false;
    }
    const bool made = CatchOutOfMemory([&] {
        // The state is made before the operations are set, because CloseSnapshot, one of them,
        // dereferences the state. If this allocation fails, the source does not yet refer to
        // CloseSnapshot.
        source->state = std::make_unique<SnapshotSource>();
        source->ops = &kSnapshotOps;
        source->charset = options.characterSet;
        SnapshotOf(*source).openedOptions = options;
        source->delimitedStream = std::make_unique<ZuDelimitedTextStream>(options, nullptr);
        if (text != nullptr) {
            source->flags |= kSnapshotInMemory;
            // Text in memory is read as UTF-16 whatever character set the options name; only a
            // file is decoded by that setting.
            source->agent = std::make_unique<ZuMacHandleStreamAgent>(text, kZuEncodingUtf16);
            std::u16string_view(kMemoryBasedName).copy(source->file.PathBuffer(), kMacPathCapacity - 1);
        } else {
            source->agent = std::make_unique<SnapshotTextAgent>(DelimitedCharacterSetEncoding(options.characterSet));
        }
    });
    if (!made) {
        CloseDataSource(slot, dd, nullptr);
        out.WithDD(kLogFatalError, kSnapshotMsgNoMemory, "u");
        return false;
    }
    if (text == nullptr) {
        source->file.Assign(snapshot);
        MacStatus status = ResolveMacPath(source->file.PathBuffer(), nullptr, nullptr);
        // Each step runs only if the one before succeeded, so status keeps the first failure for
        // the messages below.
        if (status == kMacNoError) status = static_cast<ZuFileStreamAgent&>(*source->agent).Open(source->file, 0, 0);
        if (status == kMacNoError) {
            // The identity is taken at opening because the write-back replaces only this same,
            // unchanged file. Without it the open is given up.
            if (const MacStatus known = MacFileGetIdentity(source->file.Path(), &SnapshotOf(*source).openedIdentity);
                known != kMacNoError) {
                out.WithDD(kLogFatalError, kSnapshotMsgNoSnapshotInfo, "uuu", LeafOf(snapshot).c_str(),
                           SnapshotStatusText(known).c_str());
                CloseDataSource(slot, dd, nullptr);
                return false;
            }
        }
        if (status == kMacFileBusy) {
            const ustring name = LeafOf(snapshot);
            out.WithDD(kLogFatalError, kSnapshotMsgInUse, "uuu", name.c_str(), name.c_str());
            CloseDataSource(slot, dd, nullptr);
            return false;
        }
        if (status != kMacNoError) {
            out.WithDD(kLogFatalError, kSnapshotMsgCantOpenSnapshot, "uuu", LeafOf(snapshot).c_str(),
                       SnapshotStatusText(status).c_str());
            CloseDataSource(slot, dd, nullptr);
            return false;
        }
        source->flags |= kSnapshotFileOpen;
        // What write-backs cut short left beside the snapshot: their candidates hold nothing
        // the data/index file does not (its updates stay pending until a write-back ends).
        RemoveAbandonedSaves(source->file, dd, log,
                             [](std::u16string_view leaf, const char16_t*) { return IsReplacementCandidateName(leaf); });
    }
    // The stream gets a plain pointer while the source keeps ownership of the agent, so the agent
    // must stay alive until the stream is detached from it.
    source->delimitedStream->AttachStreamAgent(source->agent.get(), kZuFoldLineEnds);
    if (forUpdate) source->flags |= kSourceForUpdate;
    if (!keepIndex) source->flags |= kSnapshotDeleteIndex;
    if (!BuildDataIndexFile(*source, dd, log)) {
        CloseDataSource(slot, dd, nullptr);
        return false;
    }
    // Set only after the index is ready: if the build fails, the close above cannot start a
    // write-back, and updates still waiting in the data/index file are left there.
    if (writeBack) source->flags |= kSnapshotWriteBack;
    return true;
}

void CloseSnapshot(DataSource& source, const DataDescriptor* dd, ZuMessageLog* log) {
    // The stream is detached first because the next line destroys the agent it points to. The
    // agent in turn goes before RewriteSnapshot may replace the snapshot file.
    if (source.delimitedStream != nullptr) source.delimitedStream->SetTextStream(nullptr);
    source.agent.reset();
    source.flags &= static_cast<uint16_t>(~kSnapshotFileOpen);
    SnapshotSource& snapshot = SnapshotOf(source);
    SnapshotLog out(log, dd);
    const ustring snapshotName = LeafOf(source.file);
    // What the look-ups found on their way.
    if (snapshot.notes.indexOutOfDate)
        out.WithDD(kLogWarning, kSnapshotMsgIndexOutOfDate, "uuuuu", LeafOf(snapshot.indexFile).c_str(),
                   snapshotName.c_str(), snapshot.notes.askedKey.c_str(), snapshot.notes.foundKey.c_str());
    if (!snapshot.notes.movedAside.empty())
        out.WithDD(kLogError, kSnapshotMsgIndexMovedAside, "uuuu", LeafOf(snapshot.indexFile).c_str(),
                   snapshotName.c_str(), snapshot.notes.movedAside.c_str());
    bool succeeded = true;
    if (snapshot.index != nullptr) {
        const SnapshotAppArea area = ReadAppArea(*snapshot.index);
        // Only records moved into the data/index file can carry updates; an index of text
        // positions has nothing to write back.
        if ((source.flags & kSnapshotRecordsInIndex) != 0 && area.unsavedUpdates != 0) {
            if ((source.flags & kSnapshotWriteBack) == 0) {
                // Not a reported error: the updates stay in the data/index file, and clearing
                // succeeded keeps a file that is not temporary from being deleted below.
                succeeded = false;
            } else if (dd != nullptr && dd->version != 0) {
                succeeded = RewriteSnapshot(source, dd, log);
            } else {
                out.Plain(kLogFatalError, kSnapshotMsgNoDDForWriteBack, "u", snapshotName.c_str());
                succeeded = false;
            }
        }
        // The index is closed whether or not the write-back succeeded, and a failed close also
        // keeps a file that is not temporary from being deleted.
        if (const MacStatus closed = CloseIndex(source); closed != kMacNoError) {
            out.Plain(kLogFatalError, kSnapshotMsgCantCloseIndex, "uu", LeafOf(snapshot.indexFile).c_str(),
                      SnapshotStatusText(closed).c_str());
            succeeded = false;
        }
    }
    FreeMemoryBlock(snapshot.recordBuffer);
    snapshot.recordBuffer = nullptr;
    source.delimitedStream.reset();
    // Only a file the source made or recognised goes, and never one that may hold updates.
    const bool temporary = (source.flags & (kSnapshotInMemory | kSnapshotTemporaryIndex)) != 0;
    // The file must have a path and be the source's own. A temporary one then goes whatever
    // succeeded says; another goes only if it was not to be kept and nothing failed or still
    // waits. With kSnapshotDeleteIndex set, unsaved updates and no write-back asked for, succeeded
    // is false and the file stays.
    const bool goes = IsPathSet(snapshot.indexFile.Path()) && (source.flags & kSnapshotIndexOurs) != 0 &&
                      (temporary || ((source.flags & kSnapshotDeleteIndex) != 0 && succeeded));
    // Nothing waits in one that goes: left behind, it is checked like any other at the next open.
    if (goes) (void)MacFileDelete(snapshot.indexFile.Path());
}
