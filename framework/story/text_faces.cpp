// The face word and OpenType features of attribute sets.
#include "framework/story/text_faces.h"

#include <bit>
#include <cstddef>
#include <iterator>

#include "framework/document/font_names.h"
#include "framework/document/zu_document.h"
#include "framework/story/attribute_sets.h"
#include "host/core/object_model.h"

namespace {

// Translates an attribute set's type styling to and from two compact forms: the face word and a
// list of OpenType features. A constant table ties feature tags to attribute classes and values;
// the list operations merge, toggle and compare entries without touching attributes, and the
// manager's methods at the end carry lists to and from the set. The manager's face and font
// methods share faceCache_ and cachedFont_. Setting a face or font leaves the wanted bold and
// italic bits in faceCache_ first, because the style name is then chosen from them.
constexpr FourCharCode Tag(const char (&t)[5]) {
    return (FourCharCode(uint8_t(t[0])) << 24) | (FourCharCode(uint8_t(t[1])) << 16) | (FourCharCode(uint8_t(t[2])) << 8) |
           FourCharCode(uint8_t(t[3]));
}

// For stylistic sets, value is the set's number, 1 to 20, not its mask bit; for the other valued
// classes it is the value the attribute itself takes.
struct FeatureRow {
    FourCharCode tag;
    ClassID cls;
    int32_t value;  // -1: an on/off feature
};

constexpr ClassID kZero{0x1B88}, kCalt{0x1B8C}, kSwsh{0x1BCA}, kItal{0x4296}, kTitl{0x1B6F}, kDlig{0x1B6E},
    kFrac{0x1B6D}, kOrdn{0x1B6C}, kHist{0x1B8A}, kMark{0x1B82}, kLocl{0x1B84};

// Order matters: GetTag finds set n at index 12 + n - 1, so the twelve on/off rows must stay first
// and ss01 to ss20 must follow in sequence.
const FeatureRow kRows[] = {
    {Tag("salt"), kZuStylisticAlternateAttr, -1},
    {Tag("zero"), kZero, -1}, {Tag("calt"), kCalt, -1}, {Tag("swsh"), kSwsh, -1}, {Tag("ital"), kItal, -1},
    {Tag("titl"), kTitl, -1}, {Tag("dlig"), kDlig, -1}, {Tag("frac"), kFrac, -1}, {Tag("ordn"), kOrdn, -1},
    {Tag("hist"), kHist, -1}, {Tag("mark"), kMark, -1}, {Tag("locl"), kLocl, -1},
    {Tag("ss01"), kZuStylisticSetsAttr, 1}, {Tag("ss02"), kZuStylisticSetsAttr, 2},
    {Tag("ss03"), kZuStylisticSetsAttr, 3}, {Tag("ss04"), kZuStylisticSetsAttr, 4},
    {Tag("ss05"), kZuStylisticSetsAttr, 5}, {Tag("ss06"), kZuStylisticSetsAttr, 6},
    {Tag("ss07"), kZuStylisticSetsAttr, 7}, {Tag("ss08"), kZuStylisticSetsAttr, 8},
    {Tag("ss09"), kZuStylisticSetsAttr, 9}, {Tag("ss10"), kZuStylisticSetsAttr, 10},
    {Tag("ss11"), kZuStylisticSetsAttr, 11}, {Tag("ss12"), kZuStylisticSetsAttr, 12},
    {Tag("ss13"), kZuStylisticSetsAttr, 13}, {Tag("ss14"), kZuStylisticSetsAttr, 14},
    {Tag("ss15"), kZuStylisticSetsAttr, 15}, {Tag("ss16"), kZuStylisticSetsAttr, 16},
    {Tag("ss17"), kZuStylisticSetsAttr, 17}, {Tag("ss18"), kZuStylisticSetsAttr, 18},
    {Tag("ss19"), kZuStylisticSetsAttr, 19}, {Tag("ss20"), kZuStylisticSetsAttr, 20},
    {Tag("sups"), kZuPositionAttr, 3}, {Tag("subs"), kZuPositionAttr, 4}, {Tag("numr"), kZuPositionAttr, 5},
    {Tag("dnom"), kZuPositionAttr, 6}, {Tag("a2sc"), kZuCapitalizationAttr, 3},
    {Tag("plin"), kZuFigureStyleAttr, 3}, {Tag("pold"), kZuFigureStyleAttr, 2}, {Tag("tlin"), kZuFigureStyleAttr, 1},
    {Tag("told"), kZuFigureStyleAttr, 4}, {Tag("init"), kZuPositionalFormAttr, 2},
    {Tag("medi"), kZuPositionalFormAttr, 3}, {Tag("fina"), kZuPositionalFormAttr, 4},
    {Tag("isol"), kZuPositionalFormAttr, 5},
};
// Checks the count only; reordered rows would pass and still break the index in GetTag.
static_assert(std::size(kRows) == 45);

// The on/off classes in the table's order (salt first).
constexpr ClassID kOnOffClasses[] = {kZuStylisticAlternateAttr, kZero, kCalt, kSwsh, kItal, kTitl,
                                     kDlig, kFrac, kOrdn, kHist, kMark, kLocl};

bool ValuedClass(ClassID cls) {
    return cls == kZuCapitalizationAttr || cls == kZuFigureStyleAttr || cls == kZuPositionAttr ||
           cls == kZuPositionalFormAttr || cls == kZuStylisticSetsAttr;
}

}  // namespace

