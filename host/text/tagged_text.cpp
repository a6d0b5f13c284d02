// The tagged-text importer, its service, preferences and command, pointer read streams and the
// Unicode translator.
#include "host/text/tagged_text.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/text/text_attributes.h"
#include "host/text/text_model.h"
#include "host/text/text_styles.h"

namespace {

// Decides what Importer::Skip does with tags it can't apply. It is shared by all imports and
// returns to false at each host start.
bool gStrict = false;

// The static lives inside a function so that it is built on first use. Static initialisers in
// other files can therefore register classes whatever order they run in.
std::vector<ClassID>& AttributeClasses() {
    static std::vector<ClassID> classes;
    return classes;
}

// Bytes 0x80 to 0x9F of Windows-1252 (the five it leaves undefined keep their value) and 0x80
// to 0xFF of Mac OS Roman, as Python's cp1252 and mac_roman codecs give them.
constexpr std::array<char16_t, 32> kWindows1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
constexpr std::array<char16_t, 128> kMacRoman = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Only 0x80 to 0x9F need the table; other bytes equal their Unicode value. Byte 0x93 takes entry
// 19, which is 0x201C.
char16_t FromWindows1252(uint8_t b) { return b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : b; }
// Mac OS Roman differs from Unicode over the whole upper half, so every byte from 0x80 goes
// through the table.
char16_t FromMacRoman(uint8_t b) { return b >= 0x80 ? kMacRoman[b - 0x80] : b; }

// In units; a tag name with a 57th unit fails the import.
constexpr std::size_t kMaxTagName = 56;
constexpr std::size_t kMaxValue = 32767;
constexpr uint64_t kMaxInput = uint64_t{1} << 30;  // a gigabyte: far past any story

// Text from the input is literal, so it is marked as not translatable before it is used as a style
// path or attribute value.
PMString Plain(std::u16string_view text) {
    PMString s(text);
    s.SetTranslatable(false);
    return s;
}

// The units of the input after its header; false when the header is missing or wrong.
bool DecodeInput(std::string_view bytes, std::u16string* units) {
    // Plain char may be signed, in which case 0xFF would compare as -1; the cast avoids that.
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const bool bom = bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
    // Without a byte order mark, "<" followed by a zero byte shows little-endian 16-bit text,
    // since every accepted input starts with "<".
    const bool wide = bom || (bytes.size() >= 2 && byte(0) == '<' && byte(1) == 0);
    std::u16string all;
    if (wide) {
        // Sixteen-bit text needs an even number of bytes, so a cut-off last unit is refused.
        if (bytes.size() % 2 != 0) return false;
        for (std::size_t i = bom ? 2 : 0; i + 1 < bytes.size(); i += 2)
            all.push_back(static_cast<char16_t>(byte(i) | (byte(i + 1) << 8)));
    } else {
        // The bytes are only widened here, because the code page isn't known until the header has
        // been read. They are decoded at the end.
        for (std::size_t i = 0; i < bytes.size(); ++i) all.push_back(byte(i));  // the header is ASCII
    }
    if (all.empty() || all[0] != u'<') return false;
    const std::size_t end = all.find(u'>');
    if (end == std::u16string::npos || end > 16) return false;
    const std::u16string_view name(all.data() + 1, end - 1);
    char16_t (*decode)(uint8_t) = nullptr;
    if (name == u"UNICODE-WIN" || name == u"UNICODE-MAC") {
        // The header must agree with the detected width. Here a Unicode header on 8-bit input
        // fails; further down, an 8-bit header on 16-bit input does.
        if (!wide) return false;
    } else if (name == u"ASCII-WIN" || name == u"ANSI-WIN") {
        decode = &FromWindows1252;
    } else if (name == u"ASCII-MAC" || name == u"ANSI-MAC") {
        decode = &FromMacRoman;
    } else {
        return false;  // BIG5, SJIS and anything else
    }
    if (wide && decode != nullptr) return false;
    std::size_t at = end + 1;
    // At most one line end (CR, LF or CR LF) belongs to the header. A second one stays in the text
    // and makes an empty first paragraph.
    if (at < all.size() && all[at] == u'\r') ++at;
    if (at < all.size() && all[at] == u'\n') ++at;
    units->assign(all, at, std::u16string::npos);
    // A decoder is left only for 8-bit input, where each unit is at most 0xFF, so the narrowing
    // loses nothing.
    if (decode != nullptr)
        for (char16_t& u : *units) u = decode(static_cast<uint8_t>(u));
    return true;
}

// A run of the story being built: where it starts and what applies from there.
struct Run {
    std::size_t start = 0;
    UID style;
    std::shared_ptr<AttributeBossList> overrides;
};

// Works in two stages. Parse reads the tagged text into plain text and two lists of runs, and
// Build then creates the story from them. Since no story exists until Parse has succeeded, a
// syntax error leaves none behind. Use one object for one import, as the position and the runs are
// never reset.
class Importer {
public:
    // The default styles are looked up once, both as the starting styles and as what an empty
    // style tag returns to.
    Importer(IDataBase* db, int16_t option) : db_(db), typographic_((option & kTaggedTextTypographicQuotes) != 0) {
        InterfacePtr<IStyleTree> para(TextStyles::QueryTree(db, kParagraphStyleKind));
        InterfacePtr<IStyleTree> chars(TextStyles::QueryTree(db, kCharacterStyleKind));
        defaultPara_ = para ? para->GetDefaultStyleUID() : kInvalidUID;
        defaultChars_ = chars ? chars->GetDefaultStyleUID() : kInvalidUID;
        para_ = Run{0, defaultPara_, std::make_shared<AttributeBossList>()};
        chars_ = Run{0, defaultChars_, std::make_shared<AttributeBossList>()};
    }

