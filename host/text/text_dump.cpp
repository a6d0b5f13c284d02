// The lines of stories, styles and style groups in the document outline.
//
//   story UID length=N threads=[L,...] changes=N
//     thread START+LENGTH "TEXT"                        one line per thread
//     prun START+LENGTH style=UID {ATTRIBUTES}          paragraph runs
//     crun START+LENGTH style=UID {ATTRIBUTES}          character runs
//     owned INDEX=UID class=0x...                       owned objects
//     span START+LENGTH flag=0|1 owner=UID              spans of owned text
//   style UID kind=paragraph|character|object name="..." path="..." basedon=UID next=UID group=UID default=0|1
//     attributes={ATTRIBUTES}                         (object styles: then their own fields, object_styles.h)
//   stylegroup UID kind=... node=root|group name="..." group=UID entries=[UID,...]
//
// Attributes are NAME=VALUE in class order, named by the registry; the value as its value
// interface gives it. An attribute of a class without a row (a plug-in's) shows its class and
// its image in hexadecimal, so it reads the same whether its plug-in is loaded or not.
#include <cstdio>
#include <string>
#include <vector>

#include "host/core/database.h"
#include "host/layout/document_dump.h"
#include "host/text/attribute_registry.h"
#include "host/text/object_styles.h"
#include "host/text/story_parts.h"
#include "host/text/text_styles.h"

using namespace story_parts;

namespace {

// Gives 0x and uppercase digits without leading zeros, so 255 becomes 0xFF. The longest result,
// 0xFFFFFFFF, takes 10 characters and the final null, which fits in the 16 of the buffer.
std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// Each byte gives exactly two digits, high half first and with no 0x in front, so the bytes 0x0A
// 0xF3 read 0AF3. Empty input gives empty text.
std::string HexBytes(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        // char may be signed. Without this cast a byte such as 0xF3 would be negative, and the
        // shift below would index before the start of kDigits.
        const auto u = static_cast<unsigned char>(c);
        out += kDigits[u >> 4];
        out += kDigits[u & 15];
    }
    return out;
}

// The static_cast holds only because the query asks for T's own kIID; the two must stay paired.
// ValueText tests the pointer before it uses it.
template <class T>
InterfacePtr<T> Value(const AttributeBossList& list, int32_t n) {
    return InterfacePtr<T>(static_cast<T*>(list.QueryBossN(n, T::kIID)));
}

// Turns the value of the list's nth attribute into text. The iid comes from the attribute's
// registry row and picks one branch. If the boss lacks that interface, no other branch is tried
// and control drops to the "?" at the end. A new value interface needs a branch here, or its
// attributes will show "?".
std::string ValueText(const AttributeBossList& list, int32_t n, PMIID iid) {
    if (iid == kIID_ITEXTATTRREALNUMBER) {
        if (auto v = Value<ITextAttrRealNumber>(list, n)) return FormatDumpNumber(v->Get());
    } else if (iid == kIID_ITEXTATTRSTRING) {
        if (auto v = Value<ITextAttrString>(list, n)) return QuoteDumpText(v->Get());
    } else if (iid == kIID_ITEXTATTRUID) {
        if (auto v = Value<ITextAttrUID>(list, n)) return std::to_string(v->Get().Get());
    } else if (iid == kIID_ITEXTATTRCLASSID) {
        // Class IDs are written in hexadecimal, as elsewhere in these lines, while UIDs and plain
        // numbers are decimal.
        if (auto v = Value<ITextAttrClassID>(list, n)) return Hex(v->Get().Get());
    } else if (iid == kIID_ITEXTATTRBOOLEAN) {
        if (auto v = Value<ITextAttrBoolean>(list, n)) return v->Get() ? "1" : "0";
    } else if (iid == kIID_ITEXTATTRTOGGLE) {
        if (auto v = Value<ITextAttrToggle>(list, n)) return v->Get() ? "1" : "0";
    } else if (iid == kIID_ITEXTATTRONOFF) {
        if (auto v = Value<ITextAttrOnOff>(list, n)) return v->Get() ? "1" : "0";
    } else if (iid == kIID_ITEXTATTRINT16) {
        if (auto v = Value<ITextAttrInt16>(list, n)) return std::to_string(v->Get());
    } else if (iid == kIID_ITEXTATTRINT32) {
        if (auto v = Value<ITextAttrInt32>(list, n)) return std::to_string(v->Get());
    } else if (iid == kIID_ITEXTATTRUINT32) {
        if (auto v = Value<ITextAttrUInt32>(list, n)) return std::to_string(v->Get());
    } else if (iid == kIID_ITEXTATTRENUM) {
        if (auto v = Value<ITextAttrEnum>(list, n)) return std::to_string(v->Get());
    } else if (iid == kIID_ITEXTATTRINTVALUE) {
        if (auto v = Value<ITextAttrIntValue>(list, n)) return std::to_string(v->Get());
    } else if (iid == kIID_ITEXTATTRPOSITION) {
        if (auto v = Value<ITextAttrPosition>(list, n)) return std::to_string(v->Get());
    } else if (iid == kIID_ITEXTATTRTWOSTATE) {
        if (auto v = Value<ITextAttrTwoState>(list, n)) return std::to_string(v->Get());
    } else if (iid == kIID_ITEXTATTRCHOICE) {
        if (auto v = Value<ITextAttrChoice>(list, n)) return std::to_string(v->Get());
    } else if (iid == kIID_ITEXTATTRFIGURESTYLE) {
        if (auto v = Value<ITextAttrFigureStyle>(list, n)) return std::to_string(v->Get());
    } else if (iid == kIID_ITEXTATTRPOSITIONALFORM) {
        if (auto v = Value<ITextAttrPositionalForm>(list, n)) return std::to_string(v->Get());
    } else if (iid == kIID_ITEXTATTRSTROKETYPE) {
        // This value has two parts, so halves of 3 and 7 read 3/7.
        if (auto v = Value<ITextAttrStrokeType>(list, n))
            return std::to_string(v->GetFirstHalf()) + "/" + std::to_string(v->GetSecondHalf());
    } else if (iid == kIID_ITEXTATTRTABSTOPS) {
        if (auto v = Value<ITextAttrTabStops>(list, n)) {
            // The table is kept in a local because it is needed twice: for its stops in the loop
            // and for its default interval after it.
            const TabStopTable table = v->Get();
            std::string text = "[";
            for (const TabStop& stop : table) {
                // The text starts as "[", one character long, so only the first stop finds size 1
                // and goes without a semicolon.
                if (text.size() > 1) text += ";";
                // A stop reads position:alignment:character:leader. The character to align to is
                // written as its decimal code, so a full stop shows as 46 and cannot be mistaken
                // for a separator.
                text += FormatDumpNumber(stop.GetPosition()) + ":" + std::to_string(stop.GetAlignment()) + ":" +
                        std::to_string(static_cast<uint32_t>(stop.GetAlignToChar())) + ":" +
                        QuoteDumpText(stop.GetLeader().ToPMString());
            }
            return text + "]@" + FormatDumpNumber(table.GetDefaultTabInterval());
        }
    }
    // Reached for an interface without a branch above, and for an attribute whose boss did not
    // answer for its interface.
    return "?";
}

