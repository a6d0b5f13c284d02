// Attribute sets, the managers' core operations, styles by name, the text pair and style
// definitions.
#include "framework/story/attribute_sets.h"

#include <cmath>
#include <utility>

#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"
#include "host/core/database.h"
#include "host/core/object_model.h"
#include "host/resources/languages.h"
#include "host/text/attribute_registry.h"
#include "host/text/text_styles.h"

namespace {

// The resolver sits on the database's root object. A null database gives an empty pointer, so
// callers handle a manager without a document with the same test as a root that lacks the
// interface.
InterfacePtr<IStyleResolver> Resolver(IDataBase* db) {
    return db != nullptr ? InterfacePtr<IStyleResolver>(db, db->GetRootUID()) : InterfacePtr<IStyleResolver>();
}

// An object without ITextAttrKind answers false here, so MoveCharacterEntries treats it as a
// character attribute.
bool IsParagraphKind(const IPMUnknown* attribute) {
    InterfacePtr<ITextAttrKind> kind(attribute, ITextAttrKind::kIID);
    return kind && kind->IsParagraphAttribute();
}

// The character-kind entries of a list, walked from its end.
void MoveCharacterEntries(AttributeBossList& from, AttributeBossList* to, bool keepInFrom) {
    // Walking down from the last index lets ClearOverride remove the current entry without
    // shifting those still to be visited: with three entries the order is 2, 1, 0, and taking out
    // 2 leaves 0 and 1 in place.
    for (int32_t n = from.CountBosses() - 1; n >= 0; --n) {
        const ClassID cls = from.GetClassN(n);
        InterfacePtr<IPMUnknown> attribute(from.QueryBossN(n, kIID_IUNKNOWN));
        if (attribute && IsParagraphKind(attribute.get())) continue;
        // When no object can be had for the entry, its kind is judged from the class number
        // instead, so a paragraph entry still stays behind.
        if (!attribute && KindOfTextAttribute(cls) == TextAttributeKind::kParagraph) continue;
        if (to != nullptr) {
            // An entry without an object is carried over as its stored image, so it is not lost on
            // the way to the other list.
            if (attribute) to->ApplyAttribute(attribute.get());
            else to->ApplyImage(cls, from.GetImageN(n));
        }
        // This runs even when no destination is given, so a null list with keepInFrom false simply
        // drops the character entries.
        if (!keepInFrom) from.ClearOverride(cls);
    }
}

}  // namespace

// ---- K2AttributeSet ----

UID K2AttributeSet::SetStyle(const UID* style) {
    // A null pointer means no style and is stored as kInvalidUID.
    style_ = style != nullptr ? *style : kInvalidUID;
    return style_;
}

// Replaces both the style and the overrides of an agent. A read-only agent, which gives no
// modifiable list, takes the new style but keeps its overrides.
void AssignAgent(IK2AttributeAgent& agent, const UID* style, const AttributeBossList* list) {
    // SetStyle answers the style it was given.
    (void)agent.SetStyle(style);
    AttributeBossList* own = agent.GetModifiableAttributes();
    if (own == nullptr) return;
    // The old overrides go before the new ones are applied, so the list passed in must not be the
    // agent's own: it would be empty by the time it is read.
    own->ClearAllOverrides();
    if (list != nullptr) own->ApplyAttributes(list);
}

void K2AttributeSet::Assign(const UID* style, const AttributeBossList* list) { AssignAgent(*this, style, list); }

void K2AttributeSet::CopyFrom(IK2AttributeAgent* agent) {
    if (agent == nullptr) {
        const UID none = kInvalidUID;
        Assign(&none, nullptr);
        return;
    }
    // Assign clears this set's overrides before it reads the given list, so copying a set onto
    // itself would lose them.
    if (agent == this) return;
    Assign(agent->GetStyle(), agent->GetAttributes());
}

void K2AttributeSet::ClearOverrides() { attributes_.ClearAllOverrides(); }

void K2AttributeSet::RemoveAttribute(ClassID cls) {
    if (cls != kInvalidClass) attributes_.ClearOverride(cls);
}

void K2AttributeSet::ApplyAttributeObject(IPMUnknown* adopted, ClassID) {
    // Takes over the caller's reference, which is released when the method returns. The class
    // argument is not used, because the object itself is what gets applied.
    InterfacePtr<IPMUnknown> attribute(adopted);
    attributes_.ApplyAttribute(attribute.get());
}