    bool Parse(std::u16string_view in) {
        in_ = in;
        while (at_ < in_.size()) {
            const char16_t c = in_[at_++];
            if (c == u'\\') {
                if (at_ >= in_.size()) return false;
                // An escaped unit goes straight to Put, so \" stays a straight quote even with
                // typographic quotes on, and \< starts no tag.
                Put(in_[at_++]);
            } else if (c == u'<') {
                if (!Tag()) return false;
            } else if (c == u'\r' || c == u'\n') {
                // CR LF counts as one paragraph end.
                if (c == u'\r' && at_ < in_.size() && in_[at_] == u'\n') ++at_;
                EndParagraph();
            } else {
                PutTypographic(c);
            }
            // Checked after each step, so the text can pass the limit by no more than a step's few
            // units.
            if (text_.size() > kMaxStoryUnits) return false;
        }
        return true;
    }

    ErrorCode Build(UID* story) {
        *story = TextStories::NewStory(db_);
        // The text must be in place before the runs are applied, since they address positions in
        // it.
        if (*story == kInvalidUID || TextStories::Insert(db_, *story, 0, text_) != kSuccess) return kFailure;
        // The last paragraph ends with the story's own return.
        paraRuns_.push_back(Run{paraStart_, para_.style, para_.overrides});
        // One more than the text, for the return the story already has. For "ab", a return and
        // "cd", the text has 5 units and total is 6, so the paragraph runs are 0 to 3 and 3 to 6.
        const auto total = static_cast<std::size_t>(text_.size()) + 1;
        // Each strand takes all its runs in one pass: applied one by one, every run would
        // rebuild the strand's block table, and the import would cost the square of its runs.
        if (Apply(*story, paraRuns_, total, kParaAttrStrandBoss) != kSuccess) return kFailure;
        return Apply(*story, charRuns_, total, kCharAttrStrandBoss);
    }

private:
    // Keeps every start and length within the 32-bit values that Apply casts them to.
    static constexpr std::size_t kMaxStoryUnits = 0x3FFFFFFF;

