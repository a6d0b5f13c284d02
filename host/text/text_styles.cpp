// Style trees, groups and styles, their resolution, and a new document's default styles.
#include "host/text/text_styles.h"

#include <set>
#include <utility>
#include <vector>

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/core/subject.h"
#include "host/text/attribute_registry.h"
#include "host/text/object_styles.h"
#include "host/text/text_records.h"

using namespace text_records;

namespace {

// Longer chains and deeper trees than this are damage (and refused by the check on open).
constexpr int kMaxDepth = 1000;

UIDRef WorkspaceOf(IDataBase* db) {
    if (db == nullptr) return UIDRef();
    InterfacePtr<IDocument> doc(db, db->GetRootUID());
    return doc ? doc->GetDocWorkSpace() : UIDRef();
}

// Duplicate checks and path lookups share this comparison, so two names that a group would refuse
// side by side are also one name in a path.
bool SameName(const PMString& a, const PMString& b) { return a.Compare(false, b) == 0; }

// A separator inside a name would be taken by FindPath for a step into a group, and an empty part
// ends its search, so neither kind of name could be reached by path.
bool ValidName(const PMString& name) {
    return !name.empty() && name.View().find(kStylePathSeparator) == std::u16string_view::npos;
}

// Holds a style's stored record. Setters that can refuse a value do so before PreDirty, so a
// refused call leaves the style untouched, and PreDirty comes before the change, while the old
// values still stand.
class PersistStyle final : public CPMUnknown<ITextStyle> {
public:
    explicit PersistStyle(IPMUnknown* boss) : CPMUnknown(boss) {}

    UID GetBasedOn() const override { return record_.basedOn; }
    UID GetNextStyle() const override { return record_.next; }
    PMString GetName() const override { return record_.name; }
    TextStyleKind GetStyleKind() const override { return static_cast<TextStyleKind>(record_.kind); }
    bool SetName(const PMString& name) override;
    bool SetBasedOn(UID style) override;
    // Takes the UID as it is, even one that closes a loop. Code that follows based-on links
    // therefore needs its own stop, as SetBasedOn has in its depth limit and the resolver in its
    // set of visited styles.
    void SetBasedOnUnchecked(UID style) {
        PreDirty();
        record_.basedOn = style;
    }
    // The next style must be of the same kind, and kInvalidUID clears it. Naming the style itself
    // is allowed: unlike based-on links, next links are not followed here, so a loop among them
    // does no harm.
    bool SetNextStyle(UID style) override {
        if (style != kInvalidUID && !TextStyles::IsStyle(::GetDataBase(this), style, GetStyleKind())) return false;
        PreDirty();
        record_.next = style;
        return true;
    }
    void SetAttributes(const AttributeBossList& attributes) override {
        PreDirty();
        record_.attributes = attributes;
    }

    const StyleRecord& Record() const { return record_; }
    // Only while the style is made (it is not in its group yet).
    void Init(TextStyleKind kind, UID parent, const PMString& name) {
        // The name is not checked here: NewStyle has already tested it and looked for a duplicate
        // in the group. The based-on and next links stay as they were, invalid in a new record.
        PreDirty();
        record_.kind = kind;
        record_.parent = parent;
        record_.name = name;
        record_.name.SetTranslatable(false);
    }

    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.Xfer(stream);
        // A failed read may have filled some of the fields, so the record goes back to its
        // defaults instead of mixing stored and old values.
        if (stream->IsReading() && !Good(stream)) record_ = StyleRecord{};
    }

private:
    StyleRecord record_;
};

// A group lists its styles and subgroups together, so one name cannot serve both a style and a
// subgroup in it. Each link is kept twice, as an entry here and as the parent in the child:
// FindPath goes down by entries, FullPathOf goes up by parents. A change to one side needs the
// same change to the other.
class PersistStyleGroup final : public CPMUnknown<IStyleGroup> {
public:
    explicit PersistStyleGroup(IPMUnknown* boss) : CPMUnknown(boss) {}

