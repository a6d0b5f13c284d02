// Links, link resources, the link manager, the link utility and the link facade.
#include "host/links/links.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/files/file_type_registry.h"
#include "host/files/file_uri_utils.h"
#include "host/files/file_utils.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/page_item_data.h"
#include "host/links/links_internal.h"
#include "host/links/picture_header.h"
#include "host/links/place.h"

using namespace links_internal;

namespace {

// One setting for the whole process, kept in no document: MakeWebLocation refuses while it is
// false, and WebLocationsAllowed reports the same value for whatever link it is given.
bool gWebLocationsAllowed = true;

// The records of a link's picture, found through any interface of the database.
InterfacePtr<ILink> LinkOf(IDataBase* db, UID uid) {
    // IsObjectOf comes first, so a null database, kInvalidUID or an object of another class gives
    // a null pointer, and callers need to test just that pointer.
    if (!IsObjectOf(db, uid, kPictureItemBoss)) return InterfacePtr<ILink>();
    return InterfacePtr<ILink>(db, uid);
}

InterfacePtr<ILinkResource> ResourceOf(IDataBase* db, UID uid) {
    // kInvalidUID ends here as a null pointer, which is why callers pass on the resource of a link
    // that may not exist without testing it beforehand.
    if (!IsObjectOf(db, uid, kLinkResourceBoss)) return InterfacePtr<ILinkResource>();
    return InterfacePtr<ILinkResource>(db, uid);
}

// The document database's objects of a class, in UID order.
UIDList ObjectsOf(IDataBase* db, ClassID cls) {
    UIDList list(db);
    auto* database = static_cast<DataBase*>(db);
    if (database == nullptr) return list;
    // This walks every UID of the database, and nothing is cached between calls, so each search
    // for links or resources costs time in proportion to the size of the document.
    for (UID uid : database->UIDs())
        if (IsObjectOf(db, uid, cls)) list.push_back(uid);
    return list;
}

// The link is part of the picture item itself, so the UID of a link and the UID of its picture are
// the same. The record holds the resource and the file time at linking; the state is worked out
// from them on request.
class PersistLink final : public CPMUnknown<ILink> {
public:
    explicit PersistLink(IPMUnknown* boss) : CPMUnknown(boss) {}
    UID GetResource() const override { return record_.resource; }
    UID GetObject() const override { return ::GetUID(this); }
    // The state is not stored: for a resource that is a plain file, each call asks the file for
    // its time, so the answer can change without any change to the document.
    int32_t GetState() const override { return StateOf(::GetDataBase(this), record_.resource, record_.linkedTime); }
    uint64_t GetLinkedTime() const override { return record_.linkedTime; }
    bool SetLink(UID resource, uint64_t linkedTime) override {
        // kInvalidUID is accepted and unlinks the picture. Any other UID must be a resource of the
        // same database; it is refused before PreDirty, so a refusal leaves the record as it was.
        if (resource != kInvalidUID && !IsObjectOf(::GetDataBase(this), resource, kLinkResourceBoss)) return false;
        PreDirty();
        record_.resource = resource;
        record_.linkedTime = linkedTime;
        return true;
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.ReadWrite(stream);
        // A read that failed part way may have filled some fields, so the record goes back to its
        // defaults instead of keeping a mixture.
        if (stream->IsReading() && !Good(stream)) record_ = LinkRecord{};
    }

private:
    LinkRecord record_;
};

class PersistLinkResource final : public CPMUnknown<ILinkResource> {
public:
    explicit PersistLinkResource(IPMUnknown* boss) : CPMUnknown(boss) {}
    URI GetURI() const override { return record_.uri; }
    PMString GetId() const override { return record_.id; }
    PMString GetFormatName() const override { return record_.formatName; }
    int32_t GetFlags() const override { return record_.flags; }
    const std::string& GetEmbeddedBytes() const override { return record_.bytes; }
    // Replaces the address, id and format name but leaves flags and embedded bytes alone; a caller
    // that wants those changed uses SetFlags or Embed.
    void Set(const URI& uri, const PMString& formatName) override {
        PreDirty();
        record_.uri = uri;
        record_.id = Plain(kFileResourceId);
        record_.formatName = formatName;
        record_.formatName.SetTranslatable(false);
    }
    void SetFlags(int32_t flags) override {
        PreDirty();
        // Unknown bits are dropped, which keeps the record within what Valid accepts.
        record_.flags = flags & (kResourceEmbedded | kResourceWebLocation);
        // Bytes may exist only beside the embedded flag (see Valid), so taking the flag away also
        // discards the stored copy of the picture.
        if ((record_.flags & kResourceEmbedded) == 0) record_.bytes.clear();
    }
    // Flag and bytes are set together to keep the rule of Valid. The web location flag, if set,
    // stays set.
    void Embed(std::string bytes) override {
        PreDirty();
        record_.flags |= kResourceEmbedded;
        record_.bytes = std::move(bytes);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.ReadWrite(stream);
        if (stream->IsReading() && !Good(stream)) record_ = ResourceRecord{};
    }

private:
    ResourceRecord record_;
};

class LinkManager final : public CPMUnknown<ILinkManager> {
public:
    explicit LinkManager(IPMUnknown* boss) : CPMUnknown(boss) {}

