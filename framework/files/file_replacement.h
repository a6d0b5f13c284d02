// ZuFileReplacement: a user's file replaced whole or not at all.
//
// The new content goes into a candidate: a new file that Begin creates exclusively in the
// target's folder, under a name nobody can guess (~vc, eight random hexadecimal digits,
// .tmp), and keeps open for writing. Commit writes the candidate through to the disk, closes
// it and moves it over the target; the candidate takes the target's creation time,
// permissions and owner (a user's private file stays private), and the move is written
// through, the folder's entry included, before it returns. Until Commit succeeds the target
// is untouched. A candidate that is not committed (a step failed, Abandon, the destructor) is
// closed and deleted, unless the caller asked to keep it.
//
// The candidate is open without sharing writing or deletion from its creation until Commit or
// Abandon closes it; the file layer's share modes hold between processes and go with the
// process, so a candidate being written cannot be deleted by another run, and one whose
// process was killed (SIGKILL, a crash, a lost power) can. RemoveAbandonedCandidates removes
// such leftovers beside a file when a later run opens it.
//
// Every step is a call of the file layer (MacFileCreateAndOpen, MacFileWrite, MacFileFlush,
// MacFileClose, MacFileReplace, MacFileDelete), so the fault injector can make each fail.
//
//   ZuFileReplacement replacement;
//   MacStatus status = replacement.Begin(target);
//   if (status == kMacNoError) status = replacement.Write(bytes, count);  // or MacFileWrite, or a
//   if (status == kMacNoError) status = replacement.Commit();             // borrowing stream agent
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/files/mac_files.h"
#include "framework/base/mac_status.h"
#include "framework/files/zu_file.h"

class ZuFileReplacement {
public:
    ZuFileReplacement() = default;
    // Abandons a candidate that was not committed.
    ~ZuFileReplacement();
    ZuFileReplacement(const ZuFileReplacement&) = delete;
    ZuFileReplacement& operator=(const ZuFileReplacement&) = delete;

    // Creates and opens the candidate beside the target, which need not exist yet and is taken
    // as named (the caller resolves shortcuts). 0; kMacBadName when the candidate's name does
    // not fit the target's folder path; kMacDuplicateName when a hundred names were all taken;
    // else the status of MacFileCreateAndOpen. A candidate already begun is abandoned first.
    [[nodiscard]] MacStatus Begin(const ZuFile& target);
    // The same with a candidate of the caller's naming (in the target's folder, so that the
    // move stays on one volume): 0, kMacDuplicateName when an item of that name exists (the
    // caller may try another name), else the status of MacFileCreateAndOpen.
    [[nodiscard]] MacStatus BeginAt(const ZuFile& target, const ZuFile& candidate);

    // The open candidate, for MacFileWrite or a stream agent that borrows it; 0 when none is
    // open.
    MacFileRefNum RefNum() const { return refNum_; }
    const ZuFile& Candidate() const { return candidate_; }
    const ZuFile& Target() const { return target_; }

    // Writes the bytes at the candidate's end: 0, or the status of MacFileWrite (the
    // candidate is abandoned then).
    [[nodiscard]] MacStatus Write(const void* bytes, int32_t count);

    // Flushes and closes the candidate and moves it over the target: 0, or the status of the
    // step that failed; the target is then as it was and the candidate abandoned.
    [[nodiscard]] MacStatus Commit();

    // Closes the candidate and deletes it, unless it is to be kept; nothing when none was
    // begun or it was committed.
    void Abandon();

    // A candidate that is not committed stays on the disk (its path: Candidate()), for a caller
    // that offers what was written to the user.
    void KeepCandidate(bool keep) { keep_ = keep; }
    // Keeps the candidate only when everything was written and the move failed: a candidate
    // whose writing or flushing failed may be incomplete, and goes.
    void KeepCandidateIfMoveFails(bool keep) { keepIfMoveFails_ = keep; }

private:
    // Abandons the candidate; the status, for a failed step.
    MacStatus Fail(MacStatus status);

    ZuFile target_;
    ZuFile candidate_;
    MacFileRefNum refNum_ = 0;
    bool begun_ = false;
    bool keep_ = false;
    bool keepIfMoveFails_ = false;
};

// Whether a leaf name is of the kind Begin gives its candidates: "~vc", eight upper-case
// hexadecimal digits, ".tmp".
bool IsReplacementCandidateName(std::u16string_view leaf);

// Deletes the files in the target's folder whose leaf names ours accepts (it gets the leaf and
// the full path) and that no open of a live process holds (a candidate being written denies
// deletion); the leaf names deleted, in the order of the folder's listing. A file held, or that
// cannot be deleted for another reason, stays; a folder that cannot be listed deletes nothing.
std::vector<std::u16string> RemoveAbandonedCandidates(
    const ZuFile& target, const std::function<bool(std::u16string_view leaf, const char16_t* path)>& ours);
