// CZuAlertHandler: the framework's alert handler, and the per-thread handler that the
// framework asks.
//
// One handler lives for the plug-in's lifetime. At load the plug-in allocates a host
// thread-local storage key whose default is that handler (AllocAlertHandlerKey), so every
// thread uses it until the thread sets its own; at unload it releases the key.
#pragma once

#include <cstdint>
#include <string_view>

class CZuAlertHandler {
public:
    virtual ~CZuAlertHandler() = default;

    // Shows the text in the host's error alert (not translated); returns -1.
    virtual int32_t ShowErrorAlert(std::u16string_view text);
    // Shown as ShowErrorAlert shows them.
    virtual int32_t ShowWarningAlert(std::u16string_view text);
    virtual int32_t ShowInformationAlert(std::u16string_view text);
};

// Allocates the key with the plug-in's handler as its default (once; later calls keep it).
void AllocAlertHandlerKey();
void FreeAlertHandlerKey();

// The calling thread's handler: its own when it set one, else the plug-in's handler (also
// while no key is allocated).
CZuAlertHandler* GetAlertHandler();
// Sets the calling thread's handler; null goes back to the plug-in's handler. False while no
// key is allocated.
bool SetAlertHandler(CZuAlertHandler* handler);
