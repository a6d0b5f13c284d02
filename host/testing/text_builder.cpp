// The builder of test styles and stories, attribute objects with values, and the
// styled-stories document.
#include "host/testing/text_builder.h"

#include "host/layout/item_geometry.h"
#include "host/layout/page_item_data.h"
#include "host/testing/document_builder.h"

#include "host/core/database.h"
#include "host/layout/graphic_attributes.h"
#include "host/layout/text_wrap.h"
#include "host/core/object_model.h"

namespace {

// Builds text styles, stories, threaded frames and attribute objects for tests by calling the
// TextStyles, TextStories and TextInlines functions directly. Attribute objects come from one
// template, and Attrs gathers them into the list that the style and run methods take. UIDs from
// one call feed the next: a group or base style comes before the style that names it, and a story
// before its runs, inlines and spans. BuildStyledStories goes through that order with fixed text
// indices.
template <class T, class V>
InterfacePtr<IPMUnknown> Made(ClassID cls, const V& value) {
    InterfacePtr<T> attr(static_cast<T*>(CreateObject(cls, T::kIID)));
    // Without an object that has the value interface T there is nowhere to put the value, so the
    // result is null.
    if (!attr) return InterfacePtr<IPMUnknown>();
    attr->Set(value);
    return InterfacePtr<IPMUnknown>(attr, kIID_IUNKNOWN);
}

}  // namespace

InterfacePtr<IPMUnknown> RealAttr(ClassID cls, double value) { return Made<ITextAttrRealNumber>(cls, value); }
InterfacePtr<IPMUnknown> UIDAttr(ClassID cls, UID value) { return Made<ITextAttrUID>(cls, value); }
InterfacePtr<IPMUnknown> StringAttr(ClassID cls, const char* value) {
    return Made<ITextAttrString>(cls, PMString(value));
}
InterfacePtr<IPMUnknown> BoolAttr(ClassID cls, bool value) { return Made<ITextAttrBoolean>(cls, value); }
InterfacePtr<IPMUnknown> ToggleAttr(ClassID cls, bool value) { return Made<ITextAttrToggle>(cls, value); }
InterfacePtr<IPMUnknown> EnumAttr(ClassID cls, int32_t value) { return Made<ITextAttrEnum>(cls, value); }
InterfacePtr<IPMUnknown> Int32Attr(ClassID cls, int32_t value) { return Made<ITextAttrInt32>(cls, value); }
InterfacePtr<IPMUnknown> TabStopsAttr(const TabStopTable& table) {
    return Made<ITextAttrTabStops>(kTextAttrTabStopsBoss, table);
}

AttributeBossList Attrs(std::initializer_list<InterfacePtr<IPMUnknown>> attributes) {
    AttributeBossList list;
    for (const InterfacePtr<IPMUnknown>& attr : attributes) list.ApplyAttribute(attr);
    return list;
}

UID TextBuilder::RootGroup(TextStyleKind kind) const {
    InterfacePtr<IStyleTree> tree(TextStyles::QueryTree(db_, kind));
    return tree ? tree->GetRootGroupUID() : kInvalidUID;
}

// The root is looked up by its path here, because the paragraph tree's GetDefaultStyleUID answers
// DefaultParagraphStyle instead. For character styles the tree's default serves as the root.
UID TextBuilder::RootParagraphStyle() const {
    InterfacePtr<IStyleTree> tree(TextStyles::QueryTree(db_, kParagraphStyleKind));
    return tree ? tree->FindByFullPath(PMString("[Root Paragraph Style]")) : kInvalidUID;
}

UID TextBuilder::DefaultParagraphStyle() const {
    InterfacePtr<IStyleTree> tree(TextStyles::QueryTree(db_, kParagraphStyleKind));
    return tree ? tree->GetDefaultStyleUID() : kInvalidUID;
}

UID TextBuilder::RootCharacterStyle() const {
    InterfacePtr<IStyleTree> tree(TextStyles::QueryTree(db_, kCharacterStyleKind));
    return tree ? tree->GetDefaultStyleUID() : kInvalidUID;
}

UID TextBuilder::StyleGroup(TextStyleKind kind, const char* name, UID parent) {
    return TextStyles::NewGroup(db_, parent != kInvalidUID ? parent : RootGroup(kind), PMString(name));
}