// ---- ZuOpenTypeFeature ----

ZuOpenTypeFeature ZuOpenTypeFeature::FromAttribute(ClassID cls, int32_t value) {
    // The value asked for is returned, not the row's, since on/off rows hold -1 and 0 must stay
    // distinct from 1. Value 0 of a valued class has no row and gives null.
    for (const FeatureRow& row : kRows)
        if (row.cls == cls && (row.value == -1 || row.value == value)) return {cls, value};
    return {};
}

ZuOpenTypeFeature ZuOpenTypeFeature::FromTag(FourCharCode tag, bool on) {
    for (const FeatureRow& row : kRows) {
        if (row.tag != tag) continue;
        // ss03 switched on gives 1 << 3 = 8. Masks merge by OR, so a mask of 0 could take no set
        // out; off is null instead, which Add ignores.
        if (row.cls == kZuStylisticSetsAttr) return on ? ZuOpenTypeFeature{row.cls, int32_t(1u << row.value)} : ZuOpenTypeFeature{};
        return {row.cls, on ? (row.value == -1 ? 1 : row.value) : 0};
    }
    return {};
}

ZuOpenTypeFeature ZuOpenTypeFeature::FromTagText(const char16_t* text, std::size_t length, bool on) {
    FourCharCode code = 0;
    // Units past the length count as zero bytes, and only the low byte of a unit is used. A short
    // text such as "ss1" therefore ends in a zero byte and matches no row, and neither does a null
    // text.
    for (std::size_t i = 0; i < 4; ++i) code = (code << 8) | (text != nullptr && i < length ? uint8_t(text[i]) : 0);
    return FromTag(code, on);
}

int32_t ZuOpenTypeFeature::GetTagCount() const {
    if (IsNull()) return 0;
    if (cls == kZuStylisticSetsAttr) return std::popcount(static_cast<uint32_t>(value));
    return 1;
}

FourCharCode ZuOpenTypeFeature::GetTag(int32_t n) const {
    if (IsNull() || n < 0) return 0;
    if (cls == kZuStylisticSetsAttr) {
        int32_t seen = 0;
        // Bit 0 stands for no set, so the scan starts at 1. With mask 0x0A (sets 1 and 3), n = 1
        // passes bit 1, stops at bit 3 and returns row 12 + 3 - 1 = 14, which is ss03.
        for (int32_t bit = 1; bit <= 20; ++bit) {
            if ((static_cast<uint32_t>(value) & (1u << bit)) == 0) continue;
            if (seen++ == n) return kRows[12 + bit - 1].tag;
        }
        return 0;
    }
    if (n != 0) return 0;
    // A value without a row, such as 0 for a figure style switched off, has no tag although
    // GetTagCount answers 1; callers must expect 0 here.
    for (const FeatureRow& row : kRows)
        if (row.cls == cls && (row.value == -1 || row.value == value)) return row.tag;
    return 0;
}

void ZuOpenTypeFeature::MergeFrom(const ZuOpenTypeFeature& other) {
    // The classes are not compared here; Add calls this only after matching them.
    value = cls == kZuStylisticSetsAttr ? (value | other.value) : other.value;
}

