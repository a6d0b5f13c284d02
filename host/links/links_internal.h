// Private to host/links: the stored records with their one codec each (the persistent
// implementations' ReadWrite and the check of opened documents both use it), the links
// command, and helpers the sources share.
//
// Records go through the host stream (pm_stream.h), little-endian: integers 32-bit, times
// 64-bit, strings a 32-bit unit count and the units, bytes a 32-bit count and the bytes. The
// interfaces' headers give each record's fields in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/core/command.h"
#include "host/core/database.h"
#include "host/core/pm_stream.h"
#include "host/core/pm_string.h"
#include "host/core/stream_records.h"
#include "host/core/uid.h"
#include "host/files/id_file.h"
#include "host/files/uri.h"

namespace links_internal {

using stream_records::DecodeImage;
using stream_records::Good;

// ILink: resource, linked time.
struct LinkRecord {
    UID resource;
    uint64_t linkedTime = 0;
    void ReadWrite(IPMStream* s);
};

// ILinkResource: URI, identity text, format name, flags, embedded bytes.
struct ResourceRecord {
    URI uri;
    PMString id;
    PMString formatName;
    int32_t flags = 0;
    std::string bytes;
    void ReadWrite(IPMStream* s);
    // Flags the stand-in knows; bytes only when embedded.
    bool Valid() const;
};

// IPlacePrefs: number, code.
struct PlacePrefsRecord {
    int32_t number = 0;
    int32_t code = 0;
    void ReadWrite(IPMStream* s);
};

// IContentName: the name.
struct NameRecord {
    PMString name;
    void ReadWrite(IPMStream* s);
};

// The identity text of every resource the stand-in makes.
inline constexpr char16_t kFileResourceId[] = u"file";

PMString Plain(std::u16string_view text);

// Runs one changing operation as a command of kLinksCmdBoss with the name given: the
// operation's result is the command's (a failure leaves the global error code set and rolls
// the command back).
[[nodiscard]] ErrorCode RunLinksCommand(const char* name, const std::function<ErrorCode()>& operation);

// The data of kLinksCmdBoss (stand-in interface, no number plug-ins use).
class ILinksCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILINKSCMDDATA;
    virtual void Set(const char* name, const std::function<ErrorCode()>& operation) = 0;
    virtual ErrorCode Run() const = 0;
    virtual const char* GetName() const = 0;
};

// Files.
// The local file a URI names (a file URI that the file utility turns into a path).
bool FileOfURI(const URI& uri, IDFile* file);
bool IsFileURI(const URI& uri);
// The whole file; false when it cannot be read.
bool ReadWholeFile(const IDFile& file, std::string* bytes);
// The modification time of an existing file; 0 when it cannot be read.
uint64_t FileTime(const IDFile& file);
// The registry's type code of a file's name (0 for none).
uint32_t TypeCodeOf(const IDFile& file);
// The type a picture file is read as: its name's, or for the host's temporary files (".tmp")
// the type of its first bytes (PictureTypeOfBytes); 0 for none.
uint32_t PictureTypeOf(const IDFile& file, std::string_view bytes);

// Objects.
bool IsObjectOf(IDataBase* db, UID uid, ClassID base);
// The document's resource with exactly this URI; kInvalidUID when none.
UID FindResourceByURI(IDataBase* db, const URI& uri);
// A new resource (inside a command): URI, identity text "file", the format name.
UID MakeResource(IDataBase* db, const URI& uri, const PMString& formatName);
// The state of a link (LinkState) by its record and its resource.
int32_t StateOf(IDataBase* db, UID resource, uint64_t linkedTime);

// Gives a picture the size and format of its file's (or its embedded) bytes: the URI's file
// when the resource is not embedded. kLinkedFileMissingError, kPictureFormatError.
[[nodiscard]] ErrorCode ReadPictureOfResource(IDataBase* db, UID picture, UID resource, uint64_t* fileTime);
// Gives a picture a size and format.
void SetPictureSize(IDataBase* db, UID picture, int32_t width, int32_t height, uint32_t typeCode);

// The host start step that puts the session settings of host/links back to their defaults.
bool ResetLinkSettings(std::string* problem);

}  // namespace links_internal
