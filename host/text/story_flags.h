// What the host keeps per story for the text-flow observer, and the commands that set it or
// announce it:
// - IMasterStoryFlag (11344, saved): the master-story flag, false for a new story;
// - kSetMasterStoryFlagCmdBoss (11298): its stories (the item list) get the flag of its
//   IBoolData, read when it runs (so an observer told before may still change it); undoable;
// - kSetMasterStoryFlagsCmdBoss (727): processes one kSetMasterStoryFlagCmdBoss for each of its
//   stories with its IBoolData; undoable;
// - kReleaseStoryFromThreadCmdBoss (tests use it): tells the document's subject
//   kStoryLeftThreadMessage on the protocol kIID_ISTORYUIDDATA, its IUIDData 5130
//   (kIID_ISTORYUIDDATA) naming the story; changes nothing, so it is not undoable.
// The flag commands fail for an item that is no story.
#pragma once

#include "host/core/host_ids.h"
#include "host/core/object_model.h"

class IMasterStoryFlag : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IMASTERSTORYFLAG;
    // which is reserved (1).
    virtual bool IsMasterStory(int32_t which) const = 0;
    virtual void SetMasterStory(bool flag) = 0;
};