    // The runs with their lengths, the last reaching total; the text before the first keeps
    // the story's defaults.
    ErrorCode Apply(UID story, const std::vector<Run>& runs, std::size_t total, ClassID strand) {
        // An input without any text gives no character runs, and front() below needs at least one.
        if (runs.empty()) return kSuccess;
        std::vector<TextRunData> out;
        out.reserve(runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Run& r = runs[i];
            // A run stores only its start; its end is the start of the next one. The runs must
            // therefore be in ascending order, which holds because they are recorded as the text
            // grows.
            const std::size_t end = i + 1 < runs.size() ? runs[i + 1].start : total;
            if (end > r.start)
                out.push_back(TextRunData{static_cast<TextIndex>(r.start), static_cast<int32_t>(end - r.start), r.style, r.overrides});
        }
        return TextStories::SetRunsAttributes(db_, story, static_cast<TextIndex>(runs.front().start), strand, out);
    }

    // Appends one unit and opens a character run only if a tag has changed something since the
    // last unit. Several tags in a row thus make one run, and tags after the last character make
    // none.
    void Put(char16_t c) {
        if (charsChanged_) {
            if (!charRuns_.empty() && charRuns_.back().start == text_.size()) charRuns_.pop_back();
            // The run gets its own copy of the overrides, so later tags can't alter text already
            // recorded.
            charRuns_.push_back(Run{text_.size(), chars_.style, std::make_shared<AttributeBossList>(*chars_.overrides)});
            charsChanged_ = false;
        }
        text_.push_back(c);
    }
    void PutTypographic(char16_t c) {
        if (!typographic_) return Put(c);
        // Two hyphens become one em dash; the second is consumed here.
        if (c == u'-' && at_ < in_.size() && in_[at_] == u'-') {
            ++at_;
            return Put(0x2014);
        }
        // The direction of a quote depends on the last unit put out, not on the input, so a tag in
        // between doesn't matter. In ("Hi") the first quote follows "(" and opens; the second
        // follows "i" and closes.
        const bool open = text_.empty() || text_.back() == u' ' || text_.back() == u'\r' || text_.back() == u'\t' ||
                          text_.back() == u'(';
        if (c == u'\'') return Put(open ? 0x2018 : 0x2019);
        if (c == u'"') return Put(open ? 0x201C : 0x201D);
        Put(c);
    }
    // The return belongs to the paragraph it ends, so it is put before the next start is taken.
    // The run is recorded only now, so a paragraph tag anywhere in the paragraph applies to all of
    // it. The settings aren't reset and carry over to the next paragraph.
    void EndParagraph() {
        Put(u'\r');
        paraRuns_.push_back(Run{paraStart_, para_.style, std::make_shared<AttributeBossList>(*para_.overrides)});
        paraStart_ = text_.size();
    }

    // After "<": a character, or a tag with its value; false on an error.
    bool Tag() {
        if (at_ + 1 < in_.size() && in_[at_] == u'0' && (in_[at_ + 1] == u'x' || in_[at_ + 1] == u'X'))
            return Character();
        std::u16string name;
        while (at_ < in_.size() && in_[at_] != u':' && in_[at_] != u'>') {
            if (in_[at_] == u'<' || name.size() >= kMaxTagName) return false;
            name.push_back(in_[at_++]);
        }
        if (at_ >= in_.size()) return false;
        std::u16string value;
        // The increment consumes the ":" or ">" in either case, and only ":" has a value after it.
        // <cstyle> and <cstyle:> therefore both arrive with an empty value.
        if (in_[at_++] == u':' && !Value(&value)) return false;
        return Apply(name, value);
    }

