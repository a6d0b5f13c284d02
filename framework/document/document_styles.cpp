// The document wrapper's text styles: lookups by name, defaults, counts and names.
#include "framework/document/document_styles.h"

#include <functional>
#include <vector>

#include "framework/document/zu_document.h"
#include "host/core/session.h"
#include "host/text/text_styles.h"

namespace {

InterfacePtr<IStyleTree> QueryTree(const UIDRef& workspace, PMIID treeIID) {
    // A workspace without a database gives a null tree, which the callers test for or hand to
    // WalkTree, where it means no styles.
    if (workspace.GetDataBase() == nullptr) return InterfacePtr<IStyleTree>();
    return InterfacePtr<IStyleTree>(workspace, treeIID);
}

UIDRef WorkspaceRef(const ZuDocument& document) {
    InterfacePtr<IDocument> host(document.QueryHostDocument());
    // The empty reference for a missing host document flows through QueryTree as a null tree, so
    // counts become 0 and lookups kInvalidUID without a check of their own.
    return host ? host->GetDocWorkSpace() : UIDRef();
}

// Calls visit(style UID, style info, in root group) for every style of the tree in
// depth-first order; visit returns false to stop. False when it stopped.
bool WalkGroup(const IStyleGroup* group, bool isRoot,
               const std::function<bool(UID, const IStyleInfo&, bool)>& visit) {
    for (int32_t i = 0; i < group->GetNodeCount(); ++i) {
        InterfacePtr<IPMUnknown> node(group->QueryNode(i));
        InterfacePtr<IStyleInfo> info(node, IStyleInfo::kIID);
        if (!info) continue;
        const int32_t kind = info->GetNodeKind();
        if (kind == kStyleGroupNode || kind == kStyleRootGroupNode) {
            InterfacePtr<IStyleGroup> inner(node, IStyleGroup::kIID);
            // Passing false marks everything below as outside the root group, however deep. A
            // false result is handed up through each level, so a visitor that stops ends the whole
            // walk and not just this group.
            if (inner && !WalkGroup(inner.get(), false, visit)) return false;
        } else if (kind == kStyleNode) {
            if (!visit(group->GetNodeUID(i), *info, isRoot)) return false;
        }
    }
    return true;
}

void WalkTree(const IStyleTree* tree, const std::function<bool(UID, const IStyleInfo&, bool)>& visit) {
    InterfacePtr<IStyleGroup> root(tree != nullptr ? tree->QueryRootGroup() : nullptr);
    // Whether the visitor stopped the walk is the visitor's own business.
    if (root) (void)WalkGroup(root.get(), true, visit);
}

bool HasSeparator(const PMString& name) { return name.View().find(kStylePathSeparator) != std::u16string_view::npos; }

PMString PlainName(const char16_t* name, std::size_t length) {
    // A null name becomes an empty string, which the lookups reject before they search. The name
    // is marked untranslatable so that it is treated as literal text.
    PMString s = name != nullptr ? PMString(name, length) : PMString();
    s.SetTranslatable(false);
    return s;
}

// Tells whether a name identifies one style by the rules of FindStyleInTree without firstMatch. It
// does not promise that the style exists: a path is accepted unchecked, and a plain name with no
// match also gives true.
bool IsUnambiguous(const ZuDocument& document, PMIID treeIID, const char16_t* name, std::size_t length) {
    const PMString wanted = PlainName(name, length);
    if (wanted.empty()) return false;
    if (HasSeparator(wanted)) return true;
    InterfacePtr<IStyleTree> tree = QueryTree(WorkspaceRef(document), treeIID);
    if (!tree) return true;
    bool atRoot = false;
    int32_t matches = 0;
    WalkTree(tree.get(), [&](UID, const IStyleInfo& info, bool inRoot) {
        if (!info.GetName(0).IsEqual(wanted, false, false)) return true;
        ++matches;
        atRoot = atRoot || inRoot;
        return true;
    });
    // A root style settles the matter however many groups repeat its name. "Body" at the root and
    // in one group gives true; "Body" in two groups and not at the root gives 2 matches and false.
    return atRoot || matches < 2;
}

int32_t CountStyles(const ZuDocument& document, PMIID treeIID) {
    InterfacePtr<IStyleTree> tree = QueryTree(WorkspaceRef(document), treeIID);
    int32_t count = 0;
    WalkTree(tree.get(), [&count](UID, const IStyleInfo&, bool) {
        ++count;
        return true;
    });
    return count;
}

UID StyleAt(const ZuDocument& document, PMIID treeIID, int32_t n) {
    InterfacePtr<IStyleTree> tree = QueryTree(WorkspaceRef(document), treeIID);
    UID found = kInvalidUID;
    int32_t index = 0;
    // Without this test a negative n would fail the comparison below at once and return the first
    // style.
    if (n < 0) return found;
    WalkTree(tree.get(), [&](UID uid, const IStyleInfo&, bool) {
        // For n = 2 the styles at 0 and 1 are passed over and the third is taken, then the walk
        // stops. The order is the one CountStyles counts in, so valid positions run from 0 to the
        // count less one; beyond that the result stays kInvalidUID.
        if (index++ < n) return true;
        found = uid;
        return false;
    });
    return found;
}

UID DefaultStyle(const ZuDocument& document, PMIID treeIID) {
    InterfacePtr<IStyleTree> tree = QueryTree(WorkspaceRef(document), treeIID);
    return tree ? tree->GetDefaultStyleUID() : kInvalidUID;
}

}  // namespace