void ZuOpenTypeFeature::ToggleWith(const ZuOpenTypeFeature* other) {
    if (other == nullptr) {
        // Alone, stylistic sets can only be cleared, since nothing says which set to turn on.
        // Another class goes from 0 to 1, and from any other value to 0.
        value = cls == kZuStylisticSetsAttr ? 0 : (value == 0 ? 1 : 0);
        return;
    }
    // Masks combine by XOR: 0x0A with 0x08 leaves 0x02, so set 3 goes and set 1 stays. A valued
    // class takes the other's value, or 0 when it already has it. An on/off class flips whatever
    // the other's value is.
    if (cls == kZuStylisticSetsAttr) value = value == other->value ? 0 : (value ^ other->value);
    else if (ValuedClass(cls)) value = value == other->value ? 0 : other->value;
    else value = value == 0 ? 1 : 0;
}

// ---- ZuOpenTypeFeatureList ----

void ZuOpenTypeFeatureList::Add(const ZuOpenTypeFeature& entry) {
    if (entry.IsNull()) return;
    // Merging into the entry of the same class keeps classes unique, which Find and the list
    // operations below rely on.
    for (ZuOpenTypeFeature& mine : entries_) {
        if (mine.cls != entry.cls) continue;
        mine.MergeFrom(entry);
        return;
    }
    entries_.push_back(entry);
}

// The pointer leads into the vector, so a later Add or erase can invalidate it.
const ZuOpenTypeFeature* ZuOpenTypeFeatureList::Find(ClassID cls) const {
    for (const ZuOpenTypeFeature& mine : entries_)
        if (mine.cls == cls) return &mine;
    return nullptr;
}

void ZuOpenTypeFeatureList::ToggleFrom(const ZuOpenTypeFeatureList* other) {
    if (other == nullptr) {
        for (ZuOpenTypeFeature& mine : entries_) mine.ToggleWith(nullptr);
        return;
    }
    // Entries taken over from the other list go behind the old ones and keep their values.
    // Toggling stops at the old count; otherwise a feature just switched on would be switched off
    // again.
    const std::size_t before = entries_.size();
    for (const ZuOpenTypeFeature& theirs : other->entries_)
        if (!theirs.IsNull() && Find(theirs.cls) == nullptr) entries_.push_back(theirs);
    for (std::size_t i = 0; i < before; ++i)
        if (const ZuOpenTypeFeature* theirs = other->Find(entries_[i].cls)) entries_[i].ToggleWith(theirs);
}

// Shared classes keep their own values, own classes the other list lacks are dropped, and classes
// missing here come in switched off. For example, {zero 1, frac 1} restricted to {zero 1, plin}
// becomes {zero 1, figure style 0}.
void ZuOpenTypeFeatureList::RestrictTo(const ZuOpenTypeFeatureList& other) {
    const std::size_t before = entries_.size();
    for (const ZuOpenTypeFeature& theirs : other.entries_) {
        bool present = false;
        for (std::size_t i = 0; i < before; ++i) present = present || entries_[i].cls == theirs.cls;
        if (present) continue;
        // A stylistic set switched off is null, and a value without a row has tag 0, which also
        // gives null. Add ignores both, so a missing stylistic-sets class stays missing.
        for (int32_t n = 0; n < theirs.GetTagCount(); ++n) Add(ZuOpenTypeFeature::FromTag(theirs.GetTag(n), false));
    }
    // Going down from the old count keeps the indexes still to be visited valid after an erase,
    // and leaves the entries added above alone.
    for (std::size_t i = before; i-- > 0;)
        if (other.Find(entries_[i].cls) == nullptr) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
}

