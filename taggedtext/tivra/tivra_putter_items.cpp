// The Tivra writer's page items: box codes for text frames (with their story), picture frames,
// empty frames and lines, and group codes, each element where the reader's box lists
// (tivra_boxes.cpp) take it back.
//
// Element order of a box code, by the reader's options; the variant decides which are there:
//   position x, y (placed only); width, height (a line's end point); rotation, skew (the "2"
//   form); frame letters ("2" form, and lines); anchoring (anchored only); text wrap ("2" form
//   and placed items); frame (weight, shape, placement); colours (frame, fill); tints (frame,
//   fill); stroke type; gap colour and tint (boxes); wrap offsets; the kind's own elements;
//   labels; layer (placed only); object style.
// A left-out element keeps its comma. Values the reader would refuse or read as something else
// are left empty: an unset stroke placement, an unset colour.
#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "framework/document/anchored_object_settings.h"
#include "framework/document/page_item_info.h"
#include "framework/document/page_item_iterators.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/files/file_uris.h"
#include "framework/story/zu_story.h"
#include "host/files/uri.h"
#include "taggedtext/tivra/tivra_putter.h"

namespace {

// kZuUnset is the marker for a measurement nobody has given, so a real 0 counts as set. The
// writers below depend on that difference when they choose between an empty element and a written
// zero.
bool IsSet(double value) { return value != kZuUnset; }

// One letter of a code string, or 0 for an index outside it (the unset values).
char LetterOf(int32_t index, std::string_view letters) {
    // The upper bound matters as much as the sign: an index past the end gives 0 too, and callers
    // treat 0 as "write no letter". With "rcle", index 2 gives 'l' and index 4 gives 0.
    return index >= 0 && index < static_cast<int32_t>(letters.size()) ? letters[static_cast<std::size_t>(index)] : 0;
}

// Arrowhead ends: 0 none (plain), 1 the curved head the reader's names stand for, 2 another.
int32_t LineEndKind(int32_t set, const ZuSpecName& name) {
    // Either a cleared set flag or an empty name makes the end plain, so a name left over beside a
    // cleared flag has no effect.
    if (set == 0 || name.View().empty()) return 0;
    return name.View() == u"Curved" ? 1 : 2;
}

}  // namespace

// ---- Element primitives ----

void TivraPutter::BeginSubList() {
    (void)PutChar('(');
    // One counter serves whichever sublist is open, so sublists cannot be nested: an inner one
    // would restart the count and the outer list would lose a comma.
    subListCount_ = 0;
}

// Call this before the element's content, also when there is none. The first call writes nothing
// and later ones write the comma, so two calls in a row leave an empty element that holds its
// place.
void TivraPutter::NextSubElement() {
    if (subListCount_++ > 0) (void)PutChar(',');
}

void TivraPutter::EndSubList() { (void)PutChar(')'); }

// The order is fixed as top, left, bottom, right. An unset side is left empty but keeps its comma,
// so 4, unset, 4, 6 comes out as (4,,4,6).
void TivraPutter::PutSideList(double top, double left, double bottom, double right) {
    BeginSubList();
    for (const double side : {top, left, bottom, right}) {
        NextSubElement();
        if (IsSet(side)) PutTagNumber(side);
    }
    EndSubList();
}

// Depends on itemHasBase_, which PutItemHeader sets for the current item. An unset value over an
// object style stays empty so the style's value holds; without a style it becomes 0, or nothing in
// compact output.
void TivraPutter::PutNumberValue(double value) {
    const bool compact = (flags_ & kFlagCompact) != 0;
    if (!IsSet(value)) {
        if (!itemHasBase_ && !compact) (void)PutChar('0');
        return;
    }
    // A zero may be dropped only when there is no object style. Over a style it has to be written,
    // because an empty element would let the style's value through.
    if (value == 0 && compact && !itemHasBase_) return;
    PutTagNumber(value);
}

