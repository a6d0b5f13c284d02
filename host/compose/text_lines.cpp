// Composed lines as objects: line handles, the story's line finder and parcel layout, and the
// text bounds of a parcel handle.
#include "host/compose/text_lines.h"

#include <algorithm>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/compose/text_frames_internal.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/text/text_attributes.h"

namespace {

// Composition's size where no value is in effect.
constexpr double kDefaultPointSize = 12;

// The point size in effect at an index and how many units from there keep it (within the
// limit).
double PointSizeRun(IDataBase* db, UID story, TextIndex at, TextIndex limit, int32_t* length) {
    *length = std::max(1, limit - at);
    // The length set above is the fallback for both ways out without a run. It reaches to the
    // limit and is at least 1, so a caller that steps by it always moves forward.
    InterfacePtr<IParagraphAccess> access(db, story);
    if (!access) return kDefaultPointSize;
    int32_t run = 0;
    InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(
        access->QueryAttributeRun(kTextAttrPointSizeBoss, ITextAttrRealNumber::kIID, at, limit, &run)));
    if (run > 0) *length = run;
    return size ? size->Get() : kDefaultPointSize;
}

// A line handle is a snapshot: Set copies in the composed line, its column and the position asked
// about, and a later composition does not change them. Until Set runs, the handle describes an
// empty line.
class TextLine final : public CPMUnknown<ITextLine> {
public:
    explicit TextLine(IPMUnknown* boss) : CPMUnknown(boss) {}

    // Both interfaces sit on kTextLineBoss, so the line asks its own object. The reference passes
    // to the caller through forget.
    ITextFrameLine* QueryFrameLine() const override {
        InterfacePtr<ITextFrameLine> line(this, ITextFrameLine::kIID);
        return line.forget();
    }
    void GetPosition(TextLinePosition* position) const override {
        if (position != nullptr) *position = position_;
    }
    int32_t GetSpan() const override { return line_.length; }
    TextIndex GetStart() const override { return line_.start; }
    UID GetFrameUID() const override { return frame_; }
    int32_t GetColumn() const override { return column_; }
    double GetTop() const override { return line_.top; }
    double GetHeight() const override { return line_.height; }

    void Set(UID frame, int32_t column, const ComposedLine& line, const TextLinePosition& position) {
        frame_ = frame;
        column_ = column;
        line_ = line;
        position_ = position;
    }

private:
    UID frame_;
    int32_t column_ = 0;
    ComposedLine line_;
    TextLinePosition position_;
};

class TextFrameLine final : public CPMUnknown<ITextFrameLine> {
public:
    explicit TextFrameLine(IPMUnknown* boss) : CPMUnknown(boss) {}
    double GetLineHeight(const TextLinePosition&) const override {
        InterfacePtr<ITextLine> line(this, ITextLine::kIID);
        return line ? line->GetHeight() : 0;
    }
    // A quarter of the size in the position passed in, not of the line's own largest size: 12
    // points give 3.
    double GetDescent(const TextLinePosition& position) const override { return 0.25 * position.pointSize; }
};