    // Asks for the plain IPMUnknown because a node may be a style or a group. An index out of
    // range gives null.
    IPMUnknown* QueryNode(int32_t index) const override {
        const UID uid = GetNodeUID(index);
        return uid ? InstantiateInterface(::GetDataBase(this), uid, kIID_IUNKNOWN) : nullptr;
    }
    UID GetNodeUID(int32_t index) const override {
        return index >= 0 && index < GetNodeCount() ? record_.entries[static_cast<std::size_t>(index)] : kInvalidUID;
    }
    int32_t GetNodeCount() const override { return static_cast<int32_t>(record_.entries.size()); }

    const StyleGroupRecord& Record() const { return record_; }
    void Init(int32_t nodeKind, TextStyleKind kind, UID parent, const PMString& name) {
        PreDirty();
        record_.nodeKind = nodeKind;
        record_.styleKind = kind;
        record_.parent = parent;
        record_.name = name;
        record_.name.SetTranslatable(false);
    }
    // Adds without looking for a duplicate; NewGroup and NewStyle call FindEntry first.
    void AddNode(UID node) {
        PreDirty();
        record_.entries.push_back(node);
    }
    // The entry of a name, other than the one given; kInvalidUID when none.
    UID FindEntry(const PMString& name, UID other = kInvalidUID) const;

    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.Xfer(stream);
        if (stream->IsReading() && !Good(stream)) record_ = StyleGroupRecord{};
    }

private:
    StyleGroupRecord record_;
};

// Null for a UID that is no style of this implementation, such as a group, so callers need to test
// only the one pointer. The pointer carries no reference of its own.
PersistStyle* StyleOf(IDataBase* db, UID uid) {
    InterfacePtr<ITextStyle> style(db, uid);
    return dynamic_cast<PersistStyle*>(style.get());  // the database keeps the object alive
}

PersistStyleGroup* GroupOf(IDataBase* db, UID uid) {
    InterfacePtr<IStyleGroup> group(db, uid);
    return dynamic_cast<PersistStyleGroup*>(group.get());
}

// Goes through IStyleInfo because both styles and groups have it. A node that cannot be had gives
// an empty name, which matches no valid name in FindEntry.
PMString NameOf(IDataBase* db, UID uid) {
    InterfacePtr<IStyleInfo> info(db, uid);
    return info ? info->GetName() : PMString();
}

// Searches this group alone, not its subgroups, and the first match in entry order wins. The
// second argument lets a style being renamed pass over itself, so giving "Body" the name "Body"
// again is accepted.
UID PersistStyleGroup::FindEntry(const PMString& name, UID other) const {
    IDataBase* db = ::GetDataBase(this);
    for (UID entry : record_.entries)
        if (entry != other && SameName(NameOf(db, entry), name)) return entry;
    return kInvalidUID;
}

bool PersistStyle::SetName(const PMString& name) {
    if (!ValidName(name)) return false;
    const PersistStyleGroup* group = GroupOf(::GetDataBase(this), record_.parent);
    // Only siblings count: the same name may stand in another group, since the full paths differ.
    // A style whose parent group cannot be found skips this test.
    if (group != nullptr && group->FindEntry(name, ::GetUID(this)) != kInvalidUID) return false;
    PreDirty();
    record_.name = name;
    record_.name.SetTranslatable(false);
    return true;
}

// Follows the chain from the proposed base to its end before changing anything. If B is based on
// A, then basing A on B looks at B, then meets A itself and is refused. A style based on itself is
// refused at the first step, and kInvalidUID removes the base.
bool PersistStyle::SetBasedOn(UID style) {
    IDataBase* db = ::GetDataBase(this);
    if (style != kInvalidUID) {
        if (!TextStyles::IsStyle(db, style, GetStyleKind())) return false;
        const UID self = ::GetUID(this);
        UID at = style;
        for (int depth = 0; at != kInvalidUID; ++depth) {
            const PersistStyle* s = StyleOf(db, at);
            // The depth limit ends the walk when the chain holds a loop that does not pass through
            // this style. A link to something that is no style refuses the base too.
            if (at == self || s == nullptr || depth > kMaxDepth) return false;
            at = s->Record().basedOn;
        }
    }
    PreDirty();
    record_.basedOn = style;
    return true;
}

