// Text wrap and contour of page items (ITextWrap, IContourWrap), the wrap utility
// (ITextWrapUtils) and its command (kTextWrapCmdBoss). They are stored only: the composer
// ignores wrap.
//
// Wrap modes: 0 none, 1 bounding box, 2 jump object, 3 next column, 6 contour. Sides 0 to 5.
// Offsets in the host's order: 0 top, 1 left, 2 bottom, 3 right; each finite, at most
// kMaxLayoutSize from 0. Contour types 0 to 5; the contour value is finite and at most
// kMaxLayoutSize from 0, the contour byte 0 to 255, the path index -1 (none) to 32767. A new
// item has mode 0, side 0, no invert, offsets 0, no uniform flag, contour type 0 (value 0,
// byte 0, path index -1).
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three
// (op 0 to op 2); members without a number are the stand-in's own and come after them.
#pragma once

#include <array>
#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"

struct TextWrapSettings {
    int32_t mode = 0;
    int32_t side = 0;
    bool invert = false;
    std::array<double, 4> offsets{};
    bool uniform = false;
};

struct ContourSettings {
    int32_t type = 0;
    double value = 0;
    int32_t byte = 0;
    bool includeInsideEdges = false;
    int32_t pathIndex = -1;
};

bool IsValidTextWrap(const TextWrapSettings& wrap);
bool IsValidContour(const ContourSettings& contour);

// An offset of this value in ITextWrapUtils op 10 leaves that offset as it is.
inline constexpr double kLeaveWrapOffset = 65535;

// On page items. Stream: mode (32), side (32), invert (bool), four offsets (reals), uniform
// (bool).
class ITextWrap : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTWRAP;
    // op 4: the mode.
    virtual int32_t GetMode() const = 0;
    // op 6: 1 when the wrap is inverted, else 0.
    virtual int32_t GetInvert() const = 0;
    // op 9: an offset by its index (0 top, 1 left, 2 bottom, 3 right); 0 out of range.
    virtual double GetOffset(int32_t index) const = 0;
    // op 12: the side.
    virtual int32_t GetSide() const = 0;

    virtual TextWrapSettings GetSettings() const = 0;
    // Changes persistent data; taken as it is (the command checks it).
    virtual void SetSettings(const TextWrapSettings& wrap) = 0;
};

// On page items. Stream: type (32), value (real), byte (32), include inside edges (bool), path
// index (32).
class IContourWrap : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICONTOURWRAP;
    // op 3: the contour type.
    virtual int32_t GetType() const = 0;
    // op 4: the contour value.
    virtual double GetValue() const = 0;
    // op 5: the contour byte.
    virtual uint8_t GetByte() const = 0;
    // op 6: include inside edges.
    virtual bool GetIncludeInsideEdges() const = 0;
    // op 12: the path index, -1 for none.
    virtual int16_t GetPathIndex() const = 0;

    virtual ContourSettings GetSettings() const = 0;
    virtual void SetSettings(const ContourSettings& contour) = 0;
};

// On the utils boss. Reads fail (kFailure) for an object without wrap; each write processes
// kTextWrapCmdBoss (undoable, so it joins the caller's sequence) and returns its result,
// which refuses values that do not fit (see above) with kFailure and no change.
class ITextWrapUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTWRAPUTILS;
    // op 3 and op 5: the mode.
    virtual ErrorCode GetMode(const UIDRef& item, int32_t* mode) const = 0;
    virtual ErrorCode SetMode(const UIDRef& item, int32_t mode) const = 0;
    // op 6: the contour. The path index is index1 for type 3, index2 for type 2, and -1 for
    // the other types.
    virtual ErrorCode SetContour(const UIDRef& item, int32_t type, int32_t index1, int32_t index2, double value,
                                 int32_t byte, bool includeInsideEdges) const = 0;
    // op 8 and op 9: invert.
    virtual ErrorCode SetInvert(const UIDRef& item, bool invert) const = 0;
    virtual ErrorCode GetInvert(const UIDRef& item, bool* invert) const = 0;
    // op 10: the four offsets in the host's order; kLeaveWrapOffset leaves one. With the
    // uniform flag set, all four sides take the first value (when it is not kLeaveWrapOffset).
    virtual ErrorCode SetOffsets(const UIDRef& item, const std::array<double, 4>& offsets) const = 0;
    // op 11: the four offsets and the uniform flag.
    virtual ErrorCode GetOffsets(const UIDRef& item, std::array<double, 4>* offsets, bool* uniform) const = 0;
    // op 14 and op 15: the side.
    virtual ErrorCode SetSide(const UIDRef& item, int32_t side) const = 0;
    virtual ErrorCode GetSide(const UIDRef& item, int32_t* side) const = 0;

    virtual ErrorCode SetUniformOffsets(const UIDRef& item, bool uniform) const = 0;
};

// The data of kTextWrapCmdBoss: which parts change and their new values.
class ITextWrapCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTWRAPCMDDATA;
    enum Part : int32_t {
        kModePart = 1,
        kSidePart = 2,
        kInvertPart = 4,
        kOffsetsPart = 8,  // kLeaveWrapOffset leaves an offset; uniform applies
        kUniformPart = 16,
        kContourPart = 32,
    };
    virtual void Set(int32_t parts, const TextWrapSettings& wrap, const ContourSettings& contour) = 0;
    virtual int32_t GetParts() const = 0;
    virtual TextWrapSettings GetWrap() const = 0;
    virtual ContourSettings GetContour() const = 0;
};