// Colour index 0 is written as the letter n, which is different from kNone: kNone means unset and
// writes nothing. The caller has already opened the element.
void TivraPutter::PutBoxColor(const ZuColorSpec& color) {
    if (color.kind == ZuColorSpec::kIndex && color.index == 0) (void)PutChar('n');
    else if (color.kind != ZuColorSpec::kNone) (void)PutColorName(color, true);
}

// The value is held as a fraction and written as a percentage, so 0.25 becomes 25. An unset value
// is tested before the multiplication, which would otherwise turn the marker into a number.
void TivraPutter::PutPercentValue(double value) {
    if (IsSet(value)) PutTagNumber(value * 100);
}

ZuBounds TivraPutter::ItemPosition(const ZuPageItem& item, const ZuPageItemInfo& info) const {
    ZuBounds bounds = info.bounds;
    // Without the absolute flag the bounds are converted in place for the item's page. If the flag
    // is set or the item has no document, the gathered bounds are used as they are.
    if ((flags_ & kFlagAbsolutePositions) == 0 && item.GetDocument() != nullptr)
        item.GetDocument()->GetItemBoundsInParent(bounds, item.GetPageIndex());
    return bounds;
}

void TivraPutter::CollectItemBounds(const ZuPageItem& item, const ZuPageItemInfo& info, bool anchored) {
    // State 1 means a group has been met while collecting and the origin is still open. Anchored
    // items are skipped because their position is not written, so they must not move the origin.
    if (originState_ != 1 || anchored) return;
    const ZuBounds b = ItemPosition(item, info);
    // The right and bottom edges play no part: the origin is the smallest left and the smallest
    // top, which may come from two different items.
    originX_ = std::min(originX_, b.left);
    originY_ = std::min(originY_, b.top);
}

// ---- Item header ----

