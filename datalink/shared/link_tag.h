// The link-tag record plom_multitag, the TagSummary of several tags, and the split of a field
// reference "Name#n" into field and subfield.
//
// A link tag says which data descriptor, which record key (or the rule that finds it), which
// field and how the value is treated. The record's layout is fixed: it is copied and compared
// as one block of 1,292 bytes and handed to the host as raw bytes.
//
// | offset | size | field            | meaning                                          |
// |--------|------|------------------|--------------------------------------------------|
// | 0      | 512  | ddName           | data-descriptor name, 256 UTF-16 units, NUL-ended |
// | 512    | 1    | flags            | kTagFlag... bits; bits 5-7 zero                   |
// | 513    | 1    | fill0            | zero                                             |
// | 514    | 512  | key              | record key (key source 0), 256 units, may be empty |
// | 1026   | 128  | fieldName        | field of the data descriptor, 64 units            |
// | 1154   | 2    | fill1            | zero                                             |
// | 1156   | 4    | subfield         | repetition or subfield; 0 or less: none           |
// | 1160   | 2    | keySource        | KeySourceKind, 0 to 6                             |
// | 1162   | 2    | picturePlacement | PicturePlacement, 0 to 7                          |
// | 1164   | 128  | priceStyle       | price style used when kTagFlagPrice is set, 64 units |
//
// A tag is set when the first units of its data-descriptor name and its field name are both
// non-zero. Unset tags are kept as all zeros, and a record is zero-filled before its strings
// are written, because records are compared over all their bytes.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kTagNameUnits = 256;   // ddName and key
inline constexpr std::size_t kTagFieldUnits = 64;   // fieldName and priceStyle

// Flag bits of plom_multitag::flags.
inline constexpr uint8_t kTagFlagPrice = 0x01;        // p: the price style formats the value
inline constexpr uint8_t kTagFlagTagged = 0x02;       // t: the value is tagged (styled) text
inline constexpr uint8_t kTagFlagTagOption = 0x04;    // u: option of tagged values, with kTagFlagTagged only
inline constexpr uint8_t kTagFlagPriceOption = 0x08;  // option handed to the price formatting
inline constexpr uint8_t kTagFlagInactive = 0x10;     // the link is marked inactive
inline constexpr uint8_t kTagFlagMask = 0x1F;

// Where a link gets its key (the letter is its tagged-text form).
enum KeySourceKind : int16_t {
    kKeySourceTag = 0,         // l: the key kept in the tag
    kKeySourceAround = 1,      // g: the first usable link around the item
    kKeySourceBackward = 2,    // b: the nearest link before it (left along a table row)
    kKeySourceForward = 3,     // f: the nearest link after it (right along a table row)
    kKeySourceContent = 4,     // c: the item's own content
    kKeySourceUp = 5,          // u: as b, but up a table column
    kKeySourceDown = 6,        // d: as f, but down a table column
};

// What follows placing a picture (values outside 0-7 count as 0).
enum PicturePlacement : int16_t {
    kPlacementAsPlaced = 0,
    kPlacementActualSize = 1,
    kPlacementCentered = 2,
    kPlacementFitContent = 3,
    kPlacementFitProportionally = 4,
    kPlacementFillProportionally = 5,
    kPlacementFrameToContent = 6,
    kPlacementFitWidth = 7,
};

struct plom_multitag {
    char16_t ddName[kTagNameUnits];
    uint8_t flags;
    uint8_t fill0;
    char16_t key[kTagNameUnits];
    char16_t fieldName[kTagFieldUnits];
    uint8_t fill1[2];
    int32_t subfield;
    int16_t keySource;
    int16_t picturePlacement;
    char16_t priceStyle[kTagFieldUnits];
};

static_assert(offsetof(plom_multitag, ddName) == 0);
static_assert(offsetof(plom_multitag, flags) == 512);
static_assert(offsetof(plom_multitag, fill0) == 513);
static_assert(offsetof(plom_multitag, key) == 514);
static_assert(offsetof(plom_multitag, fieldName) == 1026);
static_assert(offsetof(plom_multitag, fill1) == 1154);
static_assert(offsetof(plom_multitag, subfield) == 1156);
static_assert(offsetof(plom_multitag, keySource) == 1160);
static_assert(offsetof(plom_multitag, picturePlacement) == 1162);
static_assert(offsetof(plom_multitag, priceStyle) == 1164);
static_assert(sizeof(plom_multitag) == 1292);

bool IsTagSet(const plom_multitag& tag);
// Zeroes all 1,292 bytes.
void ClearTag(plom_multitag& tag);
// Byte-for-byte equality over the whole record.
bool SameTagBytes(const plom_multitag& a, const plom_multitag& b);

// Differs-mask bits of a TagSummary.
inline constexpr uint16_t kDiffDDName = 0x0001;
inline constexpr uint16_t kDiffPriceFlag = 0x0002;
inline constexpr uint16_t kDiffTaggedFlag = 0x0004;
inline constexpr uint16_t kDiffTagOptionFlag = 0x0008;
inline constexpr uint16_t kDiffKey = 0x0020;
inline constexpr uint16_t kDiffFieldName = 0x0040;
inline constexpr uint16_t kDiffSubfield = 0x0080;
inline constexpr uint16_t kDiffKeySource = 0x0100;
inline constexpr uint16_t kDiffPicturePlacement = 0x0200;
inline constexpr uint16_t kDiffPriceStyle = 0x0400;
inline constexpr uint16_t kDiffSomeKeyEmpty = 0x8000;  // at least one merged tag has an empty key

// ApplyTo's result when the tag was replaced or cleared whole.
inline constexpr int32_t kTagReplacedWhole = 10;

// The tags of a selection of several links: the first tag merged, a mask of the items in
// which merged tags disagree, and how many set tags were merged. Flag bits 3 and 4 take part
// in no comparison.
struct TagSummary {
    plom_multitag tag;
    uint16_t differs;
    uint16_t count;

    // Starts over with one tag.
    void Start(const plom_multitag& first);
    // Merges one more tag; an unset tag changes nothing.
    void Add(const plom_multitag& other);
    // Merges another summary.
    void Merge(const TagSummary& other);
    // Writes the summary into a tag, leaving the items whose mask bit is set; returns the
    // number of items changed, or kTagReplacedWhole.
    int32_t ApplyTo(plom_multitag& target) const;
    // The items in which a and b differ, plus kDiffSomeKeyEmpty when b's key is empty.
    static uint16_t DiffMask(const plom_multitag& a, const plom_multitag& b);
};

static_assert(offsetof(TagSummary, differs) == 1292);
static_assert(offsetof(TagSummary, count) == 1294);

// Splits a field reference "Name#n": copies Name into field (kTagFieldUnits units) and stores
// n in subfield. Returns 0 (nothing changed) without "#", 1 when n is greater than 0, 2 when
// there is no number or it is 0 or less.
int SplitFieldSubfield(char16_t* field, int32_t* subfield, const char16_t* text);
