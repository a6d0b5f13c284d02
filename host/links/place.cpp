// Importing and placing pictures, the place options and preferences, the import providers,
// the picture-object commands and the content name of text frames.
#include "host/links/place.h"

#include <array>

#include "host/core/boss.h"
#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/pm_stream.h"
#include "host/core/service.h"
#include "host/files/file_type_registry.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/page_item_data.h"
#include "host/links/links.h"
#include "host/links/links_internal.h"
#include "host/links/picture_header.h"

using namespace links_internal;

namespace {

// Brings picture files into a document in two steps: an import makes an unplaced picture with a
// link and notes it in the document's place buffer, then a placement attaches it to a frame or
// cell and clears the buffer. Both run as links commands, so their result is the command's result.
// Other commands create page items, load a picture from a stream, name content and set
// preferences, reading their input from data interfaces on their own boss. Static registration
// ties these classes to their bosses, and the array below holds the session's place options.
std::array<int16_t, 3> gPlaceOptions{};

// One row per format. The position of a row matters as well as its content, since ImportProvider
// finds its row by the distance of its class from the first provider class.
struct ImportFormat {
    FileTypeInfoID type;
    const char* name;
};
// The registry's types in its order, with the providers' format names.
constexpr std::array<ImportFormat, 9> kImportFormats{{
    {kJPEGFileTypeInfoID, "JPEG"},
    {kPNGFileTypeInfoID, "PNG"},
    {kTIFFFileTypeInfoID, "TIFF"},
    {kGIFFileTypeInfoID, "GIF"},
    {kBMPFileTypeInfoID, "BMP"},
    {kPSDFileTypeInfoID, "Photoshop"},
    {kPDFFileTypeInfoID, "PDF"},
    {kEPSFileTypeInfoID, "EPS"},
    {kTextFileTypeInfoID, "Text"},
}};

// Unplaced means a picture item whose hierarchy has no parent. PlaceItem accepts nothing else, and
// PlaceBuffer uses the same test to decide whether its item still counts.
bool IsUnplacedPicture(IDataBase* db, UID uid) {
    InterfacePtr<IHierarchy> h(db, uid);
    return IsObjectOf(db, uid, kPictureItemBoss) && h && h->GetParentUID() == kInvalidUID;
}

// Puts a picture into a parent at an index, its top-left corner on the top-left corner of
// the parent's inner bounds, at 100%.
bool PutInto(IDataBase* db, UID parent, UID picture, int32_t position) {
    InterfacePtr<IGeometry> geometry(db, parent);
    InterfacePtr<ITransform> transform(db, picture);
    // Both interfaces are tested before AttachChild runs, so the hierarchy is untouched when one
    // is missing.
    if (!geometry || !transform || !AttachChild(UIDRef(db, parent), picture, position)) return false;
    const PMRect bounds = geometry->GetInnerBounds();
    // Only the translation differs from identity. With inner bounds starting at left 10 and top
    // 20, the picture's inner origin lands on (10, 20) in the parent, unscaled.
    transform->SetInnerToParentMatrix(PMMatrix(1, 0, 0, 1, bounds.Left(), bounds.Top()));
    return true;
}

ErrorCode DeleteItems(const UIDList& items) {
    // An empty frame has nothing to remove, which counts as success; it also keeps GetRef(0) below
    // from being asked for an item that does not exist.
    if (items.size() == 0) return kSuccess;
    // The first item supplies the delete command, which is then given the whole list, so one
    // command removes all the items.
    InterfacePtr<IPageItemDeletion> deletion(items.GetRef(0), IPageItemDeletion::kIID);
    InterfacePtr<ICommand> cmd(deletion ? deletion->CreateDeleteCmd(1) : nullptr);
    if (!cmd) return kFailure;
    cmd->SetItemList(items);
    return CmdUtils::ProcessCommand(cmd);
}

// An item without lock data counts as unlocked.
bool IsLocked(IDataBase* db, UID uid) {
    InterfacePtr<IItemLockData> lock(db, uid);
    return lock && lock->IsLocked() != 0;
}

class ImportUtils final : public CPMUnknown<IImportUtils> {
public:
    explicit ImportUtils(IPMUnknown* boss) : CPMUnknown(boss) {}

