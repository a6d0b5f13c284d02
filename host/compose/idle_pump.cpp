// The idle pump: composes one damaged story of the open documents at a time.
#include <functional>
#include <vector>

#include "host/compose/story_composition.h"
#include "host/compose/text_frames.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/idle_task.h"
#include "host/core/session.h"

using text_composer::CompositionOf;
using text_composer::IStoryComposition;

namespace {

// Drives background composition: RunIdle collects the stories that have frames in the open
// documents and composes the first damaged one it meets, so one call does at most one story's
// work. The script held here is shared by SetIdlePumpScript and RunIdle; while one is set it
// replaces the pump's own work, and setting an empty function brings that work back.
std::function<int32_t()>& IdleScript() {
    static std::function<int32_t()> script;
    return script;
}

// Every story with frames of the open documents, in document and story-list order.
std::vector<UIDRef> StoriesWithFrames() {
    std::vector<UIDRef> stories;
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> app(session ? session->QueryApplication() : nullptr);
    InterfacePtr<IDocumentList> documents(app ? app->QueryDocumentList() : nullptr);
    for (int32_t d = 0; documents && d < documents->GetDocCount(); ++d) {
        IDataBase* db = ::GetDataBase(documents->GetNthDoc(d));
        // A document without a database is skipped, and the stories of the others are still
        // gathered.
        if (db == nullptr) continue;
        InterfacePtr<IStoryList> list(db, db->GetRootUID());
        for (int32_t s = 0; list && s < list->GetStoryCount(); ++s) {
            InterfacePtr<ITextFrameList> frames(db, list->GetNthStoryUID(s));
            if (frames && frames->GetFrameCount() > 0) stories.emplace_back(db, list->GetNthStoryUID(s));
        }
    }
    return stories;
}

class IdlePump final : public CPMUnknown<IIdlePump> {
public:
    explicit IdlePump(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t RunIdle(int32_t, const IdleTimer*) override {
        if (IdleScript()) return IdleScript()();
        bool composed = false;
        for (const UIDRef& story : StoriesWithFrames()) {
            IStoryComposition* composition = CompositionOf(story.GetDataBase(), story.GetUID());
            if (composition == nullptr || !composition->IsDamaged()) continue;
            // A second damaged story ends the call with -3 and is left for a later one. With A and
            // B damaged, this call composes A and returns -3 on reaching B; with A alone, the loop
            // runs out and the result is 0.
            if (composed) return -3;
            composition->Compose();
            composed = true;
        }
        return 0;
    }
};

}  // namespace

namespace TextFrames {

void SetIdlePumpScript(std::function<int32_t()> script) { IdleScript() = std::move(script); }

}  // namespace TextFrames

REGISTER_HOST_IMPLEMENTATION(IdlePump, kIdlePumpImpl)
