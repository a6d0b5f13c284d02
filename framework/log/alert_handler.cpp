// The framework's alert handler over the host's alerts and thread-local storage.
#include "framework/log/alert_handler.h"

#include "host/core/alert.h"
#include "host/core/pm_string.h"
#include "host/core/thread_local_storage.h"

namespace {

// The handler is created on first use and is the same object on each call, so the key's default
// and the fallback in GetAlertHandler are one handler.
CZuAlertHandler& PluginHandler() {
    static CZuAlertHandler handler;
    return handler;
}

ThreadLocalStorageKey gHandlerKey = kInvalidThreadLocalStorageKey;

}  // namespace

int32_t CZuAlertHandler::ShowErrorAlert(std::u16string_view text) {
    PMString message(text);
    message.SetTranslatable(false);
    CAlert::ErrorAlert(message);
    return -1;
}

// The call is virtual, so a subclass that overrides only ShowErrorAlert receives warnings too.
int32_t CZuAlertHandler::ShowWarningAlert(std::u16string_view text) { return ShowErrorAlert(text); }

int32_t CZuAlertHandler::ShowInformationAlert(std::u16string_view text) { return ShowErrorAlert(text); }

void AllocAlertHandlerKey() {
    if (gHandlerKey == kInvalidThreadLocalStorageKey)
        gHandlerKey = IDThreading::PublicThreadLocalStorageAllocKey(&PluginHandler());
}

void FreeAlertHandlerKey() {
    if (gHandlerKey == kInvalidThreadLocalStorageKey) return;
    IDThreading::PublicThreadLocalStorageFreeKey(gHandlerKey);
    // With the key marked as gone, GetAlertHandler falls back to PluginHandler, SetAlertHandler
    // returns false and AllocAlertHandlerKey can allocate again.
    gHandlerKey = kInvalidThreadLocalStorageKey;
}

CZuAlertHandler* GetAlertHandler() {
    void* handler = gHandlerKey != kInvalidThreadLocalStorageKey ? IDThreading::PublicThreadLocalStorageGet(gHandlerKey)
                                                                 : nullptr;
    return handler != nullptr ? static_cast<CZuAlertHandler*>(handler) : &PluginHandler();
}

// Only the pointer is passed on and nothing here deletes it, so the caller must keep the handler
// alive while the thread can still ask for it.
bool SetAlertHandler(CZuAlertHandler* handler) {
    return gHandlerKey != kInvalidThreadLocalStorageKey &&
           IDThreading::PublicThreadLocalStorageSet(gHandlerKey, handler);
}
