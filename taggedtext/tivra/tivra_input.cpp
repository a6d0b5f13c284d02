// The Tivra reader's input: code points from the text stream in runs, one step back, the
// mark and rewind around style sheet tags, and re-decoding after an "e" code.
//
// The main buffer holds code points [0, count) read from the stream; the current run ends at
// runEnd: the whole buffer while the translation table is empty, else just before the next
// code point where a translation source may start, so that GetCode checks it there. A
// matching source is skipped and its target is read before the main input goes on. A refill moves what is left (and a few code points before the read
// position, so that one step back always works) to the buffer start and reads until the
// buffer holds 4,096 code points again or the stream ends.
#include <algorithm>
#include <cstdio>

#include "framework/text/text_stream.h"
#include "taggedtext/tivra/tivra_scanner.h"

namespace {
// Code points kept before the read position at a refill, for UngetCode.
constexpr int32_t kKeepBehind = 4;
}  // namespace

int32_t TivraScanner::GetCode() {
    for (;;) {
        if (expansionActive_) {
            if (expansionPos_ < expansion_.size()) {
                lastSource_ = 2;
                lastWasEnd_ = false;
                return expansion_[expansionPos_++];
            }
            expansionActive_ = false;
        }
        if (targetActive_) {
            if (targetPos_ < target_.size()) {
                lastSource_ = 1;
                lastWasEnd_ = false;
                return target_[targetPos_++];
            }
            targetActive_ = false;
        }
        if (readPos_ >= runEnd_) {
            if (!Refill()) {
                lastWasEnd_ = true;
                return -1;
            }
            if (!translations_.entries.empty() && CheckTranslation()) continue;
        }
        lastSource_ = 0;
        lastWasEnd_ = false;
        return input32_[static_cast<std::size_t>(readPos_++)];
    }
}

void TivraScanner::UngetCode() {
    // The end of input is no code point to step back over.
    if (lastWasEnd_) return;
    if (lastSource_ == 2) {
        if (expansionPos_ > 0) {
            --expansionPos_;
            expansionActive_ = true;
        }
        return;
    }
    if (lastSource_ == 1) {
        if (targetPos_ > 0) {
            --targetPos_;
            targetActive_ = true;
        }
        return;
    }
    if (readPos_ > 0) --readPos_;
}

void TivraScanner::EndInputRun() { runEnd_ = readPos_; }

bool TivraScanner::Refill() {
    if (readPos_ < count_) {
        // The run was cut short (EndInputRun): the rest is still here.
        runEnd_ = count_;
        return true;
    }
    if (input_ == nullptr || atEnd_) return false;
    int32_t keepFrom = std::max(0, readPos_ - kKeepBehind);
    if (markActive_) keepFrom = std::min<int64_t>(keepFrom, std::max<int64_t>(0, mark_ - consumedBefore_));
    std::move(input32_.begin() + keepFrom, input32_.begin() + count_, input32_.begin());
    consumedBefore_ += keepFrom;
    count_ -= keepFrom;
    readPos_ -= keepFrom;
    // Room for a full run after what is kept (a mark may keep more than a buffer's worth).
    const std::size_t wanted = static_cast<std::size_t>(count_) + kInputBufferSize;
    if (input32_.size() < wanted) input32_.resize(wanted);
    const int32_t limit = count_ + kInputBufferSize;
    while (count_ < limit) {
        const int32_t c = input_->GetChar();
        if (c < 0) {
            atEnd_ = true;
            break;
        }
        input32_[static_cast<std::size_t>(count_++)] = c;
    }
    runEnd_ = count_;
    return readPos_ < count_;
}

void TivraScanner::SaveInputState() {
    markActive_ = true;
    mark_ = InputPosition();
    markLastChar_ = lastChar_;
    markExpansionActive_ = expansionActive_;
    markExpansionPos_ = expansionPos_;
    markTargetActive_ = targetActive_;
    if (targetActive_) {
        markTarget_.assign(target_.begin() + static_cast<std::ptrdiff_t>(targetPos_), target_.end());
        markTargetPos_ = 0;
    }
}

void TivraScanner::RestoreInputState() {
    if (!markActive_) return;
    // Refills keep everything from the mark on, so it is inside the buffer.
    readPos_ = static_cast<int32_t>(mark_ - consumedBefore_);
    // The translation check runs again where the mark left the main input.
    runEnd_ = translations_.entries.empty() ? count_ : readPos_;
    expansionActive_ = markExpansionActive_;
    expansionPos_ = markExpansionPos_;
    targetActive_ = markTargetActive_;
    if (targetActive_) {
        target_ = markTarget_;
        targetPos_ = markTargetPos_;
    }
    markActive_ = false;
    lastWasEnd_ = false;
    lastChar_ = markLastChar_;
}

ZuTextEncoding MapTivraEncodingCode(int32_t digit, ZuTextEncoding current) {
    switch (digit) {
        case 0: return kZuEncodingMacRoman;
        case 1: return kZuEncodingWindows1252;
        case 8: return kZuEncodingUtf16;
        case 9: return kZuEncodingUtf8;
        default: return current;
    }
}

void TivraScanner::ReDecodeInput() {
    if (input_ == nullptr) return;
    const ZuTextEncoding current = input_->GetEncoding();
    const ZuTextEncoding wanted = MapTivraEncodingCode(encodingCode_, current);
    if (wanted == current || input_->IsEncodingFixed() || current > kZuEncodingUtf8 || wanted > kZuEncodingUtf8) return;
    // Once per scan and only before any text went out: the bytes after the tag are read
    // afresh, which costs a pass over what was read so far.
    if (reDecoded_ || textDelivered_) return;
    reDecoded_ = true;
    const int64_t consumed = InputPosition();
    input_->ClearStatus();
    input_->SeekReadFrom(0, SEEK_SET);
    for (int64_t i = 0; i < consumed; ++i) {
        if (input_->GetChar() < 0) break;
    }
    input_->SetEncoding(wanted, false);
    readPos_ = runEnd_ = count_ = 0;
    targetActive_ = false;
    expansionActive_ = false;
    consumedBefore_ = consumed;
    atEnd_ = false;
    markActive_ = false;
}