    // Checks the file and its header before anything is created, so a missing or damaged file adds
    // no resource or picture to the document. The outputs are zeroed first, and count becomes 1
    // only after the picture is complete. A database whose root is not a document fails before a
    // command starts.
    ErrorCode ImportURI(IDataBase* db, const URI& uri, int32_t reserved, int16_t, int16_t, int16_t, int16_t* flag,
                        int32_t* count) override {
        if (flag != nullptr) *flag = 0;
        if (count != nullptr) *count = 0;
        InterfacePtr<IPlaceBuffer> buffer(BufferOf(db));
        if (!buffer) return kFailure;
        return RunLinksCommand("Import", [&] {
            IDFile file;
            std::string bytes;
            if (reserved != 0) return kFailure;
            // A file time of 0 stands for a file that cannot be read, so it is reported like a
            // missing one.
            if (!FileOfURI(uri, &file) || FileTime(file) == 0 || !ReadWholeFile(file, &bytes)) return kFileNotFoundError;
            const uint32_t type = PictureTypeOf(file, bytes);
            PictureHeader header;
            if (ReadPictureHeader(bytes, type, &header) != kSuccess) return kPictureFormatError;
            // An existing resource with the same URI is reused: importing one file twice gives two
            // pictures that link to one resource.
            UID resource = FindResourceByURI(db, uri);
            if (resource == kInvalidUID) resource = MakeResource(db, uri, ImportFormatName(type));
            InterfacePtr<ILink> link(static_cast<ILink*>(CreateObject(db, kPictureItemBoss, ILink::kIID)));
            if (resource == kInvalidUID || !link || !link->SetLink(resource, FileTime(file))) return kFailure;
            SetPictureSize(db, ::GetUID(link), header.width, header.height, header.typeCode);
            // The buffer is set last, once the picture has its link and size. An earlier failure
            // leaves the previous entry in place.
            buffer->SetItem(::GetUID(link));
            if (count != nullptr) *count = 1;
            return kSuccess;
        });
    }