    // Deletes a resource only when no picture links to it, so a caller has to move or clear the
    // last link first; otherwise the call does nothing.
    void ReleaseResource(UID resource) override {
        IDataBase* db = ::GetDataBase(this);
        UIDList users(db);
        GetResourceLinks(resource, &users);
        if (!ResourceOf(db, resource) || users.size() != 0) return;
        const ErrorCode deleted = RunLinksCommand("Delete Link Resource", [db, resource] {
            return db->DeleteUID(resource) ? kSuccess : kFailure;
        });
        // A resource that stays is no harm; the error code stays set for the caller.
        static_cast<void>(deleted);
    }

    ErrorCode CheckResource(UID resource, int32_t) const override {
        IDataBase* db = ::GetDataBase(this);
        InterfacePtr<ILinkResource> r = ResourceOf(db, resource);
        if (!r) return kLinkedFileMissingError;
        // Embedded resources and web locations count as present without a look at the disk. For
        // the others a file time of 0 means that there is no file.
        if (r->IsEmbedded() || r->IsWebLocation()) return kSuccess;
        IDFile file;
        return FileOfURI(r->GetURI(), &file) && FileTime(file) != 0 ? kSuccess : kLinkedFileMissingError;
    }

    // A resource keeps no list of its users, so they are found by asking each picture. This gives
    // the right answer even just after a link has changed.
    void GetResourceLinks(UID resource, UIDList* links) const override {
        if (links == nullptr) return;
        IDataBase* db = ::GetDataBase(this);
        *links = UIDList(db);
        // Pictures without a link also hold kInvalidUID, so without this return a search for it
        // would list every unlinked picture as a user.
        if (resource == kInvalidUID) return;
        for (UID uid : ObjectsOf(db, kPictureItemBoss)) {
            InterfacePtr<ILink> link(db, uid);
            if (link && link->GetResource() == resource) links->push_back(uid);
        }
    }

    void GetLinks(UIDList* links) const override {
        if (links == nullptr) return;
        IDataBase* db = ::GetDataBase(this);
        *links = UIDList(db);
        for (UID uid : ObjectsOf(db, kPictureItemBoss)) {
            InterfacePtr<ILink> link(db, uid);
            if (link && link->GetResource() != kInvalidUID) links->push_back(uid);
        }
    }

    void GetResources(UIDList* resources) const override {
        if (resources != nullptr) *resources = ObjectsOf(::GetDataBase(this), kLinkResourceBoss);
    }

