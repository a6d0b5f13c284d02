// Overrides of master text frames: the copy of a master frame's column item shows a new story
// holding a copy of the master story's text (master_pages.h).
//
// The copy takes the master story's units with the new story's default styles (a story's
// attribute runs and owned objects, inlines and tables, are its own parts, which two stories
// may not share; U+FFFC of an owned object stays a plain unit).
#include "host/compose/text_frames.h"
#include "host/core/host_ids.h"
#include "host/layout/master_pages.h"
#include "host/text/text_model.h"

namespace {

bool CopyMasterStory(IDataBase* db, UID masterColumn, UID copyColumn) {
    InterfacePtr<ITextFrameColumn> master(db, masterColumn);
    const UID masterStory = master ? master->GetTextModelUID() : kInvalidUID;
    if (!TextFrames::AttachNewStory(db, copyColumn)) return false;
    InterfacePtr<ITextFrameColumn> copy(db, copyColumn);
    InterfacePtr<ITextModel> model(db, masterStory);
    InterfacePtr<ITextStrand> strand(model ? static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID))
                                           : nullptr);
    if (!copy) return false;
    if (!strand) return true;
    // The new story holds its final return already.
    std::u16string units = strand->ReadText(0, strand->GetLength());
    if (!units.empty()) units.pop_back();
    std::erase(units, u'\uFFFC');
    return units.empty() || TextStories::Insert(db, copy->GetTextModelUID(), 0, units) == kSuccess;
}

struct Registration {
    Registration() { SetOverrideColumnHook(&CopyMasterStory); }
};
const Registration gRegistration;

}  // namespace
