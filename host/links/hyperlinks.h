// Hyperlinks of a document: the document's list, each hyperlink with its source, destination
// and border, text anchors with their markers in text, cross-reference formats, and the
// hyperlink facade on the utils boss.
//
// Every hyperlink object (kHyperlinkBoss, the destination, source and format classes, and the
// text marker class 0x1353C) keeps one record, HyperlinkRecord, behind the stand-in's
// IHyperlinkData; the host-numbered interfaces are views of it. A source or destination names
// its hyperlink (IHyperlinkOwner); a text anchor names its marker, an object owned at a
// U+FEFF of a story, which names the anchor back. Deleting that U+FEFF deletes the anchor. A
// text source's text is a span of its story owned by the source (text_model.h), so it moves
// with edits; SBOSRefInstantiate turns the source's reference into a text range object.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three;
// members without a number are the stand-in's own and come after them.
#pragma once

#include <cstdint>
#include <functional>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"
#include "host/text/text_model.h"

class IDataBase;

// Destination kinds (IHyperlinkDestination op 11).
enum HyperlinkDestinationKind : int32_t {
    kTextAnchorDestination = 0,
    kPageDestination = 1,
    kURLDestination = 2,
};

// Flags of a HyperlinkRecord.
enum HyperlinkFlags : int32_t {
    kHyperlinkVisible = 1,         // hyperlinks
    kHyperlinkHidden = 2,          // destinations and text anchors
    kHyperlinkCrossReference = 4,  // sources
    kHyperlinkBorderShown = 8,     // hyperlinks
    kFormatPointsAtAnchor = 16,    // cross-reference formats
};
inline constexpr int32_t kHyperlinkKnownFlags = 31;

// The record of every hyperlink object; each kind uses the fields its interfaces read, the
// others stay at their defaults. Stream, in this order: owner, name, URL, source, destination,
// target, format, style, colour (UIDs as references, texts as host strings), flags, border
// width, highlight, border style, view setting (32-bit each), view value (a double).
struct HyperlinkRecord {
    UID owner;        // sources and destinations: their hyperlink; markers: their anchor
    PMString name;    // hyperlinks, destinations, formats
    PMString url;     // URL destinations
    UID source;       // hyperlinks
    UID destination;  // hyperlinks
    UID target;       // page destinations: the page; anchors: the marker; text sources and
                      // markers: the story; page-item sources: the item
    UID format;       // sources: their cross-reference format
    UID style;        // text sources: the character style their text shows in
    UID colour;       // hyperlinks: the border's swatch
    int32_t flags = 0;
    int32_t borderWidth = 0;
    int32_t highlight = 0;
    int32_t borderStyle = 0;
    int32_t viewSetting = 0;
    double viewValue = 1.0;
    void ReadWrite(IPMStream* s);
    // Only the flags the stand-in knows; no negative border width.
    bool Valid() const;
};

// The record behind every hyperlink object (stand-in interface).
class IHyperlinkData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINKDATA;
    virtual const HyperlinkRecord& Get() const = 0;
    // Changes persistent data (PreDirty).
    virtual void Set(const HyperlinkRecord& record) = 0;
};

// On documents: the hyperlinks in the order they were made. Stream: count and UIDs, then the
// border-colour indexes kept for swatches (count, then swatch UID and index each).
class IHyperlinkList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINKLIST;
    virtual UID GetNthHyperlinkUID(int32_t n) const = 0;  // op 26: kInvalidUID out of range
    virtual int32_t GetHyperlinkCount() const = 0;        // op 28

    virtual void AddHyperlink(UID hyperlink) = 0;
    virtual bool RemoveHyperlink(UID hyperlink) = 0;
    // The border-colour index stored with a swatch: 8 unless one was set.
    virtual int32_t GetBorderColorIndex(UID swatch) const = 0;
    virtual void SetBorderColorIndex(UID swatch, int32_t index) = 0;
};

class IHyperlink : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINK;
    virtual void GetName(PMString* name) const = 0;  // op 3
    virtual UID GetSourceUID() const = 0;            // op 7
    virtual UID GetDestinationUID() const = 0;       // op 8
    virtual UID GetUID() const = 0;                  // op 9: the hyperlink itself
    virtual bool IsVisible() const = 0;              // op 13
};

class IHyperlinkBorder : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINKBORDER;
    virtual bool IsShown() const = 0;         // op 4
    virtual int32_t GetHighlight() const = 0; // op 6
    virtual int32_t GetWidth() const = 0;     // op 8
    virtual UID GetColorUID() const = 0;      // op 10
    virtual int32_t GetStyle() const = 0;     // op 12
};

// On destinations (page, URL, text anchor).
class IHyperlinkDestination : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINKDESTINATION;
    virtual bool IsHidden() const = 0;                 // op 5
    virtual void GetName(PMString* name) const = 0;    // op 6
    virtual int32_t GetKind() const = 0;               // op 11: HyperlinkDestinationKind
};

// On sources and destinations.
class IHyperlinkOwner : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINKOWNER;
    virtual UID GetHyperlinkUID() const = 0;  // op 9
};