void TivraPutter::PutItemHeader(const ZuPageItem& item, const ZuPageItemInfo& info, bool anchored,
                                std::string_view code, bool pictureOption) {
    const bool compact = (flags_ & kFlagCompact) != 0;
    // Set before anything else is written, since the number, wrap, line-end and tail writers all
    // read it for this item. Calling one of them before the header would use the previous item's
    // answer.
    itemHasBase_ = !info.objectStyleName.empty();
    // The collected origin goes out once, ahead of the first placed item. Moving to state 2 both
    // stops a second &o and makes the position code below subtract the origin.
    if (!anchored && originState_ == 1) {
        BeginCode("&o");
        BeginList();
        NextElement();
        PutTagNumber(originX_);
        NextElement();
        PutTagNumber(originY_);
        EndList();
        EndCode();
        originState_ = 2;
    }
    // This range test relies on the order of the shape enumerators. A shape outside the range is
    // laid out as a line: end point instead of size when placed, and no gap elements.
    const bool hasFrameKind = info.shape >= ZuBasePageItemInfo::kFrameShape && info.shape <= ZuBasePageItemInfo::kOtherPathShape;
    const bool switches = info.locked != 0 || info.flippedHorizontally != 0 || info.flippedVertically != 0;
    const bool turned = (IsSet(info.rotation) && info.rotation != 0) || (IsSet(info.skew) && info.skew != 0);
    // A wrap of kind none and nothing else is no wrap for an anchored item.
    ZuTextWrapSettings wrapBeyondKind = info.textWrap;
    // The kind is reset to its default so that IsUnset answers for the remaining wrap fields
    // alone; the kind is then judged by its own range test.
    wrapBeyondKind.wrapKind = ZuTextWrapSettings().wrapKind;
    const bool wraps = !wrapBeyondKind.IsUnset() || (info.textWrap.wrapKind >= 1 && info.textWrap.wrapKind <= 10);
    // A placed box takes the "2" form in every case, an anchored one only when it has something
    // that needs the extra elements. A line does not take it. So a placed text frame is &tbu2, a
    // plain anchored one &tb and a placed line &lbu.
    const bool extended =
        hasFrameKind && (!anchored || turned || wraps || info.flag28280Set != 0 || switches || pictureOption);
    std::string name(code);
    if (!anchored) name.push_back('u');
    if (extended) name.push_back('2');
    BeginCode(name);
    BeginList();

    ZuBounds b = anchored ? info.bounds : ItemPosition(item, info);
    // Both edges of each axis shift together, so width and height stay the same while a placed
    // line's end point becomes relative too. With an origin of 36, a left edge of 100 is written
    // as 64.
    if (!anchored && originState_ == 2) {
        b.left -= originX_;
        b.right -= originX_;
        b.top -= originY_;
        b.bottom -= originY_;
    }
    if (!anchored) {
        NextElement();
        // In absolute mode the x position becomes a sublist carrying the letter b after the
        // number, while y stays a bare number.
        if ((flags_ & kFlagAbsolutePositions) != 0) {
            BeginSubList();
            NextSubElement();
            PutTagNumber(b.left);
            NextSubElement();
            (void)PutChar('b');
            EndSubList();
        } else {
            PutTagNumber(b.left);
        }
        NextElement();
        PutTagNumber(b.top);
    }
    // Boxes (and anchored lines, whose start the reader puts at 0) give their size; placed
    // lines their end point.
    NextElement();
    // With left 10 and right 110, a box or an anchored line writes 100 and a placed line writes
    // 110.
    PutTagNumber(anchored || hasFrameKind ? b.right - b.left : b.right);
    NextElement();
    PutTagNumber(anchored || hasFrameKind ? b.bottom - b.top : b.bottom);

    if (extended) {
        NextElement();
        PutNumberValue(info.rotation);
        NextElement();
        PutNumberValue(info.skew);
    }
    // Lines get the frame letters although they have no rotation and skew elements, so this
    // condition is wider than the one above. The element is opened even when no letter follows.
    if (extended || !hasFrameKind) {
        NextElement();
        if (info.flag28280 != 0 && info.flag28280Set != 0) (void)PutChar('b');
        if (pictureOption) (void)PutChar('p');
        if (info.locked != 0) (void)PutChar('l');
        if (info.flippedVertically != 0) (void)PutChar('v');
        if (info.flippedHorizontally != 0) (void)PutChar('h');
    }
    if (anchored) {
        NextElement();
        PutAnchoring(item);
    }
    if (extended || !anchored) {
        NextElement();
        PutWrap(info);
    }
    NextElement();
    PutFrame(info);

    // Colours and tints in the reader's order, (frame, fill); an unset one stays empty.
    NextElement();
    const bool strokeColor = info.strokeColor.kind != ZuColorSpec::kNone;
    const bool fillColor = info.fillColor.kind != ZuColorSpec::kNone;
    // With neither colour set the element stays wholly empty. With one set, the sublist is needed
    // so that the fill keeps second place: a fill alone gives an empty first element.
    if (strokeColor || fillColor) {
        BeginSubList();
        NextSubElement();
        PutBoxColor(info.strokeColor);
        NextSubElement();
        PutBoxColor(info.fillColor);
        EndSubList();
    }
    NextElement();
    if (IsSet(info.strokeTint) || IsSet(info.fillTint)) {
        BeginSubList();
        NextSubElement();
        PutPercentValue(info.strokeTint);
        NextSubElement();
        PutPercentValue(info.fillTint);
        EndSubList();
    }
    NextElement();
    if (info.strokeType.kind == ZuStrokeSpec::kNone) {
        if (!itemHasBase_ && !compact) PutTagString("Solid", true, true);
    } else {
        // Solid can arrive as index 0 or by name, and the compact test has to recognise both.
        const bool solid = (info.strokeType.kind == ZuStrokeSpec::kIndex && info.strokeType.index == 0) ||
                           (info.strokeType.kind == ZuStrokeSpec::kName && info.strokeType.name.View() == u"Solid");
        if (!(compact && solid)) PutStrokeTypeName(info.strokeType);
    }
    if (hasFrameKind) {
        NextElement();
        PutBoxColor(info.gapColor);
        NextElement();
        PutPercentValue(info.gapTint);
    }
    NextElement();
    const ZuWrapOffsets& o = info.textWrap.offsets;
    if (!o.IsUnset()) {
        // Even offsets are written as one number, for which the top offset stands in; uneven ones
        // need all four sides.
        if (o.AreUneven()) {
            PutSideList(o.top, o.left, o.bottom, o.right);
        } else {
            PutTagNumber(o.top);
        }
    } else if (!itemHasBase_ && !compact) {
        (void)PutChar('0');
    }
}