// The full path of a node: the names of its groups below the root, then its own.
PMString FullPathOf(IDataBase* db, UID node) {
    // Names are gathered from the node upwards and joined in reverse: Body in the group Text gives
    // {Body, Text}, then Text, the separator and Body. FindPath resolves such a path from the root
    // group.
    std::vector<PMString> names;
    UID at = node;
    for (int depth = 0; at != kInvalidUID && depth <= kMaxDepth; ++depth) {
        InterfacePtr<IStyleInfo> info(db, at);
        // The root group adds no name, so a path starts with the first group below it, and the
        // root's own path is empty.
        if (!info || info->GetNodeKind() == kStyleRootGroupNode) break;
        names.push_back(info->GetName());
        at = info->GetParentGroup();
    }
    PMString path;
    path.SetTranslatable(false);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path.Append(std::u16string_view(&kStylePathSeparator, 1));
        path.Append(*it);
    }
    return path;
}

// Keeps no state of its own. Each call finds the PersistStyle on the same boss and reads its
// record, so a rename shows here at once.
class StyleInfo final : public CPMUnknown<IStyleInfo> {
public:
    explicit StyleInfo(IPMUnknown* boss) : CPMUnknown(boss) {}
    PMString GetName(int32_t) const override { return Style() ? Style()->Record().name : PMString(); }
    PMString GetFullPath(int32_t) const override { return FullPathOf(::GetDataBase(this), ::GetUID(this)); }
    int32_t GetNodeKind() const override { return kStyleNode; }
    TextStyleKind GetStyleKind() const override {
        // Without a style to ask, the kind falls back to paragraph, the default of a fresh record
        // too.
        return Style() ? static_cast<TextStyleKind>(Style()->Record().kind) : kParagraphStyleKind;
    }
    UID GetParentGroup() const override { return Style() ? Style()->Record().parent : kInvalidUID; }

private:
    const PersistStyle* Style() const {
        InterfacePtr<ITextStyle> style(this, ITextStyle::kIID);
        return dynamic_cast<const PersistStyle*>(style.get());
    }
};

class GroupStyleInfo final : public CPMUnknown<IStyleInfo> {
public:
    explicit GroupStyleInfo(IPMUnknown* boss) : CPMUnknown(boss) {}
    PMString GetName(int32_t) const override { return Group() ? Group()->Record().name : PMString(); }
    PMString GetFullPath(int32_t) const override { return FullPathOf(::GetDataBase(this), ::GetUID(this)); }
    // The kind comes from the record because root groups and ordinary groups share one boss.
    // FullPathOf stops at the root by this value.
    int32_t GetNodeKind() const override { return Group() ? Group()->Record().nodeKind : kStyleGroupNode; }
    TextStyleKind GetStyleKind() const override {
        return Group() ? static_cast<TextStyleKind>(Group()->Record().styleKind) : kParagraphStyleKind;
    }
    UID GetParentGroup() const override { return Group() ? Group()->Record().parent : kInvalidUID; }

private:
    const PersistStyleGroup* Group() const {
        InterfacePtr<IStyleGroup> group(this, IStyleGroup::kIID);
        return dynamic_cast<const PersistStyleGroup*>(group.get());
    }
};

// Hands out a pointer into the style's own record, not a copy, so a later SetAttributes changes
// what the caller sees. The list holds only what the style sets itself; inherited values come from
// the resolver.
class StyleAttributes final : public CPMUnknown<IStyleAttributes> {
public:
    explicit StyleAttributes(IPMUnknown* boss) : CPMUnknown(boss) {}
    const AttributeBossList* GetAttributeList() const override {
        InterfacePtr<ITextStyle> style(this, ITextStyle::kIID);
        const auto* s = dynamic_cast<const PersistStyle*>(style.get());
        return s != nullptr ? &s->Record().attributes : nullptr;
    }
};

UID FindPath(IDataBase* db, UID root, const PMString& path);

template <TextStyleKind Kind, class Interface = IStyleTree, class Record = StyleTreeRecord>
class PersistStyleTree : public CPMUnknown<Interface> {
public:
    // The template's kind decides which styles the tree accepts. A Record type must have
    // rootGroup, defaultStyle and Xfer; the object style tree passes a larger one for its extra
    // styles.
    explicit PersistStyleTree(IPMUnknown* boss) : CPMUnknown<Interface>(boss) {}

