// The hyperlink facade (79155 on the utils boss) in the three virtual layouts of the host's
// versions: the 1 layout has one method more at position 17, so each method from there on
// sits one position later; the 0 and 2 layouts are the same. Positions count the virtual
// slots from IPMUnknown's QueryInterface (0); the methods nobody calls are named by position.
// The utils boss hands out the layout the application's minor version (IApplication op 4)
// selects when the facade is first asked for: 0 or 1 their own, anything else the 2 layout.
//
// Operation numbers are those of the framework's single facade interface. Operation 2
// rewrites the text of cross-reference sources (Hyperlinks::UpdateCrossReference, as one
// command): 0, or 1 when a source is no cross-reference or its anchor is gone. Operation 11
// gives a hyperlink a page destination with the view value and setting passed
// (Hyperlinks::SetPageDestination, as one command): 0, or 1 when the hyperlink or page is
// missing. Every other operation answers 1 and changes nothing.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"

class IHyperlinkFacade_21_0 : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINKFACADE;
    virtual int32_t Op0(UIDRef a1, UIDRef a2, int64_t a3, void* a4, int16_t a5, int16_t a6, int16_t a7, int32_t a8,
        int32_t a9, int32_t a10, int32_t a11, void* a12) = 0;  // position 3: operation 0
    virtual int32_t Position4() = 0;
    virtual int32_t Position5() = 0;
    virtual int32_t Position6() = 0;
    virtual int32_t Position7() = 0;
    virtual int32_t Position8() = 0;
    virtual int32_t Position9() = 0;
    virtual int32_t Position10() = 0;
    virtual int32_t Position11() = 0;
    virtual int32_t Position12() = 0;
    virtual int32_t Position13() = 0;
    virtual int32_t Position14() = 0;
    virtual int32_t Position15() = 0;
    virtual int32_t Op5(UIDList a1, int16_t a2) = 0;  // position 16: operation 5
    virtual int32_t Op3(UIDList a1) = 0;  // position 17: operation 3
    virtual int32_t Op4(UIDRef a1, int64_t a2, int64_t a3, void* a4, void* a5, int32_t a6,
        int16_t a7) = 0;  // position 18: operation 4
    virtual int32_t Op15(UIDRef a1, int64_t a2, int64_t a3, int32_t a4, void* a5, void* a6,
        int16_t a7) = 0;  // position 19: operation 15
    virtual int32_t Position20() = 0;
    virtual int32_t Position21() = 0;
    virtual int32_t Position22() = 0;
    virtual int32_t Op1(UIDRef a1, int64_t a2, int64_t a3) = 0;  // position 23: operation 1
    virtual int32_t Position24() = 0;
    virtual int32_t Position25() = 0;
    virtual int32_t UpdateSources(UIDList sources) = 0;  // position 26: operation 2
    virtual int32_t Position27() = 0;
    virtual int32_t Op8(UIDRef a1, int64_t a2, int64_t a3, int16_t a4) = 0;  // position 28: operation 8
    virtual int32_t Position29() = 0;
    virtual int32_t Position30() = 0;
    virtual int32_t Position31() = 0;
    virtual int32_t Op6(UIDList a1) = 0;  // position 32: operation 6
    virtual int32_t Op12(UIDRef a1, int64_t a2, int64_t a3, void* a4, int16_t a5, int16_t a6,
        int32_t a7) = 0;  // position 33: operation 12
    virtual int32_t Op7(UIDRef a1, int64_t a2, int64_t a3, void* a4, void* a5,
        int32_t a6) = 0;  // position 34: operation 7
    virtual int32_t Position35() = 0;
    virtual int32_t Op13(UIDRef a1, int64_t a2, UIDRef a3, int16_t a4, int32_t a5, int16_t a6,
        void* a7) = 0;  // position 36: operation 13
    virtual int32_t Op9(UIDRef a1, int64_t a2, int64_t a3, int16_t a4, void* a5, int32_t a6, PMRect a7,
        int32_t a8) = 0;  // position 37: operation 9
    virtual int32_t Op10(UIDRef a1, int64_t a2, int64_t a3, void* a4, int32_t a5, PMRect a6,
        int32_t a7) = 0;  // position 38: operation 10
    virtual int32_t Position39() = 0;
    virtual int32_t Position40() = 0;
    virtual int32_t Position41() = 0;
    virtual int32_t Position42() = 0;
    virtual int32_t SetPageDestination(UIDRef hyperlink, int64_t a2, UIDRef page, int16_t a4, double viewValue,
        int16_t a6, int32_t viewSetting, int16_t a8, PMRect a9) = 0;  // position 43: operation 11
    virtual int32_t Position44() = 0;
    virtual int32_t Position45() = 0;
    virtual int32_t Position46() = 0;
    virtual int32_t Position47() = 0;
    virtual int32_t Op14(int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t a5) = 0;  // position 48: operation 14
};

