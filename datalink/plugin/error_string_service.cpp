// The error-string service and the per-thread log texts.
#include "datalink/plugin/error_string_service.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "datalink/shared/vellacord_ids.h"
#include "framework/log/framework_errors.h"
#include "host/core/plugin_base.h"
#include "host/core/thread_local_storage.h"

namespace {

// The key of the threads' texts, allocated when the library loads and freed when it leaves.
// Each thread's text is made on first use; the texts belong to this list, so none is lost
// when a thread ends, and all go with the library.
class LogTexts {
public:
    LogTexts() : key_(IDThreading::PublicThreadLocalStorageAllocKey()) {}
    ~LogTexts() { IDThreading::PublicThreadLocalStorageFreeKey(key_); }
    LogTexts(const LogTexts&) = delete;
    LogTexts& operator=(const LogTexts&) = delete;

    WideString* Existing() const { return static_cast<WideString*>(IDThreading::PublicThreadLocalStorageGet(key_)); }

    WideString* Make() {
        if (WideString* text = Existing()) return text;
        auto text = std::unique_ptr<WideString>(new (std::nothrow) WideString);
        if (!text) return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        owned_.push_back(std::move(text));
        WideString* made = owned_.back().get();
        if (IDThreading::PublicThreadLocalStorageSet(key_, made)) return made;
        owned_.pop_back();
        return nullptr;
    }

private:
    ThreadLocalStorageKey key_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<WideString>> owned_;
};

LogTexts gLogTexts;

void ClearLogText() {
    if (WideString* text = gLogTexts.Existing()) text->clear();
}

}  // namespace

ErrorCode SetLogErrorText(const char16_t* text, std::size_t length) {
    if (text == nullptr || length == 0) {
        ClearLogText();
        return kSuccess;
    }
    if (WideString* held = gLogTexts.Make()) *held = WideString(std::u16string_view(text, length));
    return kLogTopMessageError;
}

ErrorStringService::ErrorStringService(IPMUnknown* boss)
    : CErrorStringService(boss, kVellacordPluginID, kVellacordErrorStringTable) {}

PMString ErrorStringService::GetUserErrorString(ErrorCode code, int32_t context) {
    if (code == kLogTopMessageError) {
        const WideString* text = gLogTexts.Existing();
        return text ? text->ToPMString() : WideString().ToPMString();
    }
    ClearLogText();
    if (IsFrameworkErrorCode(code)) return GetFrameworkErrorText(code);
    return CErrorStringService::GetUserErrorString(code, context);
}

REGISTER_IMPLEMENTATION(ErrorStringService, kErrorStringServiceImpl)