    // Returns the resource that already has this address, or makes one if the address names an
    // existing file. A caller may thus change the document by asking.
    UID GetResourceForURI(const URI& uri, int32_t) override {
        IDataBase* db = ::GetDataBase(this);
        const UID found = FindResourceByURI(db, uri);
        IDFile file;
        // The order matters: a resource already in the document is returned even if its file has
        // gone, and the file is looked at only when a new resource would have to be made.
        if (found != kInvalidUID || !FileOfURI(uri, &file) || FileTime(file) == 0) return found;
        UID made;
        const ErrorCode result = RunLinksCommand("New Link Resource", [&] {
            made = MakeResource(db, uri, ImportFormatName(TypeCodeOf(file)));
            return made != kInvalidUID ? kSuccess : kFailure;
        });
        // The command's result decides, since made may already hold a UID when the command as a
        // whole has failed.
        return result == kSuccess ? made : kInvalidUID;
    }
};

class LinkUtils final : public CPMUnknown<ILinkUtils> {
public:
    explicit LinkUtils(IPMUnknown* boss) : CPMUnknown(boss) {}

    ErrorCode ShareResource(IDataBase* db, UID from, UID to) override {
        InterfacePtr<ILink> source = LinkOf(db, from);
        InterfacePtr<ILink> target = LinkOf(db, to);
        // These tests run before the command starts, so a refusal here comes back as a return
        // value without a command having been processed.
        if (!source || !target || source->GetResource() == kInvalidUID) return kNoLinkError;
        const UID resource = source->GetResource();
        return RunLinksCommand("Relink", [&] {
            InterfacePtr<ILinkResource> r = ResourceOf(db, resource);
            IDFile file;
            // The target gets the file's present time, not the time held by the source link. If
            // the source was linked at 100 and the file now says 200, the target stores 200 and
            // counts as up to date while the source stays out of date.
            const uint64_t time = r && FileOfURI(r->GetURI(), &file) ? FileTime(file) : 0;
            return target->SetLink(resource, time) ? kSuccess : kFailure;
        });
    }

    // Accepts a linked picture or the frame around it, and answers with the picture. Of a frame
    // only the first child is looked at, so a picture nested deeper is not found.
    UID GetLink(IDataBase* db, UID item) const override {
        if (InterfacePtr<ILink> link = LinkOf(db, item); link && link->GetResource() != kInvalidUID) return item;
        if (!IsObjectOf(db, item, kSplineItemBoss)) return kInvalidUID;
        InterfacePtr<IHierarchy> frame(db, item);
        if (!frame || frame->GetChildCount() == 0) return kInvalidUID;
        const UID child = frame->GetChildUID(0);
        InterfacePtr<ILink> link = LinkOf(db, child);
        return link && link->GetResource() != kInvalidUID ? child : kInvalidUID;
    }

    UID GetLinkResource(IDataBase* db, UID item) const override {
        // GetLink may answer kInvalidUID; LinkOf turns that into a null pointer and the result is
        // kInvalidUID again.
        InterfacePtr<ILink> link = LinkOf(db, GetLink(db, item));
        return link ? link->GetResource() : kInvalidUID;
    }

    // May add a resource to the document, because GetResourceForURI makes one for an existing
    // file. A failure to make it is also reported as kFileNotFoundError.
    ErrorCode FindResource(UID* resource, IDataBase* db, int32_t flags, const URI& uri, int32_t reserved) override {
        if (resource != nullptr) *resource = kInvalidUID;
        InterfacePtr<ILinkManager> manager = ManagerOf(db);
        if (resource == nullptr || reserved != 0 || !manager) return kFailure;
        *resource = manager->GetResourceForURI(uri, flags);
        return *resource != kInvalidUID ? kSuccess : kFileNotFoundError;
    }

private:
    static InterfacePtr<ILinkManager> ManagerOf(IDataBase* db) {
        // The manager is an add-in of the document class, so the root object has to be a document
        // before it is asked for one.
        if (db == nullptr || !IsObjectOf(db, db->GetRootUID(), kDocBoss)) return InterfacePtr<ILinkManager>();
        return InterfacePtr<ILinkManager>(db, db->GetRootUID());
    }
};

class LinkFacade final : public CPMUnknown<ILinkFacade> {
public:
    explicit LinkFacade(IPMUnknown* boss) : CPMUnknown(boss) {}