    // Works out the receiving frame, the child index and the items to remove, then checks the
    // frame, and only then deletes and attaches. Keep the checks ahead of DeleteItems, so that a
    // refused target keeps its content.
    ErrorCode PlaceItem(IDataBase* db, UID target, UID item, int16_t, UIDList* placed) override {
        if (placed != nullptr) *placed = UIDList(db);
        return RunLinksCommand("Place", [&] {
            if (!IsUnplacedPicture(db, item)) return kFailure;
            // Cells are handled before the page item test and have their own path, which uses the
            // cell's origin instead of a frame's inner bounds.
            if (IsObjectOf(db, target, kGraphicCellContentBoss)) return PlaceInCell(db, target, item, placed);
            if (!IsObjectOf(db, target, kPageItemBoss)) return kFailure;
            UID frame = target;
            // -1 appends, which suits a frame whose children are all removed. Replacing a single
            // graphic sets a real index below.
            int32_t position = -1;
            UIDList doomed(db);
            if (IsObjectOf(db, target, kImageItemBoss) || IsObjectOf(db, target, kOtherGraphicItemBoss)) {
                InterfacePtr<IHierarchy> h(db, target);
                frame = h ? h->GetParentUID() : kInvalidUID;
                InterfacePtr<IHierarchy> parent(db, frame);
                if (!parent) return kFailure;
                // The index must be read while the target is still a child. If the target is child
                // 1 of 3, the new picture goes in at 1 after the deletion and its siblings keep
                // their order.
                position = parent->GetChildIndex(target);
                doomed.push_back(target);
            } else {
                InterfacePtr<IHierarchy> h(db, target);
                // The target is itself the frame, so all its children make way for the new
                // picture.
                for (int32_t i = 0; h && i < h->GetChildCount(); ++i) doomed.push_back(h->GetChildUID(i));
            }
            // Reached when the target was a graphic held by a cell. PlaceInCell collects the
            // cell's children itself, so the position and list gathered above are not used.
            if (IsObjectOf(db, frame, kGraphicCellContentBoss)) return PlaceInCell(db, frame, item, placed);
            // The receiving item must be an unlocked spline item. The lock is tested on the frame,
            // also when the target was a graphic inside it.
            if (!IsObjectOf(db, frame, kSplineItemBoss) || IsLocked(db, frame)) return kFailure;
            InterfacePtr<IFrameData> frameData(db, frame);
            // A frame that holds text content is refused rather than emptied.
            if (!frameData || frameData->GetTextContentUID() != kInvalidUID) return kFailure;
            if (DeleteItems(doomed) != kSuccess) return ErrorUtils::PMGetGlobalErrorCode();
            if (!PutInto(db, frame, item, position)) return kFailure;
            InterfacePtr<IPlaceBuffer> buffer(BufferOf(db));
            // The buffer is cleared only if it holds this picture; placing another one leaves the
            // pending import alone.
            if (buffer && buffer->GetItem() == item) buffer->SetItem(kInvalidUID);
            if (placed != nullptr) placed->push_back(item);
            return kSuccess;
        });
    }

private:
    // A graphic cell holds one picture, at the cell's top-left at 100%: the one it held goes.
    static ErrorCode PlaceInCell(IDataBase* db, UID content, UID item, UIDList* placed) {
        InterfacePtr<IHierarchy> cell(db, content);
        InterfacePtr<ITransform> transform(db, item);
        if (!cell || !transform) return kFailure;
        UIDList doomed(db);
        // The UIDs are collected first and deleted together, so the child indexes do not shift
        // during the loop.
        for (int32_t i = 0; i < cell->GetChildCount(); ++i) doomed.push_back(cell->GetChildUID(i));
        if (DeleteItems(doomed) != kSuccess) return ErrorUtils::PMGetGlobalErrorCode();
        if (!AttachChild(UIDRef(db, content), item, -1)) return kFailure;
        // An identity matrix puts the picture's inner origin on the cell's origin, replacing any
        // transform it had before.
        transform->SetInnerToParentMatrix(PMMatrix(1, 0, 0, 1, 0, 0));
        InterfacePtr<IPlaceBuffer> buffer(BufferOf(db));
        if (buffer && buffer->GetItem() == item) buffer->SetItem(kInvalidUID);
        if (placed != nullptr) placed->push_back(item);
        return kSuccess;
    }

    // The buffer lives on the document's root object, so a null database or one with another kind
    // of root has none. Callers must handle null: ImportURI fails, while the placing code just
    // skips the clearing.
    static IPlaceBuffer* BufferOf(IDataBase* db) {
        if (db == nullptr || !IsObjectOf(db, db->GetRootUID(), kDocBoss)) return nullptr;
        return static_cast<IPlaceBuffer*>(db->Instantiate(db->GetRootUID(), IPlaceBuffer::kIID));
    }
};

class PlaceBuffer final : public CPMUnknown<IPlaceBuffer> {
public:
    explicit PlaceBuffer(IPMUnknown* boss) : CPMUnknown(boss) {}
    // The stored UID is tested at each call instead of being cleared whenever the document
    // changes. A picture that has been placed by some other route therefore reads as kInvalidUID,
    // although item_ still holds its UID.
    UID GetItem() const override { return IsUnplacedPicture(::GetDataBase(this), item_) ? item_ : kInvalidUID; }
    void SetItem(UID item) override { item_ = item; }

private:
    UID item_;
};

// Holds no values itself: every instance reads the session array, so a call to SetPlaceOptions
// shows at once in providers that already exist.
class PlaceOptions final : public CPMUnknown<IPlaceOptions> {
public:
    explicit PlaceOptions(IPMUnknown* boss) : CPMUnknown(boss) {}
    int16_t GetOption5() const override { return gPlaceOptions[0]; }
    int16_t GetOption6() const override { return gPlaceOptions[1]; }
    int16_t GetOption12() const override { return gPlaceOptions[2]; }
};

class PlaceOptionsProvider final : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit PlaceOptionsProvider(IPMUnknown* boss) : CPMUnknown(boss) {}
    void GetName(PMString* name) override {
        if (name != nullptr) *name = Plain(u"Place Options");
    }
    ServiceID GetServiceID() override { return kPlaceOptionsService; }
    bool HasMultipleIDs() const override { return false; }
    void GetServiceIDs(std::vector<ServiceID>& ids) override { ids.push_back(kPlaceOptionsService); }
};

