// Fuzz target: values written into a text link. The first byte selects the writer's path
// (plain, price in place, price style, styled, substitute) and the field's single-line option;
// the rest is the value as UTF-16LE units. After each value the link still covers at least one
// character and the story passes the stand-in's check; then the same text goes through the
// key template rule and the descriptor's key normalisation. The story is built anew when it
// grew large. Any breach aborts. Seeds: fuzz/corpus/link_values.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/descriptor/key_text.h"
#include "datalink/engine/links/key_resolution.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/update/link_context.h"
#include "datalink/engine/update/text_values.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_manager.h"
#include "host/core/session.h"
#include "host/testing/text_builder.h"
#include "host/text/text_model.h"
#include "taggedtext/host/indesign_tag_scanner.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

[[noreturn]] void Breach(const char* what, const std::string& detail) {
    std::fprintf(stderr, "link_values_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

plom_multitag LinkTag(uint8_t flags) {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"Catalog").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Field").copy(tag.fieldName, kTagFieldUnits - 1);
    std::u16string_view(u"K{1}").copy(tag.key, kTagNameUnits - 1);
    if ((flags & kTagFlagPrice) != 0 && (flags & 0x80) != 0) std::u16string_view(u"Euro").copy(tag.priceStyle, 63);
    tag.flags = flags & kTagFlagMask;
    return tag;
}

struct Start {
    Start() {
        if (host->Plugins().LoadLinked(GetPlugIn()).state != PluginState::kLoaded) Breach("the plug-in", "");
        db = host->GetSession().NewDocument(PMString("fuzz"));
        document = new XDocument(db);
        std::u16string_view(u"Catalog").copy(dd.ddName, kDDNameUnits - 1);
        dd.fields.resize(1);
        std::u16string_view(u"Field").copy(dd.fields[0].name, kDDFieldUnits - 1);
        dd.fields[0].lineBreakChar = '~';
        dd.fieldCount = 1;
        context.scanner = std::make_unique<InDesignTagScanner>(*document);
        Rebuild();
    }
    // A new story "before LINK after" with LINK linked.
    void Rebuild() {
        storyUID = TextBuilder(db).Story(u"before LINK after");
        story = ZuRefPtr<XStory>(new XStory(document, storyUID, nullptr));
        int32_t start = 7, end = 11;
        const plom_multitag tag = LinkTag(0);
        if (!story->SetRangeTag(start, end, &tag)) Breach("linking", "");
    }
    Host* host = new Host();
    IDataBase* db = nullptr;
    XDocument* document = nullptr;
    UID storyUID;
    ZuRefPtr<XStory> story;
    DataDescriptor dd;
    LinkContext context;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Start* start = new Start();
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    ustring value((size - 1) / 2, u'\0');
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));

    XStory& story = *start->story;
    int32_t from = 0, to = 0;
    if (!story.FindTaggedRun(nullptr, 0, story.GetTextLength(), &from, &to)) Breach("no link before", "");
    start->dd.fields[0].linkFlags = (selector & 0x40) != 0 ? kDDLinkSingleLine : 0;
    const plom_multitag tag = LinkTag(selector);
    const int16_t substitute = (selector & 0x20) != 0 ? 1 : 0;
    const XPageItem item;
    (void)UpdateTextFromData(item, &story, from, to, value, substitute, tag, &start->dd, &start->context, nullptr);
    if (ErrorUtils::PMGetGlobalErrorCode() != kSuccess) Breach("a host error was left", "");
    if (!story.FindTaggedRun(nullptr, 0, story.GetTextLength(), &from, &to) || to - from < 1)
        Breach("the link lost its text", std::to_string(from) + "," + std::to_string(to));
    const std::string problem = TextStories::CheckStory(start->db, start->storyUID);
    if (!problem.empty()) Breach("the story breaks the check", problem);
    if (story.GetTextLength() > 50000) start->Rebuild();

    plom_multitag key = LinkTag(0);
    (void)MergeKeyTemplate(key.key, value.substr(0, std::min<std::size_t>(value.size(), 300)), (selector & 1) != 0);
    if (TagText(key.key).size() > kTagNameUnits) Breach("a key past its array", "");
    ustring normal(value);
    NormalizeKeyForDD(normal, &start->dd);
    return 0;
}
