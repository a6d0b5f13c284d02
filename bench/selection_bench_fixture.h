// The document the selection benchmarks share: 100 pages, each with 100 tagged frames (10,000
// in all), a text frame whose story carries link runs, and a table whose cells are all tagged,
// in a host with the core plug-in linked in. Built once per program by SelectionBenchWorld.
//
// The program links Vellacord_objects, the host's libraries (with -Wl,--no-as-needed) and
// compiles in host/testing's document, text and table builders.
#pragma once

#include <string>
#include <vector>

#include "datalink/shared/link_marker_prefs.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/host.h"
#include "host/core/plugin_manager.h"
#include "host/core/session.h"
#include "host/layout/item_geometry.h"
#include "host/testing/document_builder.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"

extern "C" IPlugIn* GetPlugIn();

namespace selection_bench {

inline constexpr int kPages = 100;
inline constexpr int kFramesPerPage = 100;
inline constexpr int kRunsPerStory = 10;    // link runs in each page's story
inline constexpr int kTableRows = 4;         // each page's table: rows x columns, every cell tagged
inline constexpr int kTableColumns = 2;

inline plom_multitag BenchTag(int n) {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"cat.txt").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Price").copy(tag.fieldName, kTagFieldUnits - 1);
    const std::string digits = std::to_string(n);
    const std::u16string key = u"K" + std::u16string(digits.begin(), digits.end());
    key.copy(tag.key, kTagNameUnits - 1);
    return tag;
}

struct SelectionBenchWorld {
    SelectionBenchWorld() {
        host->Plugins().LoadLinked(GetPlugIn());
        host->Start();
        db = host->GetSession().NewDocument(PMString("bench"));
        DocumentBuilder layout(db);
        TextBuilder text(db);
        TableBuilder tables(db);
        layout.AddLayer("Layer 1");
        std::vector<UIDList> byColumn(kFramesPerPage, UIDList(db));
        for (int page = 0; page < kPages; ++page) {
            const UID spread = layout.AddSpread(1);
            const UID layer = layout.SpreadLayer(spread);
            if (page == 0) {
                // A new document may have a page of its own: ours follow it.
                while (layout.DocumentPage(firstPage) != layout.Pages(spread)[0]) ++firstPage;
            }
            // Items stand where the page stands (spreads are placed one below another).
            InterfacePtr<IGeometry> pageGeometry(db, layout.Pages(spread)[0]);
            const PMRect onPage = pageGeometry->GetPasteboardBounds();
            const double left = onPage.left, top = onPage.top;
            for (int i = 0; i < kFramesPerPage; ++i) {
                const double x = left + 16 + (i % 10) * 40, y = top + 20 + (i / 10) * 30;
                const UID frame = layout.AddRectangle(layer, PMRect(x, y, x + 30, y + 20));
                byColumn[static_cast<std::size_t>(i)].push_back(frame);
                frames.push_back(frame);
            }
            std::u16string words;
            for (int w = 0; w < 4 * kRunsPerStory; ++w) words += u"word ";
            const UID story = text.Story(words);
            (void)text.TextFrame(layer, PMRect(left + 16, top + 330, left + 596, top + 560), story);
            for (int r = 0; r < kRunsPerStory; ++r) {
                InterfacePtr<ITagData> tag(static_cast<ITagData*>(CreateObject(kLinkTagTextAttrBoss, ITagData::kIID)));
                const plom_multitag value = BenchTag(page * kRunsPerStory + r);
                tag->Set(&value);
                AttributeBossList list;
                list.ApplyAttribute(tag.get());
                (void)text.CharacterRun(story, r * 20 + 5, 10, text.RootCharacterStyle(), list);
            }
            stories.push_back(story);
            const UID tableStory = text.Story(u"");
            (void)text.TextFrame(layer, PMRect(left + 16, top + 580, left + 596, top + 780), tableStory);
            const UID model = tables.Table(tableStory, 0, kTableRows, kTableColumns);
            for (int row = 0; row < kTableRows; ++row)
                for (int col = 0; col < kTableColumns; ++col)
                    (void)tables.Text(model, GridAddress{row, col}, u"cell");
            InterfacePtr<ITagData> cellTag(static_cast<ITagData*>(CreateObject(kLinkTagCellAttrBoss, ITagData::kIID)));
            const plom_multitag value = BenchTag(-page);
            cellTag->Set(&value);
            (void)tables.Attribute(model, GridArea{0, 0, kTableRows, kTableColumns}, cellTag.get());
            tableModels.push_back(model);
        }
        // Tagged through the plug-in's command, which gives each frame its marker adornment.
        for (const UIDList& items : byColumn) {
            InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
            InterfacePtr<ITagData> data(cmd, ITagData::kIID);
            const plom_multitag value = BenchTag(1);
            data->Set(&value);
            cmd->SetItemList(items);
            (void)CmdUtils::ProcessCommand(cmd.get());
        }
    }

    // Shows or hides link markers through the session's preferences.
    void ShowMarkers(bool shown) {
        InterfacePtr<IWorkspace> workspace(host->GetSession().GetISession()->QueryWorkspace());
        InterfacePtr<ILinkMarkerPrefs> prefs(workspace, ILinkMarkerPrefs::kIID);
        if (prefs) prefs->SetShown(shown ? 1 : 0);
    }

    Host* host = new Host();
    IDataBase* db = nullptr;
    int32_t firstPage = 0;  // the document page index of the first of the kPages pages
    std::vector<UID> frames;
    std::vector<UID> stories;
    std::vector<UID> tableModels;
};

// The one world of a program (never destroyed: the host outlives the benchmarks).
inline SelectionBenchWorld& TheWorld() {
    static SelectionBenchWorld* world = new SelectionBenchWorld();
    return *world;
}

}  // namespace selection_bench
