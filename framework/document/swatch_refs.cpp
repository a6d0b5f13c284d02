// Swatches and stroke styles of a document: built-in colours and stroke types by index, by
// name and back, and the colour and stroke references that resolve records to them.
#include "framework/document/swatch_refs.h"

#include <string_view>

#include "host/core/host.h"
#include "host/core/session.h"
#include "host/resources/stroke_styles.h"
#include "host/resources/swatch_utils.h"

namespace {

// The names of built-in colour indexes 4 to 9: the default process swatches.
constexpr std::u16string_view kProcessSwatchNames[] = {
    u"C=100 M=0 Y=0 K=0", u"C=0 M=100 Y=0 K=0",  u"C=0 M=0 Y=100 K=0",
    u"C=15 M=100 Y=100 K=0", u"C=75 M=5 Y=100 K=0", u"C=100 M=90 Y=10 K=0"};
// Index 4 is entry 0 of the name array and index 9 is entry 5, so an index is turned into an entry
// by subtracting this.
constexpr int32_t kFirstProcessIndex = 4;
// The index written for an invalid UID. GetBuiltInSwatch has no case for it, so it resolves back
// to kInvalidUID.
constexpr int32_t kNoColorIndex = 11;
constexpr int32_t kBuiltInStrokeCount = 11;

// The text is marked as not translatable so that the host takes it as it stands and does not look
// it up as a string key.
PMString Plain(std::u16string_view text) {
    PMString s(text);
    s.SetTranslatable(false);
    return s;
}

InterfacePtr<ISwatchUtils> SwatchUtils() {
    return InterfacePtr<ISwatchUtils>(static_cast<ISwatchUtils*>(UtilsBoss::QueryUtils(ISwatchUtils::kIID)));
}

// Null for a null database or when the host has no stroke style utilities, so callers test the
// table before using it.
InterfacePtr<IStrokeStyleTable> StrokeStyleTable(IDataBase* db) {
    if (db == nullptr) return nullptr;
    InterfacePtr<IStrokeStyleUtils> utils(
        static_cast<IStrokeStyleUtils*>(UtilsBoss::QueryUtils(IStrokeStyleUtils::kIID)));
    return utils ? InterfacePtr<IStrokeStyleTable>(utils->QueryStrokeStyleTable(db)) : nullptr;
}

// The reference is filled only when the table finds the name. Otherwise it is returned as
// constructed, which callers read as no style.
ZuStrokeStyleRef LookUpStrokeStyle(IDataBase* db, const PMString& name) {
    ZuStrokeStyleRef style;
    InterfacePtr<IStrokeStyleTable> table = StrokeStyleTable(db);
    int32_t entry = -1;
    if (table && table->FindByName(name, &entry, 1)) table->GetReference(entry, &style.typeClass, &style.style);
    return style;
}

// The index is not checked here. Callers keep it within 0 to 10, by a range test or by the bound
// of their loop.
PMString BuiltInStrokeKey(int32_t index) { return PMString(kBuiltInStrokeStyleNames[index]); }

// Adds the reference that the returned pointer then owns, so the caller's own reference is left
// untouched. A null document gives an empty pointer.
ZuRefPtr<ZuDocument> Hold(ZuDocument* document) {
    if (document != nullptr) document->AddRef();
    return ZuRefPtr<ZuDocument>(document);
}

}  // namespace

// ---- The document's swatches ----

UID ZuDocument::FindSwatch(const char16_t* name, std::size_t length) const {
    InterfacePtr<ISwatchUtils> utils = SwatchUtils();
    UID swatch;
    if (name == nullptr || database_ == nullptr || !utils ||
        !utils->FindSwatch(&swatch, Plain(std::u16string_view(name, length)), database_))
        return kInvalidUID;
    return swatch;
}

// Indexes 4 to 9 are found by name: 7 takes entry 3, "C=15 M=100 Y=100 K=0". They give kInvalidUID
// when the document has no swatch of that name. Indexes 0 to 3 are asked of the host directly and
// do not depend on a name.
UID ZuDocument::GetBuiltInSwatch(int32_t index) const {
    if (index >= kFirstProcessIndex && index < kFirstProcessIndex + 6) {
        const std::u16string_view name = kProcessSwatchNames[index - kFirstProcessIndex];
        return FindSwatch(name.data(), name.size());
    }
    InterfacePtr<ISwatchUtils> utils = SwatchUtils();
    if (!utils || database_ == nullptr) return kInvalidUID;
    switch (index) {
        case 0: return utils->GetNoneSwatchUID(database_);
        case 1: return utils->GetPaperSwatchUID(database_);
        case 2: return utils->GetBlackSwatchUID(database_);
        case 3: return utils->GetRegistrationSwatchUID(database_);
        default: return kInvalidUID;
    }
}