    // <0xXXXX>: 1 to 6 hex digits naming a scalar value.
    bool Character() {
        at_ += 2;
        uint32_t cp = 0;
        std::size_t digits = 0;
        while (at_ < in_.size() && in_[at_] != u'>') {
            const char16_t d = in_[at_++];
            const int v = d >= u'0' && d <= u'9' ? d - u'0' : d >= u'a' && d <= u'f' ? d - u'a' + 10
                          : d >= u'A' && d <= u'F' ? d - u'A' + 10 : -1;
            // Stopping at the seventh digit keeps cp within 0xFFFFFF, so the multiplication can't
            // overflow.
            if (v < 0 || ++digits > 6) return false;
            cp = cp * 16 + static_cast<uint32_t>(v);
        }
        // Refuses a tag without ">", one without digits, and the surrogates, which aren't
        // characters on their own.
        if (at_ >= in_.size() || digits == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        ++at_;
        if (cp > 0xFFFF) {
            // Splits the code point into a surrogate pair. 0xD7C0 is 0xD800 less 0x40, which takes
            // off the 0x10000 offset in the same step: 0x1F600 gives 0xD83D and 0xDE00.
            Put(static_cast<char16_t>(0xD7C0 + (cp >> 10)));
            Put(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            // Put is called directly, so <0x0022> stays a straight quote.
            Put(static_cast<char16_t>(cp));
        }
        return true;
    }

    // The value up to the ">" that closes the tag: nested tags are counted, "\" keeps the next
    // unit (with its backslash, for the style paths); the value may not pass 32,767 units.
    bool Value(std::u16string* value) {
        int depth = 0;
        while (at_ < in_.size()) {
            const char16_t c = in_[at_++];
            if (c == u'\\') {
                if (at_ >= in_.size()) return false;
                value->push_back(c);
                // Taken together with its backslash, so an escaped "<" or ">" doesn't change the
                // depth or close the tag.
                value->push_back(in_[at_++]);
            } else if (c == u'>' && depth == 0) {
                return true;
            } else {
                if (c == u'<') ++depth;
                if (c == u'>') --depth;
                value->push_back(c);
            }
            if (value->size() > kMaxValue) return false;
        }
        // The input ended before the closing ">".
        return false;
    }

    // A value without its escapes; "\:" becomes the group separator when paths is set.
    static std::u16string Unescape(std::u16string_view value, bool paths) {
        std::u16string out;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == u'\\' && i + 1 < value.size()) {
                ++i;
                // With paths set, Group\:Name becomes two path levels, while a bare ":" remains
                // part of a name.
                out.push_back(paths && value[i] == u':' ? kStylePathSeparator : value[i]);
            } else {
                out.push_back(value[i]);
            }
        }
        return out;
    }

    // The result for a tag that is well formed but can't be applied: normally true, so parsing
    // goes on without it; in strict mode false, which ends the import.
    bool Skip() { return !gStrict; }

    // Changes the current paragraph or character settings for a tag. Style tags are tried first,
    // then each registered attribute class, and the first match wins.
    bool Apply(const std::u16string& name, const std::u16string& value) {
        const bool para = name == u"ParaStyle" || name == u"pstyle";
        if (para || name == u"CharStyle" || name == u"cstyle") {
            Run& run = para ? para_ : chars_;
            UID style = para ? defaultPara_ : defaultChars_;
            if (!value.empty()) {
                InterfacePtr<IStyleTree> tree(TextStyles::QueryTree(db_, para ? kParagraphStyleKind : kCharacterStyleKind));
                style = tree ? tree->FindByFullPath(Plain(Unescape(value, true))) : kInvalidUID;
                // An unknown style leaves the current one in force.
                if (style == kInvalidUID) return Skip();
            }
            // Only the style changes; overrides from earlier attribute tags stay.
            run.style = style;
            // Paragraph tags need no such flag, as EndParagraph records their settings anyway.
            if (!para) charsChanged_ = true;
            return true;
        }
        for (ClassID cls : AttributeClasses()) {
            InterfacePtr<ITaggedTextAttribute> attr(static_cast<ITaggedTextAttribute*>(
                CreateObject(cls, ITaggedTextAttribute::kIID)));
            if (!attr) continue;
            const PMString longName = attr->GetLongTagName(), shortName = attr->GetShortTagName();
            // An attribute without a short name must be tested for that, or the empty tag <> would
            // match it.
            if (name != longName.View() && (shortName.View().empty() || name != shortName.View())) continue;
            InterfacePtr<ITextAttrKind> kind(attr, ITextAttrKind::kIID);
            // An attribute that doesn't say which kind it is counts as a character attribute.
            const bool paragraph = kind && kind->IsParagraphAttribute();
            Run& run = paragraph ? para_ : chars_;
            if (!paragraph) charsChanged_ = true;
            if (value.empty()) {
                // An empty value removes the override. The list is replaced by a changed copy, so
                // a run still sharing the old one is unaffected.
                run.overrides = std::make_shared<AttributeBossList>(*run.overrides);
                run.overrides->ClearOverride(cls);
                return true;
            }
            const int32_t parsed = attr->ParseValue(Plain(Unescape(value, false)), db_);
            // A value that merely isn't in this document is skipped like an unknown tag. Any other
            // parse failure ends the import even when not strict.
            if (ITaggedTextAttribute::IsNotInDocument(parsed)) return Skip();
            if (parsed != ITaggedTextAttribute::kParsed) return false;
            run.overrides = std::make_shared<AttributeBossList>(*run.overrides);
            run.overrides->ApplyAttribute(attr);
            return true;
        }
        return Skip();  // definitions, colour tables, tables, hyperlinks, unknown tags
    }

