// The Tivra reader's boxes and lines: "&tb" (a text box, whose text follows up to "&te"), "&pb"
// (a picture box), "&nb" (a box without content) and "&lb" (a line), each anchored in the text
// or, with "u" after the two letters, placed on the page; "2" selects the full list layout of
// boxes ("&tbu2" has both). Lines know "&lb" and "&lbu" only.
//
// A box's list fills a page item info (ZuTextItemInfo, ZuImageItemInfo, ZuPageItemInfo for the
// other two) and the item context, both from their start values. List elements become options
// by the variant:
//
//   variant            elements 0, 1, 2, ... give options
//   anchored, old      2, 3, 7, 9, 10, 11, ...              (element k >= 3: k + 6)
//   placed, old        0, 1, 2, 3, 8, 9, ...                (element k >= 4: k + 4)
//   anchored, full     2, 3, 4, 5, 6, 7, 8, ...             (k + 2)
//   placed, full       0, 1, 2, 3, 4, 5, 6, 8, 9, ...       (element k >= 7: k + 1)
//   line, anchored     2, 3, 6, 7, 9, 10, 11, 12, 15, 16, 17, 19
//   line, placed       0, 1, 2, 3, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19
//
// and an anchored box skips its kind's layer option (text 24, picture 26, empty 17). Options
// 0-15 are common: 0 x, 1 y, 2 width, 3 height, 4 rotation, 5 skew, 6 flag letters, 7
// anchoring, 8 text wrap, 9 frame weight and shape, 10 frame and fill colour, 11 their tints,
// 12 frame type, 13 gap colour, 14 gap tint, 15 wrap offsets. From 16 on each kind has its own
// (ParseTextBoxOption, ParsePictureBoxOption, ParseLineOption); the last three of every kind
// are the label, the layer and the object style name.
//
// At the end of the list the defaults fill what is still unset (only without an object style
// name, so that the style's look shows through), the origin offset of "&o" moves placed boxes
// of position mode 1, and the size checks run. A picture box, a box without content or a line
// with any error in its list makes no event; a text box makes its event after the error all
// the same and pushes the attributes, which the pop after its "&te" restores.
#include <cmath>
#include <cstring>
#include <numbers>

#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/text/measurement.h"
#include "framework/text/text_encoding.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"

namespace {
// Elements past this give no option of any kind.
constexpr int32_t kLastBoxElement = 40;

// Folds just the ASCII letters a to z, by subtracting 32; every other unit comes back unchanged.
// The letter tables below are therefore written in capitals and match either case.
char16_t Upper(char16_t c) { return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 32) : c; }

// Accepts the straight double quote and the two curly ones, in any combination, so an opening
// curly quote may be closed by a straight one.
bool IsQuote(char16_t c) { return c == '"' || c == 0x201C || c == 0x201D; }

// kZuUnset is an exact marker value, so plain comparison is enough; a field holding it has been
// given neither by the list nor by a default.
bool IsSet(double value) { return value != kZuUnset; }

// Used in the size check, where a box with an object style may still have unset fields. Without it
// the marker value would enter the sums as a real measure.
double SetOrZero(double value) { return IsSet(value) ? value : 0; }