void TivraPutter::PutAnchoring(const ZuPageItem& item) {
    ZuAnchoredObjectSettings a;
    // Cleared before the query, so a field the item does not fill in holds its cleared value and
    // not stack contents.
    ClearAnchoredObjectSettings(a);
    item.GetAnchoredObjectSettings(a);
    // The two helpers differ: number opens its own element, while letter writes into the element
    // already open. Hence the NextSubElement calls before letter, and two letters can share one
    // element.
    const auto number = [&](double value) {
        NextSubElement();
        if (IsSet(value)) PutTagNumber(value);
    };
    const auto letter = [&](int32_t index, std::string_view letters) {
        if (const char c = LetterOf(index, letters)) (void)PutChar(c);
    };
    // Tested first because it overrides the rest of the settings: the element is the single letter
    // a, whatever option1 holds.
    if (a.topAligned != 0) {
        (void)PutChar('a');
        return;
    }
    switch (a.option1) {
        case 0:
            // A zero offset shortens to a bare b only when no object style is present. Over a
            // style it is written as (b,0), so that it replaces the style's offset.
            if (!IsSet(a.offset2) || (a.offset2 == 0 && !itemHasBase_)) {
                (void)PutChar('b');
                return;
            }
            BeginSubList();
            NextSubElement();
            (void)PutChar('b');
            number(a.offset2);
            EndSubList();
            return;
        // Eight elements in fixed order: c, the p and s switches, two reference points, then a
        // letter and offset1, then a letter and offset2. Unset parts stay empty but keep their
        // commas.
        case 1:
            BeginSubList();
            NextSubElement();
            (void)PutChar('c');
            NextSubElement();
            if (a.flag1 == 1) (void)PutChar('p');
            if (a.flag2 == 1) (void)PutChar('s');
            // Each reference point is one element of two letters; half a point is none.
            for (const auto& [across, down] : {std::pair{a.option2, a.option3}, std::pair{a.option4, a.option5}}) {
                NextSubElement();
                // Across 2 with down 1 gives "lv". If either index is out of range, both letters
                // are dropped and only the comma remains.
                if (LetterOf(across, "rcle") != 0 && LetterOf(down, "tvb") != 0) {
                    letter(across, "rcle");
                    letter(down, "tvb");
                }
            }
            NextSubElement();
            letter(a.option6, "cfmpa");
            number(a.offset1);
            NextSubElement();
            letter(a.option7, "cfmpbxhaltio");
            number(a.offset2);
            EndSubList();
            return;
        case 2:
            BeginSubList();
            NextSubElement();
            (void)PutChar('o');
            NextSubElement();
            if (a.flag2 == 1) (void)PutChar('s');
            NextSubElement();
            letter(a.option4, "rcle");
            // offset3 comes before offset2 here, unlike the numbering, so the two calls must not
            // be swapped.
            number(a.offset3);
            number(a.offset2);
            EndSubList();
            return;
        // An unknown or unset option1 writes nothing, which leaves the element the caller opened
        // empty.
        default: return;
    }
}

