// Gathering an inline's anchored-object settings, and keeping an inline item's top at the top
// of its line: both measure the line through the story that holds the anchor.
#include <cmath>

#include "framework/document/anchored_object_settings.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/zu_story.h"
#include "host/compose/inlines.h"
#include "host/core/database.h"
#include "host/text/object_styles.h"

namespace {

constexpr double kTolerance = 1e-8;

// The line measure (the first of the story's line metrics) at a story index.
bool LineMeasure(ZuStory& story, int32_t at, double* measure) {
    double second = 0;
    return story.GetLineMetricsAt(at, measure, &second);
}

// The measure of the line after the anchor and the anchor characters that follow it; false
// without a story or a composed line.
bool MeasureAfterAnchor(const ZuInlineItem& item, double* measure) {
    ZuRefPtr<ZuStory> story(item.CreateAnchorStory());
    if (!story) return false;
    int32_t at = item.GetAnchorRange().second;
    const int32_t length = story->GetTextLength();
    char16_t unit = 0;
    while (at < length && story->ReadText(at, at + 1, &unit, 1) == 1 && unit == 0xFFFC) ++at;
    return LineMeasure(*story, at, measure);
}

double HeightOf(const ZuInlineItem& item) {
    const ZuBounds b = item.GetSpreadBounds();
    return b.bottom - b.top;
}

}  // namespace

bool ZuInlineItem::IsTopAlignedToLine() const {
    InterfacePtr<IAnchoredObjectData> settings(GetDataBase(), GetUID());
    if (!settings || settings->GetPosition() != 0) return false;
    const double offset = settings->GetOffsets().y;
    double measure = 0;
    if (!(offset < -kTolerance) || !MeasureAfterAnchor(*this, &measure)) return false;
    return std::fabs(measure - HeightOf(*this) - offset) < 1;
}

void ZuInlineItem::AlignTopToLine() const {
    double measure = 0;
    if (MeasureAfterAnchor(*this, &measure)) SetVerticalOffset(measure - HeightOf(*this));
}

void GatherAnchoredObjectSettings(ZuAnchoredObjectSettings& record, const ZuInlineItem& item) {
    ClearAnchoredObjectSettings(record);
    IDataBase* db = item.GetDataBase();
    // The object style of the held item, when it controls anchored options, is what the
    // inline's values are compared with: only values that differ from it are recorded.
    InterfacePtr<IAnchoredObjectData> style;
    if (item.HasContentItem()) {
        InterfacePtr<IAppliedObjectStyle> applied(db, item.GetContentItem().GetUID());
        const UID uid = applied ? applied->GetStyle() : kInvalidUID;
        InterfacePtr<IObjectStyleCategories> categories(db, uid);
        if (categories && categories->IsControlled(kAnchoredOptionsCategory))
            style = InterfacePtr<IAnchoredObjectData>(db, uid);
    }
    InterfacePtr<IAnchoredObjectData> own(db, item.GetUID());
    if (own) {
        record.option1 = own->GetPosition();
        const auto code = [&](int32_t value, int32_t (IAnchoredObjectData::*get)() const, int32_t* field) {
            if (!style || ((*style).*get)() != value) *field = value;
        };
        code(own->GetCode2(), &IAnchoredObjectData::GetCode2, &record.option2);
        code(own->GetCode3(), &IAnchoredObjectData::GetCode3, &record.option3);
        code(own->GetCode4(), &IAnchoredObjectData::GetCode4, &record.option4);
        code(own->GetCode6(), &IAnchoredObjectData::GetCode6, &record.option6);
        code(own->GetCode5(), &IAnchoredObjectData::GetCode5, &record.option5);
        code(own->GetCode7(), &IAnchoredObjectData::GetCode7, &record.option7);
        const PMPoint offsets = own->GetOffsets();
        const PMPoint styleOffsets = style ? style->GetOffsets() : PMPoint();
        if (!style || std::fabs(offsets.x - styleOffsets.x) >= kTolerance) record.offset1 = offsets.x;
        if (!style || std::fabs(offsets.y - styleOffsets.y) >= kTolerance) record.offset2 = offsets.y;
        if (!style || std::fabs(own->GetOffset3() - style->GetOffset3()) >= kTolerance) record.offset3 = own->GetOffset3();
        const auto flag = [&](bool value, bool (IAnchoredObjectData::*get)() const, int8_t* field) {
            if (!style || ((*style).*get)() != value) *field = value ? 1 : 0;
        };
        flag(own->GetFlag1(), &IAnchoredObjectData::GetFlag1, &record.flag1);
        flag(own->GetFlag2(), &IAnchoredObjectData::GetFlag2, &record.flag2);
        flag(own->GetFlag3(), &IAnchoredObjectData::GetFlag3, &record.flag3);
    }
    if (item.IsTopAlignedToLine()) record.SetTopAlignedInline();
}

void ZuPageItem::GetAnchoredObjectSettings(ZuAnchoredObjectSettings& settings) const {
    GatherAnchoredObjectSettings(settings, GetInlineItem());
}