UID TextBuilder::Style(TextStyleKind kind, const char* name, UID basedOn, const AttributeBossList& attributes, UID group) {
    // A given group must exist and be of the style's own kind, so a paragraph style cannot land in
    // a character group. Without a group the root group of the kind is used, which needs no such
    // test.
    if (group != kInvalidUID) {
        InterfacePtr<IStyleInfo> info(db_, group);
        if (!info || info->GetStyleKind() != kind) return kInvalidUID;
    }
    return TextStyles::NewStyle(db_, group != kInvalidUID ? group : RootGroup(kind), PMString(name), basedOn, attributes);
}

// Makes the style without a base first, then sets the base and copies its graphic attributes, text
// wrap, contour and text frame options. The copy is taken once, so a value set on the base
// afterwards is not copied by this builder. Categories are not inherited: they come from the
// argument, with or without a base.
UID TextBuilder::ObjectStyle(const char* name, UID basedOn, std::initializer_list<ClassID> categories, UID group) {
    const UID made = Style(kObjectStyleKind, name, kInvalidUID, {}, group);
    if (made == kInvalidUID) return made;
    InterfacePtr<ITextStyle> style(db_, made);
    if (basedOn != kInvalidUID) {
        // A builder's set-up: the tests that use it check the style.
        (void)style->SetBasedOn(basedOn);
        InterfacePtr<IGraphicAttributes> from(db_, basedOn), to(db_, made);
        if (from && to)
            for (ClassID id : from->GetAttributeIDs()) {
                GraphicAttrValue v;
                if (from->GetAttribute(id, &v)) to->SetAttribute(id, v);
            }
        InterfacePtr<ITextWrap> fromWrap(db_, basedOn), toWrap(db_, made);
        if (fromWrap && toWrap) toWrap->SetSettings(fromWrap->GetSettings());
        InterfacePtr<IContourWrap> fromContour(db_, basedOn), toContour(db_, made);
        if (fromContour && toContour) toContour->SetSettings(fromContour->GetSettings());
        InterfacePtr<IObjectStyle> fromStyle(db_, basedOn);
        if (fromStyle) SetObjectStyleTextFrameOptions(made, fromStyle->GetTextFrameOptions());
    }
    InterfacePtr<IObjectStyle> data(db_, made);
    if (data) data->SetCategories(categories);
    return made;
}

void TextBuilder::SetObjectStyleAttribute(UID style, ClassID id, double real, int32_t first, int32_t second) {
    InterfacePtr<IGraphicAttributes> attrs(db_, style);
    if (attrs) attrs->SetAttribute(id, GraphicAttrValue{real, first, second});
}

void TextBuilder::SetObjectStyleTextFrameOptions(UID style, const TextFrameOptions& options) {
    InterfacePtr<IObjectStyle> data(db_, style);
    if (data) data->SetTextFrameOptions(options);
}

void TextBuilder::SetAppliedObjectStyle(UID item, UID style) {
    InterfacePtr<IAppliedObjectStyle> applied(db_, item);
    if (applied) applied->SetStyle(style);
}

UID TextBuilder::ParagraphStyle(const char* name, UID basedOn, const AttributeBossList& attributes, UID group) {
    return Style(kParagraphStyleKind, name, basedOn, attributes, group);
}

UID TextBuilder::CharacterStyle(const char* name, UID basedOn, const AttributeBossList& attributes, UID group) {
    return Style(kCharacterStyleKind, name, basedOn, attributes, group);
}

// The text goes in at index 0, ahead of the closing CR that a new story has of its own.
UID TextBuilder::Story(std::u16string_view text) {
    const UID story = TextStories::NewStory(db_);
    if (story == kInvalidUID) return kInvalidUID;
    if (TextStories::Insert(db_, story, 0, text) != kSuccess) return kInvalidUID;
    return story;
}

ErrorCode TextBuilder::AddThread(UID story, std::u16string_view text) {
    return TextStories::AppendThread(db_, story, text);
}

// Differs from CharacterRun only in the strand it names; the index and length count characters of
// the story in both.
ErrorCode TextBuilder::ParagraphRun(UID story, TextIndex at, int32_t length, UID style,
                                    const AttributeBossList& overrides) {
    return TextStories::SetRunAttributes(db_, story, at, length, kParaAttrStrandBoss, style, overrides);
}

