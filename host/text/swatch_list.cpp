// Swatches, the workspaces' swatch lists and the create-swatch command.
#include "host/text/swatch_list.h"

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/pm_stream.h"
#include "host/core/session.h"
#include "host/core/subject.h"

namespace {

// Components beyond any colour space's needs are damage, not data.
constexpr int32_t kMaxColorComponents = 16;

// Keeps a colour in memory only. The create command carries this version as its argument, while a
// swatch in the database uses the subclass below, which adds dirtying and streaming to the same
// two fields.
class ColorData : public CPMUnknown<IColorData> {
public:
    explicit ColorData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void SetColorData(int32_t colorSpace, const std::vector<double>& components) override {
        space_ = colorSpace;
        components_ = components;
    }
    int32_t GetColorSpace() const override { return space_; }
    const std::vector<double>& GetColorComponents() const override { return components_; }

protected:
    // An object that was never given a colour reports this space with no components, so callers
    // can't assume three values.
    int32_t space_ = kPMCsCalRGB;
    std::vector<double> components_;
};

class PersistColorData final : public ColorData {
public:
    explicit PersistColorData(IPMUnknown* boss) : ColorData(boss) {}
    // PreDirty comes before the fields change, so the object is marked while it still holds its
    // old colour. The base method then does the storing.
    void SetColorData(int32_t colorSpace, const std::vector<double>& components) override {
        PreDirty();
        ColorData::SetColorData(colorSpace, components);
    }
    // One routine serves both directions, because each Xfer call writes its argument or overwrites
    // it. The order of the calls is the stream format, so changing it makes stored swatches
    // unreadable.
    void ReadWrite(IPMStream* stream, ImplementationID) {
        stream->XferInt32(space_);
        auto count = static_cast<int32_t>(components_.size());
        stream->XferInt32(count);
        if (stream->IsReading()) {
            // Clearing before the count is checked means a refused count leaves no old components
            // behind. A count of 16 is accepted; 17 or -1 fails the stream before anything is
            // allocated.
            components_.clear();
            if (count < 0 || count > kMaxColorComponents) {
                stream->SetStreamState(kStreamStateFailure);
                return;
            }
            components_.resize(static_cast<std::size_t>(count));
        }
        // When reading, this fills the elements that resize has just made; when writing, it sends
        // the existing ones.
        for (double& c : components_) stream->XferRealNumber(c);
    }
};

class PersistSwatchList final : public CPMUnknown<ISwatchList> {
public:
    explicit PersistSwatchList(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetSwatchCount() const override { return static_cast<int32_t>(swatches_.size()); }
    // With three swatches, 0 to 2 give a UID, while -1 and 3 give kInvalidUID.
    UID GetNthSwatchUID(int32_t n) const override {
        return n >= 0 && static_cast<std::size_t>(n) < swatches_.size() ? swatches_[n] : kInvalidUID;
    }
    // Swatches keep the order in which they were added, and a UID added twice is listed twice.
    void AddSwatch(UID swatch) override {
        PreDirty();
        swatches_.push_back(swatch);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        auto count = static_cast<int32_t>(swatches_.size());
        stream->XferInt32(count);
        if (stream->IsReading()) {
            swatches_.clear();
            // The list grows by one UID per successful transfer instead of being sized from the
            // count, so a damaged count of two billion reserves nothing and the loop ends at the
            // first failed read.
            for (int32_t i = 0; i < count && stream->GetStreamState() == kStreamStateGood; ++i) {
                UID uid;
                stream->XferReference(uid);
                if (stream->GetStreamState() == kStreamStateGood) swatches_.push_back(uid);
            }
            return;
        }
        for (UID& uid : swatches_) stream->XferReference(uid);
    }

private:
    std::vector<UID> swatches_;
};

// The workspace of a database: a document's (named by its root's IDocument), else the root
// itself (the session workspace).
UIDRef WorkspaceOf(IDataBase* db) {
    if (db == nullptr) return UIDRef();
    InterfacePtr<IDocument> doc(db, db->GetRootUID());
    return doc ? doc->GetDocWorkSpace() : UIDRef(db, db->GetRootUID());
}

// Turns the colour on the command into a stored swatch: it finds the workspace through the
// target's database, creates the object there and links it into the list.
class CreateColorSwatchCmd final : public Command {
public:
    explicit CreateColorSwatchCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<IColorData> color(this, IColorData::kIID);
        InterfacePtr<IUIDData> target(this, IUIDData::kIID);
        IDataBase* db = target ? target->GetItemDataBase() : nullptr;
        InterfacePtr<ISwatchList> list(WorkspaceOf(db));
        // This one test also covers a missing target, since that gives a null database, then an
        // empty UIDRef and so no list. It comes before CreateObject, so a refused command leaves
        // no stray object.
        if (!color || !list) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        InterfacePtr<IColorData> swatch(static_cast<IColorData*>(CreateObject(db, kSwatchBoss, IColorData::kIID)));
        if (!swatch) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        // The colour is set before the UID goes into the list, so the list doesn't refer to a
        // swatch that still lacks its colour.
        swatch->SetColorData(color->GetColorSpace(), color->GetColorComponents());
        const UID uid = ::GetUID(swatch);
        list->AddSwatch(uid);
        // Set last, so a command that failed above reports no item.
        SetItemList(UIDList(UIDRef(db, uid)));
    }
    PMString* CreateName() override { return new PMString("New Color Swatch"); }
};

// Both classes offer IColorData, but with different implementations: the swatch gets the
// persistent one, the command the plain one, as its argument need not be stored.
const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kSwatchBoss,
                                  kInvalidClass,
                                  {{IColorData::kIID, kPersistColorDataImpl}, {ISubject::kIID, kSubjectImpl}},
                                  "kSwatchBoss"}},
    HostClassLink{ClassDefinition{kCreateColorSwatchCmdBoss,
                                  kInvalidClass,
                                  {{ICommand::kIID, kCreateColorSwatchCmdImpl},
                                   {IColorData::kIID, kColorDataImpl},
                                   {IUIDData::kIID, kUIDDataImpl}},
                                  "kCreateColorSwatchCmdBoss"}},
};

// Adds the swatch list to two workspace classes that are defined elsewhere, so WorkspaceOf can
// return either kind and Do finds a list on it.
struct SwatchListAddIns {
    SwatchListAddIns() {
        HostAddInDefinitions().push_back(
            AddInDefinition{kWorkspaceBoss, {{ISwatchList::kIID, kPersistSwatchListImpl}}});
        HostAddInDefinitions().push_back(
            AddInDefinition{kDocWorkspaceBoss, {{ISwatchList::kIID, kPersistSwatchListImpl}}});
    }
};
// Exists only for its constructor, which runs during static initialisation.
const SwatchListAddIns gAddIns;

}  // namespace

// Classes with a ReadWrite method use the persistent macro, the others the plain one.
REGISTER_HOST_IMPLEMENTATION(ColorData, kColorDataImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistColorData, kPersistColorDataImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistSwatchList, kPersistSwatchListImpl)
REGISTER_HOST_IMPLEMENTATION(CreateColorSwatchCmd, kCreateColorSwatchCmdImpl)
