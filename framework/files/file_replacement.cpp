// Replacing a user's file through a candidate beside it.
#include "framework/files/file_replacement.h"

#include <algorithm>
#include <exception>
#include <random>

namespace {

constexpr int kNameAttempts = 100;

}  // namespace

ZuFileReplacement::~ZuFileReplacement() { Abandon(); }

MacStatus ZuFileReplacement::Begin(const ZuFile& target) {
    Abandon();
    target_.Assign(target);
    MacStatus status = kMacDuplicateName;
    try {
        std::random_device device;
        for (int attempt = 0; attempt < kNameAttempts && status == kMacDuplicateName; ++attempt) {
            const uint32_t number = device();
            char16_t leaf[16] = u"~vc";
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
    refNum_ = 0;
    if (closed != kMacNoError) return Fail(closed);
    if (const MacStatus status = MacFileReplace(candidate_.Path(), target_.Path()); status != kMacNoError) {
        if (keepIfMoveFails_) keep_ = true;
        return Fail(status);
    }
    begun_ = false;
    candidate_.Clear();
    return kMacNoError;
}

void ZuFileReplacement::Abandon() {
    // The replacement is abandoned: a failed close changes nothing for the original.
    if (refNum_ != 0) (void)MacFileClose(refNum_);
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
