// Special characters of fonts, and the spans of text objects own.
#include "host/text/text_utils.h"

#include <limits>

#include "host/core/database.h"
#include "host/core/host.h"

namespace {

// Turns private-use units of fonts into small codes and back, and hands out a story's owned text
// spans as objects. CodeSpecialCharacter asks the current lookup what a unit stands for and
// records the answer in one table shared by all instances; GetSpecialCharacterUnit reads that
// table, so a code has a meaning only after it has been given out in the same run. On the span
// side, OwnedTextUtils walks the model's spans and MakeSpan copies each match into a new object,
// which OwnedTextSpanFlag reads through its sibling interface.
char16_t MinimalTable(const IPMUnknown*, UTF32TextChar privateUnit) {
    switch (privateUnit) {
        case 0xF0B7: return 0x2022;
        case 0xF06C: return 0x25CF;
        default: return 0;
    }
}

// Not null at any time, as SetSpecialCharacterLookup swaps null for MinimalTable;
// CodeSpecialCharacter calls it unchecked.
SpecialCharacterLookup gLookup = &MinimalTable;

// The units coded so far; a code is its unit's place + 1.
std::vector<char16_t>& Codes() {
    // Entries are only appended, never moved or removed, because codes already given out are
    // positions in this list.
    static std::vector<char16_t> codes;
    return codes;
}

class TextUtils final : public CPMUnknown<ITextUtils> {
public:
    explicit TextUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    char16_t GetSpecialCharacterUnit(int16_t code, int32_t) const override {
        const std::vector<char16_t>& codes = Codes();
        // With two units coded, code 2 reads index 1, while 0, 3 and negative codes give 0.
        return code > 0 && static_cast<std::size_t>(code) <= codes.size() ? codes[static_cast<std::size_t>(code) - 1]
                                                                           : char16_t(0);
    }
    bool CodeSpecialCharacter(int16_t* code, UTF32TextChar unit, const IPMUnknown* font, int32_t) const override {
        // Cleared first, so every path that returns false leaves 0 behind.
        if (code != nullptr) *code = 0;
        const char16_t standsFor = unit >= 0xE000 && unit <= 0xF8FF ? gLookup(font, unit) : char16_t(0);
        // A null code pointer only asks whether the font lists the unit; nothing is added to the
        // table.
        if (standsFor == 0 || code == nullptr) return standsFor != 0;
        std::vector<char16_t>& codes = Codes();
        // The search is by the character stood for, so private units of different fonts that mean
        // the same character share a code.
        std::size_t i = 0;
        while (i < codes.size() && codes[i] != standsFor) ++i;
        if (i == codes.size()) {
            // The last place must still fit the signed 16-bit code after adding 1, so the table
            // stops at 32767 entries.
            if (codes.size() >= static_cast<std::size_t>(std::numeric_limits<int16_t>::max())) return false;
            codes.push_back(standsFor);
        }
        *code = static_cast<int16_t>(i + 1);
        return true;
    }
};

class OwnedTextSpan final : public CPMUnknown<IOwnedTextSpan> {
public:
    explicit OwnedTextSpan(IPMUnknown* boss) : CPMUnknown(boss) {}
    UIDRef GetOwnerRef() const override { return UIDRef(db_, span_.owner); }
    TextIndex GetStart() const override { return span_.start; }
    int32_t GetLength() const override { return span_.length; }
    void GetHostRange(TextIndex* start, int32_t* oldLength) const override {
        if (start != nullptr) *start = span_.start;
        if (oldLength != nullptr) *oldLength = span_.length;
    }
    void Set(IDataBase* db, const OwnedTextSpanData& span) override {
        db_ = db;
        span_ = span;
    }
    OwnedTextSpanData GetData() const override { return span_; }

private:
    IDataBase* db_ = nullptr;
    OwnedTextSpanData span_;
};

class OwnedTextSpanFlag final : public CPMUnknown<IOwnedTextSpanFlag> {
public:
    explicit OwnedTextSpanFlag(IPMUnknown* boss) : CPMUnknown(boss) {}
    bool GetFlag() const override {
        // The data comes from the span interface on the same boss; without one the flag reads
        // false.
        InterfacePtr<IOwnedTextSpan> span(this, IOwnedTextSpan::kIID);
        return span && span->GetData().flag;
    }
};

InterfacePtr<IOwnedTextSpan> MakeSpan(IDataBase* db, const OwnedTextSpanData& data) {
    InterfacePtr<IOwnedTextSpan> span(static_cast<IOwnedTextSpan*>(CreateObject(kOwnedTextSpanBoss, IOwnedTextSpan::kIID)));
    if (span) span->Set(db, data);
    return span;
}

class OwnedTextUtils final : public CPMUnknown<IOwnedTextUtils> {
public:
    explicit OwnedTextUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    void CollectSpans(const ITextModel* model, TextIndex start, TextIndex end,
                      std::vector<InterfacePtr<IOwnedTextSpan>>* out) const override {
        if (model == nullptr || out == nullptr) return;
        for (const OwnedTextSpanData& s : model->GetOwnedSpans()) {
            // A span at 5 of length 3 overlaps [7, 10), since 8 > 7, but not [8, 10). An empty
            // span at 8 belongs to [8, 10) and not to [5, 8), so adjoining ranges report it once.
            const bool overlaps = s.length > 0 ? s.start < end && s.start + s.length > start
                                               : s.start >= start && s.start < end;
            if (overlaps) out->push_back(MakeSpan(GetDataBase(model), s));
        }
    }
    IOwnedTextSpan* QuerySpanAt(const ITextModel* model, TextIndex at) const override {
        if (model == nullptr) return nullptr;
        // An empty span cannot match here, as no index is both at or after its start and before
        // its end.
        for (const OwnedTextSpanData& s : model->GetOwnedSpans())
            if (s.start <= at && at < s.start + s.length) return MakeSpan(GetDataBase(model), s).forget();
        return nullptr;
    }
};

const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kOwnedTextSpanBoss,
                                  kInvalidClass,
                                  {{IOwnedTextSpan::kIID, kOwnedTextSpanImpl},
                                   {IOwnedTextSpanFlag::kIID, kOwnedTextSpanFlagImpl}},
                                  "kOwnedTextSpanBoss"}},
};

struct UtilsAddIns {
    UtilsAddIns() {
        HostAddInDefinitions().push_back(AddInDefinition{
            kUtilsBoss, {{ITextUtils::kIID, kTextUtilsImpl}, {IOwnedTextUtils::kIID, kOwnedTextUtilsImpl}}});
    }
};
const UtilsAddIns gAddIns;

}  // namespace

REGISTER_HOST_IMPLEMENTATION(TextUtils, kTextUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(OwnedTextSpan, kOwnedTextSpanImpl)
REGISTER_HOST_IMPLEMENTATION(OwnedTextSpanFlag, kOwnedTextSpanFlagImpl)
REGISTER_HOST_IMPLEMENTATION(OwnedTextUtils, kOwnedTextUtilsImpl)

SpecialCharacterLookup SetSpecialCharacterLookup(SpecialCharacterLookup lookup) {
    // The built-in table is reported as null, so passing the returned value back restores the
    // earlier state.
    const SpecialCharacterLookup previous = gLookup == &MinimalTable ? nullptr : gLookup;
    gLookup = lookup != nullptr ? lookup : &MinimalTable;
    return previous;
}
