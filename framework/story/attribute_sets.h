// Attribute sets and their managers: the framework's view of the attributes of some text, one
// style UID plus a list of local overrides, and the managers that read and change them through
// the overrides and then the applied style.
//
// A K2AttributeSetMgr works on one IK2AttributeAgent (usually a K2AttributeSet it owns, or a
// strand agent it borrows). Every typed accessor (typed_attributes.cpp) and the face word and
// OpenType features (text_faces.cpp) are built on QueryAttribute and ApplyAttribute.
// ZuTextAttributeMgr pairs a paragraph half with a character half and routes each attribute
// by its kind. Host main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/zu_document.h"
#include "framework/text/ustring.h"
#include "host/core/ids.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"
#include "host/text/tab_stop.h"
#include "host/text/text_attributes.h"

class IDataBase;
class IFontFace;
class IPMUnknown;
class ZuDocument;
class ZuOpenTypeFeatureList;
class ZuStory;

// The last error of a manager's typed operations.
enum ZuAttributeError : int32_t {
    kZuAttrNoError = 0,
    kZuAttrCannotCreate = 1,     // no attribute object of the class can be made
    kZuAttrOutOfRange = 2,       // outside the attribute's own range (or 16 bits)
    kZuAttrNoService = 3,        // no service provider of that name
    kZuAttrNoColor = 8,          // a colour resolves to no swatch
    kZuAttrNoKerningMethod = 9,  // no kerning method of that name
    kZuAttrMissingArgument = 11, // a required argument is missing or empty
    kZuAttrNoStrokeType = 12,    // a stroke type does not resolve
};

// Host attribute classes the managers know by number.
inline constexpr ClassID kZuFontFamilyAttr{0x1B2B};
inline constexpr ClassID kZuFontStyleAttr{0x1B02};
inline constexpr ClassID kZuLeadingAttr{0x1B1B};
inline constexpr ClassID kZuLanguageAttr{0x1B1D};
inline constexpr ClassID kZuPointSizeAttr{0x1B03};

// The attributes of some text: a style and overrides.
class IK2AttributeAgent {
public:
    virtual ~IK2AttributeAgent() = default;
    virtual UID SetStyle(const UID* style) = 0;
    virtual UID* GetStyle() = 0;
    // The list for reading (may be null) and for changing (null for read-only agents).
    virtual const AttributeBossList* GetAttributes() const = 0;
    virtual AttributeBossList* GetModifiableAttributes() = 0;
};

// A style and overrides of their own. Counted, so that a manager made without a set holds the
// one it makes through ZuRefPtr; sets held by value (snapshots) or owned outright (a story's
// strand agents) never use the count.
class K2AttributeSet : public ZuRefCountedObject, public IK2AttributeAgent {
public:
    K2AttributeSet() = default;
    K2AttributeSet(const K2AttributeSet&) = delete;
    K2AttributeSet& operator=(const K2AttributeSet&) = delete;

    UID SetStyle(const UID* style) override;
    UID* GetStyle() override { return &style_; }
    const AttributeBossList* GetAttributes() const override { return &attributes_; }
    AttributeBossList* GetModifiableAttributes() override { return &attributes_; }

    // The style set, every override cleared, then the list applied when given.
    void Assign(const UID* style, const AttributeBossList* list);
    // Assign with the agent's style and attributes; no agent gives style 0 and no overrides.
    void CopyFrom(IK2AttributeAgent* agent);
    void ClearOverrides();
    // Nothing for class 0.
    void RemoveAttribute(ClassID cls);
    // Applies the object (adopting its reference, released in every case).
    void ApplyAttributeObject(IPMUnknown* adopted, ClassID cls);
    void MergeAttributes(const AttributeBossList* list);
    // The style's resolved attributes merged into the overrides.
    void MergeStyleAttributes(UID style, IDataBase* db);
    bool Equals(K2AttributeSet& other, IDataBase* db);

private:
    UID style_;
    AttributeBossList attributes_;
};

// The provider of a service whose (translated) name equals the name without regard to case,
// the providers tried from the last; kInvalidClass when none.
ClassID FindServiceProviderByName(ServiceID service, const char16_t* name, std::size_t length);

// Both present: IsEqual; one missing: equal when the other is empty; both missing: equal.
bool AttributeListsEqual(const AttributeBossList* a, const AttributeBossList* b, IDataBase* db);

// Helpers of every agent whose attributes are an AttributeBossList of its own.
void AssignAgent(IK2AttributeAgent& agent, const UID* style, const AttributeBossList* list);

