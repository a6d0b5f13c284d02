// OverrideMasterPageItem: one master page item overridden onto one page by the host's
// override command, shared by the text-flow plug-in and the data-linking user interface.
#pragma once

#include "host/core/command.h"
#include "host/core/uid.h"

// Overrides the master item onto the page through the master-page utilities' transform (the
// page's master to the page), processing the host's override command with the undoability
// given. True when the host made the override and its first entry names the master item; the
// new item (the override on the page) is then written to result when one is given. False when
// the command cannot be made, the host refuses it (an item already overridden there, a page
// that does not show the master) or the entry names another item. A refusal leaves the global
// error code as it was before the call.
bool OverrideMasterPageItem(const UIDRef& masterItem, const UIDRef& page, UIDRef* result,
                            ICommand::Undoability undoability);