ErrorCode TextBuilder::CharacterRun(UID story, TextIndex at, int32_t length, UID style,
                                    const AttributeBossList& overrides) {
    return TextStories::SetRunAttributes(db_, story, at, length, kCharAttrStrandBoss, style, overrides);
}

ErrorCode TextBuilder::Runs(UID story, TextIndex at, ClassID strand, const std::vector<TextRunData>& runs) {
    return TextStories::SetRunsAttributes(db_, story, at, strand, runs);
}

UID TextBuilder::Inline(UID story, TextIndex at, UID item, const AnchoredObjectSettings& settings) {
    return TextInlines::Anchor(db_, story, at, item, settings);
}

// Makes a spline item with a rectangular path and anchors it through Inline. When anchoring fails,
// the new item is deleted so that it does not stay in the database without an owner.
UID TextBuilder::InlineFrame(UID story, TextIndex at, const PMRect& bounds, const AnchoredObjectSettings& settings) {
    const UID item = db_->NewUID(kSplineItemBoss);
    InterfacePtr<IPathGeometry> path(db_, item);
    if (!path) return kInvalidUID;
    path->SetPaths(RectanglePath(bounds));
    const UID made = Inline(story, at, item, settings);
    // The item was just made, so it is there to delete; the builder answers kInvalidUID.
    if (made == kInvalidUID) (void)db_->DeleteUID(item);
    return made;
}

// Places a bare object of the class at the index, with neither the geometry nor the anchor
// settings that InlineFrame gives its item.
UID TextBuilder::Own(UID story, TextIndex at, ClassID cls) {
    const UID item = db_->NewUID(cls);
    if (item == kInvalidUID) return kInvalidUID;
    if (TextStories::PlaceOwnedItem(db_, story, at, item) != kSuccess) {
        // The item was just made, so it is there to delete; the builder answers kInvalidUID.
        (void)db_->DeleteUID(item);
        return kInvalidUID;
    }
    return item;
}

ErrorCode TextBuilder::Span(UID story, TextIndex at, int32_t length, bool flag, UID owner) {
    return TextStories::AddOwnedSpan(db_, story, OwnedTextSpanData{at, length, flag, owner});
}

StyledStories BuildStyledStories(IDataBase* db) {
    TextBuilder b(db);
    StyledStories s;
    TabStopTable tabs;
    for (double position : {36.0, 72.0}) {
        TabStop stop;
        stop.SetPosition(position);
        tabs.Insert(stop);
    }
    // The group comes first, then Text, then Quote, because each UID is an argument of a later
    // call: Quote is based on Text and also names it as its next style.
    s.body = b.StyleGroup(kParagraphStyleKind, "Body");
    s.text = b.ParagraphStyle("Text", b.DefaultParagraphStyle(),
                              Attrs({RealAttr(kTextAttrPointSizeBoss, 10), TabStopsAttr(tabs)}), s.body);
    s.quote = b.ParagraphStyle("Quote", s.text, Attrs({StringAttr(kTextAttrFontStyleBoss, "Italic")}), s.body);
    // The fixture is fixed: its tests check the stories and styles it makes.
    if (InterfacePtr<ITextStyle> quote(db, s.quote); quote) (void)quote->SetNextStyle(s.text);
    s.emphasis = b.StyleGroup(kCharacterStyleKind, "Emphasis");
    s.strong = b.CharacterStyle("Strong", kInvalidUID, Attrs({StringAttr(kTextAttrFontStyleBoss, "Bold")}), s.emphasis);
    s.stronger = b.CharacterStyle("Stronger", s.strong, Attrs({RealAttr(kTextAttrPointSizeBoss, 14)}), s.emphasis);

    // The paragraphs start at 0, 6 and 25 and are 6, 19 and 6 characters long with their CRs. The
    // last one is "Gamma" plus the story's own closing CR, which makes 31 characters in all, so
    // the paragraph runs below cover the text without gaps.
    s.story = b.Story(u"Alpha\rBeta with \uFFFC inline\rGamma");
    // As above: the fixture's tests check its runs.
    (void)b.ParagraphRun(s.story, 0, 6, s.text);
    (void)b.ParagraphRun(s.story, 6, 19, s.quote, Attrs({EnumAttr(kTextAttrAlignmentBoss, 1)}));
    // A single right-aligned stop at 100, which the third paragraph gets as an override of the
    // stops at 36 and 72 from the Text style.
    TabStopTable own;
    TabStop stop;
    stop.SetPosition(100);
    stop.SetAlignment(TabStop::kTabAlignRight);
    own.Insert(stop);
    (void)b.ParagraphRun(s.story, 25, 6, s.text, Attrs({TabStopsAttr(own)}));
    (void)b.CharacterRun(s.story, 6, 4, s.strong, Attrs({RealAttr(kTextAttrTrackingBoss, 0.1)}));
    (void)b.CharacterRun(s.story, 11, 4, s.stronger);
    (void)b.CharacterRun(s.story, 25, 5, b.RootCharacterStyle(), Attrs({ToggleAttr(kTextAttrUnderlineBoss, true)}));
    // Index 16 is the U+FFFC character: 6 for "Alpha" and its CR, then 10 for "Beta with "
    // including both spaces.
    s.inlineItem = b.InlineFrame(s.story, 16, PMRect(0, 0, 20, 10));
    s.spanOwner = db->NewUID(kHyperlinkTextMarkerBoss);
    // As above: the fixture's tests check its span and thread.
    (void)b.Span(s.story, 11, 4, true, s.spanOwner);
    (void)b.AddThread(s.story, u"Cell \u0016");
    // The added thread starts at 31, after the primary one, and "Cell " fills 31 to 35, so 36 is
    // its U+0016 character. AddThread must therefore run before this.
    s.table = b.Own(s.story, 36, kTableFrameBoss);

    s.second = b.Story(u"Plain\uFEFF");
    // "Plain" fills 0 to 4, which puts the marker on the U+FEFF at 5.
    s.marker = b.Own(s.second, 5, kHyperlinkTextMarkerBoss);
    return s;
}

