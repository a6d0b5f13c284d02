// Links and link resources: which file a placed picture comes from, whether that file is still
// there and unchanged, embedding, updating and relinking.
//
// A link resource (kLinkResourceBoss, ILinkResource) is a document object that names a file
// by its URI. A placed picture (kPictureItemBoss, class 5890, an image item) carries its link
// (ILink): the resource and the file's modification time when it was linked. The link is
// part of the picture, so it goes and comes back with it (delete, undo) and has the picture's
// UID. The document's link manager (ILinkManager) finds links and resources; the link
// utility (ILinkUtils) and the link facade (ILinkFacade) on the utils boss act on them.
//
// State of a link (ILink op 11): normal (2) for an embedded resource, a resource that stands
// for a web location, and a file that exists with the modification time the link holds;
// changed (3) for a file that exists with another time; missing (1) for anything else (no
// such file, a URI that names no file). A picture without resource has no link (0).
//
// Every operation that changes a document runs as one command of kLinksCmdBoss named after
// it (so it can be undone, joins the sequence around it, and when it fails is rolled back
// with its error code left set, as every failed command's is). Operation numbers ("op N")
// count the interface's virtual slots from IPMUnknown's three; members without a number are
// the stand-in's own and come after them.
#pragma once

#include <cstdint>
#include <string>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"
#include "host/files/uri.h"

class IDataBase;

enum LinkState : int32_t {
    kLinkNone = 0,      // no resource
    kLinkMissing = 1,   // the file is not there
    kLinkNormal = 2,    // embedded, a web location, or the file as it was linked
    kLinkOutOfDate = 3, // the file has changed since it was linked
};

// On placed pictures. Stream: resource (UID, 0 for none), the file's modification time when
// linked or last updated (64-bit ticks since 1601, 0 when unknown).
class ILink : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILINK;
    // op 5: the link resource; kInvalidUID when none.
    virtual UID GetResource() const = 0;
    // op 9: the linked object: the picture itself.
    virtual UID GetObject() const = 0;
    // op 11: the link's state (LinkState).
    virtual int32_t GetState() const = 0;

    virtual uint64_t GetLinkedTime() const = 0;
    // Changes persistent data (PreDirty); resource must be a link resource of the same
    // database or kInvalidUID, else nothing changes and the result is false.
    virtual bool SetLink(UID resource, uint64_t linkedTime) = 0;
};

// Flags of a link resource.
enum LinkResourceFlags : int32_t {
    kResourceEmbedded = 1,     // the file's bytes are held in the resource
    kResourceWebLocation = 2,  // stands for a web location (the facade's op 23)
};

// On link resources. Stream (the URI's own form comes first, so a reader of the persistent
// data can rewrite the URI): the URI (URI::ReadWrite), the identity text, the format name,
// flags (32: LinkResourceFlags), the embedded bytes (32-bit count, then the bytes; none
// unless embedded).
class ILinkResource : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILINKRESOURCE;
    // op 4: the URI of the file.
    virtual URI GetURI() const = 0;
    // op 13: the identity text: the kind of resource, "file" for every resource the
    // stand-in makes.
    virtual PMString GetId() const = 0;

    // The import format's name ("PNG" ...; empty when no provider claims the type).
    virtual PMString GetFormatName() const = 0;
    virtual int32_t GetFlags() const = 0;
    bool IsEmbedded() const { return (GetFlags() & kResourceEmbedded) != 0; }
    bool IsWebLocation() const { return (GetFlags() & kResourceWebLocation) != 0; }
    virtual const std::string& GetEmbeddedBytes() const = 0;

    // Change persistent data (PreDirty).
    virtual void Set(const URI& uri, const PMString& formatName) = 0;
    virtual void SetFlags(int32_t flags) = 0;
    virtual void Embed(std::string bytes) = 0;
};

