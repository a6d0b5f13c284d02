// The workspace whose lists (swatches, font families, languages, stroke styles) serve a
// database: what the layers above host/resources use to reach its lists.
#pragma once

#include "host/core/uid.h"

class IDataBase;

namespace HostResources {

// A document's workspace (named by its root's IDocument), else the database's root (the
// session workspace); an empty UIDRef for null.
UIDRef WorkspaceOf(IDataBase* db);

}  // namespace HostResources