// Keeps the values in memory only. This plain form carries the input on the command boss; the
// derived form below stores the same record on the workspace.
class PlacePrefs : public CPMUnknown<IPlacePrefs> {
public:
    explicit PlacePrefs(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetNumber() const override { return record_.number; }
    int32_t GetCode() const override { return record_.code; }
    void Set(int32_t number, int32_t code) override {
        record_.number = number;
        record_.code = code;
    }

protected:
    PlacePrefsRecord record_;
};

class PersistPlacePrefs final : public PlacePrefs {
public:
    explicit PersistPlacePrefs(IPMUnknown* boss) : PlacePrefs(boss) {}
    void Set(int32_t number, int32_t code) override {
        // Called while the record still holds the old values; a change made before it would go
        // ahead of the notice to the database.
        PreDirty();
        PlacePrefs::Set(number, code);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.ReadWrite(stream);
        // A failed read may have filled only part of the record, so it is replaced as a whole by
        // the defaults 0 and 0.
        if (stream->IsReading() && !Good(stream)) record_ = PlacePrefsRecord{};
    }
};

// The constructor picks the session workspace as target, so callers only fill in the IPlacePrefs
// on the command.
class SetPlacePrefsCmd final : public Command {
public:
    explicit SetPlacePrefsCmd(IPMUnknown* boss) : Command(boss) { SetTarget(kSessionWorkspaceTarget); }

protected:
    void Do() override {
        InterfacePtr<IPlacePrefs> data(this, IPlacePrefs::kIID);
        InterfacePtr<IPlacePrefs> session(GetTargetRef(), IPlacePrefs::kIID);
        if (!data || !session) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        // CopyFrom goes through the virtual Set, so the workspace's persistent implementation
        // marks itself dirty before it takes the values.
        session->CopyFrom(*data);
    }
    PMString* CreateName() override { return new PMString("Set Place Preferences"); }
};

class ImportProvider final : public CPMUnknown<IImportProvider> {
public:
    explicit ImportProvider(IPMUnknown* boss) : CPMUnknown(boss) {}
    PMString GetFormatName() const override {
        const ImportFormat* format = Format();
        return Plain(format != nullptr ? PMString(format->name).View() : u"");
    }
    bool CanImportFileType(uint32_t typeCode) const override {
        const ImportFormat* format = Format();
        // Type code 0 matches no provider, whatever the registry answers for the format.
        return format != nullptr && typeCode != 0 && FileTypeRegistry::GetCurrentFileType(format->type) == typeCode;
    }

private:
    // The provider's class says which format it is.
    const ImportFormat* Format() const {
        const Boss* boss = Boss::From(this);
        // The first provider class gives index 0 (JPEG) and the next gives 1 (PNG). A class below
        // the first wraps round to a large unsigned number, so the single upper bound check
        // rejects it too, and a null boss gives the table size, which is rejected the same way.
        const uint32_t index = boss != nullptr ? boss->GetClass().Get() - kFirstImportProviderBoss.Get() : kImportFormats.size();
        return index < kImportFormats.size() ? &kImportFormats[index] : nullptr;
    }
};

class ImportProviderService final : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit ImportProviderService(IPMUnknown* boss) : CPMUnknown(boss) {}
    void GetName(PMString* name) override {
        // The name comes from the provider interface on the same boss, so one service
        // implementation serves all the formats.
        InterfacePtr<IImportProvider> provider(this, IImportProvider::kIID);
        if (name != nullptr) *name = provider ? provider->GetFormatName() : Plain(u"");
    }
    ServiceID GetServiceID() override { return kImportProviderService; }
    bool HasMultipleIDs() const override { return false; }
    void GetServiceIDs(std::vector<ServiceID>& ids) override { ids.push_back(kImportProviderService); }
};

