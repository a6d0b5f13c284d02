// Fuzz target: link-tag text read by the text link attribute's import. The bytes are UTF-16LE
// units (an odd last byte is dropped). Import gives 0 to 3; any other result, or a tag changed
// by a failed import, is a breach. A tag it takes is written as its value text and its export
// form (the export form through the tagged-text reader's unescaping), and both read back as
// the same tag, as their placement and flag bits 3 and 4 are not carried. Seeds:
// fuzz/corpus/link_tag_text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "datalink/plugin/link_tag_import_export.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/host.h"
#include "host/core/plugin_manager.h"
#include "host/core/pm_stream.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

[[noreturn]] void Breach(const char* what, std::u16string_view text) {
    std::fprintf(stderr, "link_tag_text_fuzz: %s: %s\n", what, PMString(text).GetUTF8String().c_str());
    std::abort();
}

struct Start {
    Start() {
        if (host->Plugins().LoadLinked(GetPlugIn()).state != PluginState::kLoaded) Breach("the plug-in", u"");
        ClearTag(before);
        std::u16string_view(u"Before").copy(before.ddName, kTagNameUnits - 1);
        std::u16string_view(u"Field").copy(before.fieldName, kTagFieldUnits - 1);
        before.picturePlacement = 4;
        before.flags = kTagFlagPriceOption | kTagFlagInactive;
    }
    Host* host = new Host();
    plom_multitag before;
};

IAttrImportExport* NewAttribute() {
    auto* tagged = static_cast<ITaggedTextAttribute*>(CreateObject(kLinkTagTextAttrBoss, ITaggedTextAttribute::kIID));
    auto* attribute = dynamic_cast<IAttrImportExport*>(tagged);
    if (attribute == nullptr) Breach("no import/export on the text link attribute", u"");
    return attribute;
}

plom_multitag TagOf(IAttrImportExport* attribute) {
    InterfacePtr<ITagData> data(attribute, ITagData::kIID);
    plom_multitag tag;
    ClearTag(tag);
    if (!data || !data->Get(&tag)) Breach("an imported tag is not set", u"");
    return tag;
}

std::u16string ReaderUnescape(std::u16string_view value) {
    std::u16string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) ++i;
        out.push_back(value[i]);
    }
    return out;
}

// Imports text into a new attribute and demands the tag back.
void ReadBack(std::u16string_view text, const plom_multitag& expected, const char* form) {
    InterfacePtr<IAttrImportExport> again(NewAttribute());
    if (again->ImportLinkTagText(PMString(text)) != kLinkTagImported) Breach(form, text);
    if (!SameTagBytes(TagOf(again), expected)) Breach(form, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Start* start = new Start();
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

    InterfacePtr<IAttrImportExport> attribute(NewAttribute());
    InterfacePtr<ITagData> tagData(attribute, ITagData::kIID);
    tagData->Set(&start->before);
    const int32_t result = attribute->ImportLinkTagText(PMString(text));
    if (result < 0 || result > 3) Breach("a result outside 0 to 3", text);
    if (result != kLinkTagImported) {
        if (!SameTagBytes(TagOf(attribute), start->before)) Breach("a failed import changed the tag", text);
        return 0;
    }
    const plom_multitag tag = TagOf(attribute);
    if (tag.picturePlacement != 0 || (tag.flags & ~(kTagFlagPrice | kTagFlagTagged | kTagFlagTagOption)) != 0)
        Breach("an imported tag carries placement or flag bits 3-7", text);

    PMString shown;
    attribute->GetLinkTagValueText(&shown);
    ReadBack(shown.View(), tag, "the value text does not read back");

    InterfacePtr<IPMStream> out(StreamUtil::CreateMemoryStreamWrite());
    if (!attribute->ExportLinkTagText(out, 0)) Breach("a set tag exported nothing", text);
    PMString exported;
    exported.SetUTF8String(StreamUtil::GetMemoryStreamBytes(out));
    ReadBack(ReaderUnescape(exported.View()), tag, "the export form does not read back");
    return 0;
}
