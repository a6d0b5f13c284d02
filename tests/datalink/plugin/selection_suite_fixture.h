// SelectionSuiteFixture: the linked core plug-in with a current data descriptor "cat.txt", a
// document of one spread, and helpers to make tags, linked text, tables and selections and to
// read back what the selection suites and visitors left.
#pragma once

#include <string>
#include <vector>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/plugin/tag_selection_visitors.h"
#include "datalink/plugin/vellacord_facade.h"
#include "datalink/plugin/vellacord_suite.h"
#include "datalink/shared/tag_data.h"
#include "framework/story/strands.h"
#include "host/core/database.h"
#include "host/core/session.h"
#include "host/select/selection.h"
#include "host/tables/tables.h"
#include "host/testing/document_builder.h"
#include "host/testing/focus_builder.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/text_model.h"
#include "tests/datalink/engine/descriptor/linked_descriptor_fixture.h"

class SelectionSuiteFixture : public LinkedDescriptorFixture {
protected:
    void SetUp() override {
        LinkedDescriptorFixture::SetUp();
        if (HasFatalFailure()) return;
        set_->WriteDD("cat.txt", u"\tSKU[*]\tName\tPrice");
        DataDescriptor* dd = nullptr;
        ASSERT_TRUE(set_->Read(dd, u"cat.txt"));
        SetCurrentDD(dd, log_);
        NewDoc();
    }

    // A fresh front document of one spread and one layer.
    void NewDoc() {
        db_ = NewDocument("Doc");
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        layer_ = layout.SpreadLayer(layout.AddSpread(1));
    }

    static plom_multitag Tag(std::u16string_view key, std::u16string_view field = u"Name") {
        plom_multitag tag;
        ClearTag(tag);
        std::u16string_view(u"cat.txt").copy(tag.ddName, kTagNameUnits - 1);
        field.copy(tag.fieldName, kTagFieldUnits - 1);
        key.copy(tag.key, kTagNameUnits - 1);
        return tag;
    }
    // A new tag from the palette: one tag, nothing merged.
    static TagSummary NewTag(const plom_multitag& tag) {
        TagSummary summary;
        summary.Start(tag);
        summary.count = 0;
        return summary;
    }
    static std::u16string Key(const plom_multitag& tag) { return std::u16string(tag.key); }
    static std::u16string Field(const plom_multitag& tag) { return std::u16string(tag.fieldName); }

    // ---- Items ----
    UID GraphicFrame(double x = 0) {
        return DocumentBuilder(db_).AddFrame(layer_, PMRect(x, 0, x + 50, 50), DocumentBuilder::FrameKind::kGraphic);
    }
    // A text frame of a new story, referring to its column item so the layout suite takes it.
    UID TextFrame(std::u16string_view text, double x = 0) {
        TextBuilder builder(db_);
        const UID frame = builder.TextFrame(layer_, PMRect(x, 100, x + 300, 300), builder.Story(text));
        DocumentBuilder(db_).SetReferencedItem(frame, builder.ColumnItem(frame));
        return frame;
    }
    UID StoryOf(UID frame) const { return TextBuilder(db_).StoryOf(frame); }
    void SetItemTag(UID item, const plom_multitag& tag) const {
        InterfacePtr<ITagData> data(UIDRef(db_, item), ITagData::kIID);
        ASSERT_TRUE(data);
        data->Set(&tag);
    }
    // The item's tag key ("" for none).
    std::u16string ItemKey(UID item) const {
        InterfacePtr<ITagData> data(UIDRef(db_, item), ITagData::kIID);
        plom_multitag tag;
        return data && data->Get(&tag) ? Key(tag) : u"";
    }

