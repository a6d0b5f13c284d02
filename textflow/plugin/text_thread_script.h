// What scripts see of the text-flow plug-in: the autoflow preferences object ('zopo'), text
// threads ('zoth'), the thread and orphan flag of a text frame's story ('zota', 'zoto') and a
// document's default thread ('zodt'), made ('crel') but never deleted ('delo') by scripts.
#pragma once

#include "host/core/ids.h"
#include "host/script/script_data.h"

class IDataBase;
class ITextThreadList;

inline constexpr ScriptID kAutoFlowPrefsObject = "zopo"_4cc;
inline constexpr ScriptID kAutoFlowPrefsProperty = "zopp"_4cc;
inline constexpr ScriptID kNewDocumentFramesProperty = "zomf"_4cc;
inline constexpr ScriptID kAutoFlowModeProperty = "zoap"_4cc;
inline constexpr ScriptID kTextThreadObject = "zoth"_4cc;
inline constexpr ScriptID kThreadNameProperty = "pnam"_4cc;
inline constexpr ScriptID kStoryThreadProperty = "zota"_4cc;
inline constexpr ScriptID kStoryOrphanProperty = "zoto"_4cc;
inline constexpr ScriptID kDefaultThreadProperty = "zodt"_4cc;
inline constexpr ScriptID kCreateMethod = "crel"_4cc;
inline constexpr ScriptID kDeleteMethod = "delo"_4cc;
// The enumeration of autoflow modes, by mode.
inline constexpr ScriptID kAutoFlowModeCodes[4] = {"OFF "_4cc, "zost"_4cc, "zose"_4cc, "zodo"_4cc};

// The script object of a thread: an object of class 'zoth' of its document.
class TextThreadScript {
public:
    static ScriptObject Of(IDataBase* db, UID thread) { return ScriptObject::PlugInObject(kTextThreadObject, db, thread); }
};

// The thread list of the document a script object belongs to, with a reference; null when none.
ITextThreadList* ThreadListOfScriptObject(const ScriptObject& object);
// The story behind a script object: a text object's own, or that of the text frame a page item
// shows; kInvalidUID for none.
UID StoryOfScriptObject(const ScriptObject& object);

// A document's threads as a collection: the default thread first (when it has one), then the
// list's. Count answers 0 for a document without a thread list; Nth answers kFailure past the
// end.
int32_t ThreadCollectionCount(const ScriptObject& document);
[[nodiscard]] ErrorCode ThreadCollectionNth(const ScriptObject& document, int32_t index, ScriptObject* thread);
