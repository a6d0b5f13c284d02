// Host string bridges.
#include "framework/text/string_bridges.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/base/out_of_memory.h"
#include "framework/text/buffer_strings.h"
#include "framework/text/text_encoding.h"
#include "framework/text/ustring.h"

namespace {

// Moves text between PMString or WideString, UTF-16 units and UTF-8 bytes. Decoding goes through a
// temporary ustring, while encoding joins surrogate pairs and feeds single code points to
// EncodeCodePointUtf8. AppendUtf16AsUtf8 reports exhausted memory as the code 12, which ToUtf8
// turns back into std::bad_alloc.
constexpr int kOutOfMemory = 12;

}  // namespace

void AppendUtf8ToPMString(PMString& string, const char* bytes, std::size_t byteCount) {
    ustring decoded;
    decoded.ReplaceWithUtf8(0, 0, bytes, byteCount);
    string.Append(std::u16string_view(decoded));
    string.SetTranslatable(false);
}

void SetPMStringFromUtf8(PMString& string, const char* bytes, std::size_t byteCount) {
    string.clear();
    AppendUtf8ToPMString(string, bytes, byteCount);
}

PMString MakePMStringFromUtf8(const char* bytes, std::size_t byteCount) {
    PMString string;
    AppendUtf8ToPMString(string, bytes, byteCount);
    return string;
}

int AppendUtf16AsUtf8(std::string& text, const char16_t* units, std::size_t unitCount) {
    // Encoded into a small chunk that goes into the string whenever a code point might not fit.
    char chunk[128];
    std::size_t used = 0;
    const bool appended = CatchOutOfMemory([&] {
        for (std::size_t i = 0; units != nullptr && i < unitCount;) {
            int32_t codePoint = units[i++];
            // The low half is looked at only when it exists. A high surrogate left alone is
            // refused by the encoder with -1 and adds nothing.
            if (IsHighSurrogate(static_cast<char16_t>(codePoint)) && i < unitCount && IsLowSurrogate(units[i]))
                codePoint = CombineSurrogates(static_cast<char16_t>(codePoint), units[i++]);
            const int n = EncodeCodePointUtf8(chunk + used, sizeof chunk - used, codePoint);
            if (n > 0) used += static_cast<std::size_t>(n);
            // Four free bytes hold the longest sequence. At 125 used bytes 3 are left, so the
            // chunk is emptied; letting it fill up would pass a length of 0, which makes the
            // encoder measure instead of write.
            if (sizeof chunk - used < 4) {
                text.append(chunk, used);
                used = 0;
            }
        }
        text.append(chunk, used);
    });
    return appended ? 0 : kOutOfMemory;
}

std::u16string FromUtf8(std::string_view bytes) {
    ustring text;
    text.ReplaceWithUtf8(0, 0, bytes.data(), bytes.size());
    return text;
}

std::string ToUtf8(std::u16string_view text) {
    std::string bytes;
    if (AppendUtf16AsUtf8(bytes, text.data(), text.size()) != 0) throw std::bad_alloc();
    return bytes;
}

int PMStringToUStr(const PMString& string, char16_t* buffer, std::size_t capacity) {
    return UStrCopyN(buffer, capacity, string.GrabUTF16Buffer(), string.size());
}

char16_t* WideStringToUStr(const WideString& string, char16_t* buffer, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) return buffer;
    // One unit is held back for the terminator, so a capacity of 8 takes at most 7 units of text.
    const std::size_t count = std::min(string.size(), capacity - 1);
    std::memcpy(buffer, string.GrabUTF16Buffer(), count * sizeof(char16_t));
    buffer[count] = 0;
    return buffer;
}