// A null list and an empty one both give {}, so callers may pass a run's or a style's list without
// testing it.
std::string ListText(const AttributeBossList* list) {
    std::string text = "{";
    for (int32_t n = 0; list != nullptr && n < list->CountBosses(); ++n) {
        if (n > 0) text += ",";
        const ClassID cls = list->GetClassN(n);
        const TextAttributeRow* row = FindTextAttributeRow(cls);
        // The row counts only if it is for exactly this class; a row of another class is treated
        // like none, and the raw image is written instead.
        if (row != nullptr && row->cls == cls) text += std::string(row->name) + "=" + ValueText(*list, n, row->valueIID);
        else text += Hex(cls.Get()) + "=" + HexBytes(list->GetImageN(n));
    }
    return text + "}";
}

// The second number is a length, not an end: 5+3 covers indexes 5, 6 and 7.
std::string Range(TextIndex start, int32_t length) { return std::to_string(start) + "+" + std::to_string(length); }

void WriteStory(IDataBase* db, UID uid, DumpLine& line) {
    const StoryParts parts = PartsOf(db, uid);
    if (!parts) return;
    line.Integer("length", parts.model->TotalLength());
    std::string threads;
    // The empty test places the commas: a number never gives empty text, so only the first length
    // goes without one. Lengths 12 and 4 give 12,4.
    for (int32_t length : parts.model->Record().threads) threads += (threads.empty() ? "" : ",") + std::to_string(length);
    line.Raw("threads", "[" + threads + "]");
}

// Adds the lines below the story's own, in a fixed order: threads, paragraph runs, character runs,
// owned objects, spans. A story whose parts cannot be had adds none.
void StoryDetail(IDataBase* db, UID uid, std::vector<std::string>& lines) {
    const StoryParts parts = PartsOf(db, uid);
    if (!parts) return;
    for (int32_t n = 0; n < parts.model->GetThreadCount(); ++n) {
        const TextIndex start = parts.model->GetNthThreadStart(n);
        const int32_t length = parts.model->GetNthThreadLength(n);
        PMString text(std::u16string_view(parts.text->ReadText(start, length)));
        lines.push_back("thread " + Range(start, length) + " " + QuoteDumpText(text));
    }
    // Both strands go through one loop so that their lines keep the same form. The label is a
    // const char* here, hence the std::string made from it below before anything is joined to it.
    for (const auto& [kind, strand] : {std::pair{"prun", parts.para}, std::pair{"crun", parts.chars}})
        for (const TextRunData& run : strand->GetRuns())
            lines.push_back(std::string(kind) + " " + Range(run.start, run.length) +
                            " style=" + std::to_string(run.style.Get()) + " " + ListText(run.overrides.get()));
    // The item's class is asked of the database, since the strand's entry gives only its index and
    // UID.
    for (const auto& [at, item] : parts.owned->GetOwnedItems())
        lines.push_back("owned " + std::to_string(at) + "=" + std::to_string(item.Get()) + " class=" +
                        Hex(db->GetClass(item).Get()));
    for (const OwnedTextSpanData& span : parts.model->Record().spans)
        lines.push_back("span " + Range(span.start, span.length) + " flag=" + (span.flag ? "1" : "0") +
                        " owner=" + std::to_string(span.owner.Get()));
}