void TivraPutter::PutWrap(const ZuPageItemInfo& info) {
    const ZuTextWrapSettings& w = info.textWrap;
    const bool compact = (flags_ & kFlagCompact) != 0;
    static constexpr const char* kKinds = "nijxbfswcea";
    // Kinds 1 to 10 index the letter table directly, so 3 gives x. Anything else, including 0 and
    // 11, falls back to n and keeps the lookup inside the table.
    const char kind = w.wrapKind >= 1 && w.wrapKind <= 10 ? kKinds[w.wrapKind] : 'n';
    std::string options;
    // Each switch's letter for on, its partner for off; unset switches write nothing.
    static constexpr struct {
        int index;
        char on, off;
    } kSwitches[] = {{1, 'i', 'u'}, {0, 'e', 's'}, {2, 'o', 'b'}};
    // The table's order, 1 then 0 then 2, fixes the order of the letters. Values of 128 and above
    // mean unset, so options of {1, 0, 255} give "ue".
    for (const auto& s : kSwitches) {
        const uint8_t v = w.contourOptions[s.index];
        if (v < 128) options.push_back(v != 0 ? s.on : s.off);
    }
    const bool values = IsSet(w.contourValues[0]) || IsSet(w.contourValues[1]) || IsSet(w.contourValues[2]);
    const bool sideSet = w.wrapSide >= 0 && w.wrapSide <= 5;
    // Without contour details or a side, the element is a single letter and not a list. An unset
    // wrap, or kind 11, then writes n only in full output without an object style.
    if (options.empty() && !sideSet && w.contourPathIndex < 0 && !values) {
        if (w.IsUnset() || w.wrapKind == 11) {
            if (!compact && !itemHasBase_) (void)PutChar('n');
        } else {
            (void)PutChar(kind);
        }
        return;
    }
    // Seven elements: kind, switches, path index, three contour values and the side. The third
    // value is a fraction and goes out as a percentage, the other two unchanged.
    BeginSubList();
    NextSubElement();
    (void)PutChar(kind);
    NextSubElement();
    PutAscii(options);
    NextSubElement();
    if (w.contourPathIndex >= 0) PutTagInteger(w.contourPathIndex);
    NextSubElement();
    if (IsSet(w.contourValues[0])) PutTagNumber(w.contourValues[0]);
    NextSubElement();
    if (IsSet(w.contourValues[1])) PutTagNumber(w.contourValues[1]);
    NextSubElement();
    PutPercentValue(w.contourValues[2]);
    NextSubElement();
    if (sideSet) (void)PutChar("blrtag"[w.wrapSide]);
    else if (!itemHasBase_ && !compact) (void)PutChar('g');
    EndSubList();
}

void TivraPutter::PutFrame(const ZuPageItemInfo& info) {
    // Any other alignment value yields 0, which each case below takes as "no placement to write".
    const char placement = info.strokeAlignment == 1   ? 'i'
                           : info.strokeAlignment == 2 ? 'o'
                           : info.strokeAlignment == 0 ? 't'
                                                       : 0;
    switch (info.shape) {
        case ZuBasePageItemInfo::kFrameShape:
            // The reader takes the second element of a rectangle as a shape, so the placement
            // goes third.
            if (placement == 0) {
                PutNumberValue(info.strokeWeight);
                return;
            }
            BeginSubList();
            NextSubElement();
            PutNumberValue(info.strokeWeight);
            // This element is deliberately left empty to push the placement into third place:
            // weight 1 placed inside gives (1,,i).
            NextSubElement();
            NextSubElement();
            (void)PutChar(placement);
            EndSubList();
            return;
        case ZuBasePageItemInfo::kCornerShapeA:
        case ZuBasePageItemInfo::kCornerShapeB:
        case ZuBasePageItemInfo::kCornerShapeC:
        case ZuBasePageItemInfo::kOtherPathShape:
            BeginSubList();
            NextSubElement();
            PutNumberValue(info.strokeWeight);
            NextSubElement();
            // The two forms differ in length: an other path is weight, o, placement, while a
            // cornered shape is weight, size, shape letter, placement.
            if (info.shape == ZuBasePageItemInfo::kOtherPathShape) {
                (void)PutChar('o');
            } else {
                // Half the stored corner size is written, so 12 becomes 6.
                if (IsSet(info.cornerSize)) PutTagNumber(info.cornerSize / 2);
                // The letter is looked up by distance from kCornerShapeA, so the three corner
                // enumerators must stay consecutive and in this order.
                NextSubElement();
                (void)PutChar("vcs"[info.shape - ZuBasePageItemInfo::kCornerShapeA]);
            }
            NextSubElement();
            if (placement != 0) (void)PutChar(placement);
            EndSubList();
            return;
        default:
            // Shapes outside the cases above come here, lines among them. With neither a cap nor a
            // placement, the weight alone is enough and no sublist is opened.
            if (info.endCap < 0 && placement == 0) {
                PutNumberValue(info.strokeWeight);
                return;
            }
            BeginSubList();
            NextSubElement();
            PutNumberValue(info.strokeWeight);
            NextSubElement();
            if (info.endCap >= 0) (void)PutChar(info.endCap == 1 ? 'r' : info.endCap == 2 ? 's' : 'b');
            else if ((flags_ & kFlagCompact) == 0) (void)PutChar('b');
            NextSubElement();
            if (placement != 0) (void)PutChar(placement);
            EndSubList();
            return;
    }
}