    IStyleGroup* QueryRootGroup() const override {
        return static_cast<IStyleGroup*>(InstantiateInterface(::GetDataBase(this), record_.rootGroup, IStyleGroup::kIID));
    }
    UID GetDefaultStyleUID() const override { return record_.defaultStyle; }
    UID FindByFullPath(const PMString& path, int32_t) const override {
        return FindPath(::GetDataBase(this), record_.rootGroup, path);
    }
    UID GetRootGroupUID() const override { return record_.rootGroup; }
    bool SetDefaultStyleUID(UID style) override { return Set(style, &record_.defaultStyle); }

    void SetRootGroup(UID group) {
        // The base class depends on a template parameter, so its members are found only through
        // this->.
        this->PreDirty();
        record_.rootGroup = group;
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.Xfer(stream);
        if (stream->IsReading() && !Good(stream)) record_ = Record{};
    }

protected:
    // The field must belong to record_, as PreDirty covers this object alone. A style of another
    // kind is refused, and so is kInvalidUID, so a style once set here can be replaced but not
    // cleared.
    bool Set(UID style, UID* field) {
        if (!TextStyles::IsStyle(::GetDataBase(this), style, Kind)) return false;
        this->PreDirty();
        *field = style;
        return true;
    }
    Record record_;
};

class PersistObjectStyleTree final
    : public PersistStyleTree<kObjectStyleKind, IObjectStyleTree, ObjectStyleTreeRecord> {
public:
    explicit PersistObjectStyleTree(IPMUnknown* boss) : PersistStyleTree(boss) {}
    UID GetNoneStyleUID() const override { return record_.noneStyle; }
    UID GetTextFrameStyleUID() const override { return record_.textFrameStyle; }
    bool SetNoneStyleUID(UID style) override { return Set(style, &record_.noneStyle); }
    bool SetTextFrameStyleUID(UID style) override { return Set(style, &record_.textFrameStyle); }
};

// Takes one part of the path per turn and looks it up in the group found so far. For a path of two
// parts, the first is sought in the root and must be a group, the second is sought in that group.
// The result may be a group as well as a style, so a caller that needs a style must check it with
// IsStyle.
UID FindPath(IDataBase* db, UID root, const PMString& path) {
    UID at = root;
    std::u16string_view rest = path.View();
    if (rest.empty() || at == kInvalidUID) return kInvalidUID;
    while (true) {
        const std::size_t cut = rest.find(kStylePathSeparator);
        // On the last part cut is npos, and substr then takes all that remains.
        const PMString part(rest.substr(0, cut));
        const PersistStyleGroup* group = GroupOf(db, at);
        // A leading, trailing or doubled separator yields an empty part and ends the search. The
        // null test catches a path that tries to go on below a style.
        if (part.empty() || group == nullptr) return kInvalidUID;
        at = group->FindEntry(part);
        if (at == kInvalidUID || cut == std::u16string_view::npos) return at;
        rest.remove_prefix(cut + 1);
    }
}

using ParaStyleTree = PersistStyleTree<kParagraphStyleKind>;
using CharStyleTree = PersistStyleTree<kCharacterStyleKind>;
using ObjectStyleTree = PersistObjectStyleTree;

class StyleResolver final : public CPMUnknown<IStyleResolver> {
public:
    explicit StyleResolver(IPMUnknown* boss) : CPMUnknown(boss) {}
    // A style that cannot be found gives an empty list, not null.
    std::unique_ptr<AttributeBossList> CreateResolvedList(UID style) const override {
        auto list = std::make_unique<AttributeBossList>();
        MergeStyleAttributes(style, list.get());
        return list;
    }
    void MergeStyleAttributes(UID style, AttributeBossList* into) const override {
        if (into == nullptr) return;
        IDataBase* db = ::GetDataBase(this);
        std::vector<const PersistStyle*> chain;
        std::set<UID> seen;
        // The insertion fails for a style met before, which ends the walk on a based-on loop; each
        // style is thus merged once. A broken link ends it too, and the styles gathered up to
        // there still count.
        for (UID at = style; at != kInvalidUID && seen.insert(at).second;) {
            const PersistStyle* s = StyleOf(db, at);
            if (s == nullptr) break;
            chain.push_back(s);
            at = s->Record().basedOn;
        }
        // From the root of the chain to the style itself, so the nearest value wins.
        AttributeBossList resolved;
        // With a base that sets size 12 and leading 14, and a style that sets size 9, the result
        // is size 9 and leading 14.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) resolved.ApplyAttributes(&(*it)->Record().attributes);
        // The chain is resolved apart and then laid over the caller's list, so its values replace
        // those already there for the same attributes.
        into->ApplyAttributes(&resolved);
    }
};

