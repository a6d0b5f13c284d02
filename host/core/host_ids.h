// Numbers of the host's own interfaces, classes, protocols and implementations.
//
// Host interfaces that plug-ins call by number get a C++ interface of ours with a role name
// and `static constexpr PMIID kIID` equal to that number; each number is listed here once,
// with its role and a line on what it is. Objects of the stand-in that plug-ins never name
// by number take IDs from 0xF0000000 up, a range no plug-in prefix reaches.
#pragma once

#include "host/core/ids.h"

// The host itself, as the object model sees it: one more plug-in, registered first.
inline constexpr PluginID kHostPluginID{0xF0000000};

// Classes of the stand-in.
inline constexpr ClassID kUtilsBoss{0xF0000001};  // holds the utility interfaces, host and add-ins