    // ---- Text ----
    InterfacePtr<ITextModel> Model(UID story) const { return InterfacePtr<ITextModel>(UIDRef(db_, story), ITextModel::kIID); }
    std::u16string Text(UID story) const {
        InterfacePtr<ITextModel> model = Model(story);
        InterfacePtr<ITextStrand> strand(static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
        return strand->ReadText(0, model->TotalLength() - 1);  // the story's own final return left out
    }
    void LinkText(UID story, int32_t start, int32_t length, const plom_multitag& tag) const {
        InterfacePtr<ITextModel> model = Model(story);
        ASSERT_EQ(TagSelectionHelpers::ApplyLinkAttribute(model.get(), start, length, tag), kSuccess);
    }
    // The link runs of [start, end) of a model, as "key@start+length" joined by spaces
    // (runs of an unset tag are left out).
    static std::string Runs(ITextModel* model, int32_t start, int32_t end) {
        std::string out;
        for (int32_t at = start; at < end;) {
            int32_t s = 0, n = 0;
            InterfacePtr<ITagData> data(static_cast<ITagData*>(
                FindAttributeRun(model, kLinkTagTextAttrBoss, ITagData::kIID, at, end, &s, &n)));
            if (!data || n < 1) break;
            plom_multitag tag;
            if (data->Get(&tag)) {
                if (!out.empty()) out += ' ';
                for (char16_t c : Key(tag)) out += static_cast<char>(c);
                out += "@" + std::to_string(s) + "+" + std::to_string(n);
            }
            if (s + n <= at) break;
            at = s + n;
        }
        return out;
    }
    std::string StoryRuns(UID story) const {
        InterfacePtr<ITextModel> model = Model(story);
        return Runs(model.get(), 0, model->TotalLength());
    }

    // ---- Tables ----
    // A table of the texts in a new story shown by a text frame; the table model.
    UID MakeTable(const std::vector<std::vector<std::u16string>>& texts) {
        TextBuilder builder(db_);
        const UID story = builder.Story(u"T");
        builder.TextFrame(layer_, PMRect(0, 400, 500, 700), story);
        tableStory_ = story;
        return TableBuilder(db_).Table(story, 1, texts);
    }
    InterfacePtr<ITableModel> Table(UID model) const {
        return InterfacePtr<ITableModel>(UIDRef(db_, model), ITableModel::kIID);
    }
    // The cell's key ("" for none).
    std::u16string CellKey(UID model, GridAddress at) const {
        InterfacePtr<ITableModel> table = Table(model);
        InterfacePtr<ICellAttributes> attributes(table, ICellAttributes::kIID);
        InterfacePtr<ITagData> data(
            static_cast<ITagData*>(attributes->QueryCellAttribute(kLinkTagCellAttrBoss, at, ITagData::kIID)));
        plom_multitag tag;
        return data && data->Get(&tag) ? Key(tag) : u"";
    }
    // The cell's thread start and length with its closing return.
    std::pair<int32_t, int32_t> CellThread(UID model, GridAddress at) const {
        TextIndex start = 0;
        int32_t length = 0;
        EXPECT_TRUE(Tables::CellThread(db_, model, at, &start, &length));
        return {start, length};
    }
    void LinkCellText(UID model, GridAddress at, const plom_multitag& tag) const {
        const auto [start, length] = CellThread(model, at);
        LinkText(tableStory_, start, length - 1, tag);
    }
    std::string CellRuns(UID model, GridAddress at) const {
        const auto [start, length] = CellThread(model, at);
        InterfacePtr<ITextModel> text = Model(tableStory_);
        return Runs(text.get(), start, start + length - 1);
    }
    void SetCellTag(UID model, GridArea area, const plom_multitag& tag) const {
        InterfacePtr<ITableModel> table = Table(model);
        ASSERT_EQ(TagSelectionHelpers::ApplyCellLinkAttribute(table.get(), area, &tag), kSuccess);
    }

    // ---- Selection ----
    void SelectItems(const std::vector<UID>& uids) const {
        UIDList items(db_);
        for (UID uid : uids) items.push_back(uid);
        ActiveSelection()->SelectLayoutItems(items);
    }
    static InterfacePtr<IVellacordSuite> Suite() {
        return InterfacePtr<IVellacordSuite>(ActiveSelection(), IVellacordSuite::kIID);
    }
    UIDList List(const std::vector<UID>& uids) const {
        UIDList items(db_);
        for (UID uid : uids) items.push_back(uid);
        return items;
    }

    IDataBase* db_ = nullptr;
    UID layer_;
    UID tableStory_;
};
