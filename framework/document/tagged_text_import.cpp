// Host tagged text made into a story: the header, the two forms handed to the host, the
// import option scope and the import through the host's service.
#include "framework/document/tagged_text_import.h"

#include <cstdio>
#include <new>

#include "framework/document/hyperlink_facade_adapter.h"
#include "framework/document/zu_document.h"
#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/pm_stream.h"
#include "host/core/session.h"
#include "host/text/tagged_text.h"

namespace {

// The length is tested first so that the view does not reach past the text.
bool StartsWith(const char16_t* text, int32_t length, std::u16string_view prefix) {
    return length >= static_cast<int32_t>(prefix.size()) && std::u16string_view(text, prefix.size()) == prefix;
}

constexpr std::string_view kAsciiHeader = "<ASCII-WIN>\r\n";
constexpr std::u16string_view kUnicodeHeader = u"<UNICODE-WIN>\r\n";

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The one Windows-1252 byte of a unit; false when 1252 has none.
bool To1252(char16_t unit, char* byte) {
    char out = 0;
    if (CTUnicodeTranslator::TextCharToChar(&unit, 1, &out, 1) != 1) return false;
    // The translator puts '?' for a character it cannot convert, so a '?' counts only when the
    // unit was one.
    if (out == '?' && unit != u'?') return false;
    *byte = out;
    return true;
}

// At least four hexadecimal digits: U+4E2D gives <0x4E2D> and U+1F600 gives <0x1F600>. The longest
// code point takes six digits, which fits the buffer.
void AppendCharacterTag(std::string& out, char32_t c) {
    char tag[16];
    const int n = std::snprintf(tag, sizeof tag, "<0x%04X>", static_cast<unsigned>(c));
    out.append(tag, static_cast<std::size_t>(n));
}

// The ASCII form of the text after the header.
ErrorCode AppendAscii(const char16_t* text, int32_t length, std::string& out) {
    int32_t depth = 0;  // tags open around the unit; values may nest tags
    for (int32_t i = 0; i < length; ++i) {
        char16_t unit = text[i];
        char byte = 0;
        // A backslash that ends the text has nothing to escape and is copied below as an ordinary
        // character.
        if (unit == u'\\' && i + 1 < length) {
            // The escape and the unit it takes stay together; a character 1252 lacks needs no
            // escape as a character tag.
            if (To1252(text[i + 1], &byte)) {
                out += '\\';
                out += byte;
                ++i;
                continue;
            }
            // Inside an open tag a character tag would be a tag within a value, so the whole text
            // is refused rather than altered.
            if (depth > 0) return kZuTaggedTextImportRefused;
            unit = text[++i];
        } else if (To1252(unit, &byte)) {
            // Escaped brackets were copied above and do not reach this count. A stray '>' leaves
            // the depth at 0.
            if (unit == u'<') ++depth;
            if (unit == u'>' && depth > 0) --depth;
            out += byte;
            continue;
        }
        if (depth > 0) return kZuTaggedTextImportRefused;
        char32_t c = unit;
        // A surrogate pair becomes one tag: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        // The increment steps over the second half. A lone surrogate is written with its own
        // value.
        if (IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(text[i + 1]))
            c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[++i] - 0xDC00);
        AppendCharacterTag(out, c);
    }
    return kSuccess;
}

void AppendUtf16le(std::u16string_view units, std::string& out) {
    for (char16_t u : units) {
        // The low byte goes first, as little-endian UTF-16 requires.
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
}

InterfacePtr<ITaggedTextImportPrefs> SessionPrefs() {
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IWorkspace> workspace(session != nullptr ? session->QueryWorkspace() : nullptr);
    return InterfacePtr<ITaggedTextImportPrefs>(workspace, ITaggedTextImportPrefs::kIID);
}

}  // namespace

// Returns the same pointer when there is no complete header, which the caller uses to tell whether
// one was found.
const char16_t* SkipTaggedTextHeader(const char16_t* text, int32_t length) {
    if (text == nullptr || length <= 0) return text;
    const bool header = (StartsWith(text, length, u"<UNICODE-") && length >= 13) ||
                        (StartsWith(text, length, u"<ASCII-") && length > 10) ||
                        ((StartsWith(text, length, u"<ANSI-") || StartsWith(text, length, u"<BIG5-") ||
                          StartsWith(text, length, u"<SJIS-")) &&
                         length >= 10);
    if (!header) return text;
    // Index 6 is at or before the end of every accepted prefix, so the search cannot miss the
    // closing '>'.
    int32_t at = 6;
    while (at < length && text[at] != u'>') ++at;
    if (at >= length) return text;
    ++at;
    // Only one line break goes with the header; a second one belongs to the text.
    if (at < length && text[at] == u'\r') ++at;
    if (at < length && text[at] == u'\n') ++at;
    return text + at;
}