// Entries equal to the base's are dropped, own values win where the two differ, and classes found
// only in the base are added with the base's value. For example, {zero 1, frac 1} against {zero 1,
// ordn 1} gives {frac 1, ordn 1}.
void ZuOpenTypeFeatureList::DiffAgainst(const ZuOpenTypeFeatureList& base) {
    const std::size_t before = entries_.size();
    for (const ZuOpenTypeFeature& theirs : base.entries_)
        if (!theirs.IsNull() && Find(theirs.cls) == nullptr) entries_.push_back(theirs);
    for (std::size_t i = before; i-- > 0;) {
        const ZuOpenTypeFeature* theirs = base.Find(entries_[i].cls);
        if (theirs != nullptr && theirs->value == entries_[i].value)
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void FourCharCodeToCString(FourCharCode code, char (&buffer)[5]) {
    // The shifts run 24, 16, 8, 0, so the highest byte comes first; a zero byte inside the code
    // ends the string early.
    for (int i = 0; i < 4; ++i) buffer[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    buffer[4] = '\0';
}

// ---- Face word ----

uint32_t K2AttributeSetMgr::GetFaceFlags(K2AttributeSetMgr* base) {
    // A valid cache answers whatever base is passed, so the word stays that of the earlier call
    // until faceCache_ is reset or rewritten.
    if ((faceCache_ & kFaceCacheValid) != 0) return faceCache_ & ~kFaceCacheValid;
    uint32_t word = base != nullptr ? base->GetFaceFlags(nullptr) : 0;
    // Bold and italic come from the face the font style names in its family, only when the
    // set itself (own or style) has a font style.
    const ZuFontFace cached = GetCachedFont(base);
    InterfacePtr<IPMUnknown> fontStyle(QueryAttribute(kZuFontStyleAttr, ITextAttrString::kIID));
    if (cached.family != kInvalidUID && !cached.style.empty() && fontStyle) {
        ustring name;
        // Without a face name or style attribute the name stays empty: a plain face.
        if (document_ == nullptr || !document_->GetFaceStyleName(name, GetFont(base)))
            (void)GetStringAttribute(kZuFontStyleAttr, name);
        // Replaces the base's bold and italic bits instead of adding to them, so a plain style
        // here can undo a bold base.
        word = (word & ~0x3u) | (static_cast<uint32_t>(NormalizeStyleName(name)) & 0x3u);
    }
    int32_t value = 0;
    bool on = false;
    // From here on, a group's bits are cleared before they are set: an attribute that is present
    // but off overrides the base, while an absent one leaves the base's bits.
    if (GetToggleAttribute(kZuUnderlineAttr, value)) word = (word & ~0x804u) | (value != 0 ? kZuFaceUnderline : 0u);
    if (GetBoolAttribute(kZuStrikethroughAttr, on)) word = (word & ~0x100u) | (on ? kZuFaceStrikethrough : 0u);
    if (GetPositionAttribute(kZuPositionAttr, value)) {
        // Values 3 to 6 are the table's OpenType positions. They show no face bit, yet they still
        // clear the three inherited ones.
        word &= ~0xE0u;
        if (value == 1) word |= kZuFaceSuperscript;
        else if (value == 2) word |= kZuFaceSubscript;
        else if (value == 7) word |= kZuFaceSuperior;
    }
    if (GetEnumAttribute(kZuCapitalizationAttr, value)) {
        word &= ~0x600u;
        if (value == 1) word |= kZuFaceSmallCaps;
        else if (value == 2) word |= kZuFaceAllCaps;
    }
    faceCache_ = word | kFaceCacheValid;
    return word;
}

// Finds the word the style alone would give by emptying the set's own overrides around one
// GetFaceFlags call. The list and the cache must both be put back before returning, because the
// caller goes on working with the set as it was.
uint32_t K2AttributeSetMgr::GetStyleFaceFlags(K2AttributeSetMgr* base) {
    AttributeBossList* own = set_ != nullptr ? set_->GetModifiableAttributes() : nullptr;
    if (own == nullptr || own->IsEmpty()) return GetFaceFlags(base);
    const AttributeBossList aside = *own;
    const uint32_t previous = faceCache_;
    own->ClearAllOverrides();
    // Without this reset GetFaceFlags would return the cached word, own overrides included.
    faceCache_ = 0;
    const uint32_t word = GetFaceFlags(base);
    own->ApplyAttributes(&aside);
    faceCache_ = previous;
    return word;
}

// With a base, only groups that change are touched; without one, all are written. A changed group
// whose wanted bits match the style loses its own attribute instead of getting an override:
// removing an own underline over a plain style has changed = 0x4 and styled = 0, so the attribute
// goes. The result speaks for the bold and italic step alone.
bool K2AttributeSetMgr::SetFaceFlags(uint32_t face, K2AttributeSetMgr* base) {
    face &= kZuFaceAllFlags;
    const uint32_t current = GetFaceFlags(base);
    const uint32_t changed = base != nullptr ? (face ^ current) : uint32_t(kZuFaceAllFlags);
    if (changed == 0) return true;
    const uint32_t styled = base != nullptr ? (GetStyleFaceFlags(base) ^ face) : uint32_t(kZuFaceAllFlags);
    // Stored before the call because ApplyFaceStyleName asks GetFaceFlags which bold and italic
    // bits to find a style for; the old word would lead to the old style.
    faceCache_ = face | kFaceCacheValid;
    const bool result = (changed & 0x3u) != 0 ? ApplyFaceStyleName(base, true) : true;
    faceCache_ = face | kFaceCacheValid;
    const auto group = [&](uint32_t mask, auto set, ClassID cls) {
        if ((changed & mask) == 0) return;
        // A setter that fails leaves the manager's last error for the caller; the other groups go on.
        if ((styled & mask) != 0) (void)set();
        else RemoveAttribute(cls);
        // Stored again so that the cache ends as the requested word, whatever the step did to it.
        faceCache_ = face | kFaceCacheValid;
    };
    group(0x804u, [&] { return SetToggleAttribute(kZuUnderlineAttr, (face & 0x804u) != 0 ? 1 : 0); }, kZuUnderlineAttr);
    group(0x100u, [&] { return SetBoolAttribute(kZuStrikethroughAttr, (face & 0x100u) != 0); }, kZuStrikethroughAttr);
    // All caps wins when both caps bits are set.
    group(0x600u, [&] { return SetEnumAttribute(kZuCapitalizationAttr, (face & 0x200u) ? 2 : ((face & 0x400u) ? 1 : 0)); },
          kZuCapitalizationAttr);
    group(0xE0u,
          [&] { return SetPositionAttribute(kZuPositionAttr, (face & 0x20u) ? 1 : ((face & 0x40u) ? 2 : ((face & 0x80u) ? 1 : 0))); },
          kZuPositionAttr);
    return result;
}

bool K2AttributeSetMgr::SetFaceBit(int32_t bit, K2AttributeSetMgr* base) {
    // Bits 0 to 11 are those of kZuFaceAllFlags; others are refused before anything changes.
    if (bit < 0 || bit > 11) return false;
    return SetFaceFlags(GetFaceFlags(base) | (1u << bit), base);
}

bool K2AttributeSetMgr::ToggleFaceBit(int32_t bit, K2AttributeSetMgr* base) {
    if (bit < 0 || bit > 11) return false;
    uint32_t word = GetFaceFlags(base) ^ (1u << bit);
    // Superscript and subscript share one attribute, as do all caps and small caps, so switching
    // one on must drop its partner: 0x40 toggled at bit 5 becomes 0x60, then 0x20.
    if (bit == 5) word &= ~uint32_t(kZuFaceSubscript);
    if (bit == 6) word &= ~uint32_t(kZuFaceSuperscript);
    if (bit == 9) word &= ~uint32_t(kZuFaceSmallCaps);
    if (bit == 10) word &= ~uint32_t(kZuFaceAllCaps);
    return SetFaceFlags(word, base);
}

// With a base, the wanted word equals the style's, so SetFaceFlags removes the changed underline,
// strikethrough, caps and position attributes instead of writing them.
bool K2AttributeSetMgr::ResetFaceToStyle(K2AttributeSetMgr* base) { return SetFaceFlags(GetStyleFaceFlags(base), base); }

bool K2AttributeSetMgr::ApplyFontStyleAttribute(const ustring& name) {
    InterfacePtr<ITextAttrString> attr(static_cast<ITextAttrString*>(NewAttribute(kZuFontStyleAttr, ITextAttrString::kIID)));
    if (!attr) return false;
    PMString value{std::u16string_view(name)};
    // The name is font data and must not be treated as a key for translation.
    value.SetTranslatable(false);
    attr->Set(value);
    ApplyAttribute(attr.forget(), kZuFontStyleAttr);
    return true;
}

bool K2AttributeSetMgr::SetFontStyleName(const ustring& name) {
    if (name.empty()) {
        lastError_ = kZuAttrMissingArgument;
        return false;
    }
    if (!ApplyFontStyleAttribute(name)) return false;
    // The cached font and the bold and italic bits both depend on the style name, so neither cache
    // may outlive the change.
    ClearCachedFont();
    faceCache_ = 0;
    return true;
}

// ---- Fonts ----

ZuFontFace K2AttributeSetMgr::GetFont(K2AttributeSetMgr* base) const {
    // Family and style are looked up separately, so an own family can pair with the base's style.
    // If either is found in neither set, the face is empty.
    UID family = kInvalidUID;
    if (!GetUIDAttribute(kZuFontFamilyAttr, family) && (base == nullptr || !base->GetUIDAttribute(kZuFontFamilyAttr, family)))
        return {};
    ustring style;
    if (!GetStringAttribute(kZuFontStyleAttr, style) && (base == nullptr || !base->GetStringAttribute(kZuFontStyleAttr, style)))
        return {};
    if (document_ == nullptr) return {family, style.ToPMString()};
    return {family, document_->GetCanonicalStyleName(family, style.ToPMString())};
}

// The cached face counts only when it has both family and style. A face worked out from the
// attributes is returned without being stored.
ZuFontFace K2AttributeSetMgr::GetCachedFont(K2AttributeSetMgr* base) {
    if (cachedFont_.family != kInvalidUID && !cachedFont_.style.empty()) return cachedFont_;
    if (document_ == nullptr) return {};
    return document_->GetPlainFace(GetFont(base));
}

// Without a document the face is empty, which SetFontFaceRef takes as a request to remove the font
// attributes.
bool K2AttributeSetMgr::SetFontFace(const IFontFace* font, K2AttributeSetMgr* base) {
    // The family joins the document's font list, as any font the text uses.
    const ZuFontFace face = document_ != nullptr ? document_->GetFontFaceRef(font, 1) : ZuFontFace{};
    return SetFontFaceRef(face, base);
}

bool K2AttributeSetMgr::SetFontFaceRef(const ZuFontFace& face, K2AttributeSetMgr* base) {
    // The bold and italic bits in effect now are what the new face is to carry.
    (void)GetFaceFlags(base);
    if (face.family == kInvalidUID || face.style.empty()) {
        CacheFont(face);
        RemoveAttribute(kZuFontFamilyAttr);
        RemoveAttribute(kZuFontStyleAttr);
    } else {
        // A family that cannot be set ends the call before the face is cached or the style name
        // touched.
        if (!SetUIDAttribute(kZuFontFamilyAttr, face.family)) return false;
        CacheFont(face);
    }
    return ApplyFaceStyleName(base, false);
}

bool K2AttributeSetMgr::SetFontFamilyByName(ClassID cls, const ZuSpecName& name) {
    const std::u16string_view text = name.View();
    if (text.empty()) {
        lastError_ = kZuAttrMissingArgument;
        return false;
    }
    const UID family = document_ != nullptr ? document_->FindFontFamily(PMString(text), PMString(), 1) : kInvalidUID;
    const bool result = family != kInvalidUID && SetUIDAttribute(cls, family);
    // Runs on failure too, so the next GetCachedFont works from the attributes again.
    ClearCachedFont();
    return result;
}

// The result is GetStyledFontName's answer, so it can be false although a name was written, and
// true when none needed writing. A missing document or a failed write also gives false.
bool K2AttributeSetMgr::ApplyFaceStyleName(K2AttributeSetMgr* base, bool keepFace) {
    if (document_ == nullptr) return false;
    const ZuFontFace font = GetCachedFont(base);
    ustring name;
    const bool result = document_->GetStyledFontName(name, font, static_cast<int32_t>(GetFaceFlags(base) & 0x3u));
    // A composed name stands for no real face: unless asked to keep the face, the font's own
    // style stays.
    if (!result && !keepFace && font.family != kInvalidUID && !font.style.empty()) {
        name.clear();
        // A font without a face name leaves the name empty.
        (void)document_->GetFaceStyleName(name, font);
    }
    if (name.empty()) return result;
    // Stored style names are brought to the family's canonical spelling before they are compared
    // with name, so that a mere difference in spelling does not cause an override.
    const auto spelled = [&](const ustring& style) {
        return ustring(std::u16string(document_->GetCanonicalStyleName(font.family, style.ToPMString()).View()));
    };
    InterfacePtr<ITextAttrString> own(static_cast<ITextAttrString*>(QueryOwnAttribute(kZuFontStyleAttr, ITextAttrString::kIID)));
    if (own) {
        if (spelled(ustring(std::u16string(own->Get().View()))) == name) return result;
        // Removing the own style uncovers the inherited one, which may already be right: with own
        // Bold over inherited Regular and Regular wanted, the removal is enough and no override is
        // written.
        own.reset();
        RemoveAttribute(kZuFontStyleAttr);
    }
    ustring inherited;
    ustring current;
    if (GetStringAttribute(kZuFontStyleAttr, inherited) || (base != nullptr && base->GetStringAttribute(kZuFontStyleAttr, inherited)))
        current = spelled(inherited);
    // A family without a regular face leaves the name empty.
    if (current.empty()) (void)document_->GetRegularFaceName(current, font);
    if (current == name) return result;
    // Copies are normalized for this last comparison, so name keeps the spelling that is to be
    // written.
    ustring a = current;
    ustring b = name;
    if (NormalizeStyleName(a) == NormalizeStyleName(b) && a == b) return result;
    if (!ApplyFontStyleAttribute(name)) return false;
    return result;
}

// ---- OpenType features ----

bool K2AttributeSetMgr::GetOpenTypeFeatures(ZuOpenTypeFeatureList& list) const {
    list.Clear();
    for (const ClassID cls : kOnOffClasses) {
        bool on = false;
        // Stylistic alternates are held as a 16-bit integer and the other classes here as
        // booleans; SetOpenTypeFeatures uses the same pairing.
        const bool found = cls == kZuStylisticAlternateAttr ? GetInt16AttributeAsBool(cls, on) : GetBoolAttribute(cls, on);
        // A feature found but off is listed with value 0, which keeps it apart from one the set
        // does not mention.
        if (found) list.Add(ZuOpenTypeFeature::FromAttribute(cls, on ? 1 : 0));
    }
    int32_t mask = 0;
    // Added directly because FromAttribute compares with set numbers, while this is a mask, such
    // as 0x0A for sets 1 and 3.
    if (GetInt32Attribute(kZuStylisticSetsAttr, mask) && mask != 0) list.Add({kZuStylisticSetsAttr, mask});
    int32_t value = 0;
    // Values without a row, such as 1 for superscript, become null and are dropped by Add; the
    // face word covers those. The same filter applies to the three classes below.
    if (GetPositionAttribute(kZuPositionAttr, value)) list.Add(ZuOpenTypeFeature::FromAttribute(kZuPositionAttr, value));
    if (GetEnumAttribute(kZuCapitalizationAttr, value)) list.Add(ZuOpenTypeFeature::FromAttribute(kZuCapitalizationAttr, value));
    if (GetFigureStyleAttribute(kZuFigureStyleAttr, value)) list.Add(ZuOpenTypeFeature::FromAttribute(kZuFigureStyleAttr, value));
    if (GetPositionalFormAttribute(kZuPositionalFormAttr, value))
        list.Add(ZuOpenTypeFeature::FromAttribute(kZuPositionalFormAttr, value));
    return !list.IsEmpty();
}

// Null or an empty list sets nothing and answers false. Classes outside the table are skipped by
// the last test, which relies on Add keeping null entries out: class 0 would equal the class of
// FromAttribute's null result.
bool K2AttributeSetMgr::SetOpenTypeFeatures(const ZuOpenTypeFeatureList* list) {
    bool result = false;
    if (list == nullptr) return false;
    for (const ZuOpenTypeFeature& entry : list->Entries()) {
        const ClassID cls = entry.cls;
        if (cls == kZuCapitalizationAttr) result = SetEnumAttribute(cls, entry.value);
        else if (cls == kZuFigureStyleAttr) result = SetFigureStyleAttribute(cls, entry.value);
        else if (cls == kZuPositionAttr) result = SetPositionAttribute(cls, entry.value);
        else if (cls == kZuStylisticAlternateAttr) result = SetInt16Attribute(cls, entry.value);
        else if (cls == kZuPositionalFormAttr) result = SetPositionalFormAttribute(cls, entry.value);
        else if (cls == kZuStylisticSetsAttr) result = SetInt32Attribute(cls, entry.value);
        else if (ZuOpenTypeFeature::FromAttribute(cls, entry.value).cls == cls) result = SetBoolAttribute(cls, entry.value != 0);
    }
    return result;
}

void K2AttributeSetMgr::RemoveOpenTypeFeatures(const ZuOpenTypeFeatureList* list) {
    if (list != nullptr) {
        // Only the class counts here; the entry's value is ignored, so all stylistic sets go
        // together.
        for (const ZuOpenTypeFeature& entry : list->Entries()) RemoveAttribute(entry.cls);
        return;
    }
    for (const ClassID cls : kOnOffClasses) RemoveAttribute(cls);
    // Position and capitalization also hold face styles, so superscript or all caps set through
    // the face word are removed as well.
    for (const ClassID cls : {kZuStylisticSetsAttr, kZuPositionAttr, kZuCapitalizationAttr, kZuFigureStyleAttr, kZuPositionalFormAttr})
        RemoveAttribute(cls);
}
