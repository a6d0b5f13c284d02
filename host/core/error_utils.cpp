// The global error code, error-string lookup and the host's own error-string service.
#include "host/core/error_utils.h"

#include "host/core/host.h"
#include "host/core/service.h"

namespace {

// Holds one process-wide error code and turns codes into user text. PMGetErrorString picks a
// service by code prefix, and that service finds its plug-in's table through FindErrorEntry and
// translates the entry. The host has its own service and table, which also answer as a fallback
// for codes whose prefix matches no service.
ErrorCode gGlobalError = kSuccess;

constexpr uint32_t kPrefixMask = ~uint32_t{0xFF};
constexpr int32_t kHostErrorStringTable = 1;

// The result points into the plug-in's own table, so use it before that table changes or goes.
// Null covers no host, a plug-in that is not loaded, and an unknown table or code.
const std::string* FindErrorEntry(PluginID plugin, int32_t tableID, ErrorCode code) {
    Host* host = Host::Current();
    const PluginRecord* rec = host ? host->Plugins().Find(plugin) : nullptr;
    if (rec == nullptr || rec->plugin == nullptr || rec->state != PluginState::kLoaded) return nullptr;
    for (const ErrorStringTable& table : rec->plugin->GetResources().errorStringTables) {
        if (table.id != tableID) continue;
        for (const ErrorStringEntry& e : table.entries)
            if (e.code == code) return &e.text;
    }
    return nullptr;
}

class HostErrorStringService final : public CErrorStringService {
public:
    explicit HostErrorStringService(IPMUnknown* boss)
        : CErrorStringService(boss, kHostPluginID, kHostErrorStringTable) {}
};

const HostClassLink gHostErrorStringBoss{ClassDefinition{
    kHostErrorStringBoss,
    kInvalidClass,
    {{IK2ServiceProvider::kIID, kErrorStringProviderImpl}, {IErrorStringService::kIID, kHostErrorStringServiceImpl}},
    "kHostErrorStringBoss"}};

}  // namespace

REGISTER_HOST_IMPLEMENTATION(HostErrorStringService, kHostErrorStringServiceImpl)

namespace {

// A function-local static is built on first use, so other static initializers can add entries
// without depending on initialization order.
ErrorStringTable& HostErrorStringTable() {
    static ErrorStringTable table{
        kHostErrorStringTable,
        {
            {kCannotOpenFileError, "The file cannot be opened."},
            {kCannotWriteFileError, "The file cannot be written."},
            {kDamagedFileError, "The file is damaged or is not a document."},
            {kNoFileError, "The document has not been saved to a file yet."},
            {kNotAFileError, "The path does not name a file (a folder, a pipe or a device cannot be opened)."},
            {kFileTooLargeError, "The file is larger than a document can be."},
            {kDocumentMemoryError, "There is not enough memory for the document."},
        }};
    return table;
}

}  // namespace

const ErrorStringTable& HostErrorStrings() { return HostErrorStringTable(); }

// New entries go behind the existing ones, and a lookup stops at the first match, so adding a code
// twice does not replace its text.
void AddHostErrorStrings(const std::vector<ErrorStringEntry>& entries) {
    for (const ErrorStringEntry& e : entries) HostErrorStringTable().entries.push_back(e);
}

void ErrorUtils::PMSetGlobalErrorCode(ErrorCode code) { gGlobalError = code; }

ErrorCode ErrorUtils::PMGetGlobalErrorCode() { return gGlobalError; }

PMString ErrorUtils::PMGetErrorString(ErrorCode code) {
    Host* host = Host::Current();
    if (host == nullptr) return PMString();
    ServiceRegistry& services = host->Services();
    InterfacePtr<IErrorStringService> hostService;
    for (ClassID cls : services.ProviderClasses(kErrorStringService)) {
        InterfacePtr<IK2ServiceProvider> provider(services.QueryProvider(kErrorStringService, cls));
        InterfacePtr<IErrorStringService> service(provider, IErrorStringService::kIID);
        // Code 29450 is 0x730A, so only a service whose plug-in ID masks to 0x7300 matches. The
        // first match ends the search even if it has no text: the result is then empty and the
        // host fallback is not tried.
        if (service && (service->GetPluginID().Get() & kPrefixMask) == (code.Get() & kPrefixMask))
            return service->GetUserErrorString(code);
        // Remembered rather than asked at once, so that a prefix owner later in the list still
        // comes first.
        if (cls == kHostErrorStringBoss) hostService = service;
    }
    // Codes of the host whose prefix no plug-in owns (1, 29450 ...) are in the host's table.
    if (hostService && hostService->HasUserErrorString(code)) return hostService->GetUserErrorString(code);
    return PMString();
}

bool CErrorStringService::HasUserErrorString(ErrorCode code) {
    return FindErrorEntry(plugin_, tableID_, code) != nullptr;
}

PMString CErrorStringService::GetUserErrorString(ErrorCode code, int32_t) {
    const std::string* text = FindErrorEntry(plugin_, tableID_, code);
    if (text == nullptr) return PMString();
    // Works on a copy, leaving the table's key untouched for the next lookup.
    PMString out{std::string_view(*text)};
    out.Translate();
    out.SetTranslatable(false);
    return out;
}