class TextParcelShape final : public CPMUnknown<ITextParcelShape> {
public:
    explicit TextParcelShape(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Composes the story if needed, then looks for the parcel this handle names. A handle without
    // a text model, or whose column is no longer among the parcels, gets an empty rectangle.
    PMRect GetTextBounds() const override {
        InterfacePtr<ITextParcel> parcel(this, ITextParcel::kIID);
        InterfacePtr<ITextModel> model(parcel ? parcel->QueryTextModel() : nullptr);
        if (!model) return PMRect();
        for (const ComposedParcel& p : TextFrames::ComposedParcels(::GetDataBase(model), ::GetUID(model))) {
            // The columns of one frame share its UID, so the column number is needed to tell them
            // apart.
            if (p.frame != parcel->GetFrameUID() || p.column != parcel->GetColumn()) continue;
            if (p.lines.empty()) return PMRect();
            // Measured from the column's top left: the full column width, not the widest line,
            // down to the bottom of the last line. A last line at top 14.4 with height 14.4 gives
            // a bottom of 28.8.
            return PMRect(0, 0, p.width, p.lines.back().top + p.lines.back().height);
        }
        return PMRect();
    }
};

class LineFinder final : public ITextLineFinder {
public:
    void Set(IDataBase* db, UID story) {
        db_ = db;
        story_ = story;
    }
    ITextLine* QueryLineAt(TextIndex at) const override { return TextLines::QueryLineAt(db_, story_, at); }

private:
    IDataBase* db_ = nullptr;
    UID story_;
};

class TextLineAccess final : public CPMUnknown<ITextLineAccess> {
public:
    explicit TextLineAccess(IPMUnknown* boss) : CPMUnknown(boss) {}
    const ITextLineFinder* GetLineFinder() const override {
        // The finder is a member that is pointed at this story on each call. The caller gets no
        // reference to release and must not use the pointer after this object is gone.
        finder_.Set(::GetDataBase(this), ::GetUID(this));
        return &finder_;
    }

private:
    mutable LineFinder finder_;
};

class TextParcelLayout final : public CPMUnknown<ITextParcelLayout> {
public:
    explicit TextParcelLayout(IPMUnknown* boss) : CPMUnknown(boss) {}
    ITextParcelShape* QueryParcelAt(TextIndex at) const override {
        // The parcel and its shape are two interfaces of one handle, so the shape's own reference
        // keeps the handle alive once this pointer lets go.
        InterfacePtr<ITextParcel> parcel(text_frames_internal::MakeParcel(::GetDataBase(this), ::GetUID(this), at));
        InterfacePtr<ITextParcelShape> shape(parcel, ITextParcelShape::kIID);
        return shape.forget();
    }
};

const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kTextLineBoss,
                                  kInvalidClass,
                                  {{ITextLine::kIID, kTextLineImpl}, {ITextFrameLine::kIID, kTextFrameLineImpl}},
                                  "kTextLineBoss"}},
};

struct TextLinesAddIns {
    TextLinesAddIns() {
        // Adds to bosses defined elsewhere, as static initialization runs. kTextLineBoss is
        // defined whole above instead.
        HostAddInDefinitions().push_back(AddInDefinition{
            kTextStoryBoss,
            {{ITextLineAccess::kIID, kTextLineAccessImpl}, {ITextParcelLayout::kIID, kTextParcelLayoutImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kTextParcelBoss, {{ITextParcelShape::kIID, kTextParcelShapeImpl}}});
    }
};
const TextLinesAddIns gAddIns;

}  // namespace

REGISTER_HOST_IMPLEMENTATION(TextLine, kTextLineImpl)
REGISTER_HOST_IMPLEMENTATION(TextFrameLine, kTextFrameLineImpl)
REGISTER_HOST_IMPLEMENTATION(TextParcelShape, kTextParcelShapeImpl)
REGISTER_HOST_IMPLEMENTATION(TextLineAccess, kTextLineAccessImpl)
REGISTER_HOST_IMPLEMENTATION(TextParcelLayout, kTextParcelLayoutImpl)

namespace TextLines {

// Composes through FindParcel, picks the line, then fills a new handle that the caller must
// release. Null when no line holds the index.
ITextLine* QueryLineAt(IDataBase* db, UID story, TextIndex at) {
    ComposedParcel parcel;
    if (db == nullptr || !TextFrames::FindParcel(db, story, at, &parcel)) return nullptr;
    // The end is exclusive: a line from 10 with length 5 holds 10 to 14. FindParcel may answer an
    // index past the text with the last parcel, and this test then finds no line.
    const auto line = std::find_if(parcel.lines.begin(), parcel.lines.end(),
                                   [at](const ComposedLine& l) { return at >= l.start && at < l.start + l.length; });
    if (line == parcel.lines.end()) return nullptr;
    InterfacePtr<ITextLine> handle(static_cast<ITextLine*>(CreateObject(kTextLineBoss, ITextLine::kIID)));
    // Set is not part of ITextLine, so the concrete class is needed to fill the handle.
    auto* impl = dynamic_cast<TextLine*>(handle.get());
    if (impl == nullptr) return nullptr;
    TextLinePosition position{at, line->start, line->length, at, 1, kDefaultPointSize};
    // The run of one size that holds the index, within the line.
    TextIndex runStart = line->start;
    while (runStart <= at) {
        int32_t length = 0;
        const double size = PointSizeRun(db, story, runStart, line->start + line->length, &length);
        if (at < runStart + length) {
            position.runStart = runStart;
            position.runSpan = length;
            position.pointSize = size;
            break;
        }
        runStart += length;
    }
    impl->Set(parcel.frame, parcel.column, *line, position);
    return handle.forget();
}

}  // namespace TextLines