void K2AttributeSet::MergeAttributes(const AttributeBossList* list) { attributes_.ApplyAttributes(list); }

void K2AttributeSet::MergeStyleAttributes(UID style, IDataBase* db) {
    // Nothing is merged when the database is null or its root has no resolver.
    if (InterfacePtr<IStyleResolver> resolver = Resolver(db)) resolver->MergeStyleAttributes(style, &attributes_);
}

bool K2AttributeSet::Equals(K2AttributeSet& other, IDataBase* db) {
    return style_ == *other.GetStyle() && AttributeListsEqual(&attributes_, other.GetAttributes(), db);
}

bool AttributeListsEqual(const AttributeBossList* a, const AttributeBossList* b, IDataBase* db) {
    if (a != nullptr && b != nullptr) return a->IsEqual(b, db);
    if (a != nullptr) return a->IsEmpty();
    if (b != nullptr) return b->IsEmpty();
    return true;
}

// ---- K2AttributeSetMgr: construction ----

K2AttributeSetMgr::K2AttributeSetMgr(ZuDocument* document) : K2AttributeSetMgr(document, nullptr) {
    // ownedSet_ keeps the new set alive and set_ is a plain pointer to the same object. The rest
    // of the manager works through set_, so it need not know whether the set is owned or borrowed.
    ownedSet_.reset(new K2AttributeSet());
    set_ = ownedSet_.get();
}

K2AttributeSetMgr::K2AttributeSetMgr(ZuDocument* document, IK2AttributeAgent* set) {
    document_ = document;
    // The manager holds one reference to the document for its lifetime, which ReleaseState gives
    // back.
    if (document_ != nullptr) document_->AddRef();
    // ownedSet_ stays empty for a borrowed set, so the caller must keep that set alive as long as
    // this manager points at it.
    set_ = set;
}

K2AttributeSetMgr::K2AttributeSetMgr(K2AttributeSetMgr&& other) noexcept { MoveFrom(other); }

K2AttributeSetMgr::~K2AttributeSetMgr() { ReleaseState(); }

void K2AttributeSetMgr::ReleaseState() {
    // set_ may point into ownedSet_, so it is cleared before the set is released. Both pointers
    // end up null, which makes a second call harmless, as when MoveFrom runs on a manager that is
    // still empty.
    set_ = nullptr;
    ownedSet_.reset();
    if (document_ != nullptr) document_->Release();
    document_ = nullptr;
}

// Drops what this manager holds, then takes the other's set, caches and last error. The other
// keeps its document but has no set afterwards, so its queries return null and its applied style
// reads as kInvalidUID until SetAttributeSet gives it one.
void K2AttributeSetMgr::MoveFrom(K2AttributeSetMgr& other) {
    if (&other == this) return;
    ReleaseState();
    lastError_ = other.lastError_;
    cachedFont_ = std::move(other.cachedFont_);
    faceCache_ = other.faceCache_;
    document_ = other.document_;
    // The other manager keeps its document pointer, so a second reference is needed: each manager
    // releases its own.
    if (document_ != nullptr) document_->AddRef();
    // The other manager lets the set go entirely: keeping the pointer without the ownership
    // would leave it reading a set this manager may let go.
    set_ = std::exchange(other.set_, nullptr);
    ownedSet_ = std::move(other.ownedSet_);
    other.ClearCaches();
}

void K2AttributeSetMgr::SetAttributeSet(IK2AttributeAgent* set) {
    // When the given set is the one already owned, ownership is kept; resetting first would leave
    // set_ pointing at a released object.
    if (set != ownedSet_.get()) ownedSet_.reset();
    set_ = set;
    ClearCaches();
}

IDataBase* K2AttributeSetMgr::GetDataBase() const { return document_ != nullptr ? document_->GetDataBase() : nullptr; }

UID K2AttributeSetMgr::GetStyle() const { return set_ != nullptr ? *set_->GetStyle() : kInvalidUID; }

const AttributeBossList* K2AttributeSetMgr::GetOverrides() const { return set_ != nullptr ? set_->GetAttributes() : nullptr; }

// Both caches are derived from the set's style and overrides, so whatever replaces either of them
// has to come through here. Zero also removes bit 31, which marks the face word as valid.
void K2AttributeSetMgr::ClearCaches() {
    ClearCachedFont();
    faceCache_ = 0;
}