// Appends to covered, without clearing it, the UIDs of the objects that store the story's content.
// With two text blocks and one run block per attribute strand that makes 4 + 2 + 2 = 8 UIDs. Owned
// items are not added, only the strand that lists them.
void StoryCovers(IDataBase* db, UID uid, std::vector<UID>& covered) {
    const StoryParts parts = PartsOf(db, uid);
    if (!parts) return;
    const text_records::StoryRecord& r = parts.model->Record();
    covered.insert(covered.end(), {r.textStrand, r.paraStrand, r.charStrand, r.ownedStrand});
    // Blocks have UIDs of their own, so naming the strands alone would leave them out.
    for (const text_records::TextBlockRef& b : parts.text->Blocks()) covered.push_back(b.block);
    for (const PersistAttributeStrand* strand : {parts.para, parts.chars})
        for (const text_records::RunBlockRef& b : strand->Blocks()) covered.push_back(b.block);
}

// Any kind other than object and character reads as paragraph, an unknown one too.
const char* KindName(int32_t kind) {
    if (kind == kObjectStyleKind) return "object";
    return kind == kCharacterStyleKind ? "character" : "paragraph";
}

// Serves both style classes registered below. Without the style or info interface nothing is
// written; a missing attribute interface only leaves the attributes as {}.
void WriteStyle(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<ITextStyle> style(db, uid);
    InterfacePtr<IStyleInfo> info(db, uid);
    InterfacePtr<IStyleAttributes> attributes(db, uid);
    if (!style || !info) return;
    line.Raw("kind", KindName(style->GetStyleKind()));
    line.Text("name", style->GetName());
    line.Text("path", info->GetFullPath());
    line.Uid("basedon", style->GetBasedOn());
    line.Uid("next", style->GetNextStyle());
    line.Uid("group", info->GetParentGroup());
    // The tree is looked up by the style's own kind, so the flag compares the style with the
    // default of that kind. Without a tree the flag is 0.
    InterfacePtr<IStyleTree> tree(TextStyles::QueryTree(db, style->GetStyleKind()));
    line.Flag("default", tree && tree->GetDefaultStyleUID() == uid);
    line.Raw("attributes", ListText(attributes ? attributes->GetAttributeList() : nullptr));
    // These fields come last, after the attributes, and only for object styles.
    if (style->GetStyleKind() == kObjectStyleKind) WriteObjectStyleFields(db, uid, line);
}

void WriteGroup(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<IStyleGroup> group(db, uid);
    InterfacePtr<IStyleInfo> info(db, uid);
    if (!group || !info) return;
    line.Raw("kind", KindName(info->GetStyleKind()));
    // Every node kind but the root's reads as group.
    line.Raw("node", info->GetNodeKind() == kStyleRootGroupNode ? "root" : "group");
    line.Text("name", info->GetName());
    line.Uid("group", info->GetParentGroup());
    std::string entries;
    // Lists the group's direct entries in its own order and does not descend into them.
    for (int32_t i = 0; i < group->GetNodeCount(); ++i)
        entries += (i > 0 ? "," : "") + std::to_string(group->GetNodeUID(i).Get());
    line.Raw("entries", "[" + entries + "]");
}

// The constructor does all the work: it ties each boss class to its line's first word, its writer
// and the implementations that line shows.
struct TextWriters {
    TextWriters() {
        DumpWriter story{"story", &WriteStory, {kPersistTextModelImpl}};
        // Only stories have detail lines and covered objects, so these two are set by name on top
        // of the three braced values.
        story.detail = &StoryDetail;
        story.covers = &StoryCovers;
        RegisterDumpWriter(kTextStoryBoss, story);
        RegisterDumpWriter(kStyleBoss, DumpWriter{"style", &WriteStyle, {kPersistStyleImpl}});
        // This call runs during static initialization, whose order between source files is not
        // fixed, so it must not rely on another file's globals being built already.
        RegisterDumpWriter(kObjectStyleBoss, DumpWriter{"style", &WriteStyle, ObjectStyleDumpShown()});
        RegisterDumpWriter(kStyleGroupBoss, DumpWriter{"stylegroup", &WriteGroup, {kPersistStyleGroupImpl}});
        AddDumpShownElsewhere(kDocBoss, kPersistStoryListImpl);
        // The three style trees show through the style and group lines: the root nodes, the
        // entries and the default flags.
        AddDumpShownElsewhere(kDocWorkspaceBoss, kPersistParaStyleTreeImpl);
        AddDumpShownElsewhere(kDocWorkspaceBoss, kPersistCharStyleTreeImpl);
        AddDumpShownElsewhere(kDocWorkspaceBoss, kPersistObjectStyleTreeImpl);
    }
};
// Nothing reads this object; building it at load time is what registers the writers. Removing it
// as unused would drop these lines from the outline.
const TextWriters gWriters;

}  // namespace
