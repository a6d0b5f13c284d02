// Lookups in a document's paragraph and character style trees, by name or full path. The
// document wrapper's style operations (ZuDocument::FindParagraphStyle and its kin) are built
// on them.
#pragma once

#include "host/core/ids.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"

// The style of a name in the tree (tree IID kIID_IPARASTYLETREE or kIID_ICHARSTYLETREE) of a
// workspace. A name holding U+E00B is a full path, kept only when it names a style. Any other
// name is matched without regard to case against the styles of the tree, groups walked in
// place: a style of the root group wins (the last such one); else the only style of that
// name (first match clear) or the first one in depth-first order (first match set).
// kInvalidUID for no database, no tree or no such style.
UID FindStyleInTree(const PMString& name, const UIDRef& workspace, PMIID treeIID, bool firstMatch);
