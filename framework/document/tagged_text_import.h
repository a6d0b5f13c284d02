// Host tagged text made into a new story of a document: the encoding header skipped, the text
// handed to the host's tagged-text import service in its ASCII or Unicode form, and the host's
// import option set for the time of one import.
//
// ZuDocument::ImportTaggedTextStory (declared with the document and defined with the stories;
// it wraps the story made here) answers 0, 29442 (the import refused the text: error 1),
// 29444 (no memory, no stream or no import service) or another host error code; no story is
// made on any failure, and the host's error is left clear.
#pragma once

#include <cstdint>
#include <string>

#include "host/core/ids.h"
#include "host/core/uid.h"

class ZuDocument;

inline constexpr ErrorCode kZuTaggedTextImportRefused{29442};
inline constexpr ErrorCode kZuTaggedTextImportUnavailable{29444};

// Past an encoding header line ("<UNICODE-...>", "<ASCII-...>", "<ANSI-...>", "<BIG5-...>" or
// "<SJIS-...>" up to its first ">" at or after unit 6) and one CR and then one LF after it;
// the text itself when there is no header or no ">". Never reads at or past text + length.
const char16_t* SkipTaggedTextHeader(const char16_t* text, int32_t length);

// The bytes handed to the import service: the ASCII form (force ASCII, or a header found whose
// second unit is not "U") is "<ASCII-WIN>\r\n" and the text after the header in Windows-1252,
// each character 1252 lacks written "<0xXXXX>" (four hex digits up to U+FFFF, more above; a
// surrogate pair is one character); the Unicode form is "<UNICODE-WIN>\r\n" and the text after
// the header, in UTF-16LE. A character 1252 lacks inside a tag of the ASCII form cannot be
// written: kZuTaggedTextImportRefused, bytes empty. kZuTaggedTextImportUnavailable when memory
// runs out.
[[nodiscard]] ErrorCode MakeTaggedTextImportBytes(const char16_t* text, int32_t length, bool forceAscii,
                                                  std::string* bytes);

// The import itself, through the host's service (29441, provider class 35329) with the
// import option set to the value for its time: the codes of ZuDocument::ImportTaggedTextStory
// and the new story's UID (kInvalidUID on failure).
[[nodiscard]] ErrorCode ImportTaggedTextStoryUID(const ZuDocument& document, const char16_t* text, int32_t length,
                                                 bool forceAscii, int16_t option, UID* story);

// Sets the host's tagged-text import option by its command (35347, not undoable); the
// command's result.
[[nodiscard]] ErrorCode SetTaggedTextImportOption(int16_t value);

// The host's tagged-text import option at a wanted value for the scope's life: the current
// value is kept and the wanted one set when it differs; on every way out the kept value is set
// back when the option now differs from it.
class TaggedTextImportOptionScope {
public:
    explicit TaggedTextImportOptionScope(int16_t wanted);
    ~TaggedTextImportOptionScope();
    TaggedTextImportOptionScope(const TaggedTextImportOptionScope&) = delete;
    TaggedTextImportOptionScope& operator=(const TaggedTextImportOptionScope&) = delete;

    // The option's value now (the session workspace's import preferences); 0 without them.
    static int16_t CurrentOption();

private:
    int16_t kept_;
};
