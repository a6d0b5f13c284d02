// The caret rule of the text selection suite.
#include "datalink/plugin/caret_link_tracking.h"

namespace {

bool KeyFromContent(const plom_multitag& tag) { return tag.keySource == kKeySourceContent; }

}  // namespace

void CaretTrackingState::Reset() {
    ClearTag(caretTag);
    previousIndex = -1;
    previousInside = 1;
}

bool TrackCaret(CaretTrackingState& state, const plom_multitag& current, const CaretPlace& place,
                CaretLinkText& text) {
    plom_multitag x = current;
    const int32_t i = place.index;
    const int32_t s = place.threadStart;
    const bool atP = place.atParagraphStart;
    const int32_t f = state.previousIndex;
    const int32_t lastIndex = place.threadStart + place.threadSpan - 1;
    const bool atLast = i == lastIndex;
    int32_t inside = (i != s && !atP) ? 1 : 0;
    bool report = false;

    // Only a caret that stayed or moved by one character is adjusted; any other change just
    // records where the caret now is.
    if (f >= 0 && f - 1 <= i && i <= f + 1) {
        const bool xSet = IsTagSet(x);
        if (i == f && inside == state.previousInside) {
            if (atLast) {
                text.SetTypingLinkTag(nullptr);
            } else if (xSet) {
                report = KeyFromContent(x);
                if (i == s || atP || text.IsLinkRunEnd(i)) text.ApplyCaretLinkTag(i, nullptr);
            }
        } else if (IsTagSet(state.caretTag)) {
            const plom_multitag& b = state.caretTag;
            if (xSet) {
                report = KeyFromContent(x);
                if (i == f) {
                    if (i == s)
                        text.ApplyCaretLinkTag(i, nullptr);
                    else if (atLast)
                        text.SetTypingLinkTag(nullptr);
                } else if (i < f) {
                    if (SameTagBytes(x, b)) {
                        // Still inside the same link.
                    } else if (atLast) {
                        text.SetTypingLinkTag(nullptr);
                    } else if (!text.IsLineBreakAt(i)) {
                        text.ApplyCaretLinkTag(i, &b);
                        inside = 0;
                        ClearTag(x);
                    }
                }
            } else if (i < f && state.previousInside == 1) {
                // Stepping back out of a link's start: typing here continues that link.
                text.ApplyCaretLinkTag(i, &b);
                inside = 0;
                ClearTag(x);
            }
        } else if (xSet && state.previousInside == 1 && i < f && f < lastIndex) {
            // Stepping back onto the end of a link from plain text: typing here stays plain.
            text.ApplyCaretLinkTag(i, nullptr);
        }
    }
    state.caretTag = x;
    state.previousIndex = i;
    state.previousInside = inside;
    state.insideNow = inside;
    return report;
}

void TrackRange(CaretTrackingState& state, const plom_multitag& current) {
    state.previousIndex = -2;
    state.previousInside = 1;
    state.caretTag = current;
}
