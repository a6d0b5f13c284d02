// The change a document hears before the link command (kLinkTextFramesCmdBoss) joins two text
// frames: protocol kIID_ITEXTFRAMELIST, the command as changer, its item list still the pair
// and both stories whole.
#pragma once

#include "host/core/host_ids.h"  // kTextFramesLinkMessage
