// The text scrap and the paste command.
#include "host/text/text_paste.h"

#include <algorithm>
#include <utility>

TextScrap::TextScrap(std::u16string text, std::vector<TextScrapRun> runs) : text_(std::move(text)) {
    int32_t left = Length();
    for (TextScrapRun& run : runs) {
        if (left <= 0) break;
        if (run.length <= 0) continue;
        run.length = std::min(run.length, left);
        left -= run.length;
        runs_.push_back(std::move(run));
    }
    if (left > 0) {
        if (runs_.empty()) runs_.push_back(TextScrapRun{});
        runs_.back().length += left;
    }
}

TextScrap TextScrap::Copy(IDataBase*, UID, TextIndex, int32_t) { return TextScrap(); }

namespace TextPaste {

ICommand* MakePasteCmd(const UIDRef&, TextIndex, int32_t, std::shared_ptr<const TextScrap>, int32_t, int32_t) {
    return nullptr;
}

}  // namespace TextPaste