// Links a new frame and a story in both directions: the story's frame list gets the column item,
// and the column item gets the story's UID, which StoryOf reads back. Without a story, an empty
// one is made for the frame.
UID TextBuilder::TextFrame(UID parent, const PMRect& bounds, UID story, int32_t columns, double gutter) {
    if (story == kInvalidUID) story = Story(u"");
    InterfacePtr<ITextFrameList> list(db_, story);
    DocumentBuilder layout(db_);
    const UID frame = list ? layout.AddTextFrame(parent, bounds) : kInvalidUID;
    // The columns and the story link belong to the frame's text content item, not to the frame. If
    // the list was missing, frame is kInvalidUID and so is this, and the test below ends the call.
    const UID item = ColumnItem(frame);
    InterfacePtr<ITextColumns> cols(db_, item);
    InterfacePtr<ITextFrameColumn> column(db_, item);
    if (!cols || !column) return kInvalidUID;
    cols->SetColumns(columns, gutter);
    // The new item goes at the end of the list, so a story's frames stand in the order in which
    // they were added.
    std::vector<UID> frames = list->GetFrames();
    frames.push_back(item);
    list->SetFrames(frames);
    column->SetStoryUID(story);
    return frame;
}

// One story is shared by the frames, and each TextFrame call appends to its list, so the order of
// the bounds is the order of the thread. With no bounds the story is still made and the result is
// empty.
std::vector<UID> TextBuilder::Thread(UID parent, const std::vector<PMRect>& bounds, std::u16string_view text,
                                     int32_t columns, double gutter) {
    std::vector<UID> frames;
    const UID story = Story(text);
    for (const PMRect& r : bounds) frames.push_back(TextFrame(parent, r, story, columns, gutter));
    return frames;
}

// The insets are set on the frame itself, unlike the columns. Values that fail Valid are refused
// before anything changes.
ErrorCode TextBuilder::Insets(UID frame, const TextInsets& insets) {
    InterfacePtr<ITextInset> inset(db_, frame);
    if (!inset || !insets.Valid()) return kFailure;
    inset->SetInsets(insets);
    return kSuccess;
}

UID TextBuilder::ColumnItem(UID frame) const {
    InterfacePtr<IFrameData> data(db_, frame);
    return data ? data->GetTextContentUID() : kInvalidUID;
}

// Goes from the frame to its column item and from there to the story; a missing link on the way
// gives kInvalidUID.
UID TextBuilder::StoryOf(UID frame) const {
    InterfacePtr<ITextFrameColumn> column(db_, ColumnItem(frame));
    return column ? column->GetStoryUID() : kInvalidUID;
}
