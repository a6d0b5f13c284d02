// Base classes of attribute bosses. A plug-in's character attribute derives its class from
// kTextAttrBaseBoss, a table-cell attribute from kCellAttrBaseBoss; the text and table models
// tell attributes of either kind by these bases. The bases carry no interfaces yet.
#pragma once

#include "host/core/host_ids.h"
