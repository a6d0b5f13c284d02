// The document watch (a responder to the host's new- and opened-document signals), the
// smart-reflow service and the error-string service of the plug-in.
//
// A new document gets the session's autoflow preferences and its autoflow observer, which is
// marked so that the document's own new-layout broadcast runs the new-document frame pass; an
// opened one gets its observer only. When the host asks plug-ins to leave a new document alone
// (IScriptUtils op 10), it gets neither.
#pragma once

#include <cstdint>

#include "host/core/uid.h"

// The string table of the plug-in's error texts.
inline constexpr int32_t kOmbrexErrorStringTable = 300;

// Attaches the document's autoflow observer (nothing when the document has none).
void AttachDocThreadObserver(const UIDRef& document);
