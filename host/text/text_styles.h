// Paragraph and character styles: the two style trees of a document workspace, their groups
// and styles, and the resolution of a style's attributes along its based-on chain.
//
// Each tree (IStyleTree under kIID_IPARASTYLETREE or kIID_ICHARSTYLETREE on kDocWorkspaceBoss)
// has a root group, a default style and a lookup by full path: the names of the groups below
// the root and then the node's own, with U+E00B between them. Groups (kStyleGroupBoss) and
// styles (kStyleBoss) are objects of the document's database; every node answers IStyleInfo.
// A style holds its kind, name, group, based-on style, next style and its own attribute
// list. Names are not empty, hold no U+E00B and are unique within a group, and all of them
// match without regard to case. A style is based on a style of its own kind or on none; a
// based-on chain never comes back to where it started.
//
// A new document holds "[Root Paragraph Style]" (every registered attribute with its default,
// the font family and language found by the names below), "[Default Paragraph Style]" based on
// it (the paragraph default) and "[Root Character Style]" (empty; the character default), each
// in its tree's root group.
//
// Setters change persistent data (PreDirty): inside a command they can be undone.
#pragma once

#include <cstdint>
#include <memory>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/text/text_attributes.h"

class IDataBase;

// Object styles (object_styles.h) share the trees' model as a third kind.
enum TextStyleKind : int32_t { kParagraphStyleKind = 1, kCharacterStyleKind = 2, kObjectStyleKind = 3 };

// Node kinds (IStyleInfo op 23).
enum StyleNodeKind : int32_t { kStyleGroupNode = 1, kStyleNode = 2, kStyleRootGroupNode = 3 };

// U+E00B: separates the names of a full path.
inline constexpr char16_t kStylePathSeparator = 0xE00B;

class IStyleInfo : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTYLEINFO;
    // op 20: the node's own name (a root group's is empty); option is reserved (0).
    virtual PMString GetName(int32_t option = 0) const = 0;
    // op 22: the full path (for a style of a root group, its name).
    virtual PMString GetFullPath(int32_t option = 0) const = 0;
    // op 23: kStyleRootGroupNode, kStyleGroupNode or kStyleNode.
    virtual int32_t GetNodeKind() const = 0;

    virtual TextStyleKind GetStyleKind() const = 0;
    // The group the node is in; kInvalidUID for a root group.
    virtual UID GetParentGroup() const = 0;
};

class IStyleGroup : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTYLEGROUP;
    // op 3: the node object of an entry (a style or a group), with a reference; null past the end.
    virtual IPMUnknown* QueryNode(int32_t index) const = 0;
    // op 4: the entry's UID; kInvalidUID past the end.
    virtual UID GetNodeUID(int32_t index) const = 0;
    // op 6: the number of entries.
    virtual int32_t GetNodeCount() const = 0;
};

// On a document workspace under kIID_IPARASTYLETREE, kIID_ICHARSTYLETREE and (as
// IObjectStyleTree) kIID_IOBJECTSTYLETREE; pass the IID.
class IStyleTree : public IPMUnknown {
public:
    // op 3: the root group, with a reference; null for a workspace without styles.
    virtual IStyleGroup* QueryRootGroup() const = 0;
    // op 6: the default style.
    virtual UID GetDefaultStyleUID() const = 0;
    // op 8: the node of a full path, names matched without regard to case; kInvalidUID when
    // none (an empty name, an empty part, an unknown name). option is reserved (0).
    virtual UID FindByFullPath(const PMString& path, int32_t option = 0) const = 0;

    virtual UID GetRootGroupUID() const = 0;
    // Only a style of the tree's kind is taken; false otherwise.
    virtual bool SetDefaultStyleUID(UID style) = 0;
};

// The object style tree: besides the default (op 6, "[Graphics Frame]"), the defaults for
// other items (op 4, "[None]") and for text frames (op 14, "[Text Frame]").
class IObjectStyleTree : public IStyleTree {
public:
    static constexpr PMIID kIID = kIID_IOBJECTSTYLETREE;
    virtual UID GetNoneStyleUID() const = 0;       // op 4
    virtual UID GetTextFrameStyleUID() const = 0;  // op 14
    // Only object styles are taken; false otherwise.
    virtual bool SetNoneStyleUID(UID style) = 0;
    virtual bool SetTextFrameStyleUID(UID style) = 0;
};

