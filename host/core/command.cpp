// The command base: its name and target.
#include "host/core/command.h"

#include <memory>

#include "host/core/session.h"

// Makes a command's name when first asked for and turns its target mode into a UIDRef; a non-empty
// made name is kept, so CreateName is not called again.
PMString Command::GetName() {
    if (name_.empty()) {
        std::unique_ptr<PMString> made(CreateName());
        if (made) name_ = *made;
    }
    return name_;
}

UIDRef Command::GetTargetRef() const {
    switch (target_) {
        case kSessionWorkspaceTarget: return GetSessionWorkspaceRef();
        case kUIDRefTarget: return targetRef_;
        case kItemListTarget: return itemList_.empty() ? UIDRef() : itemList_.GetRef(0);
        case kNoTarget: break;
    }
    return UIDRef();
}