// On documents (kDocBoss).
class ILinkManager : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILINKMANAGER;
    // op 6: deletes a resource that no link uses (a command); anything else is left.
    virtual void ReleaseResource(UID resource) = 0;
    // op 8: kSuccess when the resource's picture can be had (embedded, a web location, or its
    // file exists), else kLinkedFileMissingError; flags is reserved. Changes nothing.
    [[nodiscard]] virtual ErrorCode CheckResource(UID resource, int32_t flags) const = 0;
    // op 21: the links (pictures) that use a resource, in UID order.
    virtual void GetResourceLinks(UID resource, UIDList* links) const = 0;

    // Every link (picture with a resource) of the document, in UID order.
    virtual void GetLinks(UIDList* links) const = 0;
    // Every link resource of the document, in UID order.
    virtual void GetResources(UIDList* resources) const = 0;
    // The resource of a URI: a resource of the document with that URI, else a new one (a
    // command) when the URI names an existing local file; kInvalidUID otherwise (a web URI,
    // a missing file). flags is reserved (the framework passes 257).
    virtual UID GetResourceForURI(const URI& uri, int32_t flags) = 0;
};

// On the utils boss.
class ILinkUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILINKUTILS;
    // op 4: the link of `to` takes the resource of the link of `from` (both linked objects,
    // ILink op 9), with the time of that resource's file.
    [[nodiscard]] virtual ErrorCode ShareResource(IDataBase* db, UID from, UID to) = 0;
    // op 7: the link of an item: a picture with a resource, or the first child of a frame
    // that is one; kInvalidUID when none.
    virtual UID GetLink(IDataBase* db, UID item) const = 0;
    // op 8: the resource of that link; kInvalidUID when none.
    virtual UID GetLinkResource(IDataBase* db, UID item) const = 0;
    // op 23: ILinkManager::GetResourceForURI of the database's document into *resource;
    // kSuccess when there is one, else kFileNotFoundError (the global error code is left
    // alone). reserved must be 0.
    [[nodiscard]] virtual ErrorCode FindResource(UID* resource, IDataBase* db, int32_t flags, const URI& uri,
                                                 int32_t reserved) = 0;
};

// On the utils boss. Links are given by their database and UID (the picture's).
class ILinkFacade : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILINKFACADE;
    // op 3: a resource of the document for a file URI, whether or not the file exists (the
    // one with that URI when there is one); other URIs fail with kFileNotFoundError.
    [[nodiscard]] virtual ErrorCode CreateResource(IDataBase* db, const URI& uri, int32_t flags,
                                                   const PMString& formatName, UID* resource) = 0;
    // op 18: links a picture (class kPictureItemBoss) to a resource of its database, with the
    // file's time now; *link is the link made (the picture's UID). reserved 0 and option
    // false are what the framework passes and all that is taken.
    [[nodiscard]] virtual ErrorCode CreateLink(IDataBase* db, int32_t reserved, int32_t flags, UID object,
                                               UID resource, bool option, UID* link) = 0;
    // op 19: copies each link's file into its resource, which from then on is embedded (the
    // picture no longer needs the file). A missing file fails with kLinkedFileMissingError.
    // flags must be 1.
    [[nodiscard]] virtual ErrorCode EmbedLinks(const UIDList& links, int32_t flags) = 0;
    // op 22: the session setting "web locations allowed" (SetWebLocationsAllowed).
    virtual bool WebLocationsAllowed(const UIDRef& link) const = 0;
    // op 23: the link's resource stands for a web location from now on (state normal);
    // kFailure when web locations are not allowed, the link has no resource or it is
    // embedded.
    [[nodiscard]] virtual ErrorCode MakeWebLocation(const UIDRef& link) = 0;
    // op 27: the link's state is changed (3); reserved 0.
    virtual bool IsOutOfDate(const UIDRef& link, int32_t reserved) const = 0;
    // op 28: reads the link's file again: the picture takes its size and format, the link its
    // time (state normal). kLinkedFileMissingError without the file, kPictureFormatError for
    // a damaged one; *updated is the link.
    [[nodiscard]] virtual ErrorCode UpdateLink(const UIDRef& link, int32_t reserved1, int32_t reserved2,
                                               UID* updated) = 0;
    // op 31: the link can be pointed at another file: it has a resource that is not
    // embedded.
    virtual bool CanRelink(const UIDRef& link) const = 0;
    // op 32: points the link at the resource of a URI (found or made as the link manager
    // does) and reads that file as op 28 does. kCannotRelinkError when op 31 is false,
    // kFileNotFoundError when the URI has no resource (a web URI, a missing file).
    [[nodiscard]] virtual ErrorCode Relink(const UIDRef& link, const URI& uri, int32_t reserved, UID* relinked) = 0;
};

// The session setting that the facade's op 22 answers; true at host start.
void SetWebLocationsAllowed(bool allowed);
bool WebLocationsAllowedSetting();