// Works back from a swatch to a record in three steps: the four reserved swatches by UID, then the
// process swatches by name, then the name itself. False means that the UID could not be
// identified, although the record is still filled.
bool ZuDocument::GetColorSpec(UID swatch, ZuColorSpec& spec) const {
    if (swatch == kInvalidUID) {
        spec.SetIndex(kNoColorIndex);
        return true;
    }
    InterfacePtr<ISwatchUtils> utils = SwatchUtils();
    const PMString name = utils ? utils->GetSwatchName(database_, swatch) : PMString();
    int32_t index = -1;
    // Comparing UIDs recognises the reserved swatches whatever their names are. The numbers must
    // agree with the switch in GetBuiltInSwatch, or a record would resolve to another swatch than
    // the one it came from.
    if (utils && swatch == utils->GetNoneSwatchUID(database_)) index = 0;
    else if (utils && swatch == utils->GetBlackSwatchUID(database_)) index = 2;
    else if (utils && swatch == utils->GetPaperSwatchUID(database_)) index = 1;
    else if (utils && swatch == utils->GetRegistrationSwatchUID(database_)) index = 3;
    // Neither a reserved swatch nor a named one: the record becomes index 2 (black) and the caller
    // learns of it by the result.
    if (index < 0 && name.empty()) {
        spec.SetIndex(2);
        return false;
    }
    // Runs only while no index is set, so a reserved swatch keeps its index and the first matching
    // name ends the search.
    for (int32_t i = 0; index < 0 && i < 6; ++i)
        if (name.View() == kProcessSwatchNames[i]) index = kFirstProcessIndex + i;
    if (index >= 0) spec.SetIndex(index);
    else spec.SetName(name.GrabUTF16Buffer(), name.size());
    // An index record carries the swatch's name as well, so it can be shown without another
    // lookup.
    spec.name.Set(name.GrabUTF16Buffer(), name.size());
    return true;
}

// ---- The document's stroke styles ----

ZuStrokeStyleRef ZuDocument::FindStrokeStyle(const char16_t* name, std::size_t length) const {
    if (name == nullptr) return ZuStrokeStyleRef{};
    return LookUpStrokeStyle(database_, Plain(std::u16string_view(name, length)));
}

// The range test must come before the key is built, since the key reads the name array at this
// index.
ZuStrokeStyleRef ZuDocument::GetBuiltInStrokeStyle(int32_t index) const {
    if (index < 0 || index >= kBuiltInStrokeCount) return ZuStrokeStyleRef{};
    return LookUpStrokeStyle(database_, BuiltInStrokeKey(index));
}

// The reverse of the two lookups above: a style whose name equals a built-in one becomes an index,
// any other a name. When the style cannot be found the record is left as it was.
bool ZuDocument::GetStrokeSpec(const ZuStrokeStyleRef& style, ZuStrokeSpec& spec) const {
    InterfacePtr<IStrokeStyleTable> table = StrokeStyleTable(database_);
    InterfacePtr<IStrokeStyleInfo> info(table ? table->QueryStyle(style.typeClass, style.style) : nullptr);
    if (!info) return false;
    const PMString name = info->GetName(1);
    for (int32_t i = 0; i < kBuiltInStrokeCount; ++i) {
        // The comparison respects case, so a style whose name differs from a built-in one only in
        // case is recorded by name.
        if (name.Compare(true, BuiltInStrokeKey(i)) == 0) {
            spec.SetIndex(i);
            return true;
        }
    }
    spec.SetName(name.GrabUTF16Buffer(), name.size());
    return true;
}

// ---- ZuColorRef ----

ZuColorRef::ZuColorRef(ZuDocument* document, UID swatch) : document_(Hold(document)), swatch_(swatch) {
    // A UID that is no swatch still gets a record (index 2).
    if (document_) (void)document_->GetColorSpec(swatch, spec_);
}

