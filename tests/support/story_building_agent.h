// StoryBuildingAgent: a scan agent that builds a story of the document from what a reader
// reports, through host/testing's TextBuilder (directly, outside any command), for tests that
// compare what a reader read with a story.
//
// Text goes in as it comes, each piece with the character style and overrides in force when it
// came; each paragraph takes the paragraph style and overrides in force where it ends (at its
// return, or at the end of the text for the last one). The story is made when the scan ends
// (EndText), or by Build when a scan stopped before; its text is the text read and its final
// return. Cells' text goes in like any other; SpecialCharacter leaves the character to the
// reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/tagged/tag_agents.h"
#include "host/core/uid.h"
#include "host/text/text_attributes.h"

class IDataBase;

class StoryBuildingAgent : public CTagScannerAgent {
public:
    // The story is made in the database the scanner's document is over.
    explicit StoryBuildingAgent(IDataBase* db) : db_(db) {}

    int32_t BeginText(ZuTextAttributeMgr& attributes) override;
    int32_t EndParagraph(ZuTextAttributeMgr& attributes) override;
    int32_t Text(const char16_t* units, int32_t count) override;
    int32_t EndText(ZuTextAttributeMgr& attributes) override;

    // Makes the story now (once; later calls give the same); kInvalidUID when it could not
    // be made.
    UID Build();
    UID Story() const { return story_; }
    const std::u16string& ReadText() const { return text_; }

private:
    struct Run {
        int32_t start = 0;
        UID style;
        std::shared_ptr<AttributeBossList> overrides;
    };
    // The paragraph state now, for the paragraph that ends at end.
    void EndParagraphAt(int32_t end);

    IDataBase* db_;
    ZuTextAttributeMgr* attributes_ = nullptr;
    std::u16string text_;
    std::vector<Run> characterRuns_;
    // Each paragraph's state and the index one past its end (its return).
    std::vector<std::pair<int32_t, Run>> paragraphs_;
    UID story_;
    bool built_ = false;
};