    IDataBase* db_;
    bool typographic_;
    // Only a view, so the caller's string must live until Parse returns.
    std::u16string_view in_;
    std::size_t at_ = 0;
    std::u16string text_;
    UID defaultPara_, defaultChars_;
    Run para_, chars_;
    // Starts true, so the first character opens a run at 0.
    bool charsChanged_ = true;
    std::size_t paraStart_ = 0;
    std::vector<Run> paraRuns_, charRuns_;
};

// The command that makes the story, so an import joins the caller's sequence and a failed one
// is rolled back (leaving host error 1).
class ImportTaggedTextCmd final : public Command {
public:
    explicit ImportTaggedTextCmd(IPMUnknown* boss) : Command(boss) {}
    // Must be called before the command is processed; without an operation, Do fails.
    void SetOperation(const std::function<ErrorCode()>& operation) { operation_ = operation; }

protected:
    void Do() override {
        if (!operation_ || operation_() != kSuccess) ErrorUtils::PMSetGlobalErrorCode(ErrorCode(1));
    }
    PMString* CreateName() override { return new PMString("Import Tagged Text"); }

private:
    std::function<ErrorCode()> operation_;
};

// Wraps TaggedText::Import in a command, taking the input from a stream and the option from the
// session workspace's preferences.
class TaggedTextImport final : public CPMUnknown<ITaggedTextImport> {
public:
    explicit TaggedTextImport(IPMUnknown* boss) : CPMUnknown(boss) {}
    ErrorCode ImportStory(IDataBase* db, IPMStream* stream, int32_t, UIDRef* story, int32_t, int32_t) override {
        if (story != nullptr) *story = UIDRef();
        // The rest of the stream, read at once: a transfer is all or nothing.
        std::string bytes;
        if (stream != nullptr) {
            // Measures what is left by seeking to the end, then returns to where the caller was.
            const auto here = stream->Seek(0, kSeekFromCurrent);
            const auto end = stream->Seek(0, kSeekFromEnd);
            stream->Seek(static_cast<int64_t>(here), kSeekFromStart);
            // An empty, oversized or incompletely read stream leaves bytes empty. The import then
            // fails in DecodeInput for want of a header, so no separate error path is needed.
            if (end > here && end - here <= kMaxInput) {
                bytes.resize(static_cast<std::size_t>(end - here));
                if (stream->XferByte(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()) != bytes.size()) bytes.clear();
            }
        }
        ISession* session = GetExecutionContextSession();
        InterfacePtr<IWorkspace> workspace(session != nullptr ? session->QueryWorkspace() : nullptr);
        InterfacePtr<ITaggedTextImportPrefs> prefs(workspace, ITaggedTextImportPrefs::kIID);
        // With no session, workspace or preferences, the import runs with option 0, which leaves
        // quotes as typed.
        const int16_t option = prefs ? prefs->GetImportOption() : 0;
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kImportTaggedTextCmdBoss));
        // SetOperation belongs to the class, not to ICommand, hence the cast to the
        // implementation.
        auto* import = dynamic_cast<ImportTaggedTextCmd*>(cmd.get());
        if (db == nullptr || import == nullptr) {
            ErrorUtils::PMSetGlobalErrorCode(ErrorCode(1));
            return ErrorCode(1);
        }
        UID made;
        import->SetOperation([&] { return TaggedText::Import(db, bytes, option, &made); });
        // The operation refers to bytes, option and made in this frame, so the command has to run
        // before this method returns.
        const ErrorCode result = CmdUtils::ProcessCommand(cmd);
        // On failure the caller's story stays the empty reference set at the start.
        if (result == kSuccess && story != nullptr) *story = UIDRef(db, made);
        return result;
    }
};

