// TextBuilder: the styles and stories of a test document, built directly, outside any command
// (nothing it does can be undone, and it sends no notifications); and attribute objects with
// values, for building attribute lists.
//
// A story's text is given without its final return, which every thread gets. Methods given
// something that does not fit (a name a group has, a range past a thread, a style of the
// wrong kind) make nothing and return kInvalidUID or kFailure.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "host/compose/inlines.h"
#include "host/compose/text_frames.h"
#include "host/core/ids.h"
#include "host/core/pm_unknown.h"
#include "host/layout/geometry.h"
#include "host/text/object_styles.h"
#include "host/text/text_attributes.h"
#include "host/text/text_model.h"
#include "host/text/text_styles.h"

class IDataBase;

// An attribute object of a class with a value, through the value interface its class has
// (null when the class has another or is not registered).
InterfacePtr<IPMUnknown> RealAttr(ClassID cls, double value);
InterfacePtr<IPMUnknown> UIDAttr(ClassID cls, UID value);
InterfacePtr<IPMUnknown> StringAttr(ClassID cls, const char* value);
InterfacePtr<IPMUnknown> BoolAttr(ClassID cls, bool value);
InterfacePtr<IPMUnknown> ToggleAttr(ClassID cls, bool value);
InterfacePtr<IPMUnknown> EnumAttr(ClassID cls, int32_t value);
InterfacePtr<IPMUnknown> Int32Attr(ClassID cls, int32_t value);
InterfacePtr<IPMUnknown> TabStopsAttr(const TabStopTable& table);
// A list of the attributes given (null ones are left out).
AttributeBossList Attrs(std::initializer_list<InterfacePtr<IPMUnknown>> attributes);

class TextBuilder {
public:
    explicit TextBuilder(IDataBase* db) : db_(db) {}

    IDataBase* Database() const { return db_; }

    // The document's own styles.
    UID RootParagraphStyle() const;
    UID DefaultParagraphStyle() const;
    UID RootCharacterStyle() const;
    UID RootGroup(TextStyleKind kind) const;

    // A group in a group (the tree's root group by default).
    UID StyleGroup(TextStyleKind kind, const char* name, UID parent = kInvalidUID);
    // A style in a group (the root group by default), based on another (none by default).
    UID ParagraphStyle(const char* name, UID basedOn = kInvalidUID, const AttributeBossList& attributes = {},
                       UID group = kInvalidUID);
    UID CharacterStyle(const char* name, UID basedOn = kInvalidUID, const AttributeBossList& attributes = {},
                       UID group = kInvalidUID);
    // A style's based-on set with no check, as only a damaged document has it (a cycle).
    bool ForceBasedOn(UID style, UID basedOn) { return TextStyles::SetBasedOnUnchecked(db_, style, basedOn); }

    // An object style in a group (the root group by default), based on another (none by
    // default; a based-on style's data is copied), controlling the categories given.
    UID ObjectStyle(const char* name, UID basedOn = kInvalidUID, std::initializer_list<ClassID> categories = {},
                    UID group = kInvalidUID);
    // Object style data, written directly (any value passes, for damaged documents).
    void SetObjectStyleAttribute(UID style, ClassID id, double real, int32_t first = 0, int32_t second = 0);
    void SetObjectStyleTextFrameOptions(UID style, const TextFrameOptions& options);
    // Records the style as the item's applied style, nothing else.
    void SetAppliedObjectStyle(UID item, UID style);

    // A story of the text and its final return, with the document's default styles.
    UID Story(std::u16string_view text);
    // A thread of the text and its return behind the story's last.
    ErrorCode AddThread(UID story, std::u16string_view text);
    // The style and overrides of a range, set outright (a paragraph range widens to whole
    // paragraphs).
    ErrorCode ParagraphRun(UID story, TextIndex at, int32_t length, UID style, const AttributeBossList& overrides = {});
    ErrorCode CharacterRun(UID story, TextIndex at, int32_t length, UID style, const AttributeBossList& overrides = {});
    // Many runs following each other from at, in one pass over the strand (kParaAttrStrandBoss
    // or kCharAttrStrandBoss), as a reader's runs are; set as one run at a time would be.
    ErrorCode Runs(UID story, TextIndex at, ClassID strand, const std::vector<TextRunData>& runs);
    // A placeholder object of a class owned at an index.
    UID Own(UID story, TextIndex at, ClassID cls);
    ErrorCode Span(UID story, TextIndex at, int32_t length, bool flag, UID owner);

    // Text frames. A frame of the rectangle (in its parent's coordinates) with columns and
    // gutter, whose column item becomes the last frame of the story (a new empty story when
    // none is given); returns the frame (the spline item).
    UID TextFrame(UID parent, const PMRect& bounds, UID story = kInvalidUID, int32_t columns = 1, double gutter = 12);
    // Frames of the rectangles in a row, all of one new story of the text; returns the frames.
    std::vector<UID> Thread(UID parent, const std::vector<PMRect>& bounds, std::u16string_view text,
                            int32_t columns = 1, double gutter = 12);
    ErrorCode Insets(UID frame, const TextInsets& insets);
    // Inlines. An item anchored at the U+FFFC at an index (as the anchoring command does, so
    // it loses its lock); a new rectangle of the bounds outside any spread anchored so; each
    // returns the inline, kInvalidUID when the command would refuse.
    UID Inline(UID story, TextIndex at, UID item, const AnchoredObjectSettings& settings = {});
    UID InlineFrame(UID story, TextIndex at, const PMRect& bounds, const AnchoredObjectSettings& settings = {});
    // The column item of a frame and the story it shows.
    UID ColumnItem(UID frame) const;
    UID StoryOf(UID frame) const;

private:
    UID Style(TextStyleKind kind, const char* name, UID basedOn, const AttributeBossList& attributes, UID group);

    IDataBase* db_;
};

// The styled-stories document. Styles: a paragraph group "Body" holding "Text" (based on the
// default paragraph style, 10 pt, tab stops at 36 and 72 pt) and "Quote" (based on "Text",
// italic face, next style "Text"); a character group "Emphasis" holding "Strong" (bold face)
// and "Stronger" (based on "Strong", 14 pt). Stories:
// - "Alpha" CR "Beta with " U+FFFC " inline" CR "Gamma" CR: paragraphs "Text", "Quote" centred,
//   "Text" with its own tab stops; "Beta" "Strong" with tracking 0.1, "with" "Stronger" and
//   the text of a span (flag set) owned by a marker placeholder, "Gamma" underlined; an inline
//   owned at the U+FFFC holding a 20 x 10 rectangle made outside any spread; and a second thread "Cell " U+0016 CR with a table
//   placeholder owned at the U+0016;
// - "Plain" U+FEFF CR with a hyperlink marker placeholder owned at the U+FEFF.
struct StyledStories {
    UID body, text, quote;
    UID emphasis, strong, stronger;
    UID story, inlineItem, spanOwner;
    UID second, table, marker;
};

StyledStories BuildStyledStories(IDataBase* db);
