// The hook through which the layout's delete command (kDeletePageItemCmdBoss) tells host/compose
// about the objects it is about to delete (the items and everything below them): text frames
// among them leave their stories' frame lists, so no list names a deleted frame.
#pragma once

#include <vector>

#include "host/core/uid.h"

using DeletingItemsHook = void (*)(IDataBase* db, const std::vector<UID>& doomed);
// Set by host/compose when it loads.
void SetDeletingItemsHook(DeletingItemsHook hook);
