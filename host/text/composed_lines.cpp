// Composed line handles.
#include "host/text/composed_lines.h"

#include <vector>

#include "host/core/host.h"
#include "host/text/text_frames.h"

namespace {

// Finds the composed line that holds a text index and wraps it in a free-standing object that
// answers for its position, range and measures. QueryComposedLine gets the parcel, picks the line
// whose range holds the index, creates a kComposedLineBoss object and fills it through Set, which
// has to run before the handle is of use. LineFrame is the second interface of that boss and keeps
// no data: for each measure it goes back to the handle's copy of the parcel, so both answer from
// one composition.
class ComposedLineHandle final : public CPMUnknown<IComposedLine> {
public:
    explicit ComposedLineHandle(IPMUnknown* boss) : CPMUnknown(boss) {}

    ILineFrame* QueryLineFrame() const override {
        return static_cast<ILineFrame*>(QueryInterface(ILineFrame::kIID));
    }
    void GetPosition(ComposedLinePosition* position) const override {
        if (position != nullptr) *position = {parcel_.frame, parcel_.column, line_};
    }
    TextIndex GetStart() const override { return Line() != nullptr ? Line()->start : 0; }
    int32_t GetLength() const override { return Line() != nullptr ? Line()->length : 0; }

    void Set(const ComposedParcel& parcel, int32_t line) {
        parcel_ = parcel;
        line_ = line;
    }
    // The line at a position of this handle's column; null for any other.
    const ComposedLine* LineAt(const ComposedLinePosition& position) const {
        // The sign test comes before the index is cast to an unsigned type, where -1 would turn
        // into a huge number. With 3 lines, positions 0 to 2 pass and 3 gives null, which callers
        // turn into 0.
        if (position.frame != parcel_.frame || position.column != parcel_.column || position.line < 0 ||
            position.line >= static_cast<int32_t>(parcel_.lines.size()))
            return nullptr;
        return &parcel_.lines[static_cast<std::size_t>(position.line)];
    }

private:
    const ComposedLine* Line() const { return LineAt({parcel_.frame, parcel_.column, line_}); }

    ComposedParcel parcel_;
    int32_t line_ = 0;
};

class LineFrame final : public CPMUnknown<ILineFrame> {
public:
    explicit LineFrame(IPMUnknown* boss) : CPMUnknown(boss) {}
    double GetLineHeight(const ComposedLinePosition& position) const override {
        const ComposedLine* line = Handle() != nullptr ? Handle()->LineAt(position) : nullptr;
        return line != nullptr ? line->height : 0;
    }
    double GetBaseline(const ComposedLinePosition& position) const override {
        const ComposedLine* line = Handle() != nullptr ? Handle()->LineAt(position) : nullptr;
        return line != nullptr ? line->top + line->height : 0;
    }

private:
    // The cast is needed because LineAt is not part of IComposedLine. The returned pointer holds
    // no reference of its own, so use it within the call and do not store it.
    const ComposedLineHandle* Handle() const {
        InterfacePtr<IComposedLine> line(this, IComposedLine::kIID);
        return dynamic_cast<const ComposedLineHandle*>(line.get());
    }
};

const HostClassLink gClass{ClassDefinition{kComposedLineBoss,
                                           kInvalidClass,
                                           {{IComposedLine::kIID, kComposedLineImpl},
                                            {ILineFrame::kIID, kLineFrameImpl}},
                                           "kComposedLineBoss"}};

}  // namespace

REGISTER_HOST_IMPLEMENTATION(ComposedLineHandle, kComposedLineImpl)
REGISTER_HOST_IMPLEMENTATION(LineFrame, kLineFrameImpl)

namespace TextFrames {

IComposedLine* QueryComposedLine(IDataBase* db, UID story, TextIndex at) {
    ComposedParcel parcel;
    if (!FindParcel(db, story, at, &parcel)) return nullptr;
    for (std::size_t i = 0; i < parcel.lines.size(); ++i) {
        const ComposedLine& line = parcel.lines[i];
        // Ranges are half-open: a line with start 10 and length 5 holds 10 to 14, and 15 falls to
        // the next line. A line of length 0 holds no index.
        if (at < line.start || at >= line.start + line.length) continue;
        InterfacePtr<IComposedLine> handle(
            static_cast<IComposedLine*>(CreateObject(kComposedLineBoss, IComposedLine::kIID)));
        auto* impl = dynamic_cast<ComposedLineHandle*>(handle.get());
        if (impl == nullptr) return nullptr;
        impl->Set(parcel, static_cast<int32_t>(i));
        // forget passes the reference on to the caller, who has to release it.
        return handle.forget();
    }
    return nullptr;
}

}  // namespace TextFrames