// StyleInfo and StyleAttributes ask their own boss for ITextStyle, so they work only on a boss
// that also carries PersistStyle; GroupStyleInfo needs IStyleGroup in the same way.
const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kStyleBoss,
                                  kInvalidClass,
                                  {{ITextStyle::kIID, kPersistStyleImpl},
                                   {IStyleAttributes::kIID, kStyleAttributesImpl},
                                   {IStyleInfo::kIID, kStyleInfoImpl},
                                   {ISubject::kIID, kSubjectImpl}},
                                  "kStyleBoss"}},
    HostClassLink{ClassDefinition{kStyleGroupBoss,
                                  kInvalidClass,
                                  {{IStyleGroup::kIID, kPersistStyleGroupImpl}, {IStyleInfo::kIID, kGroupStyleInfoImpl}},
                                  "kStyleGroupBoss"}},
};

TextStyles::DefaultObjectFinder gFontFamilyFinder = nullptr;
TextStyles::DefaultObjectFinder gLanguageFinder = nullptr;

// The trees go on the document's workspace and the resolver on the document itself. QueryTree
// depends on this, as it looks for the trees on the workspace.
struct StyleAddIns {
    StyleAddIns() {
        HostAddInDefinitions().push_back(AddInDefinition{
            kDocWorkspaceBoss,
            {{kIID_IPARASTYLETREE, kPersistParaStyleTreeImpl},
             {kIID_ICHARSTYLETREE, kPersistCharStyleTreeImpl},
             {kIID_IOBJECTSTYLETREE, kPersistObjectStyleTreeImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kDocBoss, {{IStyleResolver::kIID, kStyleResolverImpl}}});
    }
};
const StyleAddIns gAddIns;

template <class Tree>
Tree* TreeImplOf(IDataBase* db, TextStyleKind kind) {
    // Each tree type is a class of its own, so asking for ParaStyleTree with the character kind
    // gives null. The pointer returned holds no reference.
    InterfacePtr<IStyleTree> tree(TextStyles::QueryTree(db, kind));
    return dynamic_cast<Tree*>(tree.get());
}

}  // namespace

// Classes with a stored record and a ReadWrite take the persist form of the macro; those that only
// read another interface take the plain one.
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistStyle, kPersistStyleImpl)
REGISTER_HOST_IMPLEMENTATION(StyleAttributes, kStyleAttributesImpl)
REGISTER_HOST_IMPLEMENTATION(StyleInfo, kStyleInfoImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistStyleGroup, kPersistStyleGroupImpl)
REGISTER_HOST_IMPLEMENTATION(GroupStyleInfo, kGroupStyleInfoImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(ParaStyleTree, kPersistParaStyleTreeImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(CharStyleTree, kPersistCharStyleTreeImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(ObjectStyleTree, kPersistObjectStyleTreeImpl)
REGISTER_HOST_IMPLEMENTATION(StyleResolver, kStyleResolverImpl)

namespace TextStyles {

PMIID TreeIID(TextStyleKind kind) {
    if (kind == kObjectStyleKind) return kIID_IOBJECTSTYLETREE;
    return kind == kCharacterStyleKind ? kIID_ICHARSTYLETREE : kIID_IPARASTYLETREE;
}

// The caller receives a reference, which the callers here hand to an InterfacePtr.
IStyleTree* QueryTree(IDataBase* db, TextStyleKind kind) {
    const UIDRef workspace = WorkspaceOf(db);
    return static_cast<IStyleTree*>(InstantiateInterface(workspace.GetDataBase(), workspace.GetUID(), TreeIID(kind)));
}

// The check behind based-on, next and default styles. A group, a style of another kind,
// kInvalidUID and a null database all give false.
bool IsStyle(IDataBase* db, UID uid, TextStyleKind kind) {
    const PersistStyle* style = db != nullptr && uid != kInvalidUID ? StyleOf(db, uid) : nullptr;
    return style != nullptr && style->Record().kind == kind;
}

bool MakeTrees(IDataBase* db) {
    auto* para = TreeImplOf<ParaStyleTree>(db, kParagraphStyleKind);
    auto* chars = TreeImplOf<CharStyleTree>(db, kCharacterStyleKind);
    auto* objects = TreeImplOf<ObjectStyleTree>(db, kObjectStyleKind);
    // All three trees are tested before a group is made, so a document that already has a root
    // group in one of them is refused unchanged.
    if (para == nullptr || chars == nullptr || objects == nullptr || para->GetRootGroupUID() ||
        chars->GetRootGroupUID() || objects->GetRootGroupUID())
        return false;
    for (TextStyleKind kind : {kParagraphStyleKind, kCharacterStyleKind, kObjectStyleKind}) {
        InterfacePtr<IStyleGroup> root(static_cast<IStyleGroup*>(CreateObject(db, kStyleGroupBoss, IStyleGroup::kIID)));
        auto* group = dynamic_cast<PersistStyleGroup*>(root.get());
        if (group == nullptr) return false;
        // A root has neither parent nor name. It is set up by Init directly, since NewGroup would
        // refuse the empty name and the missing parent.
        group->Init(kStyleRootGroupNode, kind, kInvalidUID, PMString());
        if (kind == kParagraphStyleKind) para->SetRootGroup(::GetUID(root));
        else if (kind == kCharacterStyleKind) chars->SetRootGroup(::GetUID(root));
        else objects->SetRootGroup(::GetUID(root));
    }
    return true;
}

UID NewGroup(IDataBase* db, UID parent, const PMString& name) {
    PersistStyleGroup* group = GroupOf(db, parent);
    if (group == nullptr || !ValidName(name) || group->FindEntry(name) != kInvalidUID) return kInvalidUID;
    InterfacePtr<IStyleGroup> made(static_cast<IStyleGroup*>(CreateObject(db, kStyleGroupBoss, IStyleGroup::kIID)));
    auto* child = dynamic_cast<PersistStyleGroup*>(made.get());
    if (child == nullptr) return kInvalidUID;
    // The kind comes from the parent group, never from the caller, so everything made below a root
    // keeps that root's kind.
    child->Init(kStyleGroupNode, static_cast<TextStyleKind>(group->Record().styleKind), parent, name);
    group->AddNode(::GetUID(made));
    return ::GetUID(made);
}

// All refusals come before CreateObject, so a refused call leaves no stray object behind. The name
// must be new among the parent's entries, and the base must be of the group's kind.
UID NewStyle(IDataBase* db, UID parent, const PMString& name, UID basedOn, const AttributeBossList& attributes) {
    PersistStyleGroup* group = GroupOf(db, parent);
    if (group == nullptr || !ValidName(name) || group->FindEntry(name) != kInvalidUID) return kInvalidUID;
    const auto kind = static_cast<TextStyleKind>(group->Record().styleKind);
    if (basedOn != kInvalidUID && !IsStyle(db, basedOn, kind)) return kInvalidUID;
    const ClassID cls = kind == kObjectStyleKind ? kObjectStyleBoss : kStyleBoss;
    InterfacePtr<ITextStyle> made(static_cast<ITextStyle*>(CreateObject(db, cls, ITextStyle::kIID)));
    auto* style = dynamic_cast<PersistStyle*>(made.get());
    if (style == nullptr) return kInvalidUID;
    // Init has to come before SetBasedOn, which compares the base with the style's own kind. A
    // fresh record says paragraph, so a character style's base would otherwise be refused.
    style->Init(kind, parent, name);
    // The based-on style was checked above, and a new style closes no chain.
    (void)style->SetBasedOn(basedOn);
    style->SetAttributes(attributes);
    // The style joins its group last, when its name, base and attributes are all in place.
    group->AddNode(::GetUID(made));
    return ::GetUID(made);
}

// Tests only that the first UID is a style; the new base is not looked at. False means there was
// no such style.
bool SetBasedOnUnchecked(IDataBase* db, UID style, UID basedOn) {
    InterfacePtr<ITextStyle> made(db, style);
    auto* persist = dynamic_cast<PersistStyle*>(made.get());
    if (persist == nullptr) return false;
    persist->SetBasedOnUnchecked(basedOn);
    return true;
}

// Returns the finder that was set before, so a caller can put it back. Null is allowed, and the
// defaults then name no font family.
DefaultObjectFinder SetDefaultFontFamilyFinder(DefaultObjectFinder finder) {
    return std::exchange(gFontFamilyFinder, finder);
}
DefaultObjectFinder SetDefaultLanguageFinder(DefaultObjectFinder finder) { return std::exchange(gLanguageFinder, finder); }

void AddDefaultStyles(IDataBase* db) {
    // MakeTrees refuses a document whose trees already have roots, so a second call adds no second
    // set of default styles.
    if (!MakeTrees(db)) return;
    InterfacePtr<IStyleTree> paraTree(QueryTree(db, kParagraphStyleKind));
    InterfacePtr<IStyleTree> charTree(QueryTree(db, kCharacterStyleKind));
    // Complete defaults: every registered attribute, then the font, size, leading and language.
    AttributeBossList defaults;
    // The registered attributes go in first, so that the values applied after them replace the
    // general ones for the font, size and language.
    for (const TextAttributeRow& row : TextAttributeRows()) {
        InterfacePtr<IPMUnknown> attr(NewTextAttribute(row.cls));
        defaults.ApplyAttribute(attr);
    }
    // Applies the value even when it is kInvalidUID, as it is without a finder or when the finder
    // finds nothing. The attribute is then still in the list.
    const auto setUID = [&defaults](ClassID cls, UID value) {
        InterfacePtr<ITextAttrUID> attr(static_cast<ITextAttrUID*>(CreateObject(cls, ITextAttrUID::kIID)));
        if (!attr) return;
        attr->Set(value);
        defaults.ApplyAttribute(attr);
    };
    setUID(kTextAttrFontFamilyBoss, gFontFamilyFinder ? gFontFamilyFinder(db, PMString(kDefaultFontFamilyName)) : kInvalidUID);
    setUID(kTextAttrLanguageBoss, gLanguageFinder ? gLanguageFinder(db, PMString(kDefaultLanguageName)) : kInvalidUID);
    if (InterfacePtr<ITextAttrString> face(static_cast<ITextAttrString*>(CreateObject(kTextAttrFontStyleBoss, ITextAttrString::kIID))); face) {
        face->Set(PMString(kDefaultFontStyleName));
        defaults.ApplyAttribute(face);
    }
    if (InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(CreateObject(kTextAttrPointSizeBoss, ITextAttrRealNumber::kIID))); size) {
        size->Set(kDefaultPointSize);
        defaults.ApplyAttribute(size);
    }
    // This style alone carries the complete defaults. A paragraph style whose chain ends here
    // therefore resolves to a value for each of them, however few it sets itself.
    const UID root = NewStyle(db, paraTree->GetRootGroupUID(), PMString("[Root Paragraph Style]"), kInvalidUID, defaults);
    // Sets nothing itself and takes all its values from the root style, so a change to the root
    // shows through it.
    const UID normal = NewStyle(db, paraTree->GetRootGroupUID(), PMString("[Default Paragraph Style]"), root,
                                AttributeBossList());
    // The root character style stays empty, so resolving it gives no values to lay over those of
    // the paragraph style.
    const UID rootChar = NewStyle(db, charTree->GetRootGroupUID(), PMString("[Root Character Style]"), kInvalidUID,
                                  AttributeBossList());
    // The styles were just made in these very trees, so they are taken.
    (void)paraTree->SetDefaultStyleUID(normal);
    (void)charTree->SetDefaultStyleUID(rootChar);
    AddDefaultObjectStyles(db);
}

}  // namespace TextStyles