    // Unlike GetResourceForURI this does not ask whether the file exists, only that the address
    // has the file scheme, and the format name comes from the caller.
    ErrorCode CreateResource(IDataBase* db, const URI& uri, int32_t, const PMString& formatName,
                             UID* resource) override {
        if (resource != nullptr) *resource = kInvalidUID;
        if (resource == nullptr || !IsDocument(db)) return kFailure;
        return RunLinksCommand("New Link Resource", [&] {
            *resource = FindResourceByURI(db, uri);
            // A resource found by its address is used as it is; the format name passed in is then
            // ignored.
            if (*resource != kInvalidUID) return kSuccess;
            if (!IsFileURI(uri)) return kFileNotFoundError;
            *resource = MakeResource(db, uri, formatName);
            return *resource != kInvalidUID ? kSuccess : kFailure;
        });
    }

    ErrorCode CreateLink(IDataBase* db, int32_t reserved, int32_t, UID object, UID resource, bool option,
                         UID* link) override {
        if (link != nullptr) *link = kInvalidUID;
        return RunLinksCommand("Link", [&] {
            InterfacePtr<ILink> target = LinkOf(db, object);
            InterfacePtr<ILinkResource> r = ResourceOf(db, resource);
            // Tested inside the command, so a refusal also sets the global error code through
            // LinksCmd::Do.
            if (reserved != 0 || option || !target || !r) return kFailure;
            IDFile file;
            // The time stored now is what StateOf compares with later. An address that names no
            // file stores 0.
            const uint64_t time = FileOfURI(r->GetURI(), &file) ? FileTime(file) : 0;
            if (!target->SetLink(resource, time)) return kFailure;
            if (link != nullptr) *link = object;
            return kSuccess;
        });
    }

    ErrorCode EmbedLinks(const UIDList& links, int32_t flags) override {
        IDataBase* db = links.GetDataBase();
        return RunLinksCommand("Embed Link", [&] {
            if (flags != 1 || links.size() == 0) return kFailure;
            for (UID uid : links) {
                InterfacePtr<ILink> link = LinkOf(db, uid);
                InterfacePtr<ILinkResource> r = ResourceOf(db, link ? link->GetResource() : kInvalidUID);
                // The first picture without a resource ends the loop and fails the command, so
                // pictures after it are not reached.
                if (!r) return kNoLinkError;
                // Several pictures may share one resource. The first of them embeds it and the
                // others pass here, so the file is read once.
                if (r->IsEmbedded()) continue;
                IDFile file;
                std::string bytes;
                // The bytes are read completely before Embed is called, so a file that cannot be
                // read leaves its resource unchanged.
                if (!FileOfURI(r->GetURI(), &file) || !ReadWholeFile(file, &bytes)) return kLinkedFileMissingError;
                r->Embed(std::move(bytes));
            }
            return kSuccess;
        });
    }

    bool WebLocationsAllowed(const UIDRef&) const override { return gWebLocationsAllowed; }

    ErrorCode MakeWebLocation(const UIDRef& link) override {
        return RunLinksCommand("Link to Web Location", [&] {
            InterfacePtr<ILinkResource> r = ResourceOfLink(link);
            if (!gWebLocationsAllowed || !r || r->IsEmbedded()) return kFailure;
            // The flag belongs to the resource, so every picture that shares it becomes a web
            // location too. From then on StateOf reports these links as normal without looking at
            // a file.
            r->SetFlags(r->GetFlags() | kResourceWebLocation);
            return kSuccess;
        });
    }

    bool IsOutOfDate(const UIDRef& link, int32_t) const override {
        InterfacePtr<ILink> l = LinkOf(link.GetDataBase(), link.GetUID());
        // A missing file is a state of its own and gives false here; true needs a file that exists
        // with a time other than the stored one.
        return l && l->GetState() == kLinkOutOfDate;
    }

