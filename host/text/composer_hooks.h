// Composition as the story's own implementations reach it. host/compose keeps the text frames
// and composes them; it sets these hooks while it loads, so the text model damages, asks for
// parcels, lines and its frame list without host/text including host/compose (as tables join
// composition through host/compose/table_composition.h). Until they are set a story has no
// frames: nothing is damaged and no frame list, parcel, locator or line is answered.
#pragma once

#include <cstdint>

#include "host/core/uid.h"
#include "host/text/text_model.h"

class IPMUnknown;
class ITextFrameList;
class ITextLocator;
class ITextParcel;

namespace ComposerHooks {

struct Hooks {
    // The story's record is about to change from its count of changes `before`; a change that
    // no Damage call then places damages the whole story.
    void (*noteChange)(const IPMUnknown* story, int32_t before) = nullptr;
    // Composition is damaged from an index.
    void (*damage)(IDataBase* db, UID story, TextIndex from) = nullptr;
    // The story's frame list (ITextModel op 4), with a reference.
    ITextFrameList* (*queryFrameList)(const IPMUnknown* story) = nullptr;
    // The number of frames the story flows through.
    int32_t (*frameCount)(IDataBase* db, UID story) = nullptr;
    // The parcel handle of an index (ITextModel op 21) and the same handle as a text locator
    // (op 25), with a reference.
    ITextParcel* (*makeParcel)(IDataBase* db, UID story, TextIndex at) = nullptr;
    ITextLocator* (*makeTextLocator)(IDataBase* db, UID story, TextIndex at) = nullptr;
    // The composed line holding an index (IParagraphAccess op 15), with a reference.
    IPMUnknown* (*queryLine)(IDataBase* db, UID story, TextIndex at) = nullptr;
};
void Set(const Hooks& hooks);

// What host/text calls: each asks its hook, and answers nothing while it is not set.
void NoteChange(const IPMUnknown* story, int32_t before);
void Damage(IDataBase* db, UID story, TextIndex from);
ITextFrameList* QueryFrameList(const IPMUnknown* story);
int32_t FrameCount(IDataBase* db, UID story);
ITextParcel* MakeParcel(IDataBase* db, UID story, TextIndex at);
ITextLocator* MakeTextLocator(IDataBase* db, UID story, TextIndex at);
IPMUnknown* QueryLine(IDataBase* db, UID story, TextIndex at);

}  // namespace ComposerHooks