void K2AttributeSetMgr::ClearCachedFont() { cachedFont_ = ZuFontFace{}; }

void K2AttributeSetMgr::CacheFont(const ZuFontFace& font) { cachedFont_ = font; }

// ---- Core ----

IPMUnknown* K2AttributeSetMgr::QueryOwnAttribute(ClassID cls, PMIID iid) const {
    const AttributeBossList* own = GetOverrides();
    return own != nullptr ? own->QueryByClassID(cls, iid) : nullptr;
}

// Overrides win over the applied style. On a miss the style is resolved into a new list for this
// one call, so repeated queries for attributes the set does not override cost a resolution each
// time.
IPMUnknown* K2AttributeSetMgr::QueryAttribute(ClassID cls, PMIID iid) const {
    if (set_ == nullptr) return nullptr;
    if (IPMUnknown* own = QueryOwnAttribute(cls, iid)) return own;
    InterfacePtr<IStyleResolver> resolver = Resolver(GetDataBase());
    if (!resolver || GetStyle() == kInvalidUID) return nullptr;
    const std::unique_ptr<AttributeBossList> resolved = resolver->CreateResolvedList(GetStyle());
    // The resolved list is destroyed on return, but the result carries its own reference, which
    // the caller must release.
    return resolved ? resolved->QueryByClassID(cls, iid) : nullptr;
}

IPMUnknown* K2AttributeSetMgr::NewAttribute(ClassID cls, PMIID iid) {
    IPMUnknown* made = CreateObject(cls, iid);
    // Only failure is recorded here. The error goes back to zero when the made object is passed to
    // ApplyAttribute.
    if (made == nullptr) lastError_ = kZuAttrCannotCreate;
    return made;
}

// Takes over the reference and releases it in every case, also when there is no set or the agent
// is read-only; nothing is stored then, yet the last error is still zero. The class is used here
// just to decide which cache to drop, so it has to match the object.
void K2AttributeSetMgr::ApplyAttribute(IPMUnknown* adopted, ClassID cls) {
    InterfacePtr<IPMUnknown> attribute(adopted);
    lastError_ = kZuAttrNoError;
    AttributeBossList* own = set_ != nullptr ? set_->GetModifiableAttributes() : nullptr;
    if (own != nullptr) own->ApplyAttribute(attribute.get());
    // Applying a font family invalidates the cached font, and applying a font style invalidates
    // the face word. Other classes leave both caches valid.
    if (cls == kZuFontFamilyAttr) ClearCachedFont();
    if (cls == kZuFontStyleAttr) faceCache_ = 0;
}

void K2AttributeSetMgr::RemoveAttribute(ClassID cls) {
    lastError_ = kZuAttrNoError;
    AttributeBossList* own = set_ != nullptr ? set_->GetModifiableAttributes() : nullptr;
    if (own != nullptr && cls != kInvalidClass) own->ClearOverride(cls);
    if (cls == kZuFontFamilyAttr) ClearCachedFont();
    if (cls == kZuFontStyleAttr) faceCache_ = 0;
}

void K2AttributeSetMgr::ClearOverrides() {
    AttributeBossList* own = set_ != nullptr ? set_->GetModifiableAttributes() : nullptr;
    if (own != nullptr) own->ClearAllOverrides();
    ClearCaches();
    lastError_ = kZuAttrNoError;
}

// Replaces the style and the overrides together. Unlike ApplyStyle it accepts kInvalidUID and
// leaves the last error as it was.
void K2AttributeSetMgr::Assign(UID style, const AttributeBossList* list) {
    if (set_ != nullptr) AssignAgent(*set_, &style, list);
    ClearCaches();
}

// Changes the style and keeps the overrides, which go on winning over it. Success depends on the
// UID alone, so a manager without a set also answers true.
bool K2AttributeSetMgr::ApplyStyle(UID style) {
    if (style == kInvalidUID) return false;
    // SetStyle answers the style it was given.
    if (set_ != nullptr) (void)set_->SetStyle(&style);
    ClearCaches();
    lastError_ = kZuAttrNoError;
    return true;
}

void K2AttributeSetMgr::SetStyle(UID style) {
    // SetStyle answers the style it was given.
    if (set_ != nullptr) (void)set_->SetStyle(&style);
    ClearCaches();
}

