// The readers' base: text buffering towards the agent and the shared helpers.
#include "taggedtext/base/tagged_text_scanner.h"

#include <new>

#include "framework/document/zu_document.h"
#include "framework/text/char_classes.h"
#include "taggedtext/base/reader_errors.h"

// Holds what readers share between input and agent: characters are appended to one buffer, which
// FlushText hands over and empties. The buffer is obtained once, here; without it the error is set
// for good and AppendChar does nothing. The free functions below hold no state and turn characters
// and attribute errors into the readers' terms.
CTaggedTextScanner::CTaggedTextScanner(ZuDocument& document)
    : attributes_(&document), textBuffer_(new (std::nothrow) char16_t[kTextBufferUnits]) {
    if (textBuffer_ == nullptr) error_ = kTagErrNoScannerMemory;
}

CTaggedTextScanner::~CTaggedTextScanner() = default;

int32_t CTaggedTextScanner::Reset() {
    textCount_ = 0;
    // The buffer is never allocated again, so its absence has to go on showing as the error. The
    // last character and the attributes are left as they are.
    if (textBuffer_ != nullptr) error_ = 0;
    return error_;
}

void CTaggedTextScanner::AppendChar(int32_t codePoint) {
    if (textBuffer_ == nullptr) return;
    const int32_t units = codePoint > 0xFFFF ? 2 : 1;
    // Callers flush at 1,023 units, so this holds; it keeps a careless caller inside the buffer.
    if (textCount_ + units > kTextBufferUnits) FlushText();
    if (units == 2) {
        const auto v = static_cast<uint32_t>(codePoint) - 0x10000;
        textBuffer_[textCount_++] = static_cast<char16_t>(0xD800 | (v >> 10));
        textBuffer_[textCount_++] = static_cast<char16_t>(0xDC00 | (v & 0x3FF));
    } else {
        textBuffer_[textCount_++] = static_cast<char16_t>(codePoint);
    }
    // Kept as a whole code point, even when it took two units in the buffer.
    lastChar_ = codePoint;
}

void CTaggedTextScanner::FlushText() {
    if (textCount_ > 0 && agent_ != nullptr) (void)agent_->Text(textBuffer_.get(), textCount_);
    // Emptied without an agent too, so a scan that reports to nobody cannot fill the buffer.
    textCount_ = 0;
}

bool IsOpeningQuoteContext(int32_t previous, int32_t quote) {
    switch (previous) {
        case 0:
        case '(':
        case '[':
        case '{':
        case 0x201C:
            return true;
        case 0x2018:
            return quote == '"';
        default:
            return UCharIsWhiteSpace(previous);
    }
}

int32_t MapAttributeError(int32_t attributeError) {
    switch (attributeError) {
        case 0: return kTagErrNone;
        case 2: return kTagErrValueOutOfRange;
        case 4: return kTagErrNoSuchFont;
        case 5: return kTagErrMissingFont;
        case 6: return kTagErrNoSuchLanguage;
        case 7: return kTagErrNoSuchComposer;
        case 8: return kTagErrNoSuchColor;
        case 9: return kTagErrNoSuchKerningMethod;
        case 10: return kTagErrNoSuchStyle;
        // Codes 1 and 3 end here as well, so an attribute error without a reader counterpart still
        // stays nonzero.
        default: return kTagErrInternal;
    }
}

int32_t MapControlCharacter(int32_t codePoint) {
    switch (codePoint) {
        case 3:
        case 7:
        case 8:
        case 9:
        case 10:
        case 13:
        case 24:
            return codePoint;
        default:
            return -1;
    }
}