// The state every manager holds.
class ZuBaseAttributeMgr {
protected:
    int32_t lastError_ = kZuAttrNoError;
    // The font last set or resolved; the empty face for none.
    ZuFontFace cachedFont_;
    // The face word of the set; bit 31 marks it valid.
    uint32_t faceCache_ = 0;
    ZuDocument* document_ = nullptr;  // one reference held
    // The set worked on: ownedSet_ when the manager made its own, else a borrowed one.
    IK2AttributeAgent* set_ = nullptr;
    ZuRefPtr<K2AttributeSet> ownedSet_;
};

class K2AttributeSetMgr : protected ZuBaseAttributeMgr {
public:
    static constexpr uint32_t kFaceCacheValid = 0x80000000u;

    // A new owned K2AttributeSet.
    explicit K2AttributeSetMgr(ZuDocument* document);
    // Works on the given set (or none), not owned.
    K2AttributeSetMgr(ZuDocument* document, IK2AttributeAgent* set);
    // Takes over the other's state and its set with the ownership; the other keeps no set.
    K2AttributeSetMgr(K2AttributeSetMgr&& other) noexcept;
    K2AttributeSetMgr(const K2AttributeSetMgr&) = delete;
    K2AttributeSetMgr& operator=(const K2AttributeSetMgr&) = delete;
    virtual ~K2AttributeSetMgr();

    // This manager destroyed and move-constructed from the other; nothing for itself.
    void MoveFrom(K2AttributeSetMgr& other);
    // Lets an owned set go (unless it is the given one), then works on the given one; caches
    // cleared.
    void SetAttributeSet(IK2AttributeAgent* set);

    IK2AttributeAgent* GetAttributeSet() const { return set_; }
    bool OwnsAttributeSet() const { return static_cast<bool>(ownedSet_); }
    ZuDocument* GetDocument() const { return document_; }
    IDataBase* GetDataBase() const;
    int32_t GetLastError() const { return lastError_; }
    // The applied style (kInvalidUID without a set).
    UID GetStyle() const;
    // The set's own overrides (null without a set).
    const AttributeBossList* GetOverrides() const;

    // ---- Core ----
    // The attribute of the class queried for iid, with a reference: the set's own, else the
    // applied style's resolved one; null when neither has it.
    IPMUnknown* QueryAttribute(ClassID cls, PMIID iid) const;
    // The set's own attribute only.
    IPMUnknown* QueryOwnAttribute(ClassID cls, PMIID iid) const;
    // Error 0, then the object (its reference adopted) becomes an override.
    void ApplyAttribute(IPMUnknown* adopted, ClassID cls);
    void RemoveAttribute(ClassID cls);
    void ClearOverrides();
    void Assign(UID style, const AttributeBossList* list);
    // False for kInvalidUID; else the style is set, caches cleared, error 0.
    bool ApplyStyle(UID style);
    // Sets any style (0 too) and clears the caches; the error stays.
    void SetStyle(UID style);
    void CacheFont(const ZuFontFace& font);
    void ClearCachedFont();
    void InvalidateFaceCache() { faceCache_ = 0; }

    // ---- Styles by name (names are counted UTF-16 texts) ----
    bool CharacterStyleExists(const char16_t* name, std::size_t length) const;
    bool ParagraphStyleExists(const char16_t* name, std::size_t length) const;
    bool SetCharacterStyleByName(const char16_t* name, std::size_t length);
    bool SetParagraphStyleByName(const char16_t* name, std::size_t length);
    UID GetDefaultCharacterStyle() const;
    UID GetDefaultParagraphStyle() const;
    // "Normal", else "NormalParagraphStyle", else kInvalidUID.
    UID GetNormalParagraphStyle() const;
    // The character style "Normal" when both a paragraph and a character style "Normal"
    // exist; else the default character style.
    UID GetNormalCharacterStyle() const;
    // On a paragraph manager: the character style "Normal" when the applied paragraph style is
    // "Normal" and that character style exists; else the default character style.
    UID GetCharacterStyleForParagraph() const;
    bool IsRootStyleApplied() const;

    // ---- Loading from text ----
    // The agent's style and attributes (a run's, at its start), then the leading and language
    // of the start's paragraph when one value covers it.
    bool LoadFromTextRun(ZuStory& story, int32_t start, IK2AttributeAgent& agent);
    bool LoadParagraphLeading(ZuStory& story, int32_t start);
    bool LoadParagraphLanguage(ZuStory& story, int32_t start);

