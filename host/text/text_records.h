// Private to host/text and host/compose (whose records use its transfers): the stored records
// of the text model and the styles, one codec each (used both by the implementations'
// ReadWrite and by the check of opened documents), and the transfers they share.
//
// Integers are 32-bit, reals 8-byte IEEE doubles, UIDs 32-bit, strings a 32-bit unit count and
// the units, little-endian (the record codec, host/core/stream_records.h). A list is a 32-bit
// count and its entries; a blob a 32-bit byte count and the bytes. Lists and blobs are read a
// piece at a time, so a damaged count ends at the end of the data instead of claiming memory
// for it.
//
// | record | fields |
// |---|---|
// | story list (on the document) | stories: list of UIDs |
// | story (ITextModel) | version (1); thread lengths: list of 32; strands: text, paragraph, character, owned-item UIDs; spans: list of {start, length, flag (32, 0 or 1), owner UID}; change count (32) |
// | text strand | blocks: list of {block UID, units, returns} |
// | attribute strand | strand class (32); blocks: list of {block UID, units, runs} |
// | owned-item strand | items: list of {index, UID}, by index |
// | text block | units: a count and the UTF-16 units |
// | run block | runs: list of {length, style UID, attribute list (text_attributes.h)} |
// | style | kind (1 paragraph, 2 character); name; parent group UID; based-on UID; next UID; own attribute list |
// | style group | node kind (3 root group, 1 group); style kind; name; parent UID (0 for a root); entries: list of UIDs |
// | style tree | root group UID; default style UID |
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/ids.h"
#include "host/core/pm_stream.h"
#include "host/core/pm_string.h"
#include "host/core/stream_records.h"
#include "host/text/text_attributes.h"
#include "host/text/text_model.h"
#include "host/text/text_styles.h"

namespace text_records {

// Sizes that keep every stored block small, so an edit records small images for undo.
inline constexpr int32_t kMaxBlockUnits = 4096;   // a text block is split beyond this
inline constexpr int32_t kMinBlockUnits = 512;    // a smaller one joins a neighbour when both fit
inline constexpr int32_t kMaxBlockRuns = 64;      // a run block is split beyond this
inline constexpr int32_t kMinBlockRuns = 16;
// A chunk of the text strand (op 3) holds at most this many units.
inline constexpr int32_t kChunkUnits = 256;

using stream_records::AtEnd;
using stream_records::DecodeImage;
using stream_records::Fail;
using stream_records::Good;
using stream_records::XferList;

// A byte count and the bytes; false (the stream failed) when they do not read whole.
bool XferBlob(IPMStream* s, std::string& bytes);
// A count of groups and the groups of `width` 32-bit values each, in one transfer (the same
// bytes as the values one after another).
bool XferInt32Groups(IPMStream* s, std::vector<int32_t>& values, std::size_t width);
// A unit count and the units, in one transfer.
bool XferUnits(IPMStream* s, std::u16string& units);

inline void XferUIDs(IPMStream* s, std::vector<UID>& uids) {
    XferList(s, uids, [s](UID& u) { s->XferReference(u); });
}

inline void XferString(IPMStream* s, PMString& text) {
    text.ReadWrite(s);
    if (s->IsReading()) text.SetTranslatable(false);
}

struct StoryListRecord {
    std::vector<UID> stories;
    void Xfer(IPMStream* s) { XferUIDs(s, stories); }
};

struct StoryRecord {
    static constexpr int32_t kVersion = 1;
    std::vector<int32_t> threads;  // lengths, each with its final return
    UID textStrand, paraStrand, charStrand, ownedStrand;
    std::vector<OwnedTextSpanData> spans;
    int32_t changes = 0;  // counts the edits, so every edit changes this record
    void Xfer(IPMStream* s);
};

struct TextBlockRef {
    UID block;
    int32_t units = 0;
    int32_t returns = 0;  // CRs in the block
};

struct TextStrandRecord {
    std::vector<TextBlockRef> blocks;
    void Xfer(IPMStream* s);
};

struct RunBlockRef {
    UID block;
    int32_t units = 0;
    int32_t runs = 0;
};

struct AttributeStrandRecord {
    ClassID strandClass;
    std::vector<RunBlockRef> blocks;
    void Xfer(IPMStream* s);
};

struct OwnedItemsRecord {
    std::vector<std::pair<int32_t, UID>> items;  // by index
    void Xfer(IPMStream* s);
};

struct TextBlockRecord {
    std::u16string units;
    void Xfer(IPMStream* s) { XferUnits(s, units); }
};

struct Run {
    int32_t length = 0;
    UID style;
    AttributeBossListRef overrides;  // never null in a block
};

struct RunBlockRecord {
    std::vector<Run> runs;
    void Xfer(IPMStream* s);
};

struct StyleRecord {
    int32_t kind = kParagraphStyleKind;
    PMString name;
    UID parent;
    UID basedOn;
    UID next;
    AttributeBossList attributes;
    void Xfer(IPMStream* s);
};

struct StyleGroupRecord {
    int32_t nodeKind = 1;  // 3 for a tree's root group
    int32_t styleKind = kParagraphStyleKind;
    PMString name;
    UID parent;
    std::vector<UID> entries;
    void Xfer(IPMStream* s);
};

struct StyleTreeRecord {
    UID rootGroup;
    UID defaultStyle;
    void Xfer(IPMStream* s) {
        s->XferReference(rootGroup);
        s->XferReference(defaultStyle);
    }
};

struct ObjectStyleTreeRecord {
    UID rootGroup;
    UID defaultStyle;
    UID noneStyle;
    UID textFrameStyle;
    void Xfer(IPMStream* s) {
        s->XferReference(rootGroup);
        s->XferReference(defaultStyle);
        s->XferReference(noneStyle);
        s->XferReference(textFrameStyle);
    }
};

}  // namespace text_records