// A name with a separator is looked up as a path only. A plain name is searched in the whole tree:
// a style in the root group wins, then a sole match, then, only with firstMatch, the first match
// in depth-first order.
UID FindStyleInTree(const PMString& name, const UIDRef& workspace, PMIID treeIID, bool firstMatch) {
    InterfacePtr<IStyleTree> tree = QueryTree(workspace, treeIID);
    if (!tree) return kInvalidUID;
    if (HasSeparator(name)) {
        const UID uid = tree->FindByFullPath(name, 0);
        InterfacePtr<IStyleInfo> info(workspace.GetDataBase(), uid);
        // The path may lead to something other than a style, such as a group, and that counts as
        // not found.
        return info && info->GetNodeKind() == kStyleNode ? uid : kInvalidUID;
    }
    UID atRoot = kInvalidUID;
    std::vector<UID> collected;
    WalkTree(tree.get(), [&](UID uid, const IStyleInfo& info, bool inRoot) {
        if (!info.GetName(0).IsEqual(name, false, false)) return true;
        collected.push_back(uid);
        // The walk goes on after a root match, so if the root held several matches the last one
        // would be returned.
        if (inRoot) atRoot = uid;
        return true;
    });
    if (atRoot != kInvalidUID) return atRoot;
    // Two matches in different groups give kInvalidUID without firstMatch, since neither can be
    // preferred; with it the one met first is returned.
    if (collected.size() == 1 || (firstMatch && !collected.empty())) return collected.front();
    return kInvalidUID;
}

UID ZuDocument::FindCharacterStyle(const char16_t* name, std::size_t length) const {
    const PMString wanted = PlainName(name, length);
    // firstMatch is false, so a name shared by several groups finds nothing;
    // IsCharacterStyleNameUnambiguous lets a caller tell that case from a missing style.
    return wanted.empty() ? kInvalidUID : FindStyleInTree(wanted, WorkspaceRef(*this), kIID_ICHARSTYLETREE, false);
}

UID ZuDocument::FindParagraphStyle(const char16_t* name, std::size_t length) const {
    const PMString wanted = PlainName(name, length);
    return wanted.empty() ? kInvalidUID : FindStyleInTree(wanted, WorkspaceRef(*this), kIID_IPARASTYLETREE, false);
}

bool ZuDocument::IsCharacterStyleNameUnambiguous(const char16_t* name, std::size_t length) const {
    return IsUnambiguous(*this, kIID_ICHARSTYLETREE, name, length);
}

bool ZuDocument::IsParagraphStyleNameUnambiguous(const char16_t* name, std::size_t length) const {
    return IsUnambiguous(*this, kIID_IPARASTYLETREE, name, length);
}

UID ZuDocument::GetDefaultCharacterStyle() const { return DefaultStyle(*this, kIID_ICHARSTYLETREE); }
UID ZuDocument::GetDefaultParagraphStyle() const { return DefaultStyle(*this, kIID_IPARASTYLETREE); }
int32_t ZuDocument::GetStyleCount() const { return CountStyles(*this, kIID_ICHARSTYLETREE); }
int32_t ZuDocument::CountParagraphStyles() const { return CountStyles(*this, kIID_IPARASTYLETREE); }
// n is a position in the depth-first walk, not a lasting identifier: adding or moving a style can
// shift the ones after it.
UID ZuDocument::GetCharacterStyleAt(int32_t n) const { return StyleAt(*this, kIID_ICHARSTYLETREE, n); }
UID ZuDocument::GetParagraphStyleAt(int32_t n) const { return StyleAt(*this, kIID_IPARASTYLETREE, n); }

ustring ZuDocument::GetStyleName(UID style) const {
    InterfacePtr<IStyleInfo> info(database_, style);
    // Gives the full path, not the plain name, so equally named styles in different groups can be
    // told apart. Empty when the UID has no style info.
    return info ? ustring(std::u16string(info->GetFullPath(0).View())) : ustring();
}
