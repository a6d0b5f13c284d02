// The story's tagged-text agents.
#include "framework/story/story_tag_agents.h"

// Sets its flag only at cell depth zero. Once it is set, later text outside cells no longer counts
// as plain, so the order of the callbacks matters.
int32_t IDTagScannerAgent::ParagraphAttributesChanged(ZuTextAttributeMgr&) {
    if (cellDepth_ == 0) paragraphAttributes_ = 1;
    return 0;
}

int32_t IDTagScannerAgent::SpecialCharacter(int32_t&) {
    specialCharacter_ = 1;
    return 0;
}

// Both flags end up set when text outside cells comes first and paragraph attributes follow.
int32_t IDTagScannerAgent::Text(const char16_t*, int32_t) {
    if (cellDepth_ == 0 && paragraphAttributes_ == 0) plainText_ = 1;
    return 0;
}

int32_t IDTagScannerAgent::CellStart() {
    ++cellDepth_;
    return 0;
}

int32_t IDTagScannerAgent::CellEnd() {
    --cellDepth_;
    return 0;
}

// -43: no such file.
int16_t IDTagScannerAgent::ResolveFileReference(URI&, const ustring&) { return -43; }

int32_t IDTagPutterAgent::PutText(const char16_t* units, int32_t count) {
    if (output_ != nullptr && units != nullptr && count > 0) output_->append(units, static_cast<std::size_t>(count));
    return 0;
}
