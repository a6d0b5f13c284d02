// The outline of text frames: a column item of a story shows the story, the first index and
// span of its columns and whether the story is overset after it, and its options when they
// are not the defaults; a frame with insets shows them. A story's frame list is shown by its
// frames' lines.
#include <optional>
#include <string>

#include "host/compose/text_frame_options.h"
#include "host/compose/text_frames.h"
#include "host/core/database.h"
#include "host/layout/document_dump.h"

namespace {

std::optional<DumpWriter> gColumnsWriter;

// Options other than the defaults, as
// textopts=(baseline kind,minimum,justification,limit,setting 24,fixed width).
void WriteOptions(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<ITextColumnOptions> options(db, uid);
    if (!options || options->GetOptions() == TextColumnOptions{}) return;
    const TextColumnOptions o = options->GetOptions();
    line.Raw("textopts", "(" + std::to_string(o.firstBaselineKind) + "," + FormatDumpNumber(o.firstBaselineMinimum) +
                             "," + std::to_string(o.verticalJustification) + "," +
                             FormatDumpNumber(o.verticalJustificationLimit) + "," + std::to_string(o.frameSetting24) +
                             "," + FormatDumpNumber(o.fixedColumnWidth) + ")");
}

void WriteColumns(IDataBase* db, UID uid, DumpLine& line) {
    if (gColumnsWriter && gColumnsWriter->write != nullptr) gColumnsWriter->write(db, uid, line);
    WriteOptions(db, uid, line);
    InterfacePtr<ITextFrameColumn> frame(db, uid);
    // Only a frame of a story shows, so outlines of frames without one stay as they were.
    if (!frame || frame->GetStoryUID() == kInvalidUID) return;
    line.Uid("story", frame->GetStoryUID());
    line.Integer("start", frame->TextStart());
    line.Integer("span", frame->TextSpan());
    if (frame->IsOverset()) line.Raw("overset", "yes");
}

void WriteInsets(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<ITextInset> inset(db, uid);
    if (!inset || inset->GetInsets() == TextInsets{}) return;
    const TextInsets in = inset->GetInsets();
    line.Raw("insets", FormatDumpNumber(in.left) + "," + FormatDumpNumber(in.top) + "," + FormatDumpNumber(in.right) +
                           "," + FormatDumpNumber(in.bottom));
}

struct FrameWriters {
    FrameWriters() {
        gColumnsWriter = RegisteredDumpWriter(kMultiColumnItemBoss);
        std::vector<ImplementationID> shown = gColumnsWriter ? gColumnsWriter->shown : std::vector<ImplementationID>{};
        shown.push_back(kPersistTextFrameColumnImpl);
        shown.push_back(kPersistTextColumnOptionsImpl);
        DumpWriter writer = gColumnsWriter ? *gColumnsWriter : DumpWriter{"columns", nullptr, {}, nullptr, nullptr};
        writer.write = &WriteColumns;
        writer.shown = shown;
        RegisterDumpWriter(kMultiColumnItemBoss, writer);
        RegisterDumpItemFields(&WriteInsets, {kPersistTextInsetImpl});
        AddDumpShownElsewhere(kTextStoryBoss, kPersistTextFrameListImpl);
    }
};
const FrameWriters gWriters;

}  // namespace