ErrorCode MakeTaggedTextImportBytes(const char16_t* text, int32_t length, bool forceAscii, std::string* bytes) {
    bytes->clear();
    // Null text or a negative length counts as empty, and the bytes then hold the header alone.
    if (text == nullptr || length < 0) length = 0;
    const char16_t* rest = SkipTaggedTextHeader(text, length);
    const int32_t remaining = length - static_cast<int32_t>(rest - text);
    const bool headerFound = rest != text;
    // Of the accepted headers only the Unicode one has 'U' after the bracket; all others select
    // the ASCII form. Text without a header goes as Unicode unless ASCII is forced.
    const bool ascii = forceAscii || (headerFound && text[1] != u'U');
    try {
        if (ascii) {
            bytes->reserve(kAsciiHeader.size() + static_cast<std::size_t>(remaining) + 16);
            bytes->append(kAsciiHeader);
            if (const ErrorCode code = AppendAscii(rest, remaining, *bytes); code != kSuccess) {
                // A refused text must not leave its converted first part behind.
                bytes->clear();
                return code;
            }
        } else {
            bytes->reserve(2 * (kUnicodeHeader.size() + static_cast<std::size_t>(remaining)));
            AppendUtf16le(kUnicodeHeader, *bytes);
            AppendUtf16le(std::u16string_view(rest, static_cast<std::size_t>(remaining)), *bytes);
        }
    } catch (const std::bad_alloc&) {
        bytes->clear();
        return kZuTaggedTextImportUnavailable;
    }
    return kSuccess;
}

ErrorCode ImportTaggedTextStoryUID(const ZuDocument& document, const char16_t* text, int32_t length, bool forceAscii,
                                   int16_t option, UID* story) {
    *story = kInvalidUID;
    std::string bytes;
    if (const ErrorCode code = MakeTaggedTextImportBytes(text, length, forceAscii, &bytes); code != kSuccess)
        return code;
    // The stream reads from the string's own buffer, so bytes must stay alive and unchanged until
    // the stream is closed.
    InterfacePtr<IPMStream> stream(StreamUtil::CreatePointerStreamRead(bytes.data(), bytes.size()));
    if (!stream) return kZuTaggedTextImportUnavailable;
    InterfacePtr<ITaggedTextImport> service(static_cast<ITaggedTextImport*>(
        QueryServiceProvider(kTaggedTextImportService, kTaggedTextImportProviderBoss, ITaggedTextImport::kIID)));
    if (!service) {
        stream->Close();
        return kZuTaggedTextImportUnavailable;
    }
    ErrorCode code = kSuccess;
    UIDRef made;
    {
        // The option holds only for this block; leaving it puts the former one back before the
        // story is reported.
        TaggedTextImportOptionScope scope(option);
        // The import's result is the global error code, read next.
        (void)service->ImportStory(document.GetDataBase(), stream, 0, &made, 0, 0);
        code = ErrorUtils::PMGetGlobalErrorCode();
        if (code != kSuccess) {
            // The error is taken over into code and cleared, so that it does not block the host's
            // later commands.
            ErrorUtils::PMSetGlobalErrorCode(kSuccess);
            if (code == ErrorCode(1)) code = kZuTaggedTextImportRefused;
        }
    }
    // The import can succeed without making a story. The result is then kSuccess with an invalid
    // UID, so callers test both.
    if (code == kSuccess && made.GetDataBase() != nullptr && made.GetUID() != kInvalidUID) *story = made.GetUID();
    stream->Close();
    return code;
}

ErrorCode SetTaggedTextImportOption(int16_t value) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTaggedTextImportPrefsCmdBoss));
    InterfacePtr<ITaggedTextImportPrefs> data(cmd, ITaggedTextImportPrefs::kIID);
    if (!cmd || !data) return kFailure;
    cmd->SetUndoability(ICommand::kAutoUndo);
    // The session's preferences are copied before the option is set. The command thus changes the
    // option alone, and the reverse order would overwrite the new value.
    if (InterfacePtr<ITaggedTextImportPrefs> prefs = SessionPrefs(); prefs) data->CopyPrefs(prefs);
    data->SetImportOption(value);
    return CmdUtils::ProcessCommand(cmd);
}

// Without session preferences the option reads as 0.
int16_t TaggedTextImportOptionScope::CurrentOption() {
    InterfacePtr<ITaggedTextImportPrefs> prefs = SessionPrefs();
    return prefs ? prefs->GetImportOption() : 0;
}

TaggedTextImportOptionScope::TaggedTextImportOptionScope(int16_t wanted) : kept_(CurrentOption()) {
    // A refused option leaves the current one in force, and nothing to put back.
    if (wanted != kept_) (void)SetTaggedTextImportOption(wanted);
}

TaggedTextImportOptionScope::~TaggedTextImportOptionScope() {
    // The current option is compared, not the wanted one, so a change made by the import itself is
    // also undone.
    if (CurrentOption() == kept_) return;
    // The import's own error must not stop the command that sets the option back.
    const ErrorCode pending = ErrorUtils::PMGetGlobalErrorCode();
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    // A destructor has no one to report to; the option stays as the import left it.
    (void)SetTaggedTextImportOption(kept_);
    // The earlier error is put back, replacing whatever the restoring command left.
    ErrorUtils::PMSetGlobalErrorCode(pending);
}