    // ---- Typed values, generic over the class (typed_attributes.cpp) ----
    bool SetUIntAttribute(ClassID cls, uint32_t value);
    bool GetUIntAttribute(ClassID cls, uint32_t& value) const;
    bool SetBoolAttribute(ClassID cls, bool value);
    bool GetBoolAttribute(ClassID cls, bool& value) const;
    bool SetIntValueAttribute(ClassID cls, int32_t value);
    bool GetIntValueAttribute(ClassID cls, int32_t& value) const;
    bool SetEnumAttribute(ClassID cls, int32_t value);
    bool GetEnumAttribute(ClassID cls, int32_t& value) const;
    bool SetClassIDAttribute(ClassID cls, ClassID value);
    bool GetClassIDAttribute(ClassID cls, ClassID& value) const;
    bool SetOnOffAttribute(ClassID cls, int32_t value);
    bool GetOnOffAttribute(ClassID cls, int32_t& value) const;
    bool SetInt16Attribute(ClassID cls, int32_t value);
    bool GetInt16Attribute(ClassID cls, int16_t& value) const;
    bool GetInt16AttributeAsBool(ClassID cls, bool& value) const;
    bool SetInt32Attribute(ClassID cls, int32_t value);
    bool GetInt32Attribute(ClassID cls, int32_t& value) const;
    bool SetRealAttribute(ClassID cls, double value);
    // As SetRealAttribute, but exactly 1e8 (automatic) skips the range check.
    bool SetRealOrAutoAttribute(ClassID cls, double value);
    bool GetRealAttribute(ClassID cls, double& value) const;
    bool SetPercentAttribute(ClassID cls, double fraction);
    bool GetPercentAttribute(ClassID cls, double& fraction) const;
    bool SetFigureStyleAttribute(ClassID cls, int32_t code);
    bool GetFigureStyleAttribute(ClassID cls, int32_t& code) const;
    bool SetPositionalFormAttribute(ClassID cls, int32_t code);
    bool GetPositionalFormAttribute(ClassID cls, int32_t& code) const;
    bool SetTwoStateAttribute(ClassID cls, int32_t value);
    bool GetTwoStateAttribute(ClassID cls, bool& value) const;
    bool SetChoiceAttribute(ClassID cls, int32_t value);
    bool GetChoiceAttribute(ClassID cls, int32_t& value) const;
    bool SetPositionAttribute(ClassID cls, int32_t value);
    bool GetPositionAttribute(ClassID cls, int32_t& value) const;
    bool SetToggleAttribute(ClassID cls, int32_t value);
    bool GetToggleAttribute(ClassID cls, int32_t& value) const;
    bool SetUIDAttribute(ClassID cls, UID value);
    bool GetUIDAttribute(ClassID cls, UID& value) const;
    // Null: error 11.
    bool SetTabStopsAttribute(ClassID cls, const TabStopTable* table);
    bool GetTabStopsAttribute(ClassID cls, TabStopTable& table) const;
    // The colour's swatch as the class's UID: no colour error 11, no swatch error 8.
    bool SetColorAttribute(ClassID cls, const ZuColorSpec* color);
    // The colour record of the class's swatch; false when the class is absent or the UID is
    // no swatch.
    bool IsColorAttribute(ClassID cls, ZuColorSpec& color) const;
    // The stroke style's halves: no stroke error 11, one that does not resolve error 12.
    bool SetStrokeTypeAttribute(ClassID cls, const ZuStrokeSpec* stroke);
    bool GetStrokeTypeAttribute(ClassID cls, ZuStrokeSpec& stroke) const;
    bool GetStringAttribute(ClassID cls, ustring& value) const;
    // The name of the object the UID names (a font family's, a language's).
    bool GetUIDAttributeName(ClassID cls, ustring& name) const;
    // Empty name: error 11; no provider of the service by that name: error 3.
    bool SetServiceAttributeByName(ServiceID service, ClassID cls, const char16_t* name, std::size_t length);
    bool GetServiceNameAttribute(ServiceID service, ClassID cls, ustring& name) const;