// ---- Item tail ----

void TivraPutter::PutItemTail(const ZuPageItem& item, const ZuPageItemInfo& info, bool anchored) {
    NextElement();
    const auto keyed = item.GetKeyedLabels();
    // Keyed labels take precedence: the plain label is read only if there are none. Pairs are
    // flattened into one sublist, so two pairs give four elements in the order key, value, key,
    // value.
    if (!keyed.empty()) {
        BeginSubList();
        for (const auto& [key, value] : keyed) {
            NextSubElement();
            PutTagStringW(key, true, true);
            NextSubElement();
            PutTagStringW(value, true, true);
        }
        EndSubList();
    } else if (const ustring label = item.GetLabel(); !label.empty()) {
        PutTagStringW(label, true, true);
    }
    if (!anchored) {
        NextElement();
        ZuDocument* document = item.GetDocument();
        const UID layer = item.GetDocumentLayer();
        ustring name;
        // The tests run left to right, and the last one fills in the name, so the name is fetched
        // only for a valid layer. Compact output leaves out the document's first layer.
        if (document != nullptr && layer != kInvalidUID &&
            !((flags_ & kFlagCompact) != 0 && layer == document->GetFirstLayer()) && document->GetLayerName(name, layer))
            PutTagStringW(name, true, true);
    }
    NextElement();
    if (itemHasBase_) PutTivraStyleName(info.objectStyleName, true);
    // Closes the list and the code that PutItemHeader opened. The elements of the item's own kind
    // therefore have to be written between those two calls.
    EndList();
    EndCode();
}

// ---- Boxes ----

void TivraPutter::PutFrameStory(const ZuPageItem& item) {
    ZuRefPtr<ZuStory> story(item.CreateStory());
    if (!story || story->GetTextModel() == nullptr) return;
    // Frames sharing a text model put its text once, at the first frame reached. Collecting and
    // writing keep separate sets; with a single set, the collecting pass would mark the story as
    // done and the writing pass would skip it.
    if (!storiesPut_[IsCollecting() ? 1 : 0].insert(story->GetTextModel()).second) return;
    (void)PutStoryText(*story, 0, story->GetTextLength());
}

int32_t TivraPutter::PutTextFrame(const ZuPageItem& item) {
    ZuTextItemInfo info;
    info.Gather(item);
    const bool anchored = item.IsInline();
    const bool compact = (flags_ & kFlagCompact) != 0;
    // Collecting must leave before the header, which would write the origin too early. The story
    // is still run through, so that its contents are collected too.
    if (IsCollecting()) {
        CollectItemBounds(item, info, anchored);
        PutFrameStory(item);
        return error_;
    }
    PutItemHeader(item, info, anchored, "&tb", false);
    NextElement();
    // INT32_MIN marks an unset column count, which is why this does not go through IsSet.
    if (info.columnCount != INT32_MIN) {
        if (!(compact && info.columnCount == 1)) PutTagInteger(info.columnCount);
    } else if (!itemHasBase_ && !compact) {
        (void)PutChar('1');
    }
    NextElement();
    PutNumberValue(info.columnGutter);
    NextElement();
    if (info.HasUnequalInsets()) {
        PutSideList(info.topInset, info.leftInset, info.bottomInset, info.rightInset);
    } else {
        // When the insets are equal, the left one stands for all four.
        PutNumberValue(info.leftInset);
    }
    NextElement();
    PutNumberValue(info.firstBaselineMinimum);
    NextElement();
    if (const char c = LetterOf(info.firstBaselineKind, "lscaxf")) (void)PutChar(c);
    NextElement();
    if (info.verticalJustification >= 0 && info.verticalJustification <= 3) {
        if (!(compact && info.verticalJustification == 0)) (void)PutChar("tcbj"[info.verticalJustification]);
    } else if (!itemHasBase_ && !compact) {
        (void)PutChar('t');
    }
    NextElement();
    PutNumberValue(info.verticalJustificationLimit);
    PutItemTail(item, info, anchored);
    // The text goes after the frame's own code has been closed and before &te. The closing code is
    // written even when PutFrameStory skips a story already put.
    PutFrameStory(item);
    PutCode("&te");
    return error_;
}

