// The story-building scan agent.
#include "tests/support/story_building_agent.h"

#include "framework/story/attribute_sets.h"
#include "host/testing/text_builder.h"

namespace {

// Null overrides count as an empty list, so a manager without overrides continues a run that was
// stored with an empty copy.
bool SameRun(UID style, const AttributeBossList* overrides, UID otherStyle, const AttributeBossList* other) {
    const AttributeBossList empty;
    return style == otherStyle && (overrides ? *overrides : empty) == (other ? *other : empty);
}

}  // namespace

// Keeps the manager because Text gets none. Build reads the paragraph state through it, so it must
// still be alive when Build runs after a stopped scan.
int32_t StoryBuildingAgent::BeginText(ZuTextAttributeMgr& attributes) {
    attributes_ = &attributes;
    return 0;
}

// Copies the overrides, since the manager's state goes on changing with later tags. Before a
// manager is known nothing is stored.
void StoryBuildingAgent::EndParagraphAt(int32_t end) {
    if (attributes_ == nullptr) return;
    const K2AttributeSetMgr& paragraph = attributes_->ParagraphHalf();
    const AttributeBossList* overrides = paragraph.GetOverrides();
    paragraphs_.emplace_back(
        end, Run{0, paragraph.GetStyle(),
                 std::make_shared<AttributeBossList>(overrides != nullptr ? *overrides : AttributeBossList())});
}

// The paragraph's return has already come through Text, so the text's length is one past it.
int32_t StoryBuildingAgent::EndParagraph(ZuTextAttributeMgr& attributes) {
    attributes_ = &attributes;
    EndParagraphAt(static_cast<int32_t>(text_.size()));
    return 0;
}

// Starts a run only when style or overrides differ from the last run's. Text that comes before a
// manager is known is kept without a run.
int32_t StoryBuildingAgent::Text(const char16_t* units, int32_t count) {
    if (units == nullptr || count <= 0) return 0;
    if (attributes_ != nullptr) {
        const K2AttributeSetMgr& character = attributes_->CharacterHalf();
        const AttributeBossList* overrides = character.GetOverrides();
        if (characterRuns_.empty() || !SameRun(characterRuns_.back().style, characterRuns_.back().overrides.get(),
                                               character.GetStyle(), overrides)) {
            characterRuns_.push_back(
                Run{static_cast<int32_t>(text_.size()), character.GetStyle(),
                    std::make_shared<AttributeBossList>(overrides != nullptr ? *overrides : AttributeBossList())});
        }
    }
    text_.append(units, static_cast<std::size_t>(count));
    return 0;
}

// Answers 0 even when the story could not be made; Story() then gives kInvalidUID.
int32_t StoryBuildingAgent::EndText(ZuTextAttributeMgr& attributes) {
    attributes_ = &attributes;
    (void)Build();
    return 0;
}

UID StoryBuildingAgent::Build() {
    if (built_) return story_;
    // Set before the work, so a failed build is not tried again.
    built_ = true;
    // The last paragraph, and the story's own return after it, take the state at the end.
    EndParagraphAt(static_cast<int32_t>(text_.size()) + 1);
    TextBuilder builder(db_);
    story_ = builder.Story(text_);
    if (story_ == kInvalidUID) return story_;
    // A scanner's attributes before any style tag name no style: the document's defaults.
    const UID defaultParagraph = builder.DefaultParagraphStyle();
    const UID defaultCharacter = builder.RootCharacterStyle();
    // Each strand takes its runs in one pass, so that building costs what reading does.
    std::vector<TextRunData> runs;
    runs.reserve(paragraphs_.size());
    int32_t start = 0;
    // Stored ends become start and length: "ab\rc" has ends 3 and 5, giving runs 0+3 and 3+2, the
    // last with the story's return.
    for (const auto& [end, run] : paragraphs_) {
        // A second end at the same index would give an empty run.
        if (end <= start) continue;
        runs.push_back(TextRunData{start, end - start, run.style != kInvalidUID ? run.style : defaultParagraph, run.overrides});
        start = end;
    }
    if (builder.Runs(story_, 0, kParaAttrStrandBoss, runs) != kSuccess) {
        story_ = kInvalidUID;
        return story_;
    }
    runs.clear();
    runs.reserve(characterRuns_.size());
    for (std::size_t i = 0; i < characterRuns_.size(); ++i) {
        const Run& run = characterRuns_[i];
        // A character run lasts until the next one starts; the last stops at the text read, before
        // the story's final return.
        const int32_t end = i + 1 < characterRuns_.size() ? characterRuns_[i + 1].start : static_cast<int32_t>(text_.size());
        if (end > run.start)
            runs.push_back(TextRunData{run.start, end - run.start, run.style != kInvalidUID ? run.style : defaultCharacter, run.overrides});
    }
    if (!runs.empty() && builder.Runs(story_, runs.front().start, kCharAttrStrandBoss, runs) != kSuccess) {
        story_ = kInvalidUID;
        return story_;
    }
    return story_;
}
