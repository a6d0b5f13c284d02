// Inline objects: page items anchored at a U+FFFC of a story, riding with its text.
//
// An inline (kInlineBoss, an object of the story's database owned at the U+FFFC by the story's
// owned-item strand) holds one page item, its only child. It answers:
// - IInlineAnchor (0x282): the story and the index of its U+FFFC;
// - IHierarchy: the held item as its one child; its parent is the frame (spline item) whose
//   column shows the anchor, none while the anchor is overset or the story has no frames, so
//   the spread, layer and page of the inline and of its item are the frame's;
// - IAnchoredObjectData (571): its settings (codes, offsets and flags, carried unchanged;
//   offset 2 is the vertical offset, positive raises);
// - ITransform: worked out from composition, so that the held item's box lies with its left
//   edge at the anchor's x and its bottom at the baseline minus the vertical offset;
// - IInlineGeometry (14082): that box in pasteboard coordinates.
// The held item's hierarchy op 11 names the inline; IPageItemUtils op 24 is true for both.
// Composition gives the U+FFFC of an inline the width of its held item (never its height).
//
// Commands: kInsertInlineCmdBoss (0x20A, undoable, "Insert Inline"): the item list names the
// story, ITextRangeData the U+FFFC (start, and end at or one past it), IUIDData the page
// item, IAnchoredObjectData and IIntData (a mask) settings for the new inline. The item moves
// from its parent under a new inline owned at the U+FFFC and loses its lock. Refused
// (kFailure, nothing changed) unless the range holds one U+FFFC of the story's first thread
// that owns nothing, and the item is a page item, is not held by an inline yet and holds no
// frame of that story. kChangeAnchoredObjectDataCmdBoss (724, not undoable): writes the
// fields of its IAnchoredObjectData that its IIntData mask names into the inlines of its
// item list. Deleting the U+FFFC (any text edit) deletes the inline and its item.
//
// Record bytes (little-endian, as IPMStream writes them):
//   IInlineAnchor:       story UID (4)
//   inline IHierarchy:   count (4), then the held items' UIDs (4 each); one in a sound file
//   IAnchoredObjectData: codes 1 to 7 (4 each), offsets 1 to 3 (8 each, finite), flags 1 to 3
//                        (1 each): 55 bytes
// The check of opened documents (inlines_check.cpp) wants all three whole, the inline owned
// at a U+FFFC of the story it names, and one held item, a page item that names it back and
// is held by no other inline; anything else is kDamagedFileError.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/pm_unknown.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"
#include "host/text/text_model.h"

// The settings of an anchored object. Mask bits name the fields (the write operation of
// IAnchoredObjectData for each in brackets).
struct AnchoredObjectSettings {
    int32_t position = 0;  // code 1 [3]: 0 inline
    int32_t code2 = 0;     // [9]
    int32_t code3 = 0;     // [15]
    int32_t code4 = 0;     // [11]
    int32_t code5 = 0;     // [17]
    int32_t code6 = 0;     // [7]
    int32_t code7 = 0;     // [13]
    double offset1 = 0;    // [19]
    double offset2 = 0;    // [20]: the vertical offset
    double offset3 = 0;    // [22]
    bool flag1 = false;    // [5]
    bool flag2 = false;    // [24]
    bool flag3 = false;    // [26]
    friend bool operator==(const AnchoredObjectSettings&, const AnchoredObjectSettings&) = default;
    // Offsets finite.
    bool Valid() const;
};
enum AnchoredObjectMask : int32_t {
    kAnchorPositionMask = 0x100,
    kAnchorCode6Mask = 0x200,
    kAnchorCode2Mask = 0x400,
    kAnchorCode4Mask = 0x800,
    kAnchorCode7Mask = 0x1000,
    kAnchorCode3Mask = 0x2000,
    kAnchorCode5Mask = 0x4000,
    kAnchorOffset1Mask = 0x8000,
    kAnchorOffset2Mask = 0x10000,
    kAnchorFlag1Mask = 0x20000,
    kAnchorOffset3Mask = 0x40000,
    kAnchorFlag2Mask = 0x80000,
    kAnchorFlag3Mask = 0x100000,
};
// The fields of from that the mask names, written into to.
void ApplyAnchoredObjectMask(AnchoredObjectSettings& to, const AnchoredObjectSettings& from, int32_t mask);