// The index of an argument's single letter in a string of upper-case letters, -1 when none.
int32_t LetterIndex(std::u16string_view argument, std::u16string_view letters) {
    // Longer arguments are refused before the lookup, so "TL" is not taken for "T". An empty
    // argument also ends here, which keeps argument[0] valid.
    if (argument.size() != 1) return -1;
    // The position found is often stored directly as the setting's value, so reordering a letter
    // string changes what is written to the item.
    const std::size_t at = letters.find(Upper(argument[0]));
    return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

// Same lookup for one unit that the caller has already picked out of an argument, as the
// two-letter reference points need.
int32_t CodeIndex(char16_t letter, std::u16string_view codes) {
    const std::size_t at = codes.find(Upper(letter));
    return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

// A number of the anchoring settings: malformed ones are ignored, not reported.
bool ReadQuietNumber(std::u16string_view text, double minimum, double maximum, double& value) {
    // Parsed into a local first, so that on any failure the caller's value keeps what it held
    // before.
    double v = 0;
    if (text.empty() || !ParseMeasurement(&v, text.data(), text.size(), kZuUnitPoints) || !std::isfinite(v)) return false;
    // Out-of-range numbers are clamped rather than dropped: with limits of -10000 and 10000, 12000
    // is stored as 10000.
    value = v < minimum ? minimum : v > maximum ? maximum : v;
    return true;
}

// The crop option of a picture: 0, 2, 3 and 4 kept, anything else 1.
int32_t MapPictureCropOption(int32_t option) {
    // The value 6 that "$" selects does not pass through here; it is set directly in
    // ParsePictureBoxOption, since this mapping would turn it into 1.
    return option == 0 || option == 2 || option == 3 || option == 4 ? option : 1;
}
}  // namespace

// Turns a list position into an option number, before the layer option is taken out. HandleBox
// does that afterwards for anchored boxes, because the number to skip depends on the kind, which
// is not known here.
int32_t MapBoxOptionIndex(int32_t element, bool placed, bool full) {
    if (element < 0) return -1;
    // The full placed list leaves out just option 7, anchoring: element 6 gives 6 and element 7
    // gives 8. The full anchored list leaves out x and y instead, so element 0 gives 2.
    if (full) return placed ? (element < 7 ? element : element + 1) : element + 2;
    // The old placed list jumps over options 4 to 7: element 3 gives height, element 4 gives 8,
    // the text wrap.
    if (placed) return element < 4 ? element : element + 4;
    // The old anchored list starts with width, height and anchoring, then goes on at the frame:
    // element 3 gives 9. Rotation, skew, flags and wrap have no place in it.
    static constexpr int32_t kFirst[] = {2, 3, 7};
    return element < 3 ? kFirst[element] : element + 6;
}

// Lines use tables because their gaps follow no single offset. The anchored table already leaves
// out the layer, option 18, so HandleBox must not shift line options again. Positions past the end
// of a table give -1 and are ignored.
int32_t MapLineOptionIndex(int32_t element, bool placed) {
    static constexpr int32_t kAnchored[] = {2, 3, 6, 7, 9, 10, 11, 12, 15, 16, 17, 19};
    static constexpr int32_t kPlaced[] = {0, 1, 2, 3, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19};
    if (element < 0) return -1;
    const auto at = static_cast<std::size_t>(element);
    if (placed) return at < std::size(kPlaced) ? kPlaced[at] : -1;
    return at < std::size(kAnchored) ? kAnchored[at] : -1;
}

// The four functions below return the letter's position in the string, or -1 for any other letter.
// Here R is 0, C 1, L 2 and E 3.
int32_t ParseLetterCodeRcle(char16_t letter) { return CodeIndex(letter, u"RCLE"); }
int32_t ParseLetterCodeTvb(char16_t letter) { return CodeIndex(letter, u"TVB"); }
int32_t ParseLetterCodeCfmpa(char16_t letter) { return CodeIndex(letter, u"CFMPA"); }
// The first four letters have the same numbers as in ParseLetterCodeCfmpa, but the codes part
// after that: A is 4 there and 7 here. The two results are therefore not interchangeable.
int32_t ParseLetterCodeCfmpbxhaltio(char16_t letter) { return CodeIndex(letter, u"CFMPBXHALTIO"); }

// Chooses the info by box_.kind, so the kind must be set before the first call. Boxes without
// content and lines share frameInfo_, which StartBox resets for each of them.
ZuPageItemInfo& TivraScanner::BoxInfo() {
    switch (box_.kind) {
        case BoxKind::kText: return textInfo_;
        case BoxKind::kPicture: return imageInfo_;
        default: return frameInfo_;
    }
}

// Saves a copy of the text attributes together with the definition mode. At the depth limit it
// returns false and pushes nothing, so the caller must then not open the text box, or a later pop
// would have no matching entry.
bool TivraScanner::PushAttributeSnapshot() {
    if (static_cast<int32_t>(attributeStack_.size()) >= kMaxAttributeStackDepth) return false;
    attributeStack_.push_back(StackEntry{std::make_unique<ZuTextAttributeSnapshot>(attributes_), definitionMode_});
    return true;
}

// Reads the letters after the code, lets ParseArgumentList feed the list to HandleBox element by
// element, and then decides on the event. Everything HandleBox learns is left in the info,
// itemContext_ and box_.
void TivraScanner::ParseBoxCode(BoxKind kind) {
    // Indexed by the value of BoxKind, so the order here must follow the enumeration.
    static constexpr const char16_t* kCodes[] = {u"&tb", u"&pb", u"&nb", u"&lb"};
    std::u16string code = kCodes[static_cast<int32_t>(kind)];
    // Clears the variant flags, the stored line end and the label key of the previous box; the
    // kind is set next because BoxInfo depends on it.
    box_ = BoxState();
    box_.kind = kind;
    int32_t c = GetCode();
    // The "u" has to be tried before the "2", since the two can follow each other in that order
    // only.
    if (c == 'u') {
        box_.placed = true;
        code.push_back('u');
        c = GetCode();
    }
    // Lines have no full list, so for them a "2" is not consumed: it goes back with UngetCode and
    // is met again when the argument list is read.
    if (c == '2' && kind != BoxKind::kLine) {
        box_.full = true;
        code.push_back('2');
    } else {
        UngetCode();
    }
    // Built from the letters really read, so for a placed full text box the tag text is "&tbu2".
    SetTagText(code);
    const bool listRead = ParseArgumentList(&TivraScanner::HandleBox, '(', ')', ',', false);
    // If reading the list ended in kEnd, that event must stand: no item event replaces it and no
    // snapshot is pushed.
    if (event_ == Event::kEnd) return;
    if (kind != BoxKind::kText) {
        if (listRead) event_ = Event::kItemBegin;
        return;
    }
    // A text box is made whatever its list held; an anchored one ends open hidden text.
    if (!box_.placed && hiddenTextOpen_) {
        // The flag is cleared even when another error is already recorded; the mismatch is
        // reported only if there is none, so the earlier error is kept.
        hiddenTextOpen_ = false;
        if (error_ == 0) SetError(kTagErrHiddenTextMismatch);
    }
    // The snapshot must be taken before definitionMode_ changes below, because it holds the mode
    // to return to. When it fails, the mode and the count of open boxes stay as they were.
    if (!PushAttributeSnapshot()) {
        SetError(kTagErrAttributeStackMemory);
        return;
    }
    definitionMode_ = kModeText;
    ++openTextBoxes_;
    event_ = Event::kItemBegin;
}

// Receives every step of the argument list. Negative elements are signals: -4 starts the box, -3
// finishes it, -1 is a malformed list. Other elements are mapped to an option; subElement is -1
// for a whole element and 0 or more inside a sub-list.
void TivraScanner::HandleBox(int32_t element, int32_t subElement) {
    switch (element) {
        case -4: StartBox(); return;
        case -3: FinishBox(); return;
        case -1: SetError(kTagErrMalformedTag); return;
        default: break;
    }
    if (element > kLastBoxElement) return;
    const bool line = box_.kind == BoxKind::kLine;
    int32_t option = line ? MapLineOptionIndex(element, box_.placed) : MapBoxOptionIndex(element, box_.placed, box_.full);
    // Elements beyond a line's table, and negative ones without a case above, are dropped without
    // an error.
    if (option < 0) return;
    if (!line && !box_.placed) {
        // In the order of BoxKind without the line. In a full anchored text box element 21 gives
        // 23, the label, while element 22 gives 24 and is moved to 25, the object style name.
        static constexpr int32_t kLayerOption[] = {24, 26, 17};
        if (option >= kLayerOption[static_cast<int32_t>(box_.kind)]) ++option;
    }
    // A sub-list keeps the quotes of its sub-elements; a quoted one is taken as a string here.
    if (subElement >= 0 && plain_.size() >= 2 && IsQuote(plain_.front()) && IsQuote(plain_.back())) {
        // Both forms of the argument lose their quotes together, because some options read plain_
        // and the object style name reads marked_. The quoted_ flag then lets a sub-element such
        // as a picture file name count as a string.
        plain_ = plain_.substr(1, plain_.size() - 2);
        marked_ = marked_.substr(1, marked_.size() - 2);
        quoted_ = true;
    }
    // Numbers below 16 mean the same for every kind; from 16 on the same number means something
    // different in each, so the kind has to be looked at.
    if (option < 16) {
        ParseBoxOption(option, subElement);
        return;
    }
    switch (box_.kind) {
        case BoxKind::kText: ParseTextBoxOption(option, subElement); return;
        case BoxKind::kPicture: ParsePictureBoxOption(option, subElement); return;
        case BoxKind::kEmpty:
            // Label, layer and object style name are all this kind has of its own, so options 16
            // to 18 map straight to 0 to 2 and later ones are ignored.
            if (option <= 18) ParseBoxNames(option - 16, subElement);
            return;
        case BoxKind::kLine: ParseLineOption(option, subElement); return;
    }
}

// ---- Start and finish ----

void TivraScanner::StartBox() {
    ZuPageItemInfo& info = BoxInfo();
    info.Reset();
    info.flag28280 = 0;
    info.shape = box_.kind == BoxKind::kLine ? ZuBasePageItemInfo::kLineShape : ZuBasePageItemInfo::kFrameShape;
    // A starting size of 72 by 72 points. The position options move both edges and the size
    // options count from left or top, so a box given only x = 100 runs from 100 to 172.
    info.bounds = ZuBounds{0, 0, 72, 72};
    itemContext_ = TivraItemContext();
    itemContext_.anchored = box_.placed ? 0 : 1;
    ClearAnchoredObjectSettings(itemContext_.anchoring);
    // Start values for elements the list may leave out: fitting 1 is what "M" would give, and the
    // page is the first.
    if (box_.kind == BoxKind::kPicture) {
        itemContext_.pictureFitting = 1;
        itemContext_.picturePage = 1;
        itemContext_.pictureCrop = 1;
    }
    // A first baseline setting read earlier is held until the next text box and used once. Options
    // 19 and 20 of that box's own list can still replace it.
    if (box_.kind == BoxKind::kText && firstBaselinePending_) {
        textInfo_.firstBaselineKind = firstBaselineKind_;
        textInfo_.firstBaselineMinimum = firstBaselineOffset_;
        firstBaselinePending_ = false;
    }
}

// Runs after the last element, because its work needs the whole list: the flags decide how a
// line's end is read, and the object style name, which comes last, decides whether defaults are
// filled in.
void TivraScanner::FinishBox() {
    ZuPageItemInfo& info = BoxInfo();
    TivraItemContext& c = itemContext_;
    const bool line = box_.kind == BoxKind::kLine;
    ZuBounds& b = info.bounds;
    if (line) {
        // With the angle form, lineX is an angle in degrees and lineY a length. From left 10 and
        // top 100, angle 30 and length 50 give right about 53.3 and bottom 75; the sine is
        // subtracted because y grows downwards.
        if (c.lineAngleForm != 0) {
            // When neither number was given the line keeps its starting end point. When just one
            // was, the other counts as 0, so an angle without a length gives a line that ends
            // where it starts.
            if (box_.lineXGiven || box_.lineYGiven) {
                const double radians = (box_.lineXGiven ? box_.lineX : 0) * std::numbers::pi / 180;
                const double length = box_.lineYGiven ? box_.lineY : 0;
                b.right = b.left + length * std::cos(radians);
                b.bottom = b.top - length * std::sin(radians);
            }
        } else {
            // Without the angle form the numbers are the end point itself, not a width and height;
            // each one left out keeps the current edge.
            if (box_.lineXGiven) b.right = box_.lineX;
            if (box_.lineYGiven) b.bottom = box_.lineY;
        }
    }

    // Without an object style every unset field gets its default; with one, unset fields stay
    // unset so that the style's values show through.
    const bool styled = !info.objectStyleName.empty();
    if (!styled) {
        // A corner size is filled in just for the three corner shapes, as other shapes may leave
        // it unset.
        if (info.shape >= ZuBasePageItemInfo::kCornerShapeA && info.shape <= ZuBasePageItemInfo::kCornerShapeC &&
            !IsSet(info.cornerSize))
            info.cornerSize = 0;
        if (info.gapColor.kind == ZuColorSpec::kNone) info.gapColor.SetIndex(1);
        if (!IsSet(info.gapTint)) info.gapTint = 1;
        if (info.strokeType.kind == ZuStrokeSpec::kNone) info.strokeType.SetIndex(0);
        if (!IsSet(info.strokeWeight)) info.strokeWeight = 0;
        // 3 is the unset marker here, one past the three alignments that ParseFrameOption can
        // store; the default 1 is what the letter "I" gives.
        if (info.strokeAlignment == 3) info.strokeAlignment = 1;
        if (info.strokeColor.kind == ZuColorSpec::kNone) info.strokeColor.SetIndex(2);
        if (!IsSet(info.strokeTint)) info.strokeTint = 1;
        // Lines and boxes differ in both fill defaults: a line gets colour index 0 at full tint,
        // the others index 1 at tint 0.
        if (info.fillColor.kind == ZuColorSpec::kNone) info.fillColor.SetIndex(line ? 0 : 1);
        if (!IsSet(info.fillTint)) info.fillTint = line ? 1 : 0;
        if (info.endCap < 0) info.endCap = 0;
        ZuTextWrapSettings& wrap = info.textWrap;
        // The wrap is defaulted as one block, and only while IsUnset holds for it. The default
        // kind is 0 for lines, the same as the letter "N", and 1 for boxes, the same as "I"; side
        // 5 is the letter "G".
        if (wrap.IsUnset()) {
            wrap.wrapKind = line ? 0 : 1;
            wrap.wrapSide = 5;
            wrap.offsets = ZuWrapOffsets{0, 0, 0, 0};
            wrap.contourPathIndex = 0;
            for (uint8_t& flag : wrap.contourOptions) flag = 0;
        }
        // An option1 of 3 means that no anchoring was given; such an item is made inline with
        // offset 0. The case runs before the test for plain inline anchoring below, which looks at
        // these settings.
        if (c.anchoring.option1 == 3) c.anchoring.SetInlineOffset(0);
        // The old anchored list has no element for the wrap kind, so it is worked out here from
        // the offsets and the anchoring. The inline test comes last and therefore wins: a plain
        // inline box with a set offset2 of 0 or more ends with kind 0.
        if (!line && !box_.placed && !box_.full) {
            if ((wrap.wrapKind == 11 || wrap.wrapKind == 0) && wrap.offsets.IsUnset()) wrap.wrapKind = 1;
            if (c.anchoring.IsPlainInline() && IsSet(c.anchoring.offset2) && c.anchoring.offset2 >= 0)
                wrap.wrapKind = 0;
        }
    }
    // All four edges move by the same origin, so the size checked below is not changed. Positions
    // of mode 2 or 3 are left where they are.
    if (box_.placed && c.positionMode == 1 && origin_.active) {
        b.left += origin_.activeX;
        b.right += origin_.activeX;
        b.top += origin_.activeY;
        b.bottom += origin_.activeY;
    }

    // Measured only now, after the line end and the origin shift are settled.
    const double width = b.right - b.left;
    const double height = b.bottom - b.top;
    bool fits = true;
    switch (box_.kind) {
        case BoxKind::kText: {
            ZuTextItemInfo& t = textInfo_;
            if (!styled) {
                // INT32_MIN, and below 6 and 4, mark unset whole-number fields; the last two lie
                // just past the values that ParseTextBoxOption can store.
                if (t.columnCount == INT32_MIN) t.columnCount = 1;
                if (!IsSet(t.columnGutter)) t.columnGutter = 3;
                for (double* inset : {&t.leftInset, &t.topInset, &t.rightInset, &t.bottomInset})
                    if (!IsSet(*inset)) *inset = 0;
                if (t.firstBaselineKind == 6) t.firstBaselineKind = 1;
                if (!IsSet(t.firstBaselineMinimum)) t.firstBaselineMinimum = 0;
                if (t.verticalJustification == 4) t.verticalJustification = 0;
                if (!IsSet(t.verticalJustificationLimit)) t.verticalJustificationLimit = 0;
            }
            // The text area must keep 2 points each way inside the frame, insets and gutters.
            const double frame = 2 * SetOrZero(t.strokeWeight);
            // With an object style the column count may still be INT32_MIN; taking anything up to
            // 1 as one column keeps the gutter term at zero then.
            const double columns = t.columnCount > 1 ? t.columnCount : 1;
            // This is the width of all columns together, not of one. A box 100 wide with a frame
            // of 1, side insets of 4 and three columns with gutters of 10 keeps 100 - 2 - 8 - 20 =
            // 70.
            const double textWidth = width - frame - SetOrZero(t.leftInset) - SetOrZero(t.rightInset) -
                                     (columns - 1) * SetOrZero(t.columnGutter);
            const double textHeight = height - frame - SetOrZero(t.topInset) - SetOrZero(t.bottomInset);
            // Each direction is checked on its own, and the letter "R" in the size flags switches
            // its check off.
            if ((c.widthUnchecked == 0 && textWidth < 2) || (c.heightUnchecked == 0 && textHeight < 2)) fits = false;
            break;
        }
        case BoxKind::kPicture:
            if (!styled) {
                ZuImageItemInfo& p = imageInfo_;
                if (!IsSet(p.pictureXScale)) p.pictureXScale = 1;
                if (!IsSet(p.pictureYScale)) p.pictureYScale = 1;
                for (double* value : {&p.pictureXOffset, &p.pictureYOffset, &p.pictureRotation, &p.pictureSkew})
                    if (!IsSet(*value)) *value = 0;
                // Letters store 0 or 1 in autoFit, so a value from 128 up means it was not given.
                if (p.autoFit >= 128) p.autoFit = 0;
            }
            [[fallthrough]];
        case BoxKind::kEmpty:
            // The same lower limit of 0.25 that ParseBoxSize passes for these kinds. The check
            // here acts on the final edges, whichever options produced them.
            if ((c.widthUnchecked == 0 && width < 0.25) || (c.heightUnchecked == 0 && height < 0.25)) fits = false;
            break;
        // A line may be flat, upright or run backwards, so a zero or negative extent is valid for
        // it.
        case BoxKind::kLine: break;
    }
    // Keeps an error found earlier in the list instead of covering it with the size error.
    if (!fits && error_ == 0) SetError(kTagErrValueOutOfRange);
}

// ---- Common options ----

void TivraScanner::MakePositionRelative() {
    // Switches the box to a position relative to a reference. The left edge moves into relativeX
    // and the box slides to 0 with its width kept: edges 30 and 130 become relativeX 30 and edges
    // 0 and 100.
    TivraItemContext& c = itemContext_;
    // Several sub-elements may ask for the switch. Without this return a second call would
    // overwrite relativeX with the left edge that is now 0.
    if (c.positionMode == 2) return;
    ZuBounds& b = BoxInfo().bounds;
    c.relativeX = b.left;
    b.right -= b.left;
    b.left = 0;
    c.positionMode = 2;
}

// Splits a corner and a reference digit off the end of a position: "12TR3" leaves "12", with
// corner 2 and reference number 3. When the last three characters do not fit the pattern, neither
// the text nor the item context is touched.
bool TivraScanner::TakeCornerSuffix(std::u16string& text) {
    const std::size_t n = text.size();
    if (n < 3) return false;
    const char16_t vertical = Upper(text[n - 3]);
    const char16_t side = Upper(text[n - 2]);
    const char16_t digit = text[n - 1];
    if ((vertical != 'T' && vertical != 'B') || (side != 'L' && side != 'R') || digit < '0' || digit > '9')
        return false;
    // Bottom adds 1 and right adds 2, so TL, BL, TR and BR are 0 to 3, the same numbers as the
    // order of kCorners in ParseBoxPosition.
    itemContext_.corner = (vertical == 'B' ? 1 : 0) + (side == 'R' ? 2 : 0);
    itemContext_.referenceNumber = static_cast<int16_t>(digit - '0');
    text.resize(n - 3);
    return true;
}

// Reads the x option. The first value may carry its mode as a suffix; in a sub-list the corner,
// the reference and its kind follow as separate values, and the corner or the reference switches
// the position to relative.
void TivraScanner::ParseBoxPosition(int32_t subElement) {
    TivraItemContext& c = itemContext_;
    ZuBounds& b = BoxInfo().bounds;
    switch (subElement) {
        case -1:
        case 0: {
            std::u16string text = plain_;
            int32_t mode = 1;
            // A final "B" gives mode 3, so "36B" is x = 36 in that mode. A corner suffix ends in a
            // digit, so the two forms cannot be confused.
            if (!text.empty() && Upper(text.back()) == 'B') {
                text.pop_back();
                mode = 3;
            } else if (TakeCornerSuffix(text)) {
                mode = 2;
            }
            // Once the position is relative, a plain number or a "B" suffix does not change it
            // back. The mode is set before the number is read and stays even if the number is
            // refused.
            if (mode == 2) MakePositionRelative();
            else if (c.positionMode != 2) c.positionMode = mode;
            // The number parser works on the current argument, so the text without its suffix has
            // to be put back there first.
            plain_ = marked_ = text;
            const double most = GetMaxLayoutWidth();
            double x = 0;
            if (ParseRealArgument(x, 0, -most, most) != Value::kSet) return;
            if (c.positionMode == 2) {
                c.relativeX = x;
            } else {
                // Right is computed from the old left edge, so it has to come before left is
                // overwritten; this moves the box without changing its width.
                b.right = x + (b.right - b.left);
                b.left = x;
            }
            return;
        }
        case 1: {
            if (ArgumentEquals(u"P") || ArgumentEquals(u"B")) {
                c.positionMode = 3;
                return;
            }
            static constexpr const char16_t* kCorners[] = {u"TL", u"BL", u"TR", u"BR"};
            for (int32_t corner = 0; corner < 4; ++corner) {
                if (!ArgumentEquals(kCorners[corner])) continue;
                c.corner = corner;
                MakePositionRelative();
                return;
            }
            SetError(kTagErrMalformedTag);
            return;
        }
        case 2:
            // Quotes tell the two kinds of reference apart: a quoted value is a name, an unquoted
            // one a number from 0 to 100.
            if (quoted_) {
                c.referenceName = plain_;
            } else {
                int32_t number = 0;
                if (ParseIntegerArgument(number, kArgRangeError, 0, 100) != Value::kSet) return;
                c.referenceNumber = static_cast<int16_t>(number);
            }
            MakePositionRelative();
            return;
        case 3: {
            // Stores S as 0, P as 1 and D as 2.
            const int32_t kind = LetterIndex(plain_, u"SPD");
            if (kind < 0) SetError(kTagErrMalformedTag);
            else c.referenceKind = kind;
            return;
        }
        default: return;
    }
}

// One routine reads width and height; the references below pick the fields of the direction, so
// each rule is written once. The sub-elements are the size, the flag letters, the limit, an extra
// measure and, for height alone, one more number.
void TivraScanner::ParseBoxSize(bool height, int32_t subElement) {
    TivraItemContext& c = itemContext_;
    ZuBounds& b = BoxInfo().bounds;
    const bool line = box_.kind == BoxKind::kLine;
    const bool textBox = box_.kind == BoxKind::kText;
    const double most = height ? GetMaxLayoutHeight() : GetMaxLayoutWidth();
    int16_t& s = height ? c.heightS : c.widthS;
    int16_t& f = height ? c.heightF : c.widthF;
    int16_t& fit = height ? c.heightC : c.widthC;
    int16_t& unchecked = height ? c.heightUnchecked : c.widthUnchecked;
    double& limit = height ? c.heightLimit : c.widthLimit;
    switch (subElement) {
        case -1:
        case 0: {
            if (line) {
                // The end point, or with "R" among the flags the angle and the length.
                double value = 0;
                // Only remembered here, since the "R" flag comes later in the list than both
                // numbers. FinishBox turns them into the end point.
                if (ParseRealArgument(value, 0, -most, most) != Value::kSet) return;
                (height ? box_.lineY : box_.lineX) = value;
                (height ? box_.lineYGiven : box_.lineXGiven) = true;
                return;
            }
            // A copy is needed because plain_ is replaced twice, first by the part before the mark
            // and then by the part after it.
            const std::u16string text = plain_;
            // "100?50" gives size 100, turns on the setting of the letter "S" and stores 50 as the
            // limit; with "!" it is the setting of "F" instead. Without a mark, the whole text is
            // the size.
            const std::size_t mark = text.find_first_of(u"?!");
            plain_ = marked_ = text.substr(0, mark);
            double size = 0;
            // A text box may be given size 0 here, because its real limit is the text area checked
            // in FinishBox. When the size is refused, the mark and the limit are not applied
            // either.
            if (ParseRealArgument(size, 0, textBox ? 0 : 0.25, most) != Value::kSet) return;
            if (height) b.bottom = b.top + size;
            else b.right = b.left + size;
            if (mark == std::u16string::npos) return;
            if (text[mark] == '?') {
                s = 1;
                f = fit = 0;
            } else {
                f = 1;
                s = 0;
            }
            plain_ = marked_ = text.substr(mark + 1);
            double number = 0;
            if (ParseRealArgument(number, 0, textBox ? 0 : -most, most) == Value::kSet) limit = number;
            return;
        }
        case 1:
            for (char16_t letter : plain_) {
                // A letter that is accepted uses continue; a break leaves the switch and reaches
                // the error below. Letters before a bad one keep their effect.
                switch (Upper(letter)) {
                    case 'S':
                    case '?':
                        // For lines "S", "?" and "F" are errors, as they have no size to adjust.
                        if (line) break;
                        s = 1;
                        f = fit = 0;
                        continue;
                    case 'F':
                        if (line) break;
                        f = 1;
                        s = 0;
                        continue;
                    case 'C':
                        // "C" takes effect only while no position mode is set; otherwise it is
                        // accepted and changes nothing.
                        if (c.positionMode == 0) {
                            fit = 1;
                            s = unchecked = 0;
                            if (height) f = 0;
                        }
                        continue;
                    case 'R':
                        // This is the flag that makes FinishBox leave out the smallest-size check
                        // for the direction.
                        unchecked = 1;
                        s = fit = 0;
                        if (height) f = 0;
                        continue;
                    case 'B':
                        // "B" and "L" belong to the height; among the width flags they are errors.
                        if (!height) break;
                        c.heightLower = 1;
                        continue;
                    case 'L':
                        if (!height) break;
                        c.heightUpper = 1;
                        continue;
                    default: break;
                }
                SetError(kTagErrMalformedTag);
                return;
            }
            return;
        case 2:
        case 3: {
            if (line) return;
            double number = 0;
            if (ParseRealArgument(number, 0, 0, most) != Value::kSet) return;
            if (subElement == 2) limit = number;
            else (height ? c.heightExtra : c.widthExtra) = number;
            return;
        }
        case 4: {
            if (line || !height) return;
            double number = 0;
            // The number belongs to whichever of "L" and "B" was among the flags, so it is an
            // error without one of them. With both given it goes to the "L" field.
            if (c.heightUpper == 0 && c.heightLower == 0) {
                SetError(kTagErrMalformedTag);
                return;
            }
            if (ParseRealArgument(number, 0, 0, most) != Value::kSet) return;
            (c.heightUpper != 0 ? c.heightUpperNumber : c.heightLowerNumber) = number;
            return;
        }
        default: return;
    }
}

// The first sub-element sets option1, and that value decides how each later one is read: the same
// position can hold a letter, a letter pair or a number. The sub-elements therefore have to arrive
// in list order.
void TivraScanner::ParseAnchoringOption(int32_t subElement) {
    ZuAnchoredObjectSettings& a = itemContext_.anchoring;
    switch (subElement) {
        case -1:
        case 0:
            switch (LetterIndex(plain_, u"ABOC")) {
                case 0: a.SetTopAlignedInline(); return;
                // "B" starts with an unset offset, which sub-element 1 can fill in.
                case 1: a.SetInlineOffset(kZuAnchorUnsetOffset); return;
                case 2: a.option1 = 2; return;
                case 3: a.option1 = 1; return;
                default: SetError(kTagErrMalformedTag); return;
            }
        case 1:
            // With option1 at 0 this position holds an offset between -792 and 828. For the other
            // values it holds letters, of which P and S set a flag and the rest are ignored.
            if (a.option1 == 0) {
                double offset = 0;
                if (ParseRealArgument(offset, 0, -792, 828) == Value::kSet) a.offset2 = offset;
                return;
            }
            for (char16_t letter : plain_) {
                if (Upper(letter) == 'P') a.flag1 = 1;
                else if (Upper(letter) == 'S') a.flag2 = 1;
            }
            return;
        case 2:
        case 3:
            // With option1 at 2, sub-element 2 is one letter for option4 and sub-element 3 a
            // number for offset3.
            if (a.option1 == 2) {
                if (subElement == 3) {
                    (void)ReadQuietNumber(plain_, -10000, 10000, a.offset3);
                    return;
                }
                const int32_t code = plain_.size() == 1 ? ParseLetterCodeRcle(plain_[0]) : -1;
                if (code < 0) SetError(kTagErrMalformedTag);
                else a.option4 = code;
                return;
            }
            if (a.option1 == 1) {
                // Two letters: a reference point across ("rcle") and down ("tvb").
                if (plain_.size() < 2) return;
                // "CB" gives across 1 and down 2. Sub-element 2 stores the pair in option2 and
                // option3, sub-element 3 in option4 and option5. Both letters are checked before
                // either is stored.
                const int32_t across = ParseLetterCodeRcle(plain_[0]);
                const int32_t down = ParseLetterCodeTvb(plain_[1]);
                if (across < 0 || down < 0) {
                    SetError(kTagErrMalformedTag);
                    return;
                }
                (subElement == 2 ? a.option2 : a.option4) = across;
                (subElement == 2 ? a.option3 : a.option5) = down;
                return;
            }
            // Inline or still unset anchoring has no reference points, so a value at either of
            // these positions is an error.
            SetError(kTagErrMalformedTag);
            return;
        // From here on values that do not fit are passed over in silence, unlike the letters of
        // sub-elements 2 and 3, which report an error.
        case 4:
            if (a.option1 == 2) {
                (void)ReadQuietNumber(plain_, -10000, 10000, a.offset2);
            } else if (a.option1 == 1 && plain_.size() == 1) {
                const int32_t code = ParseLetterCodeCfmpa(plain_[0]);
                if (code >= 0) a.option6 = code;
            }
            return;
        case 5:
            if (a.option1 == 1) (void)ReadQuietNumber(plain_, -10000, 10000, a.offset1);
            return;
        case 6:
            if (a.option1 == 1 && plain_.size() == 1) {
                const int32_t code = ParseLetterCodeCfmpbxhaltio(plain_[0]);
                if (code >= 0) a.option7 = code;
            }
            return;
        case 7:
            if (a.option1 == 1) (void)ReadQuietNumber(plain_, -10000, 10000, a.offset2);
            return;
        default: return;
    }
}

void TivraScanner::ParseWrapOption(int32_t subElement) {
    ZuTextWrapSettings& wrap = BoxInfo().textWrap;
    switch (subElement) {
        case -1:
        case 0: {
            // N, I, J and X are 0 to 3 and hold for every kind of item.
            int32_t kind = LetterIndex(plain_, u"NIJX");
            if (kind < 0 && box_.kind == BoxKind::kPicture) {
                // Seven more letters are tried for pictures alone, in the order of the string
                // below: A is 10, B 4, C 8, E 9, F 5, S 6 and W 7. On any other kind of item they
                // are errors.
                static constexpr int32_t kContourKinds[] = {10, 4, 8, 9, 5, 6, 7};
                const int32_t at = LetterIndex(plain_, u"ABCEFSW");
                if (at >= 0) kind = kContourKinds[at];
            }
            if (kind < 0) SetError(kTagErrMalformedTag);
            else wrap.wrapKind = kind;
            return;
        }
        case 1:
            // Pairs of letters set and clear the three flags; other letters mean nothing here.
            for (char16_t letter : plain_) {
                // Letters act from left to right and the last one for a flag wins: "ES" leaves the
                // first flag at 0.
                switch (Upper(letter)) {
                    case 'E': wrap.contourOptions[0] = 1; break;
                    case 'S': wrap.contourOptions[0] = 0; break;
                    case 'I': wrap.contourOptions[1] = 1; break;
                    case 'U': wrap.contourOptions[1] = 0; break;
                    case 'O': wrap.contourOptions[2] = 1; break;
                    case 'B': wrap.contourOptions[2] = 0; break;
                    default: break;
                }
            }
            return;
        case 2: {
            int32_t threshold = 0;
            // The accepted range fits 16 bits, so the cast below loses nothing.
            if (ParseIntegerArgument(threshold, 0, -1, 255) == Value::kSet)
                wrap.contourPathIndex = static_cast<int16_t>(threshold);
            return;
        }
        case 3: (void)ParseRealArgument(wrap.contourValues[0], 0, 0, 288); return;
        case 4: (void)ParseRealArgument(wrap.contourValues[1], kArgUnitless, 0, 100); return;
        case 5: (void)ParseRealArgument(wrap.contourValues[2], kArgPercent, 0, 1); return;
        case 6: {
            // B, L, R, T, A and G become 0 to 5, and G is also the default that FinishBox fills
            // in.
            const int32_t side = LetterIndex(plain_, u"BLRTAG");
            if (side < 0) SetError(kTagErrMalformedTag);
            else wrap.wrapSide = side;
            return;
        }
        default: return;
    }
}

// Reads weight, shape and alignment. The second value is an end cap for a line and a corner radius
// or the letter "O" for a box.
void TivraScanner::ParseFrameOption(int32_t subElement) {
    ZuPageItemInfo& info = BoxInfo();
    const bool line = box_.kind == BoxKind::kLine;
    switch (subElement) {
        case -1:
        case 0: (void)ParseRealArgument(info.strokeWeight, 0, 0, 504); return;
        case 1: {
            if (line) {
                const int32_t cap = LetterIndex(plain_, u"BRS");
                if (cap < 0) SetError(kTagErrValueOutOfRange);
                else info.endCap = cap;
                return;
            }
            if (ArgumentIsLetter('O')) {
                info.shape = ZuBasePageItemInfo::kOtherPathShape;
                return;
            }
            double radius = 0;
            // A radius of 0 leaves the shape as it is, so the box keeps plain corners instead of
            // getting a corner shape of size 0.
            if (ParseRealArgument(radius, 0, 0, 288) != Value::kSet || radius == 0) return;
            info.shape = ZuBasePageItemInfo::kCornerShapeA;
            // The size is stored as twice the radius: a radius of 6 gives 12.
            info.cornerSize = 2 * radius;
            return;
        }
        case 2:
        case 3: {
            const bool corners =
                info.shape >= ZuBasePageItemInfo::kCornerShapeA && info.shape <= ZuBasePageItemInfo::kCornerShapeC;
            // The third value of a box is first tried as a corner shape: V, C and S are the three
            // shapes in order. If it is none of them it is read as an alignment, so "T" here still
            // gives alignment 0.
            if (subElement == 2 && !line) {
                const int32_t corner = LetterIndex(plain_, u"VCS");
                if (corner >= 0) {
                    info.shape = ZuBasePageItemInfo::kCornerShapeA + corner;
                    return;
                }
            }
            const int32_t alignment = LetterIndex(plain_, u"TIO");
            // A fourth value makes sense only after a corner shape, set by the radius or by the
            // third value; with any other shape it is an error even if the letter is known.
            if (alignment < 0 || (subElement == 3 && !corners)) SetError(kTagErrMalformedTag);
            else info.strokeAlignment = alignment;
            return;
        }
        default: return;
    }
}

void TivraScanner::ParseBoxColor(ZuColorSpec& color) {
    // Read into a local, so an unknown name leaves the item's colour unchanged.
    ZuColorSpec read;
    // Just an unquoted N means index 0; a quoted one is looked up as the name of a colour.
    if (!quoted_ && ArgumentIsLetter('N')) {
        read.SetIndex(0);
    } else if (!ParseColorName(plain_, read)) {
        SetError(kTagErrNoSuchColor);
        return;
    }
    color = read;
}

void TivraScanner::ParseBoxOption(int32_t option, int32_t subElement) {
    ZuPageItemInfo& info = BoxInfo();
    TivraItemContext& c = itemContext_;
    // Options that take a single value pass over sub-lists without an error, by testing this.
    const bool whole = subElement < 0;
    switch (option) {
        case 0: ParseBoxPosition(subElement); return;
        case 1: {
            if (!whole) return;
            ZuBounds& b = info.bounds;
            const double most = GetMaxLayoutHeight();
            double y = 0;
            if (ParseRealArgument(y, 0, -most, most) != Value::kSet) return;
            // The x option comes earlier in the placed lists and has already settled the mode, so
            // a relative y goes to relativeY and leaves the edges alone.
            if (c.positionMode == 2) {
                c.relativeY = y;
            } else {
                // As with x, the far edge is moved first, while the old top is still there to give
                // the height.
                b.bottom = y + (b.bottom - b.top);
                b.top = y;
            }
            return;
        }
        case 2:
        case 3: ParseBoxSize(option == 3, subElement); return;
        case 4:
            if (whole) (void)ParseRealArgument(info.rotation, 0, -360, 360);
            return;
        case 5:
            if (whole) (void)ParseRealArgument(info.skew, 0, -75, 75);
            return;
        case 6:
            if (!whole) return;
            for (char16_t letter : plain_) {
                switch (Upper(letter)) {
                    case 'B':
                        info.flag28280 = 1;
                        info.flag28280Set = 1;
                        break;
                    case 'H': info.flippedHorizontally = 1; break;
                    case 'V': info.flippedVertically = 1; break;
                    case 'K': c.keep = 1; break;
                    case 'L': c.lineL = 1; break;
                    // Accepted without effect. "P" on anything but a picture and "R" on anything
                    // but a line are passed over in the same way, while an unknown letter ends the
                    // option with an error.
                    case 'O': break;
                    case 'P':
                        if (box_.kind == BoxKind::kPicture) imageInfo_.pictureOption = 1;
                        break;
                    case 'R':
                        if (box_.kind == BoxKind::kLine) c.lineAngleForm = 1;
                        break;
                    case 'T': c.tFlag = 1; break;
                    case 'U': c.uFlag = 1; break;
                    default: SetError(kTagErrMalformedTag); return;
                }
            }
            return;
        case 7: ParseAnchoringOption(subElement); return;
        case 8: ParseWrapOption(subElement); return;
        case 9: ParseFrameOption(subElement); return;
        case 10:
            // A single value, or the first of a sub-list, is the frame colour; only a second one
            // reaches the fill. The tints of option 11 are divided the same way.
            if (subElement <= 0) ParseBoxColor(info.strokeColor);
            else if (subElement == 1) ParseBoxColor(info.fillColor);
            return;
        case 11:
            if (subElement <= 0) (void)ParseRealArgument(info.strokeTint, kArgPercent, 0, 1);
            else if (subElement == 1) (void)ParseRealArgument(info.fillTint, kArgPercent, 0, 1);
            return;
        case 12: {
            if (!whole) return;
            // A quoted value is looked up by name, an unquoted one is a number translated through
            // the table below.
            if (quoted_) {
                ZuStrokeSpec stroke;
                if (ParseStrokeName(plain_, stroke)) info.strokeType = stroke;
                else SetError(kTagErrNoSuchFrame);
                return;
            }
            int32_t number = 0;
            if (ParseIntegerArgument(number, 0, 0, 10000) != Value::kSet) return;
            // The number 0 is refused below version 2; from version 2 on it gives stroke type 0,
            // as 1 does.
            if (number == 0 && version_ < 2) {
                SetError(kTagErrNoSuchFrame);
                return;
            }
            static constexpr int32_t kStrokeTypes[] = {0, 0, 5, 6, 7, 8, 9, 10};
            ZuStrokeSpec stroke;
            // Numbers 2 to 7 give 5 to 10, so 3 becomes 6; numbers from 8 up give 0, and the test
            // keeps them from reading past the table.
            stroke.SetIndex(number < 8 ? kStrokeTypes[number] : 0);
            info.strokeType = stroke;
            return;
        }
        case 13:
            if (whole) ParseBoxColor(info.gapColor);
            return;
        case 14:
            if (whole) (void)ParseRealArgument(info.gapTint, kArgPercent, 0, 1);
            return;
        case 15: {
            ZuWrapOffsets& o = info.textWrap.offsets;
            double offset = 0;
            // A single value goes to all four sides, while a sub-list is read in the order top,
            // left, bottom, right. A side left out of the sub-list keeps its value.
            if (subElement > 3 || ParseRealArgument(offset, 0, -288, 288) != Value::kSet) return;
            switch (subElement) {
                case 0: o.top = offset; return;
                case 1: o.left = offset; return;
                case 2: o.bottom = offset; return;
                case 3: o.right = offset; return;
                default: o = ZuWrapOffsets{offset, offset, offset, offset}; return;
            }
        }
        default: return;
    }
}

// ---- Kind options ----

void TivraScanner::ParseBoxNames(int32_t which, int32_t subElement) {
    TivraItemContext& c = itemContext_;
    switch (which) {
        case 0:
            if (subElement < 0) {
                c.label = plain_;
            } else if (subElement % 2 == 0) {
                c.labelPairs.emplace_back(plain_, std::u16string());
                // Even sub-elements are keys and odd ones their values. The position of the key is
                // kept so that a value joins it only when it follows directly: key 0 "a", value 1
                // "b" and value 3 "c" give the pairs (a, b) and (empty, c).
                box_.pairKey = subElement;
            } else if (!c.labelPairs.empty() && box_.pairKey == subElement - 1) {
                c.labelPairs.back().second = plain_;
            } else {
                // A value whose key was left empty.
                c.labelPairs.emplace_back(std::u16string(), plain_);
            }
            return;
        case 1:
            if (subElement < 0) c.layer = plain_;
            return;
        case 2:
            // The style name is taken from marked_, where the label and the layer use plain_. Once
            // it is not empty, FinishBox leaves unset fields alone.
            if (subElement < 0) BoxInfo().objectStyleName = marked_;
            return;
        default: return;
    }
}

void TivraScanner::ParseTextBoxOption(int32_t option, int32_t subElement) {
    ZuTextItemInfo& t = textInfo_;
    const bool whole = subElement < 0;
    switch (option) {
        case 16: {
            int32_t columns = 0;
            // Read into a local so that a refused number leaves the count unset, and FinishBox can
            // still make it 1.
            if (whole && ParseIntegerArgument(columns, 0, 1, 30) == Value::kSet) t.columnCount = columns;
            return;
        }
        case 17:
            if (whole) (void)ParseRealArgument(t.columnGutter, 0, 0, 288);
            return;
        case 18: {
            double inset = 0;
            // The order is that of the wrap offsets: top, left, bottom, right, or one value for
            // all four.
            if (subElement > 3 || ParseRealArgument(inset, 0, 0, 288) != Value::kSet) return;
            switch (subElement) {
                case 0: t.topInset = inset; return;
                case 1: t.leftInset = inset; return;
                case 2: t.bottomInset = inset; return;
                case 3: t.rightInset = inset; return;
                default: t.topInset = t.leftInset = t.bottomInset = t.rightInset = inset; return;
            }
        }
        case 19:
            if (whole) (void)ParseRealArgument(t.firstBaselineMinimum, 0, 0, 648);
            return;
        case 20: {
            if (!whole) return;
            // Translates the letters to the stored kinds: C is 2, A 3, S 1, L 0, X 4 and F 5. The
            // default that FinishBox fills in is therefore the same as S.
            static constexpr int32_t kKinds[] = {2, 3, 1, 0, 4, 5};
            const int32_t at = LetterIndex(plain_, u"CASLXF");
            if (at < 0) SetError(kTagErrMalformedTag);
            else t.firstBaselineKind = kKinds[at];
            return;
        }
        case 21: {
            if (!whole) return;
            // T is 0, B 2, C 1 and J 3, so the order of the letters is not that of the values.
            static constexpr int32_t kJustifications[] = {0, 2, 1, 3};
            const int32_t at = LetterIndex(plain_, u"TBCJ");
            if (at < 0) SetError(kTagErrMalformedTag);
            else t.verticalJustification = kJustifications[at];
            return;
        }
        case 22:
            if (whole) (void)ParseRealArgument(t.verticalJustificationLimit, 0, 0, 1080);
            return;
        case 23:
        case 24:
        case 25: ParseBoxNames(option - 23, subElement); return;
        default: return;
    }
}

// Options 16 to 24 belong to the picture itself and split between the image info and the item
// context; the names follow from 25.
void TivraScanner::ParsePictureBoxOption(int32_t option, int32_t subElement) {
    ZuImageItemInfo& p = imageInfo_;
    TivraItemContext& c = itemContext_;
    const bool whole = subElement < 0;
    switch (option) {
        case 16: {
            int32_t at = -1;
            // A single letter and a sub-list are different settings: the whole value stores M, C,
            // F, A and L as 1 to 5 in the item context, while the sub-list fills fitting,
            // reference point and autoFit in the image info.
            switch (subElement) {
                case -1:
                    at = LetterIndex(plain_, u"MCFAL");
                    if (at >= 0) c.pictureFitting = at + 1;
                    break;
                case 0:
                    at = LetterIndex(plain_, u"NFAL");
                    if (at >= 0) p.fitting = at;
                    break;
                case 1: {
                    // The points run row by row from the top left, so TL is 0, C is 4 and BR is 8.
                    static constexpr const char16_t* kPoints[] = {u"TL", u"TC", u"TR", u"CL", u"C",
                                                                  u"CR", u"BL", u"BC", u"BR"};
                    for (int32_t i = 0; i < 9 && at < 0; ++i)
                        if (ArgumentEquals(kPoints[i])) at = i;
                    if (at >= 0) p.referencePoint = at;
                    break;
                }
                case 2:
                    at = LetterIndex(plain_, u"MA");
                    if (at >= 0) p.autoFit = static_cast<uint8_t>(at);
                    break;
                default: return;
            }
            // Shared by all the forms above; when nothing matched, at is still -1 and no field was
            // changed.
            if (at < 0) SetError(kTagErrMalformedTag);
            return;
        }
        case 17:
        case 18:
            if (whole) (void)ParseRealArgument(option == 17 ? p.pictureXScale : p.pictureYScale, kArgPercent, 0.001, 10);
            return;
        case 19:
        case 20: {
            if (!whole) return;
            const double most = option == 19 ? GetMaxLayoutWidth() : GetMaxLayoutHeight();
            (void)ParseRealArgument(option == 19 ? p.pictureXOffset : p.pictureYOffset, 0, -most, most);
            return;
        }
        case 21:
            if (whole) (void)ParseRealArgument(p.pictureRotation, 0, -360, 360);
            return;
        case 22:
            if (whole) (void)ParseRealArgument(p.pictureSkew, 0, -75, 75);
            return;
        case 23:
            switch (subElement) {
                case -1:
                case 0:
                    // The file name has to be quoted; an unquoted word is an error and leaves
                    // pictureFile as it was.
                    if (!quoted_) SetError(kTagErrMalformedTag);
                    else c.pictureFile = plain_;
                    return;
                case 1: {
                    // "$" is stored as -1, which no given number can be, since pages are accepted
                    // from 1 up.
                    if (plain_ == u"$") {
                        c.picturePage = -1;
                        return;
                    }
                    int32_t page = 1;
                    if (ParseIntegerArgument(page, 0, 1, INT32_MAX) == Value::kSet) c.picturePage = page;
                    return;
                }
                case 2: {
                    if (plain_ == u"$") {
                        c.pictureCrop = 6;
                        return;
                    }
                    int32_t crop = 1;
                    if (ParseIntegerArgument(crop, 0, -1000000, 1000000) == Value::kSet)
                        c.pictureCrop = MapPictureCropOption(crop);
                    return;
                }
                default: return;
            }
        case 24: {
            if (!whole) return;
            // At most 15 units, and what they make in UTF-8 must fit the 16 bytes with the NUL.
            char bytes[sizeof c.pictureType] = {};
            // The text is built in a zeroed local buffer and copied only when all of it fits, so a
            // type that is too long leaves the item context unchanged.
            std::size_t used = 0;
            // The count of units is only a first test. Eight letters of two bytes each pass it but
            // make 16 bytes, and are refused in the loop.
            bool fits = plain_.size() <= 15;
            for (std::size_t i = 0; fits && i < plain_.size();) {
                int32_t codePoint = plain_[i++];
                // Joins a surrogate pair into one code point: D83D and DE00 give 10000 + F400 +
                // 200 = 1F600, all hexadecimal. Half a pair on its own goes to the encoder as it
                // is.
                if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i < plain_.size() && plain_[i] >= 0xDC00 &&
                    plain_[i] <= 0xDFFF)
                    codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (plain_[i++] - 0xDC00);
                char encoded[4];
                const int n = EncodeCodePointUtf8(encoded, sizeof encoded, codePoint);
                // One byte is always held back for the closing NUL, which is there already because
                // the buffer started as zeros.
                if (n <= 0 || used + static_cast<std::size_t>(n) > sizeof bytes - 1) {
                    fits = false;
                } else {
                    std::memcpy(bytes + used, encoded, static_cast<std::size_t>(n));
                    used += static_cast<std::size_t>(n);
                }
            }
            if (!fits) {
                SetError(kTagErrMalformedTag);
                return;
            }
            // Copies all 16 bytes, zeros included, so nothing of an earlier longer type can remain
            // behind the text.
            std::memcpy(c.pictureType, bytes, sizeof bytes);
            return;
        }
        case 25:
        case 26:
        case 27: ParseBoxNames(option - 25, subElement); return;
        default: return;
    }
}

