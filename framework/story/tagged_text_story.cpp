// ZuDocument::ImportTaggedTextStory: the story the host's tagged-text import made, wrapped.
#include "framework/document/tagged_text_import.h"
#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"

// Runs the host's tagged-text import and wraps the story it made in a new ZuStory; the answer is
// null when the import fails or yields no story, and code, if given, receives the result either
// way.
ZuStory* ZuDocument::ImportTaggedTextStory(const char16_t* text, int32_t length, bool forceAscii, int16_t option,
                                           ErrorCode* code) {
    UID story;
    const ErrorCode result = ImportTaggedTextStoryUID(*this, text, length, forceAscii, option, &story);
    if (code != nullptr) *code = result;
    return result == kSuccess && story != kInvalidUID ? new ZuStory(this, story, nullptr) : nullptr;
}