    ErrorCode UpdateLink(const UIDRef& link, int32_t, int32_t, UID* updated) override {
        if (updated != nullptr) *updated = kInvalidUID;
        return RunLinksCommand("Update Link", [&] {
            IDataBase* db = link.GetDataBase();
            InterfacePtr<ILink> l = LinkOf(db, link.GetUID());
            if (!l || l->GetResource() == kInvalidUID) return kNoLinkError;
            uint64_t time = 0;
            // The picture is read before the link is touched: if reading fails, the old time stays
            // and the link still shows as out of date.
            const ErrorCode read = ReadPictureOfResource(db, link.GetUID(), l->GetResource(), &time);
            if (read != kSuccess) return read;
            if (!l->SetLink(l->GetResource(), time)) return kFailure;
            if (updated != nullptr) *updated = link.GetUID();
            return kSuccess;
        });
    }

    // A picture without a link has no resource and so gives false, as an embedded one does.
    bool CanRelink(const UIDRef& link) const override {
        InterfacePtr<ILinkResource> r = ResourceOfLink(link);
        return r && !r->IsEmbedded();
    }

    ErrorCode Relink(const UIDRef& link, const URI& uri, int32_t, UID* relinked) override {
        if (relinked != nullptr) *relinked = kInvalidUID;
        return RunLinksCommand("Relink", [&] {
            IDataBase* db = link.GetDataBase();
            InterfacePtr<ILink> l = LinkOf(db, link.GetUID());
            // This test also stops a null database, for which LinkOf gives null, before the root
            // object is asked for below.
            if (!CanRelink(link) || !l) return kCannotRelinkError;
            InterfacePtr<ILinkManager> manager(db, db->GetRootUID());
            // This may make a new resource, in a command of its own run within this one.
            const UID resource = manager ? manager->GetResourceForURI(uri, 0) : kInvalidUID;
            if (resource == kInvalidUID) return kFileNotFoundError;
            uint64_t time = 0;
            const ErrorCode read = ReadPictureOfResource(db, link.GetUID(), resource, &time);
            if (read != kSuccess) return read;
            // The link moves only after the new picture has been read. The former resource stays
            // in the document even if this was its last user; ReleaseResource is what removes it.
            if (!l->SetLink(resource, time)) return kFailure;
            if (relinked != nullptr) *relinked = link.GetUID();
            return kSuccess;
        });
    }

private:
    static bool IsDocument(IDataBase* db) { return db != nullptr && IsObjectOf(db, db->GetRootUID(), kDocBoss); }
    static InterfacePtr<ILinkResource> ResourceOfLink(const UIDRef& link) {
        // The reference has to name the picture itself. A frame gives null here;
        // LinkUtils::GetLink finds the picture of a frame.
        InterfacePtr<ILink> l = LinkOf(link.GetDataBase(), link.GetUID());
        return ResourceOf(link.GetDataBase(), l ? l->GetResource() : kInvalidUID);
    }
};

// The command every changing operation runs as: its data holds the operation.
class LinksCmdData final : public CPMUnknown<ILinksCmdData> {
public:
    explicit LinksCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(const char* name, const std::function<ErrorCode()>& operation) override {
        // Only the pointer is kept, so the name must outlive the command. The callers here pass
        // string literals.
        name_ = name;
        operation_ = operation;
    }
    // Data on which Set was not called holds an empty function; calling that would throw, so it
    // counts as a failure.
    ErrorCode Run() const override { return operation_ ? operation_() : kFailure; }
    const char* GetName() const override { return name_; }

private:
    const char* name_ = "";
    std::function<ErrorCode()> operation_;
};

class LinksCmd final : public Command {
public:
    explicit LinksCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<ILinksCmdData> data(this, ILinksCmdData::kIID);
        const ErrorCode result = data ? data->Run() : kFailure;
        // Do returns nothing, so the global error code is the way by which the operation's result
        // leaves the command.
        if (result != kSuccess) ErrorUtils::PMSetGlobalErrorCode(result);
    }
    PMString* CreateName() override {
        InterfacePtr<ILinksCmdData> data(this, ILinksCmdData::kIID);
        return new PMString(data ? data->GetName() : "");
    }
};