// Reads the arrow heads, either as one name for the whole line or as a sub-list with a head for
// the start and one for the end.
void TivraScanner::ParseLineOption(int32_t option, int32_t subElement) {
    ZuPageItemInfo& info = BoxInfo();
    switch (option) {
        case 16: {
            static const std::u16string kCurved = u"Curved";
            if (subElement < 0) {
                // Each name says which ends get the head "Curved". The feathered names give the
                // same result as the plain ones, and "double" sets both ends.
                static constexpr struct {
                    const char16_t* name;
                    bool start;
                    bool end;
                } kArrows[] = {{u"plain", false, false},         {u"right", false, true},
                               {u"left", true, false},           {u"right feathered", false, true},
                               {u"left feathered", true, false}, {u"double", true, true}};
                for (const auto& arrow : kArrows) {
                    if (!ArgumentEquals(arrow.name)) continue;
                    // Both ends are marked as set even when one has no head, so an empty head
                    // counts as chosen and not as missing.
                    info.lineStartSet = info.lineEndSet = 1;
                    info.lineStart.Set(kCurved.data(), arrow.start ? kCurved.size() : 0);
                    info.lineEnd.Set(kCurved.data(), arrow.end ? kCurved.size() : 0);
                    return;
                }
                SetError(kTagErrValueOutOfRange);
                return;
            }
            // Sub-element 0 is the start and 1 the end; further ones are ignored.
            if (subElement > 1) return;
            // N or NONE is stored as an empty head with its set flag on. Any other text is taken
            // over as the name of the head without being checked here.
            const bool none = ArgumentEquals(u"N") || ArgumentEquals(u"NONE");
            (subElement == 0 ? info.lineStartSet : info.lineEndSet) = 1;
            (subElement == 0 ? info.lineStart : info.lineEnd).Set(plain_.data(), none ? 0 : plain_.size());
            return;
        }
        // An anchored line never arrives here with 18, because its table goes from the label
        // straight to the object style name.
        case 17:
        case 18:
        case 19: ParseBoxNames(option - 17, subElement); return;
        default: return;
    }
}