    // ---- Fixed classes (typed_attributes.cpp) ----
    // Points; an own value from 2840 on is relative (value - 3920); -1 reads as 0.
    bool GetLeading(double& value, bool& relative) const;
    // Relative: clamped to -1080..1080 and stored + 3920. Absolute: 0 stores -1 (automatic);
    // values from 2840 on would read back as relative and are refused (error 2).
    bool SetLeading(double value, bool relative);
    bool GetLanguageUID(UID& language) const;
    // kInvalidUID does nothing (false).
    bool SetLanguageUID(UID language);
    // The code of the document's built-in language table; false for a language it lacks.
    bool GetLanguageCode(int32_t& code) const;
    // The document's language of the code (copied in from the session when needed); false
    // for a code outside the table.
    bool SetLanguageByCode(int32_t code);
    // 1/200 em; automatic kerning reads -10000.
    bool GetKerning(double& value) const;
    // -10000: automatic, the kerning method kept; otherwise value / 200 and no method.
    bool SetKerning(double value);
    bool SetMetricsKerning(const char16_t* methodName, std::size_t length);
    bool SetKerningMethodByName(ClassID cls, const char16_t* name, std::size_t length);
    bool GetTracking(double& value) const;
    bool SetTracking(double value);
    // which 0 horizontal, 1 vertical.
    bool GetScale(int32_t& which, double& value) const;
    bool SetScale(int32_t which, double value);

    // ---- Face word, fonts and OpenType features (text_faces.cpp) ----
    // Faces take an optional base manager whose values stand in for what the set lacks.
    uint32_t GetFaceFlags(K2AttributeSetMgr* base = nullptr);
    uint32_t GetStyleFaceFlags(K2AttributeSetMgr* base = nullptr);
    bool SetFaceFlags(uint32_t face, K2AttributeSetMgr* base = nullptr);
    bool SetFaceBit(int32_t bit, K2AttributeSetMgr* base = nullptr);
    bool ToggleFaceBit(int32_t bit, K2AttributeSetMgr* base = nullptr);
    bool ResetFaceToStyle(K2AttributeSetMgr* base = nullptr);
    // Empty name: error 11; otherwise a font style attribute with the name.
    bool SetFontStyleName(const ustring& name);
    // The family and the family's spelling of the style name in effect (own, style, then
    // base); the empty face when either is missing.
    ZuFontFace GetFont(K2AttributeSetMgr* base = nullptr) const;
    // The cached font when it has a family and a name; else the plain face of GetFont.
    ZuFontFace GetCachedFont(K2AttributeSetMgr* base = nullptr);
    // The host font's face in the document's font list, then SetFontFaceRef.
    bool SetFontFace(const IFontFace* font, K2AttributeSetMgr* base = nullptr);
    // The face cached; its family set (or, for an incomplete face, the family and style
    // overrides removed); then the style name for the current bold and italic bits.
    bool SetFontFaceRef(const ZuFontFace& face, K2AttributeSetMgr* base = nullptr);
    // The document's family of the name (a catalogue family is added) as the class's UID;
    // empty name: error 11; a name that finds no family: false without an error. The cached
    // font is cleared in every case but the empty name.
    bool SetFontFamilyByName(ClassID cls, const ZuSpecName& name);
    // Writes the font style name that gives the face word's bold and italic bits in the
    // cached font's family, unless the own override or the style already spells it.
    bool ApplyFaceStyleName(K2AttributeSetMgr* base, bool keepFace);
    bool GetOpenTypeFeatures(ZuOpenTypeFeatureList& list) const;
    bool SetOpenTypeFeatures(const ZuOpenTypeFeatureList* list);
    void RemoveOpenTypeFeatures(const ZuOpenTypeFeatureList* list);

protected:
    // Makes an attribute object of the class with the value interface; error 1 and null when
    // it cannot be made.
    IPMUnknown* NewAttribute(ClassID cls, PMIID iid);
    void ClearCaches();
    // A font style attribute with the name made and applied; error 1 when it cannot be made.
    bool ApplyFontStyleAttribute(const ustring& name);

private:
    // Lets the set and the document go.
    void ReleaseState();
};

class ZuParagraphAttributeMgr;

class ZuCharacterAttributeMgr : public K2AttributeSetMgr {
public:
    // A set of character attributes (the character half of a snapshot).
    class ZuCAttributeSet : public K2AttributeSet {};

    using K2AttributeSetMgr::K2AttributeSetMgr;
    ZuCharacterAttributeMgr(ZuCharacterAttributeMgr&&) noexcept = default;

    // The character style for the paragraph manager's style, or the character attributes
    // of its applied style.
    void ResetFromParagraph(const ZuParagraphAttributeMgr& paragraph);
    // The applied style's attributes (unless it is the default) and the overrides made local
    // on top of the default character style, with an extra list under them.
    void FlattenStyle(const AttributeBossList* extra);
};

