// Fuzz target: script requests against the core plug-in. Bytes that are a request file run
// through the script runner on a small linked document (a text frame whose first word is
// linked, a linked rectangle and a plain one) with a descriptor set and a snapshot file in a
// sandbox drive S: (the only drive mapped, so no request reaches a file outside it). Each
// request gives a result or a script error; afterwards the global error is clear, no source is
// left open, undoing every step restores the outline, and the saved document opens past the
// stand-in's checks. Bytes that are no request file go as one list through
// LinkTagFromScriptList, whose tag, when it parses, has NUL-ended texts and known flags only.
// Seeds: fuzz/corpus/script_requests.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/plugin/script_providers.h"
#include "datalink/shared/tag_data.h"
#include "host/core/database.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/layout/document_dump.h"
#include "host/script/script_runner.h"
#include "host/testing/document_builder.h"
#include "host/testing/text_builder.h"
#include "host/win/win_paths.h"
#include "tests/support/descriptor_set.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

[[noreturn]] void Breach(const char* what) {
    std::fprintf(stderr, "script_requests_fuzz: %s\n", what);
    std::abort();
}

struct Start {
    Start() {
        if (host->Plugins().LoadLinked(GetPlugIn()).state != PluginState::kLoaded) Breach("the plug-in");
        host->Start();
        set->WriteDD("cat.txt", u"\tSKU[*]\tName\tPrice[P]\tDesc[U]");
        std::ofstream(set->Sandbox().Posix("data.txt"), std::ios::binary) << "SKU,Name,Price,Desc\r\nA1,Anchor,1,a\r\n";
        DataDescriptor* dd = nullptr;
        if (!set->Read(dd, u"cat.txt")) Breach("the descriptor");
        SetCurrentDD(dd, nullptr);
        UnmapDrive(u'C');
    }
    Host* host = new Host();
    DescriptorSet* set = new DescriptorSet();
};

bool NulEnded(const char16_t* units, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && units[n] != 0) ++n;
    return n < capacity;
}

// Bytes as one list: each item a type byte and what that type takes.
ScriptData ListOfBytes(const uint8_t* data, std::size_t size) {
    ScriptList items;
    std::size_t at = 0;
    while (at < size && items.size() < 16) {
        const uint8_t type = data[at++];
        ScriptData item;
        const std::size_t left = size - at;
        switch (type % 7) {
            case 0: {
                const std::size_t units = std::min<std::size_t>(left / 2, type / 7 * 3);
                std::u16string text;
                for (std::size_t i = 0; i < units; ++i, at += 2)
                    text.push_back(static_cast<char16_t>(data[at] | (data[at + 1] << 8)));
                item.SetString(text);
                break;
            }
            case 1: item.SetInt16(static_cast<int16_t>(left >= 2 ? data[at] | (data[at + 1] << 8) : 0)); at += std::min<std::size_t>(left, 2); break;
            case 2: item.SetInt32(left >= 1 ? static_cast<int8_t>(data[at]) * 1000 : 0); at += std::min<std::size_t>(left, 1); break;
            case 3: item.SetBoolean((type & 0x80) != 0); break;
            case 4: {
                static const ScriptID kEnums[] = {"Dflt"_4cc, "nada"_4cc, "kftb"_4cc, "ppfa"_4cc, "kfxx"_4cc};
                item.SetEnumeration(kEnums[(type / 7) % 5]);
                break;
            }
            case 5: item.SetEmpty(); break;
            default: item.SetDouble(type); break;
        }
        items.push_back(item);
    }
    ScriptData list;
    list.SetList(std::move(items));
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Start* start = new Start();
    Host& host = *start->host;
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    ScriptRunner runner;
    ScriptInputError error;
    if (!runner.Parse(json, &error)) {
        ScriptRequest request(ScriptAccess::kSet, kDataLinkProperty);
        plom_multitag tag;
        if (LinkTagFromScriptList(ListOfBytes(data, size), &request, kDataLinkProperty, &tag) == kSuccess &&
            (!NulEnded(tag.ddName, kTagNameUnits) || !NulEnded(tag.key, kTagNameUnits) ||
             !NulEnded(tag.fieldName, kTagFieldUnits) || !NulEnded(tag.priceStyle, kTagFieldUnits) ||
             (tag.flags & ~kTagFlagMask) != 0))
            Breach("a parsed tag");
        return 0;
    }

    IDataBase* db = host.GetSession().NewDocument(PMString("fuzz"));
    DocumentBuilder layout(db);
    layout.AddLayer("Layer 1");
    const UID layer = layout.SpreadLayer(layout.AddSpread(1));
    TextBuilder text(db);
    const UID story = text.Story(u"[old] [kept]");
    const UID frame = text.TextFrame(layer, PMRect(0, 0, 400, 200), story);
    const UID box = layout.AddRectangle(layer, PMRect(0, 300, 100, 400));
    const UID plain = layout.AddRectangle(layer, PMRect(200, 300, 300, 400));
    // Every item's link data stored from the start: a walk that stores a tag again and an undo
    // that restores it unset leave the same link as before, and the outline shows the same.
    for (UID item : {frame, plain}) {
        InterfacePtr<ITagData> none(UIDRef(db, item), ITagData::kIID);
        if (!none) Breach("an item's tag");
        none->Set(nullptr);
    }
    InterfacePtr<IDocument> document(db, db->GetRootUID(), IDocument::kIID);
    InterfacePtr<IStringData> ddSet(document ? document->GetDocWorkSpace() : UIDRef(), kDDFileNameIID);
    if (!ddSet) Breach("the document's descriptor set");
    ddSet->Set(PMString());
    InterfacePtr<ITagData> boxTag(UIDRef(db, box), ITagData::kIID);
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"cat.txt").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Name").copy(tag.fieldName, kTagFieldUnits - 1);
    std::u16string_view(u"A1").copy(tag.key, kTagNameUnits - 1);
    if (!boxTag) Breach("the rectangle's tag");
    boxTag->Set(&tag);
    const std::string before = DumpDocument(db);

    const ScriptRunOutcome outcome = runner.Run(db, [](IDataBase*) { return kSuccess; });
    if (outcome.lines.size() > runner.RequestCount()) Breach("more lines than requests");
    if (outcome.status == 1 && outcome.lines.back().find("] error ") == std::string::npos) Breach("the last line");
    if (ErrorUtils::PMGetGlobalErrorCode() != kSuccess) Breach("the global error");
    for (int32_t slot = 0; slot <= kPrivateRunSlot; ++slot)
        if (GetOpenDataSource(slot) != nullptr) Breach("a source left open");
    while (host.Commands().Undo(static_cast<DataBase*>(db)) == kSuccess) {
    }
    if (const std::string after = DumpDocument(db); after != before) {
        if (std::getenv("SCRIPT_REQUESTS_FUZZ_DIFF") != nullptr) std::fprintf(stderr, "%s\n----\n%s\n", before.c_str(), after.c_str());
        Breach("undo");
    }

    const std::filesystem::path saved = start->set->Sandbox().Posix("fuzz.vcdoc");
    if (host.GetSession().SaveDocumentAs(db, saved) != kSuccess) Breach("the save");
    if (host.GetSession().CloseDocument(db) != kSuccess) Breach("the close");
    ErrorCode opened = kSuccess;
    IDataBase* again = host.GetSession().OpenDocument(saved, &opened);
    if (again == nullptr) Breach("the document's checks");
    if (host.GetSession().CloseDocument(again) != kSuccess) Breach("the second close");
    return 0;
}