int32_t TivraPutter::PutGraphicFrame(const ZuPageItem& item) {
    ZuImageItemInfo info;
    info.Gather(item);
    const bool anchored = item.IsInline();
    const bool compact = (flags_ & kFlagCompact) != 0;
    if (IsCollecting()) {
        CollectItemBounds(item, info, anchored);
        return error_;
    }
    PutItemHeader(item, info, anchored, "&pb", info.pictureOption == 1);
    NextElement();
    // A sublist of fitting letter, reference point and automatic switch: fitting 1, point 4 and
    // autoFit 1 give (f,c,a). The points run row by row from top left, and an autoFit of 128 or
    // more is unset.
    if (info.HasFittingSettings()) {
        static constexpr const char* kPoints[] = {"tl", "tc", "tr", "cl", "c", "cr", "bl", "bc", "br"};
        BeginSubList();
        NextSubElement();
        if (const char c = LetterOf(info.fitting, "nfal")) (void)PutChar(c);
        NextSubElement();
        if (info.referencePoint >= 0 && info.referencePoint <= 8) PutAscii(kPoints[info.referencePoint]);
        NextSubElement();
        if (info.autoFit < 128) (void)PutChar(info.autoFit > 0 ? 'a' : 'm');
        EndSubList();
    } else if (!itemHasBase_ && !compact) {
        (void)PutChar('m');
    }
    // Scales are fractions, so 0.5 is written as 50. An unset scale becomes 100 in full output
    // without an object style, and is otherwise left empty.
    for (const double scale : {info.pictureXScale, info.pictureYScale}) {
        NextElement();
        if (IsSet(scale)) {
            // 100% is the reader's own default, so compact output leaves it out even over a base.
            if (!(compact && scale == 1)) PutTagNumber(scale * 100);
        } else if (!itemHasBase_ && !compact) {
            PutAscii("100");
        }
    }
    for (const double value : {info.pictureXOffset, info.pictureYOffset, info.pictureRotation, info.pictureSkew}) {
        NextElement();
        PutNumberValue(value);
    }
    // The picture's path alone: where a format number and colour kind would go the reader
    // takes a page and a crop.
    NextElement();
    URI uri;
    ustring path;
    if (item.GetLinkURI(uri)) {
        (void)URIToPathOrText(uri, path);
        PutTagStringW(path, true, true);
    }
    NextElement();  // the picture type is not written
    PutItemTail(item, info, anchored);
    return error_;
}

void TivraPutter::PutBoxLineEnds(const ZuPageItemInfo& info) {
    NextElement();
    // The element has been opened already, so returning here leaves it empty and the object
    // style's line ends hold.
    if (itemHasBase_ && info.lineStartSet == 0 && info.lineEndSet == 0) return;
    const int32_t start = LineEndKind(info.lineStartSet, info.lineStart);
    const int32_t end = LineEndKind(info.lineEndSet, info.lineEnd);
    if (start < 2 && end < 2) {
        static constexpr const char* kNames[] = {"Plain", "Right", "Left", "Double"};
        // The start counts two and the end one: a curved head at the start alone gives 2, "Left",
        // at the end alone 1, "Right", and at both 3, "Double". This works only while both kinds
        // are below 2.
        const int32_t code = start * 2 + end;
        if (!(code == 0 && (flags_ & kFlagCompact) != 0)) PutTagString(kNames[code], true, true);
        return;
    }
    // One end with another arrowhead is enough to need the pair form. Each end is then given by
    // its own name, so a curved head appears as "Curved" and a plain end as n.
    BeginSubList();
    for (const auto& [set, name] : {std::pair{info.lineStartSet, &info.lineStart}, std::pair{info.lineEndSet, &info.lineEnd}}) {
        NextSubElement();
        if (LineEndKind(set, *name) == 0) (void)PutChar('n');
        else PutTagStringW(name->View(), true, true);
    }
    EndSubList();
}