class IHyperlinkFacade_21_1 : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IHYPERLINKFACADE;
    virtual int32_t Op0(UIDRef a1, UIDRef a2, int64_t a3, void* a4, int16_t a5, int16_t a6, int16_t a7, int32_t a8,
        int32_t a9, int32_t a10, int32_t a11, void* a12) = 0;  // position 3: operation 0
    virtual int32_t Position4() = 0;
    virtual int32_t Position5() = 0;
    virtual int32_t Position6() = 0;
    virtual int32_t Position7() = 0;
    virtual int32_t Position8() = 0;
    virtual int32_t Position9() = 0;
    virtual int32_t Position10() = 0;
    virtual int32_t Position11() = 0;
    virtual int32_t Position12() = 0;
    virtual int32_t Position13() = 0;
    virtual int32_t Position14() = 0;
    virtual int32_t Position15() = 0;
    virtual int32_t Op5(UIDList a1, int16_t a2) = 0;  // position 16: operation 5
    virtual int32_t Position17() = 0;
    virtual int32_t Op3(UIDList a1) = 0;  // position 18: operation 3
    virtual int32_t Op4(UIDRef a1, int64_t a2, int64_t a3, void* a4, void* a5, int32_t a6,
        int16_t a7) = 0;  // position 19: operation 4
    virtual int32_t Op15(UIDRef a1, int64_t a2, int64_t a3, int32_t a4, void* a5, void* a6,
        int16_t a7) = 0;  // position 20: operation 15
    virtual int32_t Position21() = 0;
    virtual int32_t Position22() = 0;
    virtual int32_t Position23() = 0;
    virtual int32_t Op1(UIDRef a1, int64_t a2, int64_t a3) = 0;  // position 24: operation 1
    virtual int32_t Position25() = 0;
    virtual int32_t Position26() = 0;
    virtual int32_t UpdateSources(UIDList sources) = 0;  // position 27: operation 2
    virtual int32_t Position28() = 0;
    virtual int32_t Op8(UIDRef a1, int64_t a2, int64_t a3, int16_t a4) = 0;  // position 29: operation 8
    virtual int32_t Position30() = 0;
    virtual int32_t Position31() = 0;
    virtual int32_t Position32() = 0;
    virtual int32_t Op6(UIDList a1) = 0;  // position 33: operation 6
    virtual int32_t Op12(UIDRef a1, int64_t a2, int64_t a3, void* a4, int16_t a5, int16_t a6,
        int32_t a7) = 0;  // position 34: operation 12
    virtual int32_t Op7(UIDRef a1, int64_t a2, int64_t a3, void* a4, void* a5,
        int32_t a6) = 0;  // position 35: operation 7
    virtual int32_t Position36() = 0;
    virtual int32_t Op13(UIDRef a1, int64_t a2, UIDRef a3, int16_t a4, int32_t a5, int16_t a6,
        void* a7) = 0;  // position 37: operation 13
    virtual int32_t Op9(UIDRef a1, int64_t a2, int64_t a3, int16_t a4, void* a5, int32_t a6, PMRect a7,
        int32_t a8) = 0;  // position 38: operation 9
    virtual int32_t Op10(UIDRef a1, int64_t a2, int64_t a3, void* a4, int32_t a5, PMRect a6,
        int32_t a7) = 0;  // position 39: operation 10
    virtual int32_t Position40() = 0;
    virtual int32_t Position41() = 0;
    virtual int32_t Position42() = 0;
    virtual int32_t Position43() = 0;
    virtual int32_t SetPageDestination(UIDRef hyperlink, int64_t a2, UIDRef page, int16_t a4, double viewValue,
        int16_t a6, int32_t viewSetting, int16_t a8, PMRect a9) = 0;  // position 44: operation 11
    virtual int32_t Position45() = 0;
    virtual int32_t Position46() = 0;
    virtual int32_t Position47() = 0;
    virtual int32_t Position48() = 0;
    virtual int32_t Op14(int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t a5) = 0;  // position 49: operation 14
};

// The 2 layout is the 0 layout.
class IHyperlinkFacade_21_2 : public IHyperlinkFacade_21_0 {};