// ---- Styles by name ----

bool K2AttributeSetMgr::CharacterStyleExists(const char16_t* name, std::size_t length) const {
    return document_ != nullptr && document_->FindCharacterStyle(name, length) != kInvalidUID;
}

bool K2AttributeSetMgr::ParagraphStyleExists(const char16_t* name, std::size_t length) const {
    return document_ != nullptr && document_->FindParagraphStyle(name, length) != kInvalidUID;
}

bool K2AttributeSetMgr::SetCharacterStyleByName(const char16_t* name, std::size_t length) {
    // A name that is not found comes back as kInvalidUID, which ApplyStyle refuses, so the style
    // applied before stays in place.
    return document_ != nullptr && ApplyStyle(document_->FindCharacterStyle(name, length));
}

bool K2AttributeSetMgr::SetParagraphStyleByName(const char16_t* name, std::size_t length) {
    return document_ != nullptr && ApplyStyle(document_->FindParagraphStyle(name, length));
}

UID K2AttributeSetMgr::GetDefaultCharacterStyle() const {
    return document_ != nullptr ? document_->GetDefaultCharacterStyle() : kInvalidUID;
}

UID K2AttributeSetMgr::GetDefaultParagraphStyle() const {
    return document_ != nullptr ? document_->GetDefaultParagraphStyle() : kInvalidUID;
}

namespace {
constexpr char16_t kNormal[] = u"Normal";
constexpr char16_t kNormalParagraphStyle[] = u"NormalParagraphStyle";
// The lengths count UTF-16 units without the terminating null, 6 for the first name and 6 + 9 + 5
// = 20 for the second, and have to change together with the texts.
constexpr std::size_t kNormalLength = 6;
constexpr std::size_t kNormalParagraphStyleLength = 20;
}  // namespace

UID K2AttributeSetMgr::GetNormalParagraphStyle() const {
    if (document_ == nullptr) return kInvalidUID;
    const UID normal = document_->FindParagraphStyle(kNormal, kNormalLength);
    return normal != kInvalidUID ? normal : document_->FindParagraphStyle(kNormalParagraphStyle, kNormalParagraphStyleLength);
}

UID K2AttributeSetMgr::GetNormalCharacterStyle() const {
    if (document_ == nullptr) return kInvalidUID;
    // The character style "Normal" counts only in a document that also has a paragraph style
    // "Normal"; which paragraph style is applied plays no part here, unlike in
    // GetCharacterStyleForParagraph.
    if (document_->FindParagraphStyle(kNormal, kNormalLength) != kInvalidUID) {
        const UID normal = document_->FindCharacterStyle(kNormal, kNormalLength);
        if (normal != kInvalidUID) return normal;
    }
    return document_->GetDefaultCharacterStyle();
}

UID K2AttributeSetMgr::GetCharacterStyleForParagraph() const {
    if (document_ == nullptr) return kInvalidUID;
    const UID normalParagraph = document_->FindParagraphStyle(kNormal, kNormalLength);
    // The first test matters when no style is applied: a missing "Normal" and a missing applied
    // style are both kInvalidUID and would otherwise compare equal.
    if (normalParagraph != kInvalidUID && normalParagraph == GetStyle()) {
        const UID normal = document_->FindCharacterStyle(kNormal, kNormalLength);
        if (normal != kInvalidUID) return normal;
    }
    return document_->GetDefaultCharacterStyle();
}

bool K2AttributeSetMgr::IsRootStyleApplied() const {
    InterfacePtr<ITextStyle> style(GetDataBase(), GetStyle());
    // A root style is one based on no other. An applied UID that does not lead to a text style
    // answers false.
    return style && style->GetBasedOn() == kInvalidUID;
}

// ---- Loading from text ----

bool K2AttributeSetMgr::LoadFromTextRun(ZuStory& story, int32_t start, IK2AttributeAgent& agent) {
    // This must come first, because the two loads below compare the paragraph's values with what
    // this manager now holds. The result of the whole load is that of the language step.
    Assign(*agent.GetStyle(), agent.GetAttributes());
    // A paragraph whose leading varies keeps the run's: no failure of the load.
    (void)LoadParagraphLeading(story, start);
    return LoadParagraphLanguage(story, start);
}

