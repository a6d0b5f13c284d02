// The composer's reader of a story: its units a text block at a time, read in place, and the
// point size, leading and paragraph start position in effect, run by run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "host/compose/inlines.h"
#include "host/compose/line_breaks.h"
#include "host/core/database.h"
#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/text/story_parts.h"
#include "host/text/text_attributes.h"
#include "host/text/text_model.h"

namespace text_composer {

using story_parts::BlockPos;
using story_parts::PersistTextBlock;
using story_parts::ResolvedStyles;
using story_parts::StoryParts;
using story_parts::ValueSourceAt;

// Reads the units and the sizes and leadings in effect, run by run.
class UnitReader {
public:
    UnitReader(const StoryParts& parts, TextIndex end) : parts_(parts), end_(end), styles_{parts.db, {}} {}
    // An inline's U+FFFC is as wide as its item.
    double InlineWidth(TextIndex at) const { return TextInlines::WidthAt(parts_.db, ::GetUID(parts_.model), at); }
    // The units from pos on that lie in one text block and one run of size and of leading (at
    // least 1 before the end), with that size and leading.
    int32_t Window(TextIndex pos, const char16_t** units, double* size, double* leading) {
        if (pos < chunkStart_ || pos >= chunkEnd_) {
            // The rest of the text block holding pos, read in place (nothing changes the text
            // while it composes).
            if (pos < 0 || pos >= parts_.text->GetLength()) return 0;
            const BlockPos at = parts_.text->Locate(pos);
            const PersistTextBlock* block = parts_.text->Block(at.block);
            const auto n = block != nullptr ? static_cast<int32_t>(block->Units().size()) - at.offset : 0;
            if (n < 1) return 0;
            chunk_ = block->Units().data() + at.offset;
            chunkStart_ = pos;
            chunkEnd_ = pos + n;
        }
        *units = chunk_ + (pos - chunkStart_);
        *size = Value(kTextAttrPointSizeBoss, pos, 12, &size_);
        *leading = Value(kTextAttrLeadingBoss, pos, -1, &leading_);
        return std::min({chunkEnd_, size_.end, leading_.end, end_}) - pos;
    }
    // The paragraph start position in effect at an index (0 anywhere when none).
    int32_t StartPosition(TextIndex at) {
        if (at >= start_.start && at < start_.end) return static_cast<int32_t>(start_.value);
        TextIndex next = at + 1;
        const AttributeBossList* source = ValueSourceAt(parts_, kTextAttrStartPositionBoss, at, styles_, &next);
        if (!start_.read || source != start_.source) {
            InterfacePtr<ITextAttrEnum> value(
                source != nullptr
                    ? static_cast<ITextAttrEnum*>(source->QueryByClassID(kTextAttrStartPositionBoss, ITextAttrEnum::kIID))
                    : nullptr);
            start_.value = value ? value->Get() : 0;
        }
        start_.start = at;
        start_.end = std::max(next, at + 1);
        start_.source = source;
        start_.read = true;
        return static_cast<int32_t>(start_.value);
    }
    // A line that holds the unit before `at` may end before `at` (ICU's line break rules over
    // that unit's paragraph, up to the reader's end). Paragraphs are analyzed one at a time,
    // when first asked.
    bool BreakBefore(TextIndex at) {
        if (at <= paraStart_ || at > paraEnd_) {
            if (at <= 0 || at > end_) return false;
            paraStart_ = parts_.text->ParagraphStart(at - 1);
            paraEnd_ = std::min(parts_.text->ParagraphEnd(at - 1), end_);
            paragraph_ = parts_.text->ReadText(paraStart_, paraEnd_ - paraStart_);
            breaks_.Analyze(paragraph_.data(), static_cast<int32_t>(paragraph_.size()));
        }
        return breaks_.Allows(at - paraStart_);
    }
    // The index starts a paragraph: the story's start, or just after a CR.
    bool StartsParagraph(TextIndex at) const { return at == 0 || parts_.text->UnitAt(at - 1) == kTextChar_CR; }

private:
    struct Run {
        TextIndex start = 0, end = 0;
        double value = 0;
        const AttributeBossList* source = nullptr;
        bool read = false;
    };
    // The value in effect (op 14's order) up to where it may change; a list already read gives
    // its value again without asking.
    double Value(ClassID cls, TextIndex at, double fallback, Run* run) {
        if (at >= run->start && at < run->end) return run->value;
        TextIndex next = at + 1;
        const AttributeBossList* source = ValueSourceAt(parts_, cls, at, styles_, &next);
        if (!run->read || source != run->source) {
            InterfacePtr<ITextAttrRealNumber> value(
                source != nullptr ? static_cast<ITextAttrRealNumber*>(source->QueryByClassID(cls, ITextAttrRealNumber::kIID))
                                  : nullptr);
            run->value = value ? value->Get() : fallback;
        }
        run->start = at;
        run->end = std::max(next, at + 1);
        run->source = source;
        run->read = true;
        return run->value;
    }
    const StoryParts& parts_;
    TextIndex end_;
    ResolvedStyles styles_;
    const char16_t* chunk_ = nullptr;
    TextIndex chunkStart_ = 0, chunkEnd_ = 0;
    Run size_, leading_, start_;
    // The paragraph analyzed last: [paraStart_, paraEnd_), its units and its opportunities.
    TextIndex paraStart_ = 0, paraEnd_ = -1;
    std::u16string paragraph_;
    LineBreaks breaks_;
};

}  // namespace text_composer
