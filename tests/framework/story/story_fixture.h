// StoryFixture: the text fixture's document with the framework's wrapper over it, and stories
// of its text models over a range.
#pragma once

#include <cstdint>
#include <utility>

#include "framework/base/zu_ref_counted_object.h"
#include "framework/story/zu_story.h"
#include "tests/framework/document/text_document_fixture.h"

class StoryFixture : public TextDocumentFixture {
protected:
    // The story of a text model over [start, end) in story-relative indexes.
    ZuRefPtr<ZuStory> Story(UID story, int32_t start = 0, int32_t end = 0) {
        RangeData range{start, end, 0};
        return ZuRefPtr<ZuStory>(new ZuStory(document_, story, &range));
    }
    static std::pair<int32_t, int32_t> Range(ZuStory& story) { return *story.GetRange(); }
};
