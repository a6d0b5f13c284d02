// Key text normalisation.
#include "datalink/engine/descriptor/key_text.h"

#include "datalink/engine/descriptor/data_descriptor.h"
#include "framework/text/char_classes.h"
#include "framework/text/text_encoding.h"

// Brings key text into one comparable form, building the result in a second string that replaces
// the argument at the end. NormalizeKeyForDD only derives the collapse setting from a descriptor
// and leaves the rewriting to NormalizeKeyText.
void NormalizeKeyText(ustring& text, bool collapse) {
    ustring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        int32_t c = text[i++];
        if (IsHighSurrogate(static_cast<char32_t>(c)) && i < text.size() && IsLowSurrogate(text[i]))
            c = CombineSurrogates(static_cast<char16_t>(c), text[i++]);
        if (c == 0xFEFF) continue;
        if (UCharIsWhiteSpace(c)) {
            if (!collapse || (!out.empty() && out.back() != u' ')) out.push_back(u' ');
        } else if (UCharIsDash(c)) {
            out.push_back(u'-');
        } else if (!UCharIsIgnored(c)) {
            char16_t units[2];
            const std::size_t n = Utf16EncodeCodePoint(units, 2, c);
            if (n != 0) out.append(units, n);
            else out.push_back(static_cast<char16_t>(c));  // a lone surrogate stays as it was
        }
    }
    // One removal is enough, since collapsing never writes two blanks in a row: "  a  b  " has
    // become "a b " by now.
    if (collapse && !out.empty() && out.back() == u' ') out.pop_back();
    text = std::move(out);
}

void NormalizeKeyForDD(ustring& text, const DataDescriptor* dd) {
    // Without a descriptor white space is kept; a descriptor with no valid key field collapses it.
    bool collapse = dd != nullptr;
    if (dd != nullptr && dd->keyField >= 0 && static_cast<std::size_t>(dd->keyField) < dd->fields.size())
        collapse = (dd->fields[static_cast<std::size_t>(dd->keyField)].sourceFlags & kDDSourceKeepWhiteSpace) == 0;
    NormalizeKeyText(text, collapse);
}
