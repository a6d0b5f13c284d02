// Fonts: the font manager (IFontMgr) on the session and on documents, font families
// (IFontFamily) and their faces (IFontFace), and the font list of a workspace (IDocFontList)
// with the command that adds a catalogue family to a document.
//
// The families of the font catalogue (font_catalogue.h) are objects of the session database,
// made at host start and listed, in catalogue order, by the session workspace's font list. A
// document's font list holds its own copies (kFontFamilyBoss objects of the document, each
// with the whole family record), so a document reads the same under any catalogue. Faces
// are no database objects: each query makes a fresh face with a copy of the face's record.
//
// Names compare unit for unit (case-sensitive) unless an operation says otherwise; strings
// given back are not translatable. Arguments an operation does not name are ignored.
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three;
// members without a number are the stand-in's own and come after them.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"
#include "host/resources/font_catalogue.h"

class IFontFamily;

// A face of a family (kFontFaceBoss).
class IFontFace : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IFONTFACE;
    // op 5: the other name (the full name without blanks unless the catalogue gives one).
    virtual PMString GetOtherName() const = 0;
    // op 7.
    virtual PMString GetFamilyName() const = 0;
    // op 9.
    virtual PMString GetStyleName() const = 0;
    // op 10.
    virtual PMString GetNativeStyleName() const = 0;
    // op 11: the full name, whatever the flag.
    virtual void GetFullName(PMString* name, int32_t flag) const = 0;
    // op 27: the face type (1 usable, 0 not).
    virtual int32_t GetFaceType() const = 0;
    // op 28: the design class (0 none).
    virtual int32_t GetDesignClass() const = 0;

    virtual const FontFaceRecord& GetRecord() const = 0;
    virtual void SetRecord(const PMString& familyName, const FontFaceRecord& face) = 0;
};

// A font family (kFontFamilyBoss). Stream: the family record (resources_internal.h).
class IFontFamily : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IFONTFAMILY;
    // op 3: the name (the options are ignored).
    virtual PMString GetFamilyName(int32_t options) const = 0;
    // op 4: the native name (the name unless the catalogue gives one).
    virtual PMString GetNativeFamilyName() const = 0;
    // op 8: the number of styles.
    virtual int32_t GetNumStyles(int32_t options) const = 0;
    // op 9 to op 11: the full name, native full name and style name of the style at an index;
    // false (and an empty name) out of range.
    virtual bool GetFullName(int32_t index, PMString* name) const = 0;
    virtual bool GetNativeFullName(int32_t index, PMString* name) const = 0;
    virtual bool GetStyleName(int32_t index, PMString* name) const = 0;
    // op 14: the index of the style with exactly that name; -1 when none.
    virtual int32_t GetStyleIndex(const PMString& style) const = 0;
    // op 15: a new face of the style with exactly that name, with one reference; null when
    // none.
    virtual IFontFace* QueryFace(const PMString& style, int32_t options, double size) const = 0;
    // op 20: the style name with bold (which 2) or italic (which 1) toggled:
    // - which 2: "Regular" and "Bold" map to each other, and so do "Italic" and "Bold Italic";
    //   which 1: "Regular" maps to "Italic" and "Bold" to "Bold Italic".
    // - Any other name: its first whole word (between blanks) "Bold" (2), or "Italic" or
    //   "Oblique" (1), is removed with one blank beside it (the one after it, else the one
    //   before it; "Regular" when nothing is left); without such a word, "Bold" is added
    //   before the first word, or "Italic" after the last ("Oblique" when a style of the
    //   family has that word).
    // - A result the family lacks (op 14), and any other which, give "Invalid String".
    virtual PMString ToggleStyle(const PMString& style, int32_t which) const = 0;
    // op 36: the index of the first style whose name equals this one when blanks (U+0020)
    // are left out and case is folded (simple case mapping); -1 when none.
    virtual int32_t FindStyleLoosely(const PMString& style) const = 0;

    virtual const FontFamilyRecord& GetRecord() const = 0;
    // Changes persistent data.
    virtual void SetRecord(const FontFamilyRecord& family) = 0;
};

// On the session (kSessionBoss) and on documents (kDocBoss).
class IFontMgr : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IFONTMGR;
    // op 12: a new face whose other name is the name, from the catalogue's families in order
    // and their styles in index order, with one reference; null when none.
    virtual IFontFace* QueryFontByOtherName(const PMString& name, int32_t options, int32_t flags,
                                            double size) const = 0;
    // op 14: the same for a face whose full name or native full name is the name.
    virtual IFontFace* QueryFontByFullName(const PMString& name, int32_t options, int32_t flags, int32_t style,
                                           int32_t reserved) const = 0;
    // op 17: the catalogue's family at an index, with one reference; null out of range.
    virtual IFontFamily* QueryFontFamily(int32_t index, int32_t options) const = 0;
    // op 19: the number of the catalogue's families.
    virtual int32_t GetNumFontFamilies(int32_t options) const = 0;
    // op 41: the number of families of the document's font list (the session's: the
    // catalogue's).
    virtual int32_t GetNumDocFontFamilies(int32_t options) const = 0;
    // op 43: the family of the document's font list at an index, with one reference.
    virtual IFontFamily* QueryDocFontFamily(int32_t index, int32_t options) const = 0;

    // A new face of a family's style at an index, with one reference; null out of range.
    virtual IFontFace* QueryFaceAt(const IFontFamily* family, int32_t index, int32_t options,
                                   double size) const = 0;
};

// The font list of a workspace (session and document). Stream: count and family UIDs.
class IDocFontList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IDOCFONTLIST;
    // op 3: the listed family whose name or native name is the family name (the style name
    // is not looked at). With flag 1, a document adds a catalogue family it does not list
    // yet, by the add-family command (not undoable: its change joins the step around it).
    // False (and kInvalidUID) when there is none.
    virtual bool FindFamily(UID* family, const PMString& familyName, const PMString& styleName, int32_t flag) = 0;
    // op 4: the same for the family of a face (by its family name).
    virtual bool FindFamilyOfFace(UID* family, const IFontFace* face, int32_t flag) = 0;

    virtual int32_t GetFamilyCount() const = 0;
    virtual UID GetNthFamilyUID(int32_t index) const = 0;
    virtual void AddFamily(UID family) = 0;
};

// The add-family command (kAddFontFamilyCmdBoss): its IStringData names a catalogue family,
// its item list's first item is any object of the document. Do copies the family into the
// document and appends it to the workspace's font list, then leaves it as the only item; a
// family the list already holds is left as it is (and is the item). An unknown family, or
// no document, fails the command (kFailure). Not undoable.

// Calls of the numbered operations of the font manager and of families since the host
// library loaded, by operation number (0 to 63), for the test recorder.
struct FontCallCounts {
    uint64_t manager[64] = {};
    uint64_t family[64] = {};
};
const FontCallCounts& GetFontCallCounts();