bool K2AttributeSetMgr::LoadParagraphLeading(ZuStory& story, int32_t start) {
    InterfacePtr<ITextAttrRealNumber> paragraph(
        static_cast<ITextAttrRealNumber*>(story.GetParagraphAttribute(start, kZuLeadingAttr, ITextAttrRealNumber::kIID)));
    if (!paragraph) return false;
    const double value = paragraph->Get();
    InterfacePtr<ITextAttrRealNumber> current(
        static_cast<ITextAttrRealNumber*>(QueryAttribute(kZuLeadingAttr, ITextAttrRealNumber::kIID)));
    // The comparison is with the value in effect, whether own or from the style, so no needless
    // override is written. If the paragraph has 12 and the style gives 12, nothing changes; if the
    // style gives 14, an override of 12 is added. The tolerance absorbs rounding in the stored
    // doubles.
    if (current && std::fabs(current->Get() - value) < 1e-8) return true;
    // The stored value as it is (-1 automatic; relative leading lies above the absolute range
    // that SetLeading guards), not a value given in points.
    return SetRealAttribute(kZuLeadingAttr, value);
}

bool K2AttributeSetMgr::LoadParagraphLanguage(ZuStory& story, int32_t start) {
    InterfacePtr<ITextAttrUID> paragraph(
        static_cast<ITextAttrUID*>(story.GetParagraphAttribute(start, kZuLanguageAttr, ITextAttrUID::kIID)));
    if (!paragraph) return false;
    UID current = kInvalidUID;
    // As with the leading, a language already in effect is not written again as an override.
    if (GetLanguageUID(current) && current == paragraph->Get()) return true;
    return SetLanguageUID(paragraph->Get());
}

// ---- Character and paragraph halves ----

AttributeBossList ZuParagraphAttributeMgr::CharacterAttributesOfStyle() const {
    AttributeBossList collected;
    InterfacePtr<IStyleResolver> resolver = Resolver(GetDataBase());
    if (!resolver || GetStyle() == kInvalidUID) return collected;
    std::unique_ptr<AttributeBossList> resolved = resolver->CreateResolvedList(GetStyle());
    // The resolved list is a temporary that is thrown away afterwards, so the entries are copied
    // and the list is left as it is.
    if (resolved) MoveCharacterEntries(*resolved, &collected, true);
    return collected;
}

void ZuCharacterAttributeMgr::ResetFromParagraph(const ZuParagraphAttributeMgr& paragraph) {
    const UID style = paragraph.GetCharacterStyleForParagraph();
    AttributeBossList collected;
    // Without a character style to carry the look, the character attributes of the paragraph style
    // become overrides. With one, the collected list stays empty and Assign just clears the old
    // overrides.
    if (style == kInvalidUID) collected = paragraph.CharacterAttributesOfStyle();
    Assign(style, &collected);
}

// Builds the new overrides from the weakest layer to the strongest: the extra list, then the
// applied character style, then the present overrides. If the extra list has size 10, the style 12
// and the overrides 14, the result is 14; without the override it is 12.
void ZuCharacterAttributeMgr::FlattenStyle(const AttributeBossList* extra) {
    const UID defaultStyle = GetDefaultCharacterStyle();
    AttributeBossList working;
    if (extra != nullptr) working = *extra;
    const UID applied = GetStyle();
    // The default style stays applied after the call, so copying its attributes into the overrides
    // would be redundant.
    if (applied != kInvalidUID && applied != defaultStyle) {
        if (InterfacePtr<IStyleResolver> resolver = Resolver(GetDataBase())) resolver->MergeStyleAttributes(applied, &working);
    }
    // The present overrides are merged into the working list before Assign, which clears them.
    working.ApplyAttributes(GetOverrides());
    Assign(defaultStyle, &working);
}

void ZuParagraphAttributeMgr::FlattenStyle(AttributeBossList* characterList) {
    const UID defaultStyle = GetDefaultParagraphStyle();
    const UID applied = GetStyle();
    if (applied == kInvalidUID) {
        // Without a default style the set keeps none, as it had.
        (void)ApplyStyle(defaultStyle);
        return;
    }
    // With the default style already applied there is nothing to make local, and the character
    // list is left untouched.
    if (applied == defaultStyle) return;
    InterfacePtr<IStyleResolver> resolver = Resolver(GetDataBase());
    std::unique_ptr<AttributeBossList> resolved = resolver ? resolver->CreateResolvedList(applied)
                                                           : std::make_unique<AttributeBossList>();
    // Character entries are taken out so that they do not end up as overrides of the paragraph
    // set. They go to the caller's list, or are dropped when that is null.
    MoveCharacterEntries(*resolved, characterList, false);
    // The present overrides go on last so that they win over the style's values, and they are read
    // before Assign clears them.
    resolved->ApplyAttributes(GetOverrides());
    Assign(defaultStyle, resolved.get());
}