class TaggedTextImportProvider final : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit TaggedTextImportProvider(IPMUnknown* boss) : CPMUnknown(boss) {}
    void GetName(PMString* name) override {
        if (name != nullptr) *name = Plain(u"Tagged Text Import");
    }
    ServiceID GetServiceID() override { return kTaggedTextImportService; }
    bool HasMultipleIDs() const override { return false; }
    void GetServiceIDs(std::vector<ServiceID>& ids) override { ids.push_back(kTaggedTextImportService); }
};

// The unsaved version, which carries the new option on the set-preferences command. The workspace
// has the persistent subclass.
class TaggedTextImportPrefs : public CPMUnknown<ITaggedTextImportPrefs> {
public:
    explicit TaggedTextImportPrefs(IPMUnknown* boss) : CPMUnknown(boss) {}
    void SetImportOption(int16_t option) override { option_ = option; }
    int16_t GetImportOption() const override { return option_; }
    void CopyPrefs(const ITaggedTextImportPrefs* other) override {
        // Goes through the virtual setter, so copying into the persistent version also marks it
        // dirty.
        if (other != nullptr) SetImportOption(other->GetImportOption());
    }

protected:
    int16_t option_ = 0;
};

class PersistTaggedTextImportPrefs final : public TaggedTextImportPrefs {
public:
    explicit PersistTaggedTextImportPrefs(IPMUnknown* boss) : TaggedTextImportPrefs(boss) {}
    void SetImportOption(int16_t option) override {
        PreDirty();
        option_ = option;
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        stream->XferInt16(option_);
        // A failed read falls back to the default instead of keeping a doubtful value.
        if (stream->IsReading() && stream->GetStreamState() != kStreamStateGood) option_ = 0;
    }
};

// Copies the preferences on the command into those of the session workspace. The target is fixed
// in the constructor, so a caller only fills in the data.
class SetTaggedTextImportPrefsCmd final : public Command {
public:
    explicit SetTaggedTextImportPrefsCmd(IPMUnknown* boss) : Command(boss) { SetTarget(kSessionWorkspaceTarget); }

protected:
    void Do() override {
        InterfacePtr<ITaggedTextImportPrefs> data(this, ITaggedTextImportPrefs::kIID);
        InterfacePtr<ITaggedTextImportPrefs> session(GetTargetRef(), ITaggedTextImportPrefs::kIID);
        if (!data || !session) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        session->CopyPrefs(data);
    }
    PMString* CreateName() override { return new PMString("Set Tagged Text Import Preferences"); }
};

const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kTaggedTextImportProviderBoss,
                                  kInvalidClass,
                                  {{IK2ServiceProvider::kIID, kTaggedTextImportProviderImpl},
                                   {ITaggedTextImport::kIID, kTaggedTextImportImpl}},
                                  "kTaggedTextImportProviderBoss"}},
    HostClassLink{COMMAND_CLASS(kSetTaggedTextImportPrefsCmdBoss, kSetTaggedTextImportPrefsCmdImpl,
                                {ITaggedTextImportPrefs::kIID, kTaggedTextImportPrefsImpl})},
    HostClassLink{COMMAND_CLASS(kImportTaggedTextCmdBoss, kImportTaggedTextCmdImpl)},
};

