// The attribute base classes.
#include "host/text/attribute_bosses.h"

#include "host/core/host.h"

namespace {

// Registers two parentless attribute classes with empty interface lists at static initialization,
// for others to derive from.
const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kTextAttrBaseBoss, kInvalidClass, {}, "kTextAttrBaseBoss"}},
    HostClassLink{ClassDefinition{kCellAttrBaseBoss, kInvalidClass, {}, "kCellAttrBaseBoss"}},
};

}  // namespace