class NewObjectCmdData final : public CPMUnknown<INewObjectCmdData> {
public:
    explicit NewObjectCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(IDataBase* db, ClassID cls, int32_t mode, UID parent) override {
        db_ = db;
        cls_ = cls;
        mode_ = mode;
        parent_ = parent;
    }
    IDataBase* GetDataBase() const override { return db_; }
    ClassID GetClass() const override { return cls_; }
    int32_t GetMode() const override { return mode_; }
    UID GetParent() const override { return parent_; }

private:
    IDataBase* db_ = nullptr;
    ClassID cls_;
    int32_t mode_ = 0;
    UID parent_;
};

// Takes its input from INewObjectCmdData and reports through its item list, which is set only
// after the object has been created and attached. Callers should read the list only after success.
class NewObjectCmd final : public Command {
public:
    explicit NewObjectCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<INewObjectCmdData> data(this, INewObjectCmdData::kIID);
        ObjectModel* model = GetObjectModelInstance();
        IDataBase* db = data ? data->GetDataBase() : nullptr;
        if (!data || model == nullptr || data->GetMode() != 2 || !model->IsDerivedFrom(data->GetClass(), kPageItemBoss) ||
            !IsObjectOf(db, data->GetParent(), kPageItemBoss) || IsLocked(db, data->GetParent()))
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        const UID uid = db->NewUID(data->GetClass());
        // PutInto with -1 makes the object the last child and moves its inner origin to the
        // top-left corner of the parent's inner bounds, the same way as for a placed picture.
        if (uid == kInvalidUID || !PutInto(db, data->GetParent(), uid, -1)) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        SetItemList(UIDList(UIDRef(db, uid)));
    }
    PMString* CreateName() override { return new PMString("New Object"); }
};

class ImportPictureCmdData final : public CPMUnknown<IImportPictureCmdData> {
public:
    explicit ImportPictureCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    ~ImportPictureCmdData() {
        if (stream_ != nullptr) stream_->Release();
    }
    void Set(const UIDRef& object, IPMStream* stream, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) override {
        // The new stream gains its reference before the old one loses its own. If the same stream
        // is set again, the other order could destroy it between the two calls.
        if (stream != nullptr) stream->AddRef();
        if (stream_ != nullptr) stream_->Release();
        object_ = object;
        stream_ = stream;
        // Only the verdict is kept, not the five values. Without a call to Set it stays false, and
        // the command then refuses to run.
        defaults_ = a == 0 && b == 0 && c == -1 && d == 1 && e == 0;
    }
    UIDRef GetObject() const override { return object_; }
    IPMStream* GetStream() const override { return stream_; }
    bool HasDefaults() const override { return defaults_; }

private:
    UIDRef object_;
    IPMStream* stream_ = nullptr;
    bool defaults_ = false;
};

class ImportPictureCmd final : public Command {
public:
    explicit ImportPictureCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<IImportPictureCmdData> data(this, IImportPictureCmdData::kIID);
        InterfacePtr<IBoolData> option(this, kIID_IIMPORTOPTIONDATA);
        IPMStream* stream = data ? data->GetStream() : nullptr;
        const UIDRef object = data ? data->GetObject() : UIDRef();
        if (!data || stream == nullptr || !stream->IsReading() || !data->HasDefaults() || (option && option->GetBool()) ||
            !IsObjectOf(object.GetDataBase(), object.GetUID(), kImageItemBoss))
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        // The rest of the stream, from where it stands.
        const uint64_t start = stream->Seek(0, kSeekFromCurrent);
        const uint64_t end = stream->Seek(0, kSeekFromEnd);
        stream->Seek(static_cast<int64_t>(start), kSeekFromStart);
        std::string bytes(end > start ? end - start : 0, '\0');
        // A short read is reported as a format error. A stream already at its end gives an empty
        // string, which has no picture type and so fails with the same code below.
        if (stream->XferByte(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()) != bytes.size())
            return ErrorUtils::PMSetGlobalErrorCode(kPictureFormatError);
        PictureHeader header;
        // There is no file name here, so the type comes from the bytes. That yields PNG, JPEG, GIF
        // or 0, so the fixed size for other types never applies in this command.
        if (ReadPictureHeader(bytes, PictureTypeOfBytes(bytes), &header) != kSuccess)
            return ErrorUtils::PMSetGlobalErrorCode(kPictureFormatError);
        SetPictureSize(object.GetDataBase(), object.GetUID(), header.width, header.height, header.typeCode);
        SetItemList(UIDList(object));
    }
    PMString* CreateName() override { return new PMString("Import Picture"); }
};