// Starts from the character attributes of the paragraph style and merges the matching character
// style over them. The target gets the result purely as overrides, without a style.
void ZuParagraphAttributeMgr::GetImpliedCharacterAttributes(IK2AttributeAgent& target) const {
    AttributeBossList working = CharacterAttributesOfStyle();
    const UID characterStyle = GetCharacterStyleForParagraph();
    if (characterStyle != kInvalidUID) {
        if (InterfacePtr<IStyleResolver> resolver = Resolver(GetDataBase()))
            resolver->MergeStyleAttributes(characterStyle, &working);
    }
    const UID none = kInvalidUID;
    AssignAgent(target, &none, &working);
}

void ZuParagraphAttributeMgr::SetImpliedCharacterAttributes(K2AttributeSetMgr& other) const {
    if (IK2AttributeAgent* set = other.GetAttributeSet()) GetImpliedCharacterAttributes(*set);
    // The set was changed directly through its agent, behind the other manager's back, so its
    // caches have to be dropped here. The two public calls are used because ClearCaches is
    // protected and cannot be reached through a reference to the base class.
    other.InvalidateFaceCache();
    other.ClearCachedFont();
}

// ---- The text pair ----

ZuTextAttributeSnapshot::ZuTextAttributeSnapshot(ZuTextAttributeMgr& from) {
    paragraph_.CopyFrom(from.ParagraphHalf().GetAttributeSet());
    character_.CopyFrom(from.CharacterHalf().GetAttributeSet());
}

// The two bases are separate K2AttributeSetMgr objects, each with its own set, caches, last error
// and document reference. A member of the common base must therefore be reached through
// ParagraphHalf or CharacterHalf, since a plain call would be ambiguous.
ZuTextAttributeMgr::ZuTextAttributeMgr(ZuDocument* document)
    : ZuParagraphAttributeMgr(document), ZuCharacterAttributeMgr(document) {}

ZuTextAttributeMgr::ZuTextAttributeMgr(ZuDocument* document, IK2AttributeAgent* paragraphSet,
                                       IK2AttributeAgent* characterSet)
    : ZuParagraphAttributeMgr(document, paragraphSet), ZuCharacterAttributeMgr(document, characterSet) {}

ZuTextAttributeMgr::~ZuTextAttributeMgr() = default;

void ZuTextAttributeMgr::ApplyAttribute(IPMUnknown* adopted, ClassID cls) {
    InterfacePtr<IPMUnknown> attribute(adopted);
    InterfacePtr<ITextAttrKind> kind(attribute, ITextAttrKind::kIID);
    if (!kind) return;
    K2AttributeSetMgr& half = kind->IsParagraphAttribute() ? static_cast<K2AttributeSetMgr&>(ParagraphHalf())
                                                           : static_cast<K2AttributeSetMgr&>(CharacterHalf());
    // The reference is handed on to the chosen half, which releases it. On the early return above,
    // the local pointer releases it instead.
    half.ApplyAttribute(attribute.forget(), cls);
}

void ZuTextAttributeMgr::RemoveAttribute(ClassID cls) {
    // There is just a class number to go by, so an object of the class is made for the sole
    // purpose of asking its kind. A class that cannot be made, or has no kind, removes nothing.
    InterfacePtr<ITextAttrKind> kind(static_cast<ITextAttrKind*>(CreateObject(cls, ITextAttrKind::kIID)));
    if (!kind) return;
    if (kind->IsParagraphAttribute()) ParagraphHalf().RemoveAttribute(cls);
    else CharacterHalf().RemoveAttribute(cls);
}

// Each half keeps its own error, and one in the paragraph half hides one in the character half. An
// operation on one half does not reset the error of the other.
int32_t ZuTextAttributeMgr::GetLastError() const {
    const int32_t paragraph = ParagraphHalf().K2AttributeSetMgr::GetLastError();
    return paragraph != kZuAttrNoError ? paragraph : CharacterHalf().K2AttributeSetMgr::GetLastError();
}