int32_t TivraPutter::PutLineOrEmptyBox(const ZuPageItem& item, bool line) {
    ZuPageItemInfo info;
    info.Gather(item);
    const bool anchored = item.IsInline();
    if (IsCollecting()) {
        CollectItemBounds(item, info, anchored);
        return error_;
    }
    PutItemHeader(item, info, anchored, line ? "&lb" : "&nb", false);
    if (line) PutBoxLineEnds(info);
    PutItemTail(item, info, anchored);
    return error_;
}

int32_t TivraPutter::PutOtherItem(const ZuPageItem& item) { return PutLineOrEmptyBox(item, true); }

int32_t TivraPutter::PutUnassignedFrame(const ZuPageItem& item) {
    // A line has no content of its own and comes here; its code is the line's.
    ZuBasePageItemInfo shape;
    // Gathered for the shape alone; PutLineOrEmptyBox gathers the full information again for
    // itself.
    shape.Gather(item);
    return PutLineOrEmptyBox(item, shape.shape == ZuBasePageItemInfo::kLineShape);
}

// ---- Groups ----

int32_t TivraPutter::PutGroup(const ZuPageItem& item) {
    if (IsCollecting()) {
        // The first group met opens the origin. Starting from the largest layout size lets any
        // smaller position replace it, and later or nested groups keep lowering the same two
        // values instead of starting over.
        if (originState_ == 0) {
            originX_ = GetMaxLayoutWidth();
            originY_ = GetMaxLayoutHeight();
            originState_ = 1;
        }
        std::unique_ptr<K2ChildItemIterator> children = item.CreateChildIterator();
        if (!children) return kErrorNoRuns;
        return PutItemList(*children);
    }
    const int32_t count = item.GetChildCount();
    // The length is at least 1, which also keeps a negative count from turning into a huge size.
    // The nothrow form makes a failed allocation return null, which becomes an error code below.
    std::unique_ptr<int32_t[]> counts(new (std::nothrow) int32_t[static_cast<std::size_t>(std::max(count, 1))]);
    if (!counts) {
        groupItemCount_ = 0;
        return kErrorNoBuffer;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Reset for each child, because a nested group leaves its own total here. Without the
        // reset, the count of an earlier sibling would be added to this child.
        groupItemCount_ = 0;
        const int32_t result = PutPageItem(item.GetChild(i));
        // The children's codes must precede the group code that refers back to them. A failing
        // child ends the group at once, so no &g is written for a partial set.
        if (result != 0) return result;
        counts[static_cast<std::size_t>(i)] = groupItemCount_;
    }
    // A child's number is how many items back from the group code it is, the last child's 1.
    BeginCode("&g");
    BeginList();
    int32_t total = 0;
    // Each child adds itself plus the items nested in it. With three children, the second a group
    // of two, the counts are 0, 2, 0 and the total is 1 + 3 + 1 = 5.
    for (int32_t i = count; i-- > 0;) total += counts[static_cast<std::size_t>(i)] + 1;
    int32_t after = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Continuing that example, after runs 1, 4, 5 and the numbers written are 5, 2, 1. The
        // nested group is 2 back, and its members, at 4 and 3, are passed over.
        after += counts[static_cast<std::size_t>(i)] + 1;
        NextElement();
        PutTagInteger(1 + total - after);
    }
    EndList();
    EndCode();
    // Handed to an enclosing group as this child's count. It covers the members but not this group
    // itself, for which the caller adds the 1.
    groupItemCount_ = total;
    return error_;
}