class PersistContentName final : public CPMUnknown<IContentName> {
public:
    explicit PersistContentName(IPMUnknown* boss) : CPMUnknown(boss) {}
    PMString GetName() const override { return record_.name; }
    void SetName(const PMString& name) override {
        PreDirty();
        record_.name = name;
        // The name is content rather than interface text, so the stored copy is marked as not
        // translatable whatever the caller's string said.
        record_.name.SetTranslatable(false);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.ReadWrite(stream);
        // A damaged record reads as an empty name, the same as content that was never named.
        if (stream->IsReading() && !Good(stream)) record_ = NameRecord{};
    }

private:
    NameRecord record_;
};

class SetContentNameCmd final : public Command {
public:
    explicit SetContentNameCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<IStringData> name(this, IStringData::kIID);
        InterfacePtr<IBoolData> option(this, IBoolData::kIID);
        const UIDList* items = GetItemList();
        if (!name || (option && option->GetBool()) || items->size() == 0) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        // Every item gets the same name. The first item without IContentName stops the loop with
        // an error, after the items ahead of it have been set.
        for (std::size_t i = 0; i < items->size(); ++i) {
            InterfacePtr<IContentName> content(items->GetRef(i), IContentName::kIID);
            if (!content) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
            content->SetName(name->GetString());
        }
    }
    PMString* CreateName() override { return new PMString("Set Content Name"); }
};

const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kPlaceOptionsBoss,
                                  kInvalidClass,
                                  {{IK2ServiceProvider::kIID, kPlaceOptionsProviderImpl},
                                   {IPlaceOptions::kIID, kPlaceOptionsImpl}},
                                  "kPlaceOptionsBoss"}},
    HostClassLink{COMMAND_CLASS(kSetPlacePrefsCmdBoss, kSetPlacePrefsCmdImpl, {IPlacePrefs::kIID, kPlacePrefsImpl})},
    HostClassLink{COMMAND_CLASS(kNewObjectCmdBoss, kNewObjectCmdImpl,
                                {INewObjectCmdData::kIID, kNewObjectCmdDataImpl})},
    HostClassLink{COMMAND_CLASS(kImportPictureCmdBoss, kImportPictureCmdImpl,
                                {IImportPictureCmdData::kIID, kImportPictureCmdDataImpl},
                                {kIID_IIMPORTOPTIONDATA, kBoolDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetContentNameCmdBoss, kSetContentNameCmdImpl, {IStringData::kIID, kStringDataImpl},
                                {IBoolData::kIID, kBoolDataImpl})},
};

// Must follow the order of kImportFormats, since the same index picks the class id, this name and
// the format row.
constexpr const char* kProviderNames[] = {"kJPEGImportProviderBoss", "kPNGImportProviderBoss",  "kTIFFImportProviderBoss",
                                          "kGIFImportProviderBoss",  "kBMPImportProviderBoss",  "kPSDImportProviderBoss",
                                          "kPDFImportProviderBoss",  "kEPSImportProviderBoss",  "kTextImportProviderBoss"};
// Catches a missing or extra name only; a wrong order still compiles.
static_assert(std::size(kProviderNames) == kImportFormats.size());

