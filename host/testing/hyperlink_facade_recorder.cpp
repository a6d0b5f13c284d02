// The recording hyperlink facades of the three layouts.
#include "host/testing/hyperlink_facade_recorder.h"

#include <cstring>
#include <sstream>
#include <utility>

#include "host/core/host.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"
#include "host/links/hyperlink_facade.h"

namespace {

// Writes the UID without its database, so references to the same UID in two databases read alike.
void Write(std::ostringstream& out, const UIDRef& ref) { out << "uid " << ref.GetUID().Get(); }
void Write(std::ostringstream& out, const UIDList& list) {
    out << '[';
    for (std::size_t i = 0; i < list.size(); ++i) out << (i > 0 ? "," : "") << list[i].Get();
    out << ']';
}
void Write(std::ostringstream& out, const PMRect& r) {
    out << '(' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ')';
}
// The hex setting stays on a stream, so dec is put back; otherwise later integers in the same call
// would come out in hex.
void Write(std::ostringstream& out, void* p) { out << "0x" << std::hex << reinterpret_cast<uintptr_t>(p) << std::dec; }
// Uses the stream's default precision of six significant digits: 1.5 stays "1.5", but 1234567
// becomes "1.23457e+06".
void Write(std::ostringstream& out, double d) { out << d; }
// Takes the integer widths that have no overload of their own. For a double or a UIDRef the plain
// overloads above win, because a non-template is preferred when both match equally well.
template <class Integer>
void Write(std::ostringstream& out, Integer n) {
    out << static_cast<int64_t>(n);
}

// The comma fold writes the arguments from left to right with a blank before each but the first: a
// reference to UID 5 followed by 7 and 0 gives "uid 5 7 0". No arguments give an empty string.
template <class... Args>
std::string Arguments(const Args&... args) {
    std::ostringstream out;
    bool first = true;
    ((out << (first ? "" : " "), first = false, Write(out, args)), ...);
    return out.str();
}

// Counting and the IPMUnknown operations, for any layout.
template <class Layout>
class RecorderOf : public HyperlinkFacadeRecorder, public Layout {
public:
    // Answers for the facade's IID alone, and counts only the queries it answers. The cast goes
    // through Layout because the object has two bases, and the caller needs the address of the
    // Layout part.
    IPMUnknown* QueryInterface(PMIID iid) const override {
        if (iid != kIID_IHYPERLINKFACADE) return nullptr;
        CountQuery();
        return const_cast<Layout*>(static_cast<const Layout*>(this));
    }
    // AddRef and Release count without managing lifetime; the unique_ptr from Make owns the
    // object. One release too many therefore shows as a negative Held instead of destroying the
    // recorder.
    void AddRef() const override { CountAddRef(); }
    void Release() const override { CountRelease(); }
    IPMUnknown* AsUnknown() override { return static_cast<Layout*>(this); }
};

// Passes the 21.0 position through At, so one method body serves each layout. The this-> is needed
// because Record comes from a base that depends on a template parameter.
#define VC_RECORD(position, ...) return this->Record(At(position), Arguments(__VA_ARGS__))
// Takes the layout's actual position, with no shift. It must be a plain number, since it is pasted
// into the method name.
#define VC_FILLER(position) \
    int32_t Position##position() override { return this->Record(position, std::string()); }

// The named methods of every layout, at their 21.0 positions; the 21.1 layout moves each from
// position 17 on one later (kShift 1).
template <class Layout, int32_t kShift>
class NamedMethods : public RecorderOf<Layout> {
    // With a kShift of 1, position 16 stays 16, 17 becomes 18 and 48 becomes 49.
    static constexpr int32_t At(int32_t position) { return position < 17 ? position : position + kShift; }

public:
    // An override takes the slot its interface declares, so the order of methods in this class has
    // no effect on callers. The number given to VC_RECORD is what tests see and has to agree with
    // the interface by hand.
    int32_t Op0(UIDRef a1, UIDRef a2, int64_t a3, void* a4, int16_t a5, int16_t a6, int16_t a7, int32_t a8,
                int32_t a9, int32_t a10, int32_t a11, void* a12) override {
        VC_RECORD(3, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
    }
    int32_t Op5(UIDList a1, int16_t a2) override { VC_RECORD(16, a1, a2); }
    int32_t Op3(UIDList a1) override { VC_RECORD(17, a1); }
    int32_t Op4(UIDRef a1, int64_t a2, int64_t a3, void* a4, void* a5, int32_t a6, int16_t a7) override {
        VC_RECORD(18, a1, a2, a3, a4, a5, a6, a7);
    }
    int32_t Op15(UIDRef a1, int64_t a2, int64_t a3, int32_t a4, void* a5, void* a6, int16_t a7) override {
        VC_RECORD(19, a1, a2, a3, a4, a5, a6, a7);
    }
    int32_t Op1(UIDRef a1, int64_t a2, int64_t a3) override { VC_RECORD(23, a1, a2, a3); }
    int32_t UpdateSources(UIDList a1) override { VC_RECORD(26, a1); }
    int32_t Op8(UIDRef a1, int64_t a2, int64_t a3, int16_t a4) override { VC_RECORD(28, a1, a2, a3, a4); }
    int32_t Op6(UIDList a1) override { VC_RECORD(32, a1); }
    int32_t Op12(UIDRef a1, int64_t a2, int64_t a3, void* a4, int16_t a5, int16_t a6, int32_t a7) override {
        VC_RECORD(33, a1, a2, a3, a4, a5, a6, a7);
    }
    int32_t Op7(UIDRef a1, int64_t a2, int64_t a3, void* a4, void* a5, int32_t a6) override {
        VC_RECORD(34, a1, a2, a3, a4, a5, a6);
    }
    int32_t Op13(UIDRef a1, int64_t a2, UIDRef a3, int16_t a4, int32_t a5, int16_t a6, void* a7) override {
        VC_RECORD(36, a1, a2, a3, a4, a5, a6, a7);
    }
    int32_t Op9(UIDRef a1, int64_t a2, int64_t a3, int16_t a4, void* a5, int32_t a6, PMRect a7,
                int32_t a8) override {
        VC_RECORD(37, a1, a2, a3, a4, a5, a6, a7, a8);
    }
    int32_t Op10(UIDRef a1, int64_t a2, int64_t a3, void* a4, int32_t a5, PMRect a6, int32_t a7) override {
        VC_RECORD(38, a1, a2, a3, a4, a5, a6, a7);
    }
    int32_t SetPageDestination(UIDRef a1, int64_t a2, UIDRef a3, int16_t a4, double a5, int16_t a6, int32_t a7,
                               int16_t a8, PMRect a9) override {
        VC_RECORD(43, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    }
    int32_t Op14(int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t a5) override {
        VC_RECORD(48, a1, a2, a3, a4, a5);
    }
};

// The fillers of the 0 layout, for the 0 and 2 layouts.
template <class Layout>
class Recorder0 final : public NamedMethods<Layout, 0> {
public:
    // Together with the named methods these cover positions 3 to 48 without a gap or a repeat. The
    // override in the macro stops compilation if the layout does not declare such a method.
    VC_FILLER(4) VC_FILLER(5) VC_FILLER(6) VC_FILLER(7) VC_FILLER(8) VC_FILLER(9) VC_FILLER(10) VC_FILLER(11)
    VC_FILLER(12) VC_FILLER(13) VC_FILLER(14) VC_FILLER(15) VC_FILLER(20) VC_FILLER(21) VC_FILLER(22)
    VC_FILLER(24) VC_FILLER(25) VC_FILLER(27) VC_FILLER(29) VC_FILLER(30) VC_FILLER(31) VC_FILLER(35)
    VC_FILLER(39) VC_FILLER(40) VC_FILLER(41) VC_FILLER(42) VC_FILLER(44) VC_FILLER(45) VC_FILLER(46)
    VC_FILLER(47)
};

class Recorder1 final : public NamedMethods<IHyperlinkFacade_21_1, 1> {
public:
    // Position 17 is a filler here, and the fillers above it sit one later than in Recorder0: 20
    // becomes 21 and 47 becomes 48. They fill the places that At leaves free, up to 48; the last
    // named method lands on 49.
    VC_FILLER(4) VC_FILLER(5) VC_FILLER(6) VC_FILLER(7) VC_FILLER(8) VC_FILLER(9) VC_FILLER(10) VC_FILLER(11)
    VC_FILLER(12) VC_FILLER(13) VC_FILLER(14) VC_FILLER(15) VC_FILLER(17) VC_FILLER(21) VC_FILLER(22)
    VC_FILLER(23) VC_FILLER(25) VC_FILLER(26) VC_FILLER(28) VC_FILLER(30) VC_FILLER(31) VC_FILLER(32)
    VC_FILLER(36) VC_FILLER(40) VC_FILLER(41) VC_FILLER(42) VC_FILLER(43) VC_FILLER(45) VC_FILLER(46)
    VC_FILLER(47) VC_FILLER(48)
};

#undef VC_RECORD
#undef VC_FILLER

}  // namespace

HyperlinkFacadeRecorder::~HyperlinkFacadeRecorder() {
    Host* host = Host::Current();
    if (installed_ && host != nullptr) host->SetUtilsStandIn(kIID_IHYPERLINKFACADE, nullptr);
}

std::unique_ptr<HyperlinkFacadeRecorder> HyperlinkFacadeRecorder::Make(int32_t layout) {
    switch (layout) {
        case 0:
            return std::make_unique<Recorder0<IHyperlinkFacade_21_0>>();
        case 1:
            return std::make_unique<Recorder1>();
        // Any value other than 0 or 1 gets the 21.2 interface, which shares its positions with
        // 21.0.
        default:
            return std::make_unique<Recorder0<IHyperlinkFacade_21_2>>();
    }
}

// Needs a running host. The host is handed the Layout part of this object, so the recorder must
// stay alive while it is in use.
void HyperlinkFacadeRecorder::Install() {
    Host::Current()->SetUtilsStandIn(kIID_IHYPERLINKFACADE, AsUnknown());
    installed_ = true;
}

int32_t HyperlinkFacadeRecorder::Record(int32_t position, std::string arguments) {
    calls_.push_back(RecordedFacadeCall{position, std::move(arguments)});
    // Any negative result counts as unset: by default a call at position 17 answers 17, and after
    // SetResult(0) it answers 0.
    return result_ >= 0 ? result_ : position;
}
