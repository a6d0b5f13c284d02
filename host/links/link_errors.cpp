// The texts of the error codes of placing and links. Their codes have the prefixes 0, 0x7300
// and 0x8C00, which no plug-in owns, so one error-string service per prefix answers them from
// one table.
#include <string_view>

#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/service.h"

namespace {

struct ErrorText {
    ErrorCode code;
    const char* text;
};

constexpr ErrorText kTexts[] = {
    {kFailure, "The operation failed."},
    {kCancelError, "The operation was cancelled."},
    {kPictureFormatError, "The picture cannot be read: its format is not known or its file is damaged."},
    {kNoLinkError, "The item has no link."},
    {kLinkedFileMissingError, "The linked file is missing."},
    {kNoDownloadsFolderError, "The picture must be downloaded, but no downloads folder was given."},
    {kCannotRelinkError, "The link cannot be pointed at another file."},
    {kFileNotFoundError, "The file cannot be found."},
    {kTransferFailedError, "The transfer failed."},
    {kHTTPStatusError, "The server answered with an error."},
};

template <uint32_t kPrefix>
class LinkErrorStringService final : public CPMUnknown<IErrorStringService> {
public:
    explicit LinkErrorStringService(IPMUnknown* boss) : CPMUnknown(boss) {}
    PluginID GetPluginID() const override { return PluginID(kPrefix); }
    bool HasUserErrorString(ErrorCode code) override { return Find(code) != nullptr; }
    PMString GetUserErrorString(ErrorCode code, int32_t) override {
        const char* text = Find(code);
        PMString out{std::string_view(text != nullptr ? text : "")};
        out.SetTranslatable(false);
        return out;
    }

private:
    static const char* Find(ErrorCode code) {
        for (const ErrorText& e : kTexts)
            if (e.code == code) return e.text;
        return nullptr;
    }
};

using GeneralErrorStringService = LinkErrorStringService<0x0>;
using ImportErrorStringService = LinkErrorStringService<0x7300>;
using LinkErrorStrings = LinkErrorStringService<0x8C00>;

ClassDefinition ErrorStringClass(ClassID cls, ImplementationID impl, const char* name) {
    return ClassDefinition{
        cls, kInvalidClass, {{IK2ServiceProvider::kIID, kErrorStringProviderImpl}, {IErrorStringService::kIID, impl}}, name};
}

const HostClassLink gClasses[] = {
    HostClassLink{ErrorStringClass(kGeneralErrorStringBoss, kGeneralErrorStringServiceImpl, "kGeneralErrorStringBoss")},
    HostClassLink{ErrorStringClass(kImportErrorStringBoss, kImportErrorStringServiceImpl, "kImportErrorStringBoss")},
    HostClassLink{ErrorStringClass(kLinkErrorStringBoss, kLinkErrorStringServiceImpl, "kLinkErrorStringBoss")},
};

}  // namespace

REGISTER_HOST_IMPLEMENTATION(GeneralErrorStringService, kGeneralErrorStringServiceImpl)
REGISTER_HOST_IMPLEMENTATION(ImportErrorStringService, kImportErrorStringServiceImpl)
REGISTER_HOST_IMPLEMENTATION(LinkErrorStrings, kLinkErrorStringServiceImpl)
