// Replacing a user's file through a candidate beside it.
#include "framework/files/file_replacement.h"

#include <algorithm>
#include <exception>
#include <random>

#include "framework/files/folder_scan.h"

namespace {

// Bounds the search for a free name: only kMacDuplicateName leads to another attempt, and any
// other status ends the loop at once.
constexpr int kNameAttempts = 100;

}  // namespace

ZuFileReplacement::~ZuFileReplacement() { Abandon(); }

MacStatus ZuFileReplacement::Begin(const ZuFile& target) {
    Abandon();
    target_.Assign(target);
    // Starting from the duplicate status lets the first attempt run, and it is also the result
    // when every attempt met a taken name.
    MacStatus status = kMacDuplicateName;
    try {
        std::random_device device;
        for (int attempt = 0; attempt < kNameAttempts && status == kMacDuplicateName; ++attempt) {
            const uint32_t number = device();
            char16_t leaf[16] = u"~vc";
            // Digits are taken from the highest four bits down (shifts 28, 24, ... 0), so
            // 0x1A2B3C4D gives ~vc1A2B3C4D.tmp. The five units copied next include the terminating
            // null and fill leaf[11] to leaf[15], the end of the array.
            for (int i = 0; i < 8; ++i) leaf[3 + i] = u"0123456789ABCDEF"[(number >> (28 - 4 * i)) & 0xF];
            std::copy_n(u".tmp", 5, leaf + 11);
            candidate_.Assign(target_);
            status = ReplaceLeafName(candidate_.PathBuffer(), leaf) ? MacFileCreateAndOpen(candidate_.Path(), &refNum_)
                                                                    : kMacBadName;
        }
    } catch (const std::exception&) {
        // No source of random numbers.
        status = kMacIOError;
    }
    if (status != kMacNoError) {
        refNum_ = 0;
        candidate_.Clear();
        return status;
    }
    begun_ = true;
    return kMacNoError;
}

MacStatus ZuFileReplacement::BeginAt(const ZuFile& target, const ZuFile& candidate) {
    Abandon();
    target_.Assign(target);
    candidate_.Assign(candidate);
    // On failure begun_ stays false, so when the name was already taken, a later Abandon does not
    // delete the item that holds it.
    if (const MacStatus status = MacFileCreateAndOpen(candidate_.Path(), &refNum_); status != kMacNoError) {
        refNum_ = 0;
        candidate_.Clear();
        return status;
    }
    begun_ = true;
    return kMacNoError;
}

MacStatus ZuFileReplacement::Write(const void* bytes, int32_t count) {
    if (refNum_ == 0) return kMacBadReference;
    const MacStatus status = MacFileWrite(refNum_, kMacAtCurrent, 0, count, bytes, nullptr);
    return status == kMacNoError ? kMacNoError : Fail(status);
}

MacStatus ZuFileReplacement::Commit() {
    if (refNum_ == 0) return kMacBadReference;
    if (const MacStatus status = MacFileFlush(refNum_); status != kMacNoError) return Fail(status);
    const MacStatus closed = MacFileClose(refNum_);
    // Zeroed before the close status is tested, so that Abandon, reached through Fail, does not
    // close the same reference twice.
    refNum_ = 0;
    if (closed != kMacNoError) return Fail(closed);
    if (const MacStatus status = MacFileReplace(candidate_.Path(), target_.Path()); status != kMacNoError) {
        // Must be set before Fail, because Abandon reads keep_ to decide whether the file is
        // deleted.
        if (keepIfMoveFails_) keep_ = true;
        return Fail(status);
    }
    // The candidate's path no longer names a file of ours after the move; with begun_ false the
    // destructor deletes nothing there.
    begun_ = false;
    candidate_.Clear();
    return kMacNoError;
}

void ZuFileReplacement::Abandon() {
    // The replacement is abandoned: a failed close changes nothing for the original.
    if (refNum_ != 0) (void)MacFileClose(refNum_);
    // A kept candidate skips the deletion and the clearing, so Candidate() still gives its path.
    refNum_ = 0;
    // A candidate that cannot be deleted is left behind; nothing else can be done for it.
    if (begun_ && !keep_) {
        (void)MacFileDelete(candidate_.Path());
        candidate_.Clear();
    }
    begun_ = false;
}

MacStatus ZuFileReplacement::Fail(MacStatus status) {
    Abandon();
    return status;
}

bool IsReplacementCandidateName(std::u16string_view leaf) {
    // The length is 3 + 8 + 4 units; checking it first makes the fixed offsets 3 to 11 below
    // valid.
    if (leaf.size() != 15 || !leaf.starts_with(u"~vc") || !leaf.ends_with(u".tmp")) return false;
    return std::all_of(leaf.begin() + 3, leaf.begin() + 11,
                       [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); });
}

std::vector<std::u16string> RemoveAbandonedCandidates(
    const ZuFile& target, const std::function<bool(std::u16string_view leaf, const char16_t* path)>& ours) {
    std::vector<std::u16string> removed;
    const std::u16string_view path(target.Path());
    const std::size_t slash = path.find_last_of(u'\\');
    if (slash == std::u16string_view::npos) return removed;
    const std::u16string folder(path.substr(0, slash));
    ZuFolderScan scan;
    if (OpenFolderScan(&scan, folder.c_str()) != kMacNoError) return removed;
    char16_t item[kMacPathCapacity];
    bool isFolder = false;
    while (NextFolderScanEntry(&scan, item, &isFolder) == kMacNoError) {
        if (isFolder) continue;
        std::u16string_view leaf(item);
        // Without a backslash, npos + 1 wraps to 0 and the whole name stays.
        leaf.remove_prefix(leaf.find_last_of(u'\\') + 1);
        // The target itself is passed over before ours is asked, even if its own name has the
        // candidate form.
        if (leaf == path.substr(slash + 1) || !ours(leaf, item)) continue;
        // A live process's candidate refuses its deletion (kMacFileBusy): it is being written.
        if (MacFileDelete(item) == kMacNoError) removed.emplace_back(leaf);
    }
    CloseFolderScan(&scan);
    return removed;
}