class ZuParagraphAttributeMgr : public K2AttributeSetMgr {
public:
    using K2AttributeSetMgr::K2AttributeSetMgr;
    ZuParagraphAttributeMgr(ZuParagraphAttributeMgr&&) noexcept = default;

    // The applied style made local on top of the default paragraph style; its character
    // attributes go to the character list when one is given.
    void FlattenStyle(AttributeBossList* characterList);
    // The character attributes the applied paragraph style implies (and its character
    // style's) assigned to the target with style 0.
    void GetImpliedCharacterAttributes(IK2AttributeAgent& target) const;
    void SetImpliedCharacterAttributes(K2AttributeSetMgr& other) const;

private:
    // The character-kind attributes of the applied style's resolved list.
    AttributeBossList CharacterAttributesOfStyle() const;
    friend class ZuCharacterAttributeMgr;
};

class ZuTextAttributeMgr;

// Copies of both halves of a ZuTextAttributeMgr.
class ZuTextAttributeSnapshot {
public:
    explicit ZuTextAttributeSnapshot(ZuTextAttributeMgr& from);
    K2AttributeSet& Paragraph() { return paragraph_; }
    ZuCharacterAttributeMgr::ZuCAttributeSet& Character() { return character_; }

private:
    K2AttributeSet paragraph_;
    ZuCharacterAttributeMgr::ZuCAttributeSet character_;
};

class ZuTextAttributeMgr : public ZuParagraphAttributeMgr, public ZuCharacterAttributeMgr {
public:
    // Both halves over owned sets.
    explicit ZuTextAttributeMgr(ZuDocument* document);
    // Halves over the given sets (either may be null), not owned.
    ZuTextAttributeMgr(ZuDocument* document, IK2AttributeAgent* paragraphSet, IK2AttributeAgent* characterSet);
    ~ZuTextAttributeMgr() override;

    ZuParagraphAttributeMgr& ParagraphHalf() { return *this; }
    ZuCharacterAttributeMgr& CharacterHalf() { return *this; }
    const ZuParagraphAttributeMgr& ParagraphHalf() const { return *this; }
    const ZuCharacterAttributeMgr& CharacterHalf() const { return *this; }

    // The kind of the object chooses the half; an object without a kind is released.
    void ApplyAttribute(IPMUnknown* adopted, ClassID cls);
    void RemoveAttribute(ClassID cls);
    int32_t GetLastError() const;
    void CopyFrom(ZuTextAttributeMgr& other);
    void MoveFrom(ZuTextAttributeMgr& other);
    void RestoreSnapshot(ZuTextAttributeSnapshot& snapshot);
    void ResetToDefaultStyles();
    bool ApplyNormalStyles();
    bool ApplyParagraphStyleByName(const char16_t* name, std::size_t length);
    void FlattenStyles();
    // The language's quote (double or single, closing or opening); the typographic defaults
    // without a language.
    char32_t GetQuoteChar(bool isDouble, bool closing) const;
};

// The story's pair of managers.
class K2StoryAttributeMgr : public ZuTextAttributeMgr {
public:
    using ZuTextAttributeMgr::ZuTextAttributeMgr;
};

// A style definition: name, based-on and next style; the set's style is the style itself and
// its overrides the style's own attributes.
class ZuCharacterStyleInfo : public K2AttributeSetMgr {
public:
    explicit ZuCharacterStyleInfo(ZuDocument* document) : K2AttributeSetMgr(document) {}

    // False (and cleared) for a UID that is no style.
    bool Load(UID style);
    void Clear();
    bool SetBasedOnByName(const char16_t* name, std::size_t length);

    const PMString& GetName() const { return name_; }
    UID GetBasedOn() const { return basedOn_; }
    UID GetNextStyle() const { return next_; }

protected:
    bool LoadCommon(UID style);
    PMString name_;
    UID basedOn_;
    UID next_;
};

class ZuParagraphStyleInfo : public ZuCharacterStyleInfo {
public:
    using ZuCharacterStyleInfo::ZuCharacterStyleInfo;

    bool Load(UID style);
    void Clear();
    bool SetBasedOnByName(const char16_t* name, std::size_t length);
    bool SetNextStyleByName(const char16_t* name, std::size_t length);
    bool SetCharacterStyleByName(const char16_t* name, std::size_t length);
    // kInvalidUID clears it (false); a style's attributes are merged into the set.
    bool SetCharacterStyle(UID style);
    UID GetCharacterStyle() const { return characterStyle_; }

private:
    UID characterStyle_;
};
