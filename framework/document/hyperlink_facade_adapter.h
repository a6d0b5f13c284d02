// The hyperlink facade adapter: one interface over the host's hyperlink facade (79155 on the
// utils boss), whatever the virtual layout of the running host; finding a service's
// provider; and going from a frame to the item that holds its text.
//
// The host's facade comes in three layouts (host/links/hyperlink_facade.h): the 21.1 layout
// has one more method, so every method from position 17 on sits one position later. One
// adapter is made per process, by the first acquire, for the layout the application's minor
// version selects (0: 21.0, 1: 21.1, anything else 21.2), and lives until the process ends.
// It holds the host facade only while at least one user holds the adapter: the first acquire
// after a quiet period queries it again, the last release lets it go.
//
// Callers pair every acquire with a release (HyperlinkFacadeUse does it for a scope) and use
// the adapter only in between. Without a host facade (none on the utils boss, or one of
// another layout) every operation answers 1 and calls nothing. Host main thread only.
#pragma once

#include <cstdint>

#include "host/core/ids.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"
#include "host/links/hyperlink_facade.h"

class IPMUnknown;

namespace Facade {

// The host's declarations of the three layouts.
using IHyperlinkFacade_21_0 = ::IHyperlinkFacade_21_0;
using IHyperlinkFacade_21_1 = ::IHyperlinkFacade_21_1;
using IHyperlinkFacade_21_2 = ::IHyperlinkFacade_21_2;

// The facade's 16 operations in the order of this interface's virtual table. Each forwards
// its arguments unchanged, in order, to one host method and returns its result; the host
// positions are those of the 21.0 and 21.2 layouts (one more from 17 on in the 21.1 layout).
class IHyperlinkFacade {
public:
    // host position 3 in every layout
    virtual int32_t Op0(UIDRef a1, UIDRef a2, int64_t a3, void* a4, int16_t a5, int16_t a6, int16_t a7,
                        int32_t a8, int32_t a9, int32_t a10, int32_t a11, void* a12) = 0;
    virtual int32_t Op1(UIDRef a1, int64_t a2, int64_t a3) = 0;  // 23 (24)
    // 26 (27): rewrites the text of the hyperlink sources listed; 0 on success.
    virtual int32_t UpdateSources(UIDList sources) = 0;
    virtual int32_t Op3(UIDList a1) = 0;  // 17 (18)
    virtual int32_t Op4(UIDRef a1, int64_t a2, int64_t a3, void* a4, void* a5, int32_t a6,
                        int16_t a7) = 0;  // 18 (19)
    virtual int32_t Op5(UIDList a1, int16_t a2) = 0;  // 16 in every layout
    virtual int32_t Op6(UIDList a1) = 0;              // 32 (33)
    virtual int32_t Op7(UIDRef a1, int64_t a2, int64_t a3, void* a4, void* a5, int32_t a6) = 0;  // 34 (35)
    virtual int32_t Op8(UIDRef a1, int64_t a2, int64_t a3, int16_t a4) = 0;                      // 28 (29)
    virtual int32_t Op9(UIDRef a1, int64_t a2, int64_t a3, int16_t a4, void* a5, int32_t a6, PMRect a7,
                        int32_t a8) = 0;  // 37 (38)
    virtual int32_t Op10(UIDRef a1, int64_t a2, int64_t a3, void* a4, int32_t a5, PMRect a6,
                         int32_t a7) = 0;  // 38 (39)
    // 43 (44): gives a hyperlink a page destination; 0 on success.
    virtual int32_t SetPageDestination(UIDRef hyperlink, int64_t a2, UIDRef page, int16_t a4, double viewValue,
                                       int16_t a6, int32_t viewSetting, int16_t a8, PMRect a9) = 0;
    virtual int32_t Op12(UIDRef a1, int64_t a2, int64_t a3, void* a4, int16_t a5, int16_t a6,
                         int32_t a7) = 0;  // 33 (34)
    virtual int32_t Op13(UIDRef a1, int64_t a2, UIDRef a3, int16_t a4, int32_t a5, int16_t a6,
                         void* a7) = 0;  // 36 (37)
    virtual int32_t Op14(int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t a5) = 0;  // 48 (49)
    virtual int32_t Op15(UIDRef a1, int64_t a2, int64_t a3, int32_t a4, void* a5, void* a6,
                         int16_t a7) = 0;  // 19 (20)

protected:
    // The adapter is never destroyed through this interface.
    ~IHyperlinkFacade() = default;
};

// The process-wide adapter; null before the first acquire.
IHyperlinkFacade* GetHyperlinkFacade();

}  // namespace Facade

// Makes the adapter available and counts one user; returns the token unchanged.
void* AcquireHyperlinkFacade(void* token);
// Ends one use: one reference of the host facade released, the count lowered, the facade let
// go at 0. Nothing without an adapter or when no user is counted.
void ReleaseHyperlinkFacade(void* token);

// The adapter for one scope: acquired on construction, released on destruction.
class HyperlinkFacadeUse {
public:
    // The token comes back unchanged.
    HyperlinkFacadeUse() { (void)AcquireHyperlinkFacade(this); }
    ~HyperlinkFacadeUse() { ReleaseHyperlinkFacade(this); }
    HyperlinkFacadeUse(const HyperlinkFacadeUse&) = delete;
    HyperlinkFacadeUse& operator=(const HyperlinkFacadeUse&) = delete;
    Facade::IHyperlinkFacade* operator->() const { return Facade::GetHyperlinkFacade(); }
};

// For tests: the users counted and the layout (0, 1 or 2 for 21.0, 21.1, 21.2; -1 without an
// adapter), and the adapter dropped so that the next acquire chooses a layout again (only
// while no user holds it; false otherwise).
int32_t HyperlinkFacadeUserCount();
int32_t HyperlinkFacadeLayout();
bool ResetHyperlinkFacadeAdapter();

// The interface of the session's provider of a service made by a provider class, with one
// reference; null when there is none.
IPMUnknown* QueryServiceProvider(ServiceID service, ClassID provider, PMIID iid);

// From a frame to the item that holds its text: a reference to an item with frame data
// becomes one to the story its text frame shows (the host's text frame of the frame, op 77
// of its text-frame utility, names it; kInvalidUID for a text frame of no story). Items
// without frame data, and frames that hold no text, keep their reference.
void ResolveItemRef(UIDRef& ref);

