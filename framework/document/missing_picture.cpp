// The missing-picture proxy: a placeholder picture from the plug-in's resources, linked to the
// file that could not be found, so that the links list shows it missing and it can be relinked.
#include "framework/document/missing_picture.h"

#include "framework/document/picture_placement.h"
#include "framework/document/zu_page_item.h"
#include "framework/document/zu_process_command.h"
#include "framework/files/file_uris.h"
#include "framework/files/zu_file.h"
#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/resource_stream.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/layout/frame_fitting.h"
#include "host/links/links.h"
#include "host/links/place.h"

namespace {

GetPlugInFn gGetPlugIn = nullptr;

// What the link look-ups and the new link are given.
constexpr int32_t kResourceFlags = 257;

template <class T>
InterfacePtr<T> Utils() {
    return InterfacePtr<T>(static_cast<T*>(UtilsBoss::QueryUtils(T::kIID)));
}

IPMStream* OpenPlaceholder(int32_t resourceID) {
    IPlugIn* plugin = gGetPlugIn != nullptr ? gGetPlugIn() : nullptr;
    if (plugin == nullptr) return nullptr;
    RsrcSpec spec;
    spec.plugin = plugin->GetPluginID();
    spec.type = kPlaceholderResourceType;
    spec.id = resourceID;
    return StreamUtil::CreateResourceStreamRead(spec, 0);
}

// The placeholder takes the frame's fitting options, or is fitted proportionally when the
// frame has none.
void FitPlaceholder(const ZuPageItem& frame, const UIDRef& object, IZuFittingHook* hook) {
    const UIDList list(object);
    InterfacePtr<IFrameFittingUtils> fitting = Utils<IFrameFittingUtils>();
    // A refused fit is followed by the hook's or a proportional one below; its error is cleared.
    if (fitting) (void)fitting->ApplyFitting(list, 0);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    if (hook != nullptr) {
        hook->FitPlaceholder(frame);
        return;
    }
    int32_t value = 0;
    if (!fitting || !fitting->GetFittingOptions(list, nullptr, nullptr, &value, nullptr) || value == 0) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kFitContentPropCmdBoss));
        if (cmd) cmd->SetItemList(list);
        // An unfitted placeholder is still placed: the proxy reports only whether it was.
        (void)ZuProcessCommand(cmd);
    }
}

// The missing file's URI: a relative name from the saved document's folder.
URI MissingURI(const ZuPageItem& frame, std::u16string_view name) {
    ZuFile file, folder;
    const ZuFile* base = nullptr;
    if (frame.GetDocument() != nullptr && frame.GetDocument()->GetFile(file) && folder.SetToParentOf(file) == 0)
        base = &folder;
    URI uri;
    MakeURIFromText(uri, name, false, base);
    return uri;
}

// The link resource of the missing file: the document's own, else a new one (in the file form
// when the URI as given is refused).
UID MissingResource(IDataBase* db, const URI& uri, uint32_t typeCode) {
    InterfacePtr<ILinkUtils> linkUtils = Utils<ILinkUtils>();
    InterfacePtr<ILinkFacade> facade = Utils<ILinkFacade>();
    if (!linkUtils || !facade) return kInvalidUID;
    UID resource;
    if (linkUtils->FindResource(&resource, db, kResourceFlags, uri, 0) == kSuccess && resource != kInvalidUID)
        return resource;
    resource = kInvalidUID;
    const PMString format = ImportFormatNameOf(typeCode);
    if (facade->CreateResource(db, uri, kResourceFlags, format, &resource) != kSuccess) {
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        resource = kInvalidUID;
        if (facade->CreateResource(db, FileFormOfURL(uri), kResourceFlags, format, &resource) != kSuccess)
            resource = kInvalidUID;
    }
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return resource;
}

}  // namespace

void SetPlaceholderPlugIn(GetPlugInFn getPlugIn) { gGetPlugIn = getPlugIn; }

PMString ImportFormatNameOf(uint32_t typeCode) {
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    if (!registry) return PMString();
    for (int32_t n = registry->GetServiceProviderCount(kImportProviderService); n-- > 0;) {
        InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(kImportProviderService, n));
        InterfacePtr<IImportProvider> importer(provider, IImportProvider::kIID);
        if (importer && importer->CanImportFileType(typeCode)) return importer->GetFormatName();
    }
    return PMString();
}

bool ZuPageItem::PlaceMissingPictureProxy(const ZuPageItem& frame, int32_t resourceID, const char16_t* name,
                                          int32_t length, uint32_t typeCode, IZuFittingHook* hook) {
    IDataBase* db = frame.GetDataBase();
    if (db == nullptr) return false;
    InterfacePtr<IPMStream> stream(OpenPlaceholder(resourceID));
    if (!stream) return false;
    PMString stepName("Place Missing Picture Proxy");
    stepName.SetTranslatable(false);
    CmdUtils::SequenceContext sequence(stepName);

    frame.RemoveContent();
    UID object;
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewObjectCmdBoss));
        InterfacePtr<INewObjectCmdData> data(cmd, INewObjectCmdData::kIID);
        if (cmd && data) {
            data->Set(db, kPictureItemBoss, 2, frame.GetUID());
            if (ZuProcessCommand(cmd) == kSuccess && !cmd->GetItemList()->empty()) object = (*cmd->GetItemList())[0];
        }
    }
    bool imported = false;
    if (object != kInvalidUID) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kImportPictureCmdBoss));
        InterfacePtr<IImportPictureCmdData> data(cmd, IImportPictureCmdData::kIID);
        InterfacePtr<IBoolData> option(cmd, kIID_IIMPORTOPTIONDATA);
        if (cmd && data && option) {
            data->Set(UIDRef(db, object), stream, 0, 0, -1, 1, 0);
            option->Set(false);
            imported = ZuProcessCommand(cmd) == kSuccess;
        }
    }
    if (imported) {
        FitPlaceholder(frame, UIDRef(db, object), hook);
        const std::u16string_view missing(name != nullptr ? name : u"", name != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0);
        const URI uri = MissingURI(frame, missing);
        const UID resource = MissingResource(db, uri, typeCode);
        InterfacePtr<ILinkFacade> facade = Utils<ILinkFacade>();
        if (resource != kInvalidUID && facade) {
            UID link;
            // The placeholder shows without a link too: the proxy reports only whether it was placed.
            (void)facade->CreateLink(db, 0, kResourceFlags, object, resource, false, &link);
        }
    }
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return imported;
}
