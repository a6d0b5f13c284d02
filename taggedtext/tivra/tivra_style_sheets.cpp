// The Tivra reader's style sheet tags: "@" name ":" applies a paragraph style, "@" name "="
// starts a style definition whose codes follow up to the end of the line.
//
// Definition prefixes after "=":
//   [S"based-on","next","character style","character based-on"]  paragraph style definition
//       (with the fourth element: a character style definition of the same name)
//   [C...] [H...]   character style and H&J definitions, read and ignored to the line end
//   none            a character style definition (version 2 on), else a paragraph style one
// Names are looked up in the marked buffer, where "|" separates style groups.
#include "framework/document/zu_document.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"

namespace {
constexpr int32_t kReturn = 0x0D;

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char16_t>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}
}  // namespace

bool TivraScanner::ParseStyleSheetTag() {
    lexerState_ = kInText;
    SaveInputState();
    // Inside a paragraph (below version 7 only) the ":" form alone works, and a name ends at
    // "@", "<" and ">" too.
    const bool atStart = lastChar_ == 0 || lastChar_ == kReturn;
    const int32_t terminator = ReadTextUntil(atStart ? std::u16string_view(u":=\r") : std::u16string_view(u":\r@<>"));
    if (terminator != ':' && terminator != '=') {
        // A return, another terminator or the end of input: the "@" and the name are text.
        RestoreInputState();
        return false;
    }
    if (marked_.size() > static_cast<std::size_t>(kMaxStyleNameUnits)) {
        if (!atStart) {
            RestoreInputState();
            return false;
        }
        DropSavedInputState();
        SetTagText(terminator == ':' ? u"@...:" : u"@...=");
        SetError(kTagErrStyleNameTooLong);
        return true;
    }
    DropSavedInputState();
    const std::u16string name = marked_;
    if (terminator == '=') {
        SetTagText(u"@...=");
        const int32_t c = GetCode();
        if (c == '[') {
            paragraphStyle_.Clear();
            ParseDefinitionPrefix(name);
            return true;
        }
        UngetCode();
        if (version_ < 2) {
            (void)paragraphStyle_.Load(attributes_.ParagraphHalf().GetNormalParagraphStyle());
            paragraphStyle_.SetName(name);
            paragraphStyle_.SetBasedOn(document_.GetDefaultParagraphStyle());
            paragraphStyle_.SetNextStyle(document_.GetDefaultParagraphStyle());
            (void)paragraphStyle_.SetCharacterStyle(kInvalidUID);
            definitionMode_ = kModeParagraphStyle;
        } else {
            (void)characterStyle_.Load(attributes_.CharacterHalf().GetNormalCharacterStyle());
            characterStyle_.SetName(name);
            characterStyle_.SetBasedOn(document_.GetDefaultCharacterStyle());
            characterStyle_.SetNextStyle(document_.GetDefaultCharacterStyle());
            definitionMode_ = kModeCharacterStyle;
        }
        return true;
    }

    SetTagText(u"@...:");
    if (name.empty()) {
        attributes_.FlattenStyles();
        (void)base_.ApplyNormalStyles();
    } else if (name == u"$") {
        if (attributes_.ApplyNormalStyles()) {
            TakeAttributeBase();
        } else {
            paragraphStyle_.SetName(u"Normal");
            event_ = Event::kUnknownParagraphStyle;
        }
    } else if (document_.FindParagraphStyle(name.data(), name.size()) == kInvalidUID) {
        // Applied by the next lexer call, after the agent may have defined it.
        SetError(kTagErrStyleNotInDocument);
        paragraphStyle_.SetName(name);
        event_ = Event::kUnknownParagraphStyle;
    } else if (attributes_.ApplyParagraphStyleByName(name.data(), name.size())) {
        TakeAttributeBase();
    } else {
        paragraphStyle_.SetName(name);
        event_ = Event::kUnknownParagraphStyle;
    }
    if (event_ == Event::kNone && agent_ != nullptr) (void)agent_->ParagraphAttributesChanged(attributes_);
    return true;
}