// On inlines (persistent) and on the two inline commands (their data).
class IAnchoredObjectData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IANCHOREDOBJECTDATA;
    virtual void SetPosition(int32_t code) = 0;                 // op 3
    virtual int32_t GetPosition() const = 0;                    // op 4
    virtual void SetFlag1(bool flag) = 0;                       // op 5
    virtual bool GetFlag1() const = 0;                          // op 6
    virtual void SetCode6(int32_t code) = 0;                    // op 7
    virtual int32_t GetCode6() const = 0;                       // op 8
    virtual void SetCode2(int32_t code) = 0;                    // op 9
    virtual int32_t GetCode2() const = 0;                       // op 10
    virtual void SetCode4(int32_t code) = 0;                    // op 11
    virtual int32_t GetCode4() const = 0;                       // op 12
    virtual void SetCode7(int32_t code) = 0;                    // op 13
    virtual int32_t GetCode7() const = 0;                       // op 14
    virtual void SetCode3(int32_t code, int32_t, int32_t) = 0;  // op 15 (the two others reserved)
    virtual int32_t GetCode3() const = 0;                       // op 16
    virtual void SetCode5(int32_t code) = 0;                    // op 17
    virtual int32_t GetCode5() const = 0;                       // op 18
    virtual void SetOffset1(double offset) = 0;                 // op 19
    virtual void SetOffset2(double offset) = 0;                 // op 20
    virtual PMPoint GetOffsets() const = 0;                     // op 21: (offset 1, offset 2)
    virtual void SetOffset3(double offset) = 0;                 // op 22
    virtual double GetOffset3() const = 0;                      // op 23
    virtual void SetFlag2(bool flag) = 0;                       // op 24
    virtual bool GetFlag2() const = 0;                          // op 25
    virtual void SetFlag3(bool flag) = 0;                       // op 26
    virtual bool GetFlag3() const = 0;                          // op 27

    virtual AnchoredObjectSettings GetSettings() const = 0;
    virtual void SetSettings(const AnchoredObjectSettings& settings) = 0;
};

// On inlines.
class IInlineAnchor : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IINLINEANCHOR;
    // op 5: the index of its U+FFFC in the story; -1 when the story owns it nowhere.
    virtual TextIndex GetAnchorIndex() const = 0;
    // op 6: the story.
    virtual UIDRef GetStoryRef() const = 0;
    // op 7: the story's text model, with a reference; null without a story.
    virtual ITextModel* QueryTextModel() const = 0;
    // op 13: the anchor's length, 1.
    virtual int32_t GetAnchorLength() const = 0;

    virtual UID GetStoryUID() const = 0;
    virtual void SetStoryUID(UID story) = 0;
};

// On inlines: where the held item shows.
class IInlineGeometry : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IINLINEGEOMETRY;
    // op 3: the held item's box in pasteboard coordinates; the empty rectangle while the
    // anchor shows in no frame.
    virtual PMRect GetPasteboardBounds() const = 0;
    // The anchor shows in a frame.
    virtual bool IsPlaced() const = 0;
};

// On the anchoring command: host indexes of a range.
class ITextRangeData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTRANGEDATA;
    virtual void Set(TextIndex start, TextIndex end, int32_t lean) = 0;  // op 3
    virtual TextIndex GetStart() const = 0;
    virtual TextIndex GetEnd() const = 0;
};

namespace TextInlines {

// The inline owned at an index of a story; kInvalidUID when none.
UID InlineAt(IDataBase* db, UID story, TextIndex at);
// The item an inline holds; kInvalidUID when none.
UID HeldItemOf(IDataBase* db, UID inlineUID);
// The inline holding an item; kInvalidUID when it is held by none.
UID InlineOf(IDataBase* db, UID item);
// Anchors an item at the U+FFFC at an index of a story, with settings, as the anchoring
// command does (inside a command, undoably; outside one, for building documents); the new
// inline, or kInvalidUID when the command would refuse (nothing is changed then, outside a
// command only when the refusal came before any change).
UID Anchor(IDataBase* db, UID story, TextIndex at, UID item, const AnchoredObjectSettings& settings);
// The width an inline owned at the index adds to its line (its held item's width); 0 when
// there is none.
double WidthAt(IDataBase* db, UID story, TextIndex at);

}  // namespace TextInlines
