// Placing pictures: the import utility and the place buffer, the place options and
// preferences, the import providers, the picture-object commands and the name of a text
// frame's content.
//
// Importing a URI (IImportUtils op 8) reads the local file it names and makes an unplaced
// picture (kPictureItemBoss) of the file header's size (picture_header.h) with a link to the
// file's resource; the document's place buffer then holds it. Placing it (op 12) puts it into
// a frame, at the frame's top-left corner at 100%, in place of what the frame held. Operation
// numbers as in links.h.
#pragma once

#include <cstdint>

#include "host/core/command_data.h"
#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"
#include "host/files/uri.h"

class IDataBase;
class IPMStream;

// On the utils boss.
class IImportUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IIMPORTUTILS;
    // op 8: imports the file of a file URI into the database's document (one command): an
    // unplaced picture linked to the file's resource, which the place buffer then holds.
    // kFileNotFoundError for a web URI or a missing file, kPictureFormatError for a file of
    // no known type or a damaged header. The three place options are taken as they are
    // (the stand-in's pictures have no import options); *flag is 0 and *count 1 (the pictures
    // made). reserved must be 0.
    [[nodiscard]] virtual ErrorCode ImportURI(IDataBase* db, const URI& uri, int32_t reserved, int16_t option5,
                                              int16_t option6, int16_t option12, int16_t* flag, int32_t* count) = 0;
    // op 12: places an unplaced picture (one command): into a frame (spline item) in place of
    // its children, or in place of a picture or graphic (in its parent), at the top-left
    // corner of the frame's inner bounds at 100%. *placed (when given) receives the picture.
    // The flag is the one op 8 gave.
    [[nodiscard]] virtual ErrorCode PlaceItem(IDataBase* db, UID target, UID item, int16_t flag,
                                              UIDList* placed) = 0;
};

// On documents: the picture the last import made, while it is unplaced.
class IPlaceBuffer : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPLACEBUFFER;
    // op 7: kInvalidUID when the picture is gone or placed (undo, roll-back, op 12).
    virtual UID GetItem() const = 0;

    virtual void SetItem(UID item) = 0;
};

// On the provider of kPlaceOptionsService: three 16-bit options of the session.
class IPlaceOptions : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPLACEOPTIONS;
    // op 5, op 6, op 12.
    virtual int16_t GetOption5() const = 0;
    virtual int16_t GetOption6() const = 0;
    virtual int16_t GetOption12() const = 0;
};
// What the provider answers; all 0 at host start.
void SetPlaceOptions(int16_t option5, int16_t option6, int16_t option12);

// On the session workspace (persistent) and on kSetPlacePrefsCmdBoss. Stream: number (32),
// code (32).
class IPlacePrefs : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPLACEPREFS;
    // op 5 and op 7; 0 and 0 at host start.
    virtual int32_t GetNumber() const = 0;
    virtual int32_t GetCode() const = 0;

    virtual void Set(int32_t number, int32_t code) = 0;
    void CopyFrom(const IPlacePrefs& other) { Set(other.GetNumber(), other.GetCode()); }
};

// On the import providers (service kImportProviderService), one per type of the file type
// registry, in the registry's order.
class IImportProvider : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IIMPORTPROVIDER;
    // op 5: the format's name ("PNG", "JPEG", "GIF", "TIFF", "BMP", "Photoshop", "PDF", "EPS",
    // "Text").
    virtual PMString GetFormatName() const = 0;
    // op 7: the provider imports files of the type code.
    virtual bool CanImportFileType(uint32_t typeCode) const = 0;
};

// The format name of a type code as the providers give it; empty for none.
PMString ImportFormatName(uint32_t typeCode);

// On kNewObjectCmdBoss: the object to make. The command makes an object of the class (a page
// item class) as the last child of the parent page item, its top-left corner on the
// parent's (mode 2, the only one taken); the item list is then the new object.
class INewObjectCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_INEWOBJECTCMDDATA;
    virtual void Set(IDataBase* db, ClassID cls, int32_t mode, UID parent) = 0;
    virtual IDataBase* GetDataBase() const = 0;
    virtual ClassID GetClass() const = 0;
    virtual int32_t GetMode() const = 0;
    virtual UID GetParent() const = 0;
};

// On kImportPictureCmdBoss: the picture object (kPictureItemBoss) and the stream of a PNG,
// JPEG or GIF picture (its type read from its first bytes); the object takes its size and
// format. The values after the stream are the host's defaults 0, 0, -1, 1, 0 and all that is
// taken; the command's option (IBoolData under kIID_IIMPORTOPTIONDATA) must be false.
class IImportPictureCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IIMPORTPICTURECMDDATA;
    virtual void Set(const UIDRef& object, IPMStream* stream, int32_t a, int32_t b, int32_t c, int32_t d,
                     int32_t e) = 0;
    virtual UIDRef GetObject() const = 0;
    // The stream, without a reference; null when none was set.
    virtual IPMStream* GetStream() const = 0;
    virtual bool HasDefaults() const = 0;
};

// On a text frame's column item: the name of the frame's content. Stream: the name.
class IContentName : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICONTENTNAME;
    // op 3: empty until named (kSetContentNameCmdBoss).
    virtual PMString GetName() const = 0;

    virtual void SetName(const PMString& name) = 0;
};

// The picture type of bytes by their first bytes: PNG, JPEG or GIF type code, else 0.
uint32_t PictureTypeOfBytes(std::string_view bytes);
