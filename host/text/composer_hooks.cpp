// The hooks through which the text model reaches composition.
#include "host/text/composer_hooks.h"

namespace {

// Constant-initialised, so a library that sets the hooks while it loads never finds them
// before they are made.
constinit ComposerHooks::Hooks gHooks;

}  // namespace

namespace ComposerHooks {

void Set(const Hooks& hooks) { gHooks = hooks; }

void NoteChange(const IPMUnknown* story, int32_t before) {
    if (gHooks.noteChange != nullptr) gHooks.noteChange(story, before);
}

void Damage(IDataBase* db, UID story, TextIndex from) {
    if (gHooks.damage != nullptr) gHooks.damage(db, story, from);
}

ITextFrameList* QueryFrameList(const IPMUnknown* story) {
    return gHooks.queryFrameList != nullptr ? gHooks.queryFrameList(story) : nullptr;
}

int32_t FrameCount(IDataBase* db, UID story) { return gHooks.frameCount != nullptr ? gHooks.frameCount(db, story) : 0; }

ITextParcel* MakeParcel(IDataBase* db, UID story, TextIndex at) {
    return gHooks.makeParcel != nullptr ? gHooks.makeParcel(db, story, at) : nullptr;
}

ITextLocator* MakeTextLocator(IDataBase* db, UID story, TextIndex at) {
    return gHooks.makeTextLocator != nullptr ? gHooks.makeTextLocator(db, story, at) : nullptr;
}

IPMUnknown* QueryLine(IDataBase* db, UID story, TextIndex at) {
    return gHooks.queryLine != nullptr ? gHooks.queryLine(db, story, at) : nullptr;
}

}  // namespace ComposerHooks
