// The outline of inlines: an `inline` line with its story, the index of its U+FFFC, the item
// it holds, its settings when they are not the defaults, and its pasteboard bounds when its
// anchor shows in a frame.
#include <string>

#include "host/compose/inlines.h"
#include "host/core/database.h"
#include "host/layout/document_dump.h"
#include "host/layout/hierarchy.h"

namespace {

void WriteInline(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<IInlineAnchor> anchor(db, uid);
    InterfacePtr<IHierarchy> hierarchy(db, uid);
    InterfacePtr<IAnchoredObjectData> data(db, uid);
    InterfacePtr<IInlineGeometry> geometry(db, uid);
    if (!anchor || !hierarchy || !data || !geometry) return;
    line.Uid("story", anchor->GetStoryUID());
    line.Integer("at", anchor->GetAnchorIndex());
    for (int32_t i = 0; i < hierarchy->GetChildCount(); ++i) line.Uid("item", hierarchy->GetChildUID(i));
    const AnchoredObjectSettings s = data->GetSettings();
    if (!(s == AnchoredObjectSettings{})) {
        std::string codes;
        for (int32_t code : {s.position, s.code2, s.code3, s.code4, s.code5, s.code6, s.code7})
            codes += (codes.empty() ? "" : ",") + std::to_string(code);
        line.Raw("codes", codes);
        line.Raw("offsets", FormatDumpNumber(s.offset1) + "," + FormatDumpNumber(s.offset2) + "," +
                                FormatDumpNumber(s.offset3));
        line.Raw("flags", std::string(s.flag1 ? "1" : "0") + (s.flag2 ? "1" : "0") + (s.flag3 ? "1" : "0"));
    }
    if (geometry->IsPlaced()) line.Rect("bounds", geometry->GetPasteboardBounds());
}

struct InlineWriter {
    InlineWriter() {
        RegisterDumpWriter(kInlineBoss, DumpWriter{"inline",
                                                   &WriteInline,
                                                   {kPersistInlineAnchorImpl, kPersistInlineHierarchyImpl,
                                                    kPersistAnchoredObjectDataImpl},
                                                   nullptr,
                                                   nullptr});
    }
};
const InlineWriter gWriter;

}  // namespace
