// The data of page items beyond their geometry: frame data, a text frame's columns, image
// attributes, names, labels, locks, referenced items and the delete command's maker.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three
// (op 0 to op 2); members without a number are the stand-in's own and come after them.
// Setters change persistent data (PreDirty): inside a command they can be undone.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"

class ICommand;
class ITextColumns;

// On spline items (frames, shapes, lines). A frame is a text frame when it holds a column
// item, a graphic frame when it is marked so (and empty) or holds one image or other graphic,
// else unassigned. Stream: graphic mark (bool), frame flag (bool).
class IFrameData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IFRAMEDATA;
    // op 3: no column item, and either no children and the graphic mark, or exactly one
    // child that is an image or an other graphic.
    virtual bool IsGraphicFrame() const = 0;
    // op 5: the frame has any child.
    virtual bool HasContent() const = 0;
    // op 8: the column item of a text frame; kInvalidUID for other frames.
    virtual UID GetTextContentUID() const = 0;
    // op 9: the column item's columns, with a reference; null for other frames.
    virtual ITextColumns* QueryTextFrame() const = 0;

    virtual bool HasGraphicMark() const = 0;
    virtual void SetGraphicMark(bool graphic) = 0;
    // The flag the page-item utility answers with its op 74 (false until set).
    virtual bool GetFrameFlag() const = 0;
    virtual void SetFrameFlag(bool flag) = 0;
};

// On a text frame's column item. Stream: column count (32, at least 1), gutter (real).
class ITextColumns : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTCOLUMNS;
    // op 4 and op 5; a new column item has 1 column and a gutter of 12 pt.
    virtual int32_t GetColumnCount() const = 0;
    virtual double GetGutter() const = 0;

    virtual void SetColumns(int32_t count, double gutter) = 0;
};

// On image items. Stream: format (32), colour code (32).
class IImageAttributes : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IIMAGEATTRIBUTES;
    // op 3: the file format code; op 13: the colour code. Both 0 until set.
    virtual int32_t GetFormat() const = 0;
    virtual int32_t GetColorCode() const = 0;

    virtual void SetImageAttributes(int32_t format, int32_t colorCode) = 0;
};

// Stream: the name.
class IPageItemName : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPAGEITEMNAME;
    // op 3: empty until named.
    virtual PMString GetName() const = 0;

    virtual void SetName(const PMString& name) = 0;
};

using KeyedLabelList = std::vector<std::pair<PMString, PMString>>;

// Stream: the label, pair count (32), per pair key and value.
class ILabelData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILABELDATA;
    // op 6: the item's label (empty when none).
    virtual PMString GetLabel() const = 0;
    // op 8: the keyed labels, in the order they were first set.
    virtual KeyedLabelList GetKeyedLabels() const = 0;

    virtual void SetLabel(const PMString& label) = 0;
    // Sets the value of a key (a new key comes last); an empty value removes the key.
    virtual void SetKeyedLabel(const PMString& key, const PMString& value) = 0;
};

// On a text frame's column item: its labels are its frame's.
class ILabelOwner : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILABELOWNER;
    // op 4: the object whose labels show for this one.
    virtual UID GetLabelOwnerUID() const = 0;
};

// Stream: the UID (0 for none).
class IReferencedItem : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IREFERENCEDITEM;
    // op 7: the page item this one refers to; kInvalidUID for none.
    virtual UID GetReferencedUID() const = 0;

    // Only a page item of the same database, or kInvalidUID, is taken; false otherwise.
    virtual bool SetReferencedUID(UID item) = 0;
};

// Stream: locked (bool).
class IItemLockData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IITEMLOCKDATA;
    // op 5: 1 when the item is locked.
    virtual int16_t IsLocked() const = 0;

    virtual void SetLocked(bool locked) = 0;
};

class IPageItemDeletion : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPAGEITEMDELETION;
    // op 3: a new command (one reference) that deletes this item with everything below it;
    // options is reserved (the framework passes 1).
    virtual ICommand* CreateDeleteCmd(int32_t options) const = 0;
};
