// The host's tagged text made into a new story: the import service (29441, provider class
// 35329), its preferences on the session workspace (35338) with their command (35347), pointer
// read streams and the Unicode translator. The tagged-text interface of attribute classes
// (37633) is in attribute_tagged_text.h.
//
// Input is UTF-16LE when it starts with a byte-order mark or with "<" and a zero byte, else 8
// bits. It starts with a header: <UNICODE-WIN> or <UNICODE-MAC> (UTF-16 input only),
// <ASCII-WIN> or <ANSI-WIN> (Windows-1252), <ASCII-MAC> or <ANSI-MAC> (Mac OS Roman); a CR and
// then an LF after it are skipped. Then: text; CR (or LF, or CR LF) ends a paragraph; "\"
// takes the next character as it is; <0xXXXX> is a character (1 to 6 hex digits, a scalar
// value); <ParaStyle:...> or <pstyle:...> and <CharStyle:...> or <cstyle:...> apply a style by
// its path, groups separated by "\:" (empty: the default style); an attribute tag, found by
// the long or short name of an attribute class's tagged-text interface, sets that attribute
// (empty value: the override goes). Every other tag, and a style, font, swatch or language
// the document lacks, is skipped with its value (nested tags counted); in strict mode each is
// an error. A missing or late header, a tag open at the end, a name over 56 units, a value
// over 32,767 units, a malformed <0x...> and a value an attribute refuses are errors. Option
// bit 1 (value 2) makes "--" an em dash and straight quotes typographic outside tags; other
// bits are kept only.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three;
// members without a number are the stand-in's own and come after them.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_stream.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"
#include "host/text/attribute_tagged_text.h"

class IDataBase;

// The service's interface on its provider.
class ITaggedTextImport : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITAGGEDTEXTIMPORT;
    // op 14: reads the stream to its end and makes a new story of the database's document
    // (*story); the reserved arguments are 0. On any error the host error code is 1, nothing
    // is made and *story is null. The story is made by a command, so it joins the caller's
    // sequence (and undo).
    virtual ErrorCode ImportStory(IDataBase* db, IPMStream* stream, int32_t reserved1, UIDRef* story,
                                  int32_t reserved2, int32_t reserved3) = 0;
};

// On the session workspace (persistent) and on its command.
class ITaggedTextImportPrefs : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITAGGEDTEXTIMPORTPREFS;
    virtual void SetImportOption(int16_t option) = 0;                   // op 6
    virtual int16_t GetImportOption() const = 0;                        // op 11
    virtual void CopyPrefs(const ITaggedTextImportPrefs* other) = 0;    // op 13
};

inline constexpr int16_t kTaggedTextTypographicQuotes = 2;

// The attribute classes the importer asks for their names, in the order registered (host/text
// registers its own when it loads; plug-ins may add theirs).
void AddTaggedTextAttributeClass(ClassID cls);

namespace TaggedText {

// The importer behind op 14, on bytes: kSuccess and the story made, or kFailure with nothing
// made (inside a command: the caller rolls it back).
[[nodiscard]] ErrorCode Import(IDataBase* db, std::string_view bytes, int16_t option, UID* story);

// Strict mode (tests): unknown tags and names the document lacks are errors. Off at host start.
void SetStrict(bool strict);
bool Strict();

}  // namespace TaggedText

namespace StreamUtil {
// A read stream over bytes the caller keeps alive until the stream is released.
[[nodiscard]] IPMStream* CreatePointerStreamRead(const void* bytes, std::size_t size);
}  // namespace StreamUtil

// Windows-1252 and UTF-16.
namespace CTUnicodeTranslator {
// UTF-16 units to Windows-1252 bytes (a unit 1252 cannot hold becomes "?"), at most capacity
// bytes; the bytes written.
int32_t TextCharToChar(const char16_t* text, int32_t length, char* out, int32_t capacity);
// Windows-1252 bytes to UTF-16 units, at most capacity units; the units written.
int32_t CharToTextChar(const char* bytes, int32_t length, char16_t* out, int32_t capacity);
}  // namespace CTUnicodeTranslator