// The picture class derives from the image item class and adds the link to it, so a test for an
// image item holds for pictures as well. A link resource has no base class.
const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kPictureItemBoss, kImageItemBoss, {{ILink::kIID, kPersistLinkImpl}}, "kPictureItemBoss"}},
    HostClassLink{ClassDefinition{kLinkResourceBoss,
                                  kInvalidClass,
                                  {{ILinkResource::kIID, kPersistLinkResourceImpl}},
                                  "kLinkResourceBoss"}},
    HostClassLink{COMMAND_CLASS(kLinksCmdBoss, kLinksCmdImpl, {ILinksCmdData::kIID, kLinksCmdDataImpl})},
};

// Constructing the one static object below registers the add-ins during static initialisation: the
// manager joins documents, the utility and the facade join the utils boss.
struct LinksAddIns {
    LinksAddIns() {
        HostAddInDefinitions().push_back(AddInDefinition{kDocBoss, {{ILinkManager::kIID, kLinkManagerImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{
            kUtilsBoss, {{ILinkUtils::kIID, kLinkUtilsImpl}, {ILinkFacade::kIID, kLinkFacadeImpl}}});
        AddHostStartStep(&ResetLinkSettings);
    }
};
const LinksAddIns gAddIns;

}  // namespace

// The two classes with a ReadWrite are registered as persistent; the other five store nothing in a
// document.
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistLink, kPersistLinkImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistLinkResource, kPersistLinkResourceImpl)
REGISTER_HOST_IMPLEMENTATION(LinkManager, kLinkManagerImpl)
REGISTER_HOST_IMPLEMENTATION(LinkUtils, kLinkUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(LinkFacade, kLinkFacadeImpl)
REGISTER_HOST_IMPLEMENTATION(LinksCmdData, kLinksCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(LinksCmd, kLinksCmdImpl)

void SetWebLocationsAllowed(bool allowed) { gWebLocationsAllowed = allowed; }
bool WebLocationsAllowedSetting() { return gWebLocationsAllowed; }

namespace links_internal {

// The order of the calls is the stored format and serves reading and writing alike. The unsigned
// time passes through a signed variable of the same width, so a value above the signed range is
// written as a negative number and comes back unchanged.
void LinkRecord::ReadWrite(IPMStream* s) {
    s->XferReference(resource);
    auto time = static_cast<int64_t>(linkedTime);
    s->XferInt64(time);
    linkedTime = static_cast<uint64_t>(time);
}

void ResourceRecord::ReadWrite(IPMStream* s) {
    uri.ReadWrite(s);
    id.ReadWrite(s);
    formatName.ReadWrite(s);
    // The stored texts are data, not keys to look up, so they are marked as not translatable again
    // after reading.
    if (s->IsReading()) {
        id.SetTranslatable(false);
        formatName.SetTranslatable(false);
    }
    s->XferInt32(flags);
    auto count = static_cast<int32_t>(bytes.size());
    s->XferInt32(count);
    // Writing ends here; what follows only reads.
    if (!s->IsReading()) {
        s->XferByte(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        return;
    }
    bytes.clear();
    // A negative count marks the stream as failed, so the loop below does not run and
    // PersistLinkResource::ReadWrite resets the record.
    if (count < 0) s->SetStreamState(kStreamStateFailure);
    // Read in pieces, so a damaged count reserves no more than the data holds.
    uint8_t piece[4096];
    // A count of 10000 is read as pieces of 4096, 4096 and 1808 bytes. The loop ends early when
    // the stream fails or gives fewer bytes than asked.
    for (int32_t left = count; left > 0 && Good(s);) {
        const auto n = static_cast<std::size_t>(std::min<int32_t>(left, sizeof piece));
        if (s->XferByte(piece, n) != n) break;
        bytes.append(reinterpret_cast<const char*>(piece), n);
        left -= static_cast<int32_t>(n);
    }
}

// Rejects unknown flag bits, and bytes without the embedded flag. The embedded flag with no bytes
// is accepted.
bool ResourceRecord::Valid() const {
    if ((flags & ~(kResourceEmbedded | kResourceWebLocation)) != 0) return false;
    return (flags & kResourceEmbedded) != 0 || bytes.empty();
}

void PlacePrefsRecord::ReadWrite(IPMStream* s) {
    s->XferInt32(number);
    s->XferInt32(code);
}

void NameRecord::ReadWrite(IPMStream* s) {
    name.ReadWrite(s);
    if (s->IsReading()) name.SetTranslatable(false);
}

PMString Plain(std::u16string_view text) {
    PMString s(text);
    s.SetTranslatable(false);
    return s;
}

// Runs the operation through LinksCmd and returns when it is done. Callers depend on this: their
// lambdas capture locals by reference and they read the results straight afterwards.
ErrorCode RunLinksCommand(const char* name, const std::function<ErrorCode()>& operation) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kLinksCmdBoss));
    InterfacePtr<ILinksCmdData> data(cmd, ILinksCmdData::kIID);
    if (!cmd || !data) return kFailure;
    data->Set(name, operation);
    return CmdUtils::ProcessCommand(cmd);
}

bool IsFileURI(const URI& uri) {
    const AString scheme = uri.GetComponent(kURIScheme);
    // The length is tested first because the loop reads exactly four characters.
    if (scheme.size() != 4) return false;
    // Setting bit 0x20 turns an ASCII capital into its small letter (F, 0x46, becomes 0x66), so
    // FILE and File match as well.
    for (std::size_t i = 0; i < 4; ++i)
        if ((scheme[i] | 0x20) != u"file"[i]) return false;
    return true;
}

bool FileOfURI(const URI& uri, IDFile* file) {
    InterfacePtr<IFileURIUtils> utils(UtilsBoss::QueryUtils<IFileURIUtils>());
    // The scheme is tested before the conversion, so other addresses do not reach it. When the
    // result is false, the content of file is not to be used.
    return IsFileURI(uri) && utils && utils->URIToIDFile(uri, *file) && !file->IsEmpty();
}

bool ReadWholeFile(const IDFile& file, std::string* bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(FileUtils::OpenFile(file, "rb"), &std::fclose);
    if (!f) return false;
    // Cleared only once the file is open, so a file that cannot be opened leaves the caller's
    // bytes as they were.
    bytes->clear();
    char piece[65536];
    std::size_t n = 0;
    while ((n = std::fread(piece, 1, sizeof piece, f.get())) > 0) bytes->append(piece, n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart. An
    // empty file is a success with no bytes.
    return std::ferror(f.get()) == 0;
}

uint64_t FileTime(const IDFile& file) {
    uint64_t ticks = 0;
    // 0 stands for a time that cannot be read, and callers take it to mean that the file is
    // missing.
    return AFile(file).GetAttribute(AFile::kModificationTime, ticks) ? ticks : 0;
}

uint32_t TypeCodeOf(const IDFile& file) {
    return FileTypeRegistry::GetCurrentFileType(FileTypeRegistry::GetFileTypeInfoIDForFile(file));
}

uint32_t PictureTypeOf(const IDFile& file, std::string_view bytes) {
    // A type known from the file wins, and the bytes are then not examined.
    if (const uint32_t type = TypeCodeOf(file); type != 0) return type;
    // The host's own temporary files (WFileUtility: ".tmp") name no type; a download kept in
    // one is a picture all the same, so its first bytes tell.
    const std::u16string& path = file.GetTString();
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (path.size() < 4) return 0;
    std::u16string extension = path.substr(path.size() - 4);
    for (char16_t& c : extension) c = lower(c);
    // Only the ending .tmp, in any case, lets the bytes decide. A file with another unknown ending
    // gives 0 even if it holds a picture.
    return extension == u".tmp" ? PictureTypeOfBytes(bytes) : 0;
}

bool IsObjectOf(IDataBase* db, UID uid, ClassID base) {
    ObjectModel* model = GetObjectModelInstance();
    // The validity tests come before GetClass, so the class is asked only for a UID the database
    // knows. Objects of derived classes count too.
    return db != nullptr && model != nullptr && uid != kInvalidUID && db->IsValidUID(uid) &&
           model->IsDerivedFrom(db->GetClass(uid), base);
}

UID FindResourceByURI(IDataBase* db, const URI& uri) {
    // If several resources have the same address, the one with the lowest UID is returned, as
    // ObjectsOf lists them in UID order.
    for (UID uid : ObjectsOf(db, kLinkResourceBoss)) {
        InterfacePtr<ILinkResource> r(db, uid);
        if (r && r->GetURI() == uri) return uid;
    }
    return kInvalidUID;
}

// Changes the document directly and starts no command; the callers above wrap it in
// RunLinksCommand.
UID MakeResource(IDataBase* db, const URI& uri, const PMString& formatName) {
    InterfacePtr<ILinkResource> r(static_cast<ILinkResource*>(CreateObject(db, kLinkResourceBoss, ILinkResource::kIID)));
    if (!r) return kInvalidUID;
    r->Set(uri, formatName);
    return ::GetUID(r);
}

int32_t StateOf(IDataBase* db, UID resource, uint64_t linkedTime) {
    if (resource == kInvalidUID) return kLinkNone;
    InterfacePtr<ILinkResource> r = ResourceOf(db, resource);
    if (!r) return kLinkMissing;
    if (r->IsEmbedded() || r->IsWebLocation()) return kLinkNormal;
    IDFile file;
    if (!FileOfURI(r->GetURI(), &file)) return kLinkMissing;
    const uint64_t time = FileTime(file);
    if (time == 0) return kLinkMissing;
    // The times are compared for equality, not for age: with a linked time of 500, a file replaced
    // by an older one of 400 is out of date too.
    return time == linkedTime ? kLinkNormal : kLinkOutOfDate;
}

// Reads the picture's header and gives the picture item its size. The link is left alone; the
// caller stores the time returned here with SetLink.
ErrorCode ReadPictureOfResource(IDataBase* db, UID picture, UID resource, uint64_t* fileTime) {
    InterfacePtr<ILinkResource> r = ResourceOf(db, resource);
    if (!r) return kNoLinkError;
    IDFile file;
    const bool named = FileOfURI(r->GetURI(), &file);
    std::string bytes;
    *fileTime = 0;
    // Embedded bytes take precedence over the file, even if it still exists, and the time stays 0,
    // as no file was read.
    if (r->IsEmbedded()) {
        bytes = r->GetEmbeddedBytes();
    } else if (!named || !ReadWholeFile(file, &bytes)) {
        return kLinkedFileMissingError;
    } else {
        *fileTime = FileTime(file);
    }
    // An embedded picture that has a file name still takes its type from that name first; without
    // one, the bytes alone decide.
    const uint32_t type = named ? PictureTypeOf(file, bytes) : PictureTypeOfBytes(bytes);
    PictureHeader header;
    // Whatever the header reader reports becomes kPictureFormatError, and the picture keeps its
    // old size, since the size is set only after this test.
    if (ReadPictureHeader(bytes, type, &header) != kSuccess) return kPictureFormatError;
    SetPictureSize(db, picture, header.width, header.height, header.typeCode);
    return kSuccess;
}

void SetPictureSize(IDataBase* db, UID picture, int32_t width, int32_t height, uint32_t typeCode) {
    InterfacePtr<IImageGeometry> geometry(db, picture);
    InterfacePtr<IImageAttributes> attributes(db, picture);
    if (geometry) geometry->SetPixelSize(width, height);
    // The colour code is read back and passed in again because the setter takes both values and
    // only the type is to change.
    if (attributes) attributes->SetImageAttributes(static_cast<int32_t>(typeCode), attributes->GetColorCode());
}

}  // namespace links_internal