ZuColorRef::ZuColorRef(ZuDocument* document, const ZuColorSpec& spec) : spec_(spec), document_(Hold(document)) {}

// Only a valid result counts as kept. A failed lookup leaves swatch_ invalid, so the next call
// tries again and can succeed once the swatch exists.
UID ZuColorRef::GetSwatchUID() {
    // A reference made over a swatch without a document still returns that swatch.
    if (swatch_ != kInvalidUID || !document_) return swatch_;
    InterfacePtr<ISwatchUtils> utils = SwatchUtils();
    switch (spec_.kind) {
        case ZuColorSpec::kIndex: swatch_ = document_->GetBuiltInSwatch(spec_.index); break;
        case ZuColorSpec::kName: {
            const std::u16string_view name = spec_.name.View();
            swatch_ = document_->FindSwatch(name.data(), name.size());
            break;
        }
        case ZuColorSpec::kProcess: {
            InterfacePtr<IWorkspace> workspace(document_->QueryWorkspace());
            if (!utils || !workspace) break;
            const PMString name = Plain(spec_.name.View());
            const PMString reserved = Plain(u"");
            const double* c = spec_.process.components;
            // Zero means process; every other space value is taken as spot.
            const bool spot = spec_.process.space != 0;
            // Model 0 reads four components and 1 reads three. Every other value is treated as
            // LAB, also with three.
            switch (spec_.process.model) {
                case 0:
                    swatch_ = spot ? utils->GetSpotCMYKSwatch(workspace.get(), name, &c[0], &c[1], &c[2], &c[3], reserved)
                                   : utils->GetProcessCMYKSwatch(workspace.get(), name, &c[0], &c[1], &c[2], &c[3],
                                                                 reserved);
                    break;
                case 1:
                    swatch_ = spot ? utils->GetSpotRGBSwatch(workspace.get(), name, &c[0], &c[1], &c[2], reserved)
                                   : utils->GetProcessRGBSwatch(workspace.get(), name, &c[0], &c[1], &c[2], reserved);
                    break;
                default:
                    swatch_ = spot ? utils->GetSpotLabSwatch(workspace.get(), name, &c[0], &c[1], &c[2], reserved)
                                   : utils->GetProcessLabSwatch(workspace.get(), name, &c[0], &c[1], &c[2], reserved);
                    break;
            }
            break;
        }
        case ZuColorSpec::kTint: {
            if (spec_.tint.base == nullptr || !utils) break;
            // The base is resolved by a temporary reference of its own, so a tint's base may be of
            // any kind. A process colour as base is found or made first, and a base that is itself
            // a tint repeats this step.
            ZuColorRef base(document_.get(), *spec_.tint.base);
            const UID baseSwatch = base.GetSwatchUID();
            // Without a base swatch there is nothing to tint, and swatch_ stays invalid.
            if (baseSwatch != kInvalidUID)
                swatch_ = utils->GetTintSwatch(UIDRef(document_->GetDataBase(), baseSwatch), spec_.tint.tint);
            break;
        }
        default: break;
    }
    return swatch_;
}

// ---- ZuStrokeRef ----

ZuStrokeRef::ZuStrokeRef(ZuDocument* document, const ZuStrokeStyleRef& style)
    : document_(Hold(document)), style_(style) {
    // A style of no table keeps an empty record.
    if (document_) (void)document_->GetStrokeSpec(style, spec_);
}

ZuStrokeRef::ZuStrokeRef(ZuDocument* document, const ZuStrokeSpec& spec) : spec_(spec), document_(Hold(document)) {}

ZuStrokeStyleRef ZuStrokeRef::GetStrokeStyle() {
    // As with colours, only a style with a valid class is kept, so a name the table lacks is
    // looked up again on the next call.
    if (style_.typeClass != kInvalidClass || !document_) return style_;
    // A record of neither kind matches no branch and returns style_ unchanged.
    if (spec_.kind == ZuStrokeSpec::kIndex) {
        style_ = document_->GetBuiltInStrokeStyle(spec_.index);
    } else if (spec_.kind == ZuStrokeSpec::kName) {
        const std::u16string_view name = spec_.name.View();
        style_ = document_->FindStrokeStyle(name.data(), name.size());
    }
    return style_;
}