class IHyperlinkPageDestination : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINKPAGEDESTINATION;
    virtual UID GetPageUID() const = 0;          // op 4
    virtual double GetViewValue() const = 0;     // op 5
    virtual int32_t GetViewSetting() const = 0;  // op 7
};

class IHyperlinkTextAnchor : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINKTEXTANCHOR;
    virtual UID GetMarkerUID() const = 0;  // op 4
    virtual bool IsHidden() const = 0;     // op 6
};

// On text markers (class 0x1353C).
class IHyperlinkMarker : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINKMARKER;
    virtual UID GetAnchorUID() const = 0;       // op 5
    virtual TextIndex GetTextIndex() const = 0; // op 7: where its story owns it; -1 when nowhere

    virtual UID GetStoryUID() const = 0;
};

// On sources (text and page item).
class IHyperlinkSource : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINKSOURCE;
    virtual bool IsCrossReference() const = 0;  // op 4
    virtual UID GetFormatUID() const = 0;       // op 5: the cross-reference format
    virtual bool IsSuppressed() const = 0;      // op 16: always false in the stand-in
};

class IHyperlinkTextSource : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINKTEXTSOURCE;
    // op 4: the reference and class SBOSRefInstantiate makes the text range of.
    virtual void GetTextRangeRef(UIDRef* ref, ClassID* cls) const = 0;
    virtual UID GetStoryUID() const = 0;           // op 5: the text model
    virtual UID GetCharacterStyleUID() const = 0;  // op 7: kInvalidUID when none
};

class IHyperlinkPageItemSource : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINKPAGEITEMSOURCE;
    virtual UID GetPageItemUID() const = 0;  // op 4
};

class ICrossReferenceFormat : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICROSSREFERENCEFORMAT;
    virtual void GetName(PMString* name) const = 0;  // op 5
    virtual bool PointsAtTextAnchor() const = 0;     // op 12
};

// The text range of a text source: an object made on request (outside any database) with
// IOwnedTextSpan (0xCA10): the owner (the source), start and length read the story's span as
// it is now; op 13 gives the start and length it had when the object was made.
namespace SBOSRefInstantiate {
// A new object (one reference) of kHyperlinkTextRangeBoss for a text source's reference,
// queried for IOwnedTextSpan; null for another class or a reference that names no text source.
IPMUnknown* Instantiate(const UIDRef& ref, ClassID cls);
}  // namespace SBOSRefInstantiate

// What hyperlinks are made of. Every function changes the document directly: outside a
// command nothing is recorded (builders), inside one (RunHyperlinkCommand) all of it is one
// undo step. Each returns kInvalidUID (or kFailure) and changes nothing when given something
// that does not fit.
namespace Hyperlinks {

// Inserts a U+FEFF at an index of a story, owns a new marker there and makes a text anchor
// naming it.
UID NewTextAnchor(IDataBase* db, UID story, TextIndex at, const PMString& name, bool hidden);
[[nodiscard]] ErrorCode SetTextAnchor(IDataBase* db, UID anchor, const PMString& name, bool hidden);
UID NewURLDestination(IDataBase* db, const PMString& url, const PMString& name);
UID NewPageDestination(IDataBase* db, UID page, double viewValue, int32_t viewSetting, const PMString& name);
// A source of a story's text [at, at + length) (inside one thread, before its final return).
UID NewTextSource(IDataBase* db, UID story, TextIndex at, int32_t length, UID characterStyle = kInvalidUID);
UID NewPageItemSource(IDataBase* db, UID item);
UID NewCrossReferenceFormat(IDataBase* db, const PMString& name, bool pointsAtAnchor);
// Makes a source a cross-reference of a format (kInvalidUID: no longer one).
[[nodiscard]] ErrorCode SetCrossReference(IDataBase* db, UID source, UID format);

// A hyperlink of a source and destination made by the functions above, added to the list.
// The source and a page or URL destination must belong to no hyperlink yet; a text anchor may
// be the destination of several (it names the last).
struct HyperlinkSettings {
    bool visible = true;
    bool borderShown = true;
    int32_t borderWidth = 1;
    int32_t highlight = 1;
    int32_t borderStyle = 0;
    UID colour;
};
UID NewHyperlink(IDataBase* db, const PMString& name, UID source, UID destination,
                 const HyperlinkSettings& settings = HyperlinkSettings());
// Deletes a hyperlink with its source and its page or URL destination.
[[nodiscard]] ErrorCode DeleteHyperlink(IDataBase* db, UID hyperlink);
// Gives a hyperlink a new page destination (the old page or URL destination is deleted).
[[nodiscard]] ErrorCode SetPageDestination(IDataBase* db, UID hyperlink, UID page, double viewValue,
                                           int32_t viewSetting);
// Rewrites a cross-reference source's text: its format's name with "^p" replaced by the
// page-number text of the page that shows the anchor (empty while stories have no frames).
[[nodiscard]] ErrorCode UpdateCrossReference(IDataBase* db, UID source);

}  // namespace Hyperlinks

// Runs one changing operation as an undoable command of kLinksCmdBoss with the name given
// ("New Hyperlink" ...): a failure leaves the global error code set and rolls it back.
[[nodiscard]] ErrorCode RunHyperlinkCommand(const char* name, const std::function<ErrorCode()>& operation);