bool TivraScanner::ReadPrefixString(int32_t position) {
    extra_ = position;
    const Arg a = ReadStringArgument();
    if (a == Arg::kText && quoted_) return true;
    if (a == Arg::kEndOfTag) UngetCode();  // the ">" is no tag end here
    if (error_ == 0 || error_ == kTagErrUnexpectedEndOfLine) SetError(kTagErrMalformedDefinitionPrefix);
    return false;
}

void TivraScanner::ParseDefinitionPrefix(const std::u16string& name) {
    int32_t c = GetCode();
    if (c == 'C' || c == 'c') {
        definitionMode_ = kModeIgnoredCharacterStyle;
        return;
    }
    if (c == 'H' || c == 'h') {
        definitionMode_ = kModeIgnoredHJ;
        return;
    }
    if (c != 'S' && c != 's') {
        if (c < 0) {
            SetError(kTagErrUnexpectedEndOfInput);
            event_ = Event::kEnd;
            return;
        }
        // The rest of a line that defines nothing is not text of the story either.
        UngetCode();
        SetError(kTagErrMalformedDefinitionPrefix);
        definitionMode_ = kModeIgnoredCharacterStyle;
        return;
    }
    SetTagText(u"@...=[S]");
    c = GetCode();
    if (c != 'p' && c != 't') UngetCode();
    ZuParagraphAttributeMgr& paragraph = attributes_.ParagraphHalf();
    const UID normal = paragraph.GetNormalParagraphStyle();
    c = GetCode();
    if (c == '"' || c == 0x201C || c == 0x201D) {
        UngetCode();
        if (!ReadPrefixString(1)) return;
        const UID basedOn = document_.FindParagraphStyle(marked_.data(), marked_.size());
        if (basedOn == kInvalidUID) {
            if (!marked_.empty()) SetError(kTagErrNoSuchBasedOnStyle);
            (void)paragraphStyle_.Load(normal);
            paragraphStyle_.SetBasedOn(document_.GetDefaultParagraphStyle());
        } else {
            (void)paragraphStyle_.Load(basedOn);
            paragraphStyle_.SetBasedOn(basedOn);
        }
        c = GetCode();
    } else {
        (void)paragraphStyle_.Load(normal);
    }
    (void)paragraphStyle_.SetCharacterStyle(kInvalidUID);
    paragraphStyle_.SetNextStyle(kInvalidUID);
    paragraphStyle_.SetName(name);
    definitionMode_ = kModeParagraphStyle;
    if (c == ',') {
        if (!ReadPrefixString(2)) return;
        if (!EqualsNoCase(marked_, name)) {
            if (marked_.empty()) {
                paragraphStyle_.SetNextStyle(document_.GetDefaultParagraphStyle());
            } else {
                const UID next = document_.FindParagraphStyle(marked_.data(), marked_.size());
                if (next == kInvalidUID) SetError(kTagErrNoSuchNextStyle);
                else paragraphStyle_.SetNextStyle(next);
            }
        }
        c = GetCode();
        if (c == ',' && version_ >= 2) {
            if (!ReadPrefixString(3)) return;
            if (!marked_.empty() && !paragraphStyle_.SetCharacterStyleByName(marked_.data(), marked_.size())) {
                SetError(kTagErrNoSuchStyle);
            }
            c = GetCode();
            if (c == ',') {
                if (!ReadPrefixString(4)) return;
                (void)characterStyle_.Load(attributes_.CharacterHalf().GetNormalCharacterStyle());
                characterStyle_.SetName(name);
                const UID basedOn = document_.FindCharacterStyle(marked_.data(), marked_.size());
                if (basedOn == kInvalidUID) {
                    SetError(kTagErrNoSuchStyle);
                    characterStyle_.SetBasedOn(document_.GetDefaultCharacterStyle());
                } else {
                    characterStyle_.SetBasedOn(basedOn);
                }
                characterStyle_.SetNextStyle(document_.GetDefaultCharacterStyle());
                definitionMode_ = kModeCharacterStyle;
                c = GetCode();
            }
        }
    }
    if (c != ']') {
        if (c >= 0) UngetCode();
        SetError(kTagErrMalformedDefinitionPrefix);
        return;
    }
    // The codes after the prefix report their own elements.
    if (error_ == 0) extra_ = 0;
}
