// Interfaces of the skipped-frame test plug-in: the interface a host offers on a document's
// workspace to name the text frame that whole-document walks leave alone, with a setter the
// tests use.
#pragma once

#include "datalink/engine/links/x_page_item.h"
#include "host/core/ids.h"

inline constexpr PluginID kSkipFrameTestPluginID{0x7E600};

// The same object as ISkippedFrameData (one IID), with the frame to name set by the test.
class ISkippedFrameTestData : public ISkippedFrameData {
public:
    virtual void SetSkippedFrame(UID frame) = 0;
};