void ZuTextAttributeMgr::CopyFrom(ZuTextAttributeMgr& other) {
    // Assign clears a half's overrides before reading the given list, so copying onto itself would
    // empty both halves.
    if (&other == this) return;
    ParagraphHalf().Assign(other.ParagraphHalf().GetStyle(), other.ParagraphHalf().GetOverrides());
    CharacterHalf().Assign(other.CharacterHalf().GetStyle(), other.CharacterHalf().GetOverrides());
}

// Each half moves on its own, and the check for moving onto itself is made there. Afterwards the
// other manager's halves have no sets.
void ZuTextAttributeMgr::MoveFrom(ZuTextAttributeMgr& other) {
    ParagraphHalf().K2AttributeSetMgr::MoveFrom(other.ParagraphHalf());
    CharacterHalf().K2AttributeSetMgr::MoveFrom(other.CharacterHalf());
}

void ZuTextAttributeMgr::RestoreSnapshot(ZuTextAttributeSnapshot& snapshot) {
    ParagraphHalf().Assign(*snapshot.Paragraph().GetStyle(), snapshot.Paragraph().GetAttributes());
    CharacterHalf().Assign(*snapshot.Character().GetStyle(), snapshot.Character().GetAttributes());
}

// The applied paragraph style stays, and only its overrides go. The character half then takes the
// character style that belongs to that paragraph style.
void ZuTextAttributeMgr::ResetToDefaultStyles() {
    ParagraphHalf().ClearOverrides();
    CharacterHalf().ClearOverrides();
    // Without a character style for the paragraph the character half keeps its own.
    (void)CharacterHalf().ApplyStyle(ParagraphHalf().GetCharacterStyleForParagraph());
}

bool ZuTextAttributeMgr::ApplyNormalStyles() {
    const bool result = ParagraphHalf().ApplyStyle(ParagraphHalf().GetNormalParagraphStyle());
    // The character style is refused when the document has neither a "Normal" nor a default one.
    // FlattenStyle then takes the applied style off, and the clearing below removes the overrides
    // it made, leaving the half bare.
    if (!CharacterHalf().ApplyStyle(CharacterHalf().GetNormalCharacterStyle())) CharacterHalf().FlattenStyle(nullptr);
    ParagraphHalf().ClearOverrides();
    CharacterHalf().ClearOverrides();
    return result;
}

bool ZuTextAttributeMgr::ApplyParagraphStyleByName(const char16_t* name, std::size_t length) {
    ZuDocument* document = ParagraphHalf().GetDocument();
    const bool result = document != nullptr && ParagraphHalf().ApplyStyle(document->FindParagraphStyle(name, length));
    // Asked after the paragraph style is applied, because the answer depends on the style now in
    // the paragraph half. For an unknown name that is still the old style; the character style is
    // reset and the overrides are cleared all the same, and only the result tells the caller.
    const UID characterStyle = ParagraphHalf().GetCharacterStyleForParagraph();
    // ApplyStyle fails only for kInvalidUID, ruled out here.
    if (characterStyle != kInvalidUID) (void)CharacterHalf().ApplyStyle(characterStyle);
    else CharacterHalf().FlattenStyle(nullptr);
    ParagraphHalf().ClearOverrides();
    CharacterHalf().ClearOverrides();
    return result;
}

void ZuTextAttributeMgr::FlattenStyles() {
    AttributeBossList shared;
    // The paragraph half goes first because it fills the shared list with its style's character
    // attributes. The character half then lays them under its own style and overrides, so the more
    // specific values keep winning.
    ParagraphHalf().FlattenStyle(&shared);
    CharacterHalf().FlattenStyle(&shared);
}

char32_t ZuTextAttributeMgr::GetQuoteChar(bool isDouble, bool closing) const {
    UID language = kInvalidUID;
    // Without a language in either half, the typographic defaults answer below.
    if (!CharacterHalf().GetLanguageUID(language)) (void)ParagraphHalf().GetLanguageUID(language);
    InterfacePtr<ILanguage> object(CharacterHalf().GetDataBase(), language);
    if (language != kInvalidUID && object) {
        char16_t quotes[4] = {};
        object->GetQuoteCharacters(&quotes[0], &quotes[1], &quotes[2], &quotes[3]);
        // The array holds single opening, single closing, double opening and double closing, in
        // that order. A double closing quote is index 2 + 1 = 3, and a single opening one is 0.
        return quotes[(isDouble ? 2 : 0) + (closing ? 1 : 0)];
    }
    if (isDouble) return closing ? 0x201D : 0x201C;
    return closing ? 0x2019 : 0x2018;
}

