// The Tivra reader's macros: "&!" and "&!2" define one, "!" name "(" arguments ")" calls it,
// and the expansion is read as input before anything else.
//
// A body holds references: "!d" (argument d), "!(n)", "!(n s)" (one code point of argument n)
// and "!(n s:e)" (code points s to e), positions counting code points from 1, s or e of 0 or
// less counting from the end; any other "!x" is an escape for x. The call replaces the live
// references (those in the body, never in text an argument brought) argument by argument,
// then a last pass resolves the escapes and drops references to arguments not given.
//
// Limits: names of 256 code points, bodies of 4,096, expansions of 8,192; slice numbers
// saturate at 1,000,000. Calls do not nest: a call made while an expansion is read, or whose
// "!" came from an expansion, is error 31, so no macro can expand itself.
#include <algorithm>

#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"

namespace {
bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }
bool IsBlank(int32_t c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<int32_t> TivraScanner::ArgumentCodePoints() const {
    std::vector<int32_t> codePoints;
    codePoints.reserve(plain_.size());
    for (std::size_t i = 0; i < plain_.size(); ++i) {
        int32_t c = plain_[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < plain_.size() && plain_[i + 1] >= 0xDC00 && plain_[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (plain_[++i] - 0xDC00);
        }
        codePoints.push_back(c);
    }
    return codePoints;
}

// ---- Definitions ----

void TivraScanner::HandleMacroDefinition(int32_t element, int32_t subElement) {
    Macro& m = definition_;
    switch (element) {
        case -4:
            m = Macro();
            return;
        case -3:
            if (error_ == 0) macros_.push_back(m);
            return;
        case -1: SetError(kTagErrMalformedTag); return;
        default: break;
    }
    if (subElement >= 0 || error_ != 0) return;
    const std::vector<int32_t> text = ArgumentCodePoints();
    if (element == 0) {
        m.name.assign(text.begin(), text.begin() + std::min<std::ptrdiff_t>(text.size(), kMaxMacroName));
        return;
    }
    if (definitionTwo_ && element == 1) {
        if (!text.empty()) m.separator = text[0];
        return;
    }
    const std::size_t room = static_cast<std::size_t>(kMaxMacroBody) - m.body.size();
    if (room == 0 && !text.empty()) {
        SetError(kTagErrMacroBodyTooLong);
        return;
    }
    m.body.insert(m.body.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(room, text.size())));
}

void TivraScanner::ParseMacroDefinition() {
    SetTagText(u"&!");
    definitionTwo_ = GetCode() == '2';
    if (definitionTwo_) SetTagText(u"&!2");
    else UngetCode();
    (void)ParseArgumentList(&TivraScanner::HandleMacroDefinition, '(', ')', ',', false);
}

const TivraScanner::Macro* TivraScanner::FindMacro(const std::vector<int32_t>& name) const {
    for (auto it = macros_.rbegin(); it != macros_.rend(); ++it) {
        if (it->name == name) return &*it;
    }
    return nullptr;
}

// ---- References ----

bool TivraScanner::FindMacroReference(std::size_t i, std::size_t& length, int32_t& number, int32_t& first,
                                      int32_t& last, bool& whole) {
    const std::size_t size = work_.size();
    number = 0;
    first = 1;
    last = 0;
    whole = true;
    if (i + 1 >= size || !workLive_[i + 1]) {
        length = 1;
        return true;
    }
    const int32_t c = work_[i + 1];
    if (IsDigit(c)) {
        number = c - '0';
        length = 2;
        return true;
    }
    if (c != '(') {
        length = 2;
        return true;
    }
    std::size_t at = i + 2;
    const auto live = [&](std::size_t k) { return k < size && workLive_[k] != 0; };
    const auto skipBlanks = [&] {
        while (live(at) && IsBlank(work_[at])) ++at;
    };
    // A number, saturating; false when there is none.
    const auto readNumber = [&](int32_t& value, bool signedNumber) {
        bool negative = false;
        if (signedNumber && live(at) && (work_[at] == '-' || work_[at] == '+')) negative = work_[at++] == '-';
        if (!live(at) || !IsDigit(work_[at])) return false;
        int32_t n = 0;
        while (live(at) && IsDigit(work_[at])) {
            n = std::min(kMacroNumberLimit, n * 10 + (work_[at] - '0'));
            ++at;
        }
        value = negative ? -n : n;
        return true;
    };
    const auto malformed = [&] {
        SetError(kTagErrMalformedMacroArgument);
        return false;
    };
    skipBlanks();
    if (!readNumber(number, false)) return malformed();
    skipBlanks();
    if (live(at) && work_[at] != ')') {
        whole = false;
        if (!readNumber(first, true)) return malformed();
        last = first;
        skipBlanks();
        if (live(at) && work_[at] == ':') {
            ++at;
            skipBlanks();
            if (!readNumber(last, true)) return malformed();
            skipBlanks();
        } else {
            // One code point: the end counts like the start.
            last = first;
        }
    }
    if (!live(at) || work_[at] != ')') return malformed();
    length = at + 1 - i;
    return true;
}

void TivraScanner::SubstituteMacroArguments(int32_t number, const std::vector<int32_t>& argument) {
    const auto size = static_cast<int32_t>(argument.size());
    // The expansion is rebuilt in one pass; it changes only when every reference went well.
    std::vector<int32_t> out;
    std::vector<uint8_t> live;
    out.reserve(work_.size());
    live.reserve(work_.size());
    std::vector<int32_t> text;
    for (std::size_t i = 0; i < work_.size();) {
        if (!workLive_[i] || work_[i] != '!') {
            out.push_back(work_[i]);
            live.push_back(workLive_[i]);
            ++i;
            continue;
        }
        std::size_t length = 0;
        int32_t n = 0, s = 1, e = 0;
        bool whole = true;
        if (!FindMacroReference(i, length, n, s, e, whole)) return;
        if (n != number || length < 2) {
            out.insert(out.end(), work_.begin() + static_cast<std::ptrdiff_t>(i), work_.begin() + static_cast<std::ptrdiff_t>(i + length));
            live.insert(live.end(), workLive_.begin() + static_cast<std::ptrdiff_t>(i), workLive_.begin() + static_cast<std::ptrdiff_t>(i + length));
            i += length;
            continue;
        }
        text.clear();
        if (whole) {
            text = argument;
        } else {
            const bool single = s == e;
            if (s <= 0) s += size;
            if (single) e = s;
            else if (e <= 0) e += size;
            s = std::max(s, 1);
            e = std::min(e, size);
            if (e >= s) text.assign(argument.begin() + (s - 1), argument.begin() + e);
        }
        i += length;
        // The size after this replacement: what is built, the text, and what is left.
        if (out.size() + text.size() + (work_.size() - i) > static_cast<std::size_t>(kMaxMacroExpansion)) {
            SetError(kTagErrMacroExpansionTooLong);
            return;
        }
        out.insert(out.end(), text.begin(), text.end());
        live.insert(live.end(), text.size(), 0);
    }
    work_.swap(out);
    workLive_.swap(live);
}

// ---- Calls ----

void TivraScanner::HandleMacroCall(int32_t element, int32_t subElement) {
    switch (element) {
        case -4: argumentGiven_.assign(10, false); return;
        case -1: SetError(kTagErrMalformedTag); return;
        case -3: break;
        default:
            if (subElement >= 0 || error_ != 0) return;
            if (static_cast<std::size_t>(element) >= argumentGiven_.size()) argumentGiven_.resize(element + 1, false);
            argumentGiven_[static_cast<std::size_t>(element)] = true;
            SubstituteMacroArguments(element + 1, ArgumentCodePoints());
            return;
    }
    if (error_ != 0) return;
    // The last pass: escapes give their character, references to arguments not given go.
    std::vector<int32_t> out;
    std::vector<uint8_t> live;
    out.reserve(work_.size());
    live.reserve(work_.size());
    for (std::size_t i = 0; i < work_.size();) {
        if (!workLive_[i] || work_[i] != '!') {
            out.push_back(work_[i]);
            live.push_back(workLive_[i]);
            ++i;
            continue;
        }
        std::size_t length = 0;
        int32_t n = 0, s = 1, e = 0;
        bool whole = true;
        if (!FindMacroReference(i, length, n, s, e, whole)) return;
        if (length < 2) {
            out.push_back(work_[i]);
            live.push_back(workLive_[i]);
            ++i;
            continue;
        }
        if (n == 0 && whole && !IsDigit(work_[i + 1]) && work_[i + 1] != '(') {
            out.push_back(work_[i + 1]);
            live.push_back(0);
        }
        i += length;
    }
    work_.swap(out);
    workLive_.swap(live);
}

void TivraScanner::ParseMacroCall(bool fromExpansion) {
    SetTagText(u"!");
    const int32_t t = ReadTextUntil(u"(\r");
    if (t != '(') {
        LineOrInputEnd(t);
        return;
    }
    const std::vector<int32_t> name = ArgumentCodePoints();
    const Macro* macro = FindMacro(name);
    if (macro == nullptr) {
        SetError(kTagErrNoSuchMacro);
        return;
    }
    work_ = macro->body;
    workLive_.assign(work_.size(), 1);
    const auto separator = static_cast<char16_t>(macro->separator <= 0xFFFF ? macro->separator : ',');
    UngetCode();
    if (!ParseArgumentList(&TivraScanner::HandleMacroCall, '(', ')', separator, false)) return;
    // Calls do not nest, and an expansion never calls a macro, not even with its last units.
    if (expansionActive_ || fromExpansion) {
        SetError(kTagErrNestedMacro);
        return;
    }
    expansion_ = work_;
    expansionPos_ = 0;
    expansionActive_ = !expansion_.empty();
}