class ITextStyle : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTSTYLE;
    virtual UID GetBasedOn() const = 0;    // op 3: kInvalidUID for a root style
    virtual UID GetNextStyle() const = 0;  // op 4: kInvalidUID for none
    virtual PMString GetName() const = 0;  // op 7

    virtual TextStyleKind GetStyleKind() const = 0;
    // False, nothing changed, for an empty name, one with U+E00B or one a sibling has.
    virtual bool SetName(const PMString& name) = 0;
    // False, nothing changed, for a UID that is no style of this kind or that would make the
    // chain come back to this style.
    virtual bool SetBasedOn(UID style) = 0;
    // False for a UID that is no style of this kind (kInvalidUID clears it).
    virtual bool SetNextStyle(UID style) = 0;
    virtual void SetAttributes(const AttributeBossList& attributes) = 0;
};

class IStyleAttributes : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTYLEATTRIBUTES;
    // op 12: the style's own attributes (not resolved); valid until the style changes.
    virtual const AttributeBossList* GetAttributeList() const = 0;
};

// On a document's root.
class IStyleResolver : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTYLERESOLVER;
    // op 3: a new list of the style's attributes resolved along its based-on chain (the
    // nearest style's value wins); empty for a UID that is no style.
    virtual std::unique_ptr<AttributeBossList> CreateResolvedList(UID style) const = 0;
    // op 4: the style's resolved attributes applied into the list, replacing its own.
    virtual void MergeStyleAttributes(UID style, AttributeBossList* into) const = 0;
};

// The stand-in's making of styles, inside or outside commands.
namespace TextStyles {

// The tree interface of a kind.
PMIID TreeIID(TextStyleKind kind);
// The tree of a kind on a document's workspace, with a reference; null when none.
IStyleTree* QueryTree(IDataBase* db, TextStyleKind kind);

// Gives a document workspace its three trees with their (empty) root groups; false when it
// has them already or has no workspace.
bool MakeTrees(IDataBase* db);
// A new group in a group of a tree; kInvalidUID (nothing made) for a parent that is no group,
// a bad name or one the parent has.
UID NewGroup(IDataBase* db, UID parent, const PMString& name);
// A new style in a group; kInvalidUID (nothing made) as for groups, and for a based-on UID
// that is no style of the group's kind. Object styles are kObjectStyleBoss objects.
UID NewStyle(IDataBase* db, UID parent, const PMString& name, UID basedOn, const AttributeBossList& attributes);

// True for a style object of the kind.
bool IsStyle(IDataBase* db, UID uid, TextStyleKind kind);
// Sets a style's based-on style with no check at all, so that tests can make what only a
// damaged document holds (a based-on cycle); false for a UID that is no style.
bool SetBasedOnUnchecked(IDataBase* db, UID style, UID basedOn);

// The names a new document's root paragraph style is given, and how the font family and
// language objects of those names are found (the document's font and language lists; host/text
// sets both when it loads). Without a finder the attribute holds kInvalidUID. Each setter
// returns the finder it replaces.
inline constexpr char16_t kDefaultFontFamilyName[] = u"Serif Pro";
inline constexpr char16_t kDefaultFontStyleName[] = u"Regular";
inline constexpr double kDefaultPointSize = 12;
inline constexpr char16_t kDefaultLanguageName[] = u"English: USA";
using DefaultObjectFinder = UID (*)(IDataBase* db, const PMString& name);
DefaultObjectFinder SetDefaultFontFamilyFinder(DefaultObjectFinder finder);
DefaultObjectFinder SetDefaultLanguageFinder(DefaultObjectFinder finder);

// Gives a new document its trees and default styles. host/text's new-document step calls it
// after host/resources' step made the document's swatches, languages and stroke styles.
void AddDefaultStyles(IDataBase* db);

}  // namespace TextStyles