// ---- Style definitions ----

bool ZuCharacterStyleInfo::LoadCommon(UID style) {
    InterfacePtr<ITextStyle> text(GetDataBase(), style);
    if (style == kInvalidUID || !text) return false;
    // A style in a group is named by its full path; one without a node, by its own name.
    InterfacePtr<IStyleInfo> node(GetDataBase(), style);
    name_ = node ? node->GetFullPath() : text->GetName();
    // The name is document data, not a key into the interface texts, so it must not be translated.
    name_.SetTranslatable(false);
    basedOn_ = text->GetBasedOn();
    next_ = text->GetNextStyle();
    InterfacePtr<IStyleAttributes> attributes(GetDataBase(), style);
    // The set's style is the loaded style itself, so a query for something the style does not
    // define on its own falls through to the resolved list. A style without an attribute list gets
    // no overrides.
    Assign(style, attributes ? attributes->GetAttributeList() : nullptr);
    return true;
}

bool ZuCharacterStyleInfo::Load(UID style) {
    if (LoadCommon(style)) return true;
    Clear();
    return false;
}

void ZuCharacterStyleInfo::Clear() {
    name_.clear();
    basedOn_ = kInvalidUID;
    next_ = kInvalidUID;
    Assign(kInvalidUID, nullptr);
}

bool ZuCharacterStyleInfo::SetBasedOnByName(const char16_t* name, std::size_t length) {
    const UID style = document_ != nullptr ? document_->FindCharacterStyle(name, length) : kInvalidUID;
    if (style == kInvalidUID) return false;
    basedOn_ = style;
    // The set's style moves to the new parent too, so attributes not overridden here now resolve
    // through it. The overrides stay, and an unknown name returns earlier with nothing changed.
    SetStyle(style);
    return true;
}

bool ZuParagraphStyleInfo::Load(UID style) {
    // LoadCommon does not read a character style, so one set for an earlier definition is dropped
    // here.
    characterStyle_ = kInvalidUID;
    if (LoadCommon(style)) return true;
    Clear();
    return false;
}

void ZuParagraphStyleInfo::Clear() {
    ZuCharacterStyleInfo::Clear();
    characterStyle_ = kInvalidUID;
}

// Looks among the paragraph styles, where the base version looks among the character styles.
// Neither is virtual, so a call through a ZuCharacterStyleInfo reference reaches the base version.
bool ZuParagraphStyleInfo::SetBasedOnByName(const char16_t* name, std::size_t length) {
    const UID style = document_ != nullptr ? document_->FindParagraphStyle(name, length) : kInvalidUID;
    if (style == kInvalidUID) return false;
    basedOn_ = style;
    SetStyle(style);
    return true;
}

bool ZuParagraphStyleInfo::SetNextStyleByName(const char16_t* name, std::size_t length) {
    const UID style = document_ != nullptr ? document_->FindParagraphStyle(name, length) : kInvalidUID;
    if (style == kInvalidUID) return false;
    next_ = style;
    return true;
}

bool ZuParagraphStyleInfo::SetCharacterStyleByName(const char16_t* name, std::size_t length) {
    const UID style = document_ != nullptr ? document_->FindCharacterStyle(name, length) : kInvalidUID;
    // An unknown name keeps the character style set before, whereas passing kInvalidUID straight
    // to SetCharacterStyle clears it.
    return style != kInvalidUID && SetCharacterStyle(style);
}

bool ZuParagraphStyleInfo::SetCharacterStyle(UID style) {
    characterStyle_ = style;
    if (style == kInvalidUID) return false;
    // Merging is offered by K2AttributeSet and not by the agent interface, hence the cast; with
    // another kind of agent the style is recorded but nothing is merged. The merge writes to the
    // set directly, so the caches are cleared afterwards.
    if (auto* set = dynamic_cast<K2AttributeSet*>(set_)) set->MergeStyleAttributes(style, GetDataBase());
    ClearCaches();
    return true;
}