struct PlaceRegistrations {
    // Runs during static initialization through gRegistrations. The provider classes get
    // consecutive ids from kFirstImportProviderBoss, which ImportProvider::Format relies on: a new
    // format needs a row, a name and a free id at the end of that range.
    PlaceRegistrations() {
        for (std::size_t i = 0; i < kImportFormats.size(); ++i)
            HostClassDefinitions().push_back(
                ClassDefinition{ClassID(kFirstImportProviderBoss.Get() + static_cast<uint32_t>(i)),
                                kInvalidClass,
                                {{IK2ServiceProvider::kIID, kImportProviderServiceImpl},
                                 {IImportProvider::kIID, kImportProviderImpl}},
                                kProviderNames[i]});
        // One buffer per document, whereas the import utility sits on the utils boss and finds the
        // buffer through the database it is given.
        HostAddInDefinitions().push_back(AddInDefinition{kDocBoss, {{IPlaceBuffer::kIID, kPlaceBufferImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss, {{IImportUtils::kIID, kImportUtilsImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kWorkspaceBoss, {{IPlacePrefs::kIID, kPersistPlacePrefsImpl}}});
        HostAddInDefinitions().push_back(
            AddInDefinition{kMultiColumnItemBoss, {{IContentName::kIID, kPersistContentNameImpl}}});
    }
};
const PlaceRegistrations gRegistrations;

}  // namespace

// The two implementations with a ReadWrite use the persistent form of the macro. PlaceBuffer uses
// the plain form, so its UID is not stored with the document.
REGISTER_HOST_IMPLEMENTATION(ImportUtils, kImportUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(PlaceBuffer, kPlaceBufferImpl)
REGISTER_HOST_IMPLEMENTATION(PlaceOptions, kPlaceOptionsImpl)
REGISTER_HOST_IMPLEMENTATION(PlaceOptionsProvider, kPlaceOptionsProviderImpl)
REGISTER_HOST_IMPLEMENTATION(PlacePrefs, kPlacePrefsImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistPlacePrefs, kPersistPlacePrefsImpl)
REGISTER_HOST_IMPLEMENTATION(SetPlacePrefsCmd, kSetPlacePrefsCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ImportProvider, kImportProviderImpl)
REGISTER_HOST_IMPLEMENTATION(ImportProviderService, kImportProviderServiceImpl)
REGISTER_HOST_IMPLEMENTATION(NewObjectCmdData, kNewObjectCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(NewObjectCmd, kNewObjectCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ImportPictureCmdData, kImportPictureCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(ImportPictureCmd, kImportPictureCmdImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistContentName, kPersistContentNameImpl)
REGISTER_HOST_IMPLEMENTATION(SetContentNameCmd, kSetContentNameCmdImpl)

void SetPlaceOptions(int16_t option5, int16_t option6, int16_t option12) {
    gPlaceOptions = {option5, option6, option12};
}

// Asks the registry for each format's current code, so names follow the registry rather than fixed
// codes. ImportURI uses the result as the format name of a new resource.
PMString ImportFormatName(uint32_t typeCode) {
    for (const ImportFormat& format : kImportFormats)
        if (typeCode != 0 && FileTypeRegistry::GetCurrentFileType(format.type) == typeCode)
            return Plain(PMString(format.name).View());
    return Plain(u"");
}

// Only picks a reader. Bytes that start with GIF8 count as GIF here, but ReadGIF still wants the
// full GIF87a or GIF89a. Input shorter than a signature is fine: substr returns what there is and
// the comparison fails.
uint32_t PictureTypeOfBytes(std::string_view bytes) {
    if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return kPNGTypeCode;
    if (bytes.substr(0, 2) == "\xFF\xD8") return kJPEGTypeCode;
    if (bytes.substr(0, 4) == "GIF8") return kGIFTypeCode;
    return 0;
}

namespace links_internal {

// Covers the place options and the web location setting. It has no way to fail, so the problem
// text is never written.
bool ResetLinkSettings(std::string*) {
    SetPlaceOptions(0, 0, 0);
    SetWebLocationsAllowed(true);
    return true;
}

}  // namespace links_internal