// Run as a host start step, so strict mode set during one host run doesn't carry over into the
// next.
bool ResetTaggedTextSettings(std::string*) {
    gStrict = false;
    return true;
}

struct TaggedTextAddIns {
    TaggedTextAddIns() {
        HostAddInDefinitions().push_back(
            AddInDefinition{kWorkspaceBoss, {{ITaggedTextImportPrefs::kIID, kPersistTaggedTextImportPrefsImpl}}});
        AddHostStartStep(&ResetTaggedTextSettings);
    }
};
const TaggedTextAddIns gAddIns;

}  // namespace

REGISTER_HOST_IMPLEMENTATION(TaggedTextImport, kTaggedTextImportImpl)
REGISTER_HOST_IMPLEMENTATION(TaggedTextImportProvider, kTaggedTextImportProviderImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTaggedTextImportPrefs, kPersistTaggedTextImportPrefsImpl)
REGISTER_HOST_IMPLEMENTATION(TaggedTextImportPrefs, kTaggedTextImportPrefsImpl)
REGISTER_HOST_IMPLEMENTATION(SetTaggedTextImportPrefsCmd, kSetTaggedTextImportPrefsCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ImportTaggedTextCmd, kImportTaggedTextCmdImpl)

void AddTaggedTextAttributeClass(ClassID cls) {
    // Registering a class twice keeps its first place, which matters because Apply tries the
    // classes in this order.
    if (std::find(AttributeClasses().begin(), AttributeClasses().end(), cls) == AttributeClasses().end())
        AttributeClasses().push_back(cls);
}

namespace TaggedText {

// The import without its command: decode, parse, then build. The story pointer must not be null.
// If applying the runs fails, it already holds the new story's UID, so go by the result, not by
// the UID; undoing that story is left to the surrounding command.
ErrorCode Import(IDataBase* db, std::string_view bytes, int16_t option, UID* story) {
    *story = kInvalidUID;
    std::u16string units;
    if (db == nullptr || !DecodeInput(bytes, &units)) return kFailure;
    Importer importer(db, option);
    if (!importer.Parse(units)) return kFailure;
    return importer.Build(story);
}

// Takes effect at once, even for an import under way, because Skip reads the flag each time.
void SetStrict(bool strict) { gStrict = strict; }
bool Strict() { return gStrict; }

}  // namespace TaggedText

namespace StreamUtil {

IPMStream* CreatePointerStreamRead(const void* bytes, std::size_t size) {
    // A null pointer gives an empty stream, whatever the size says.
    return CreateMemoryStreamRead(std::string_view(static_cast<const char*>(bytes), bytes != nullptr ? size : 0));
}

}  // namespace StreamUtil

namespace CTUnicodeTranslator {

// Converts to Windows-1252, one byte per unit, and returns the number written without adding a
// terminator. Conversion stops when either the text or the buffer ends.
int32_t TextCharToChar(const char16_t* text, int32_t length, char* out, int32_t capacity) {
    int32_t n = 0;
    for (int32_t i = 0; text != nullptr && out != nullptr && i < length && n < capacity; ++i) {
        const char16_t u = text[i];
        char b = '?';
        // In these ranges the byte equals the unit.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            b = static_cast<char>(u);
        } else {
            // Searches the table backwards: 0x20AC is entry 0 and becomes byte 0x80. A unit that
            // isn't found stays "?", so each half of a surrogate pair gives one.
            for (std::size_t k = 0; k < kWindows1252.size(); ++k)
                if (kWindows1252[k] == u) b = static_cast<char>(0x80 + k);
        }
        out[n++] = b;
    }
    return n;
}

// The reverse conversion, also one to one and unterminated; a null pointer on either side gives 0.
int32_t CharToTextChar(const char* bytes, int32_t length, char16_t* out, int32_t capacity) {
    int32_t n = 0;
    for (int32_t i = 0; bytes != nullptr && out != nullptr && i < length && n < capacity; ++i)
        out[n++] = FromWindows1252(static_cast<uint8_t>(bytes[i]));
    return n;
}

}  // namespace CTUnicodeTranslator
