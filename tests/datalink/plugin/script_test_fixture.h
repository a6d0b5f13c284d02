// ScriptTestFixture: the linked core plug-in, a descriptor set with a snapshot beside it, and a
// document of one spread with a linked text frame (story "[old] [kept]", the first word linked
// to key A1), a linked rectangle and an unlinked one; requests run through HostFixture::Script
// exactly as `vhost --script` runs them.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/shared/tag_data.h"
#include "host/testing/document_builder.h"
#include "host/testing/text_builder.h"
#include "tests/datalink/engine/descriptor/linked_descriptor_fixture.h"

// Builds a small linked document and gives tests a short way to send it script requests and read
// the answers. SetUp writes the descriptor files first, then lays out the document, links one word
// and one frame, and finally makes the descriptor current. Get and Set produce JSON text from a
// target made by Item or TextTarget, Run sends it and strips the index, and CodeOf reduces the
// answer to its code. ItemTag reads the stored link past the script layer, so a test can compare
// both views.
class ScriptTestFixture : public LinkedDescriptorFixture {
protected:
    static constexpr char kSnapshot[] = "SKU,Name,Price,Desc\r\nA1,Anchor,12.5,big\r\nB2,Bolt,3,small\r\n";

    void SetUp() override {
        LinkedDescriptorFixture::SetUp();
        // A fatal assertion in the base returns only from the base's own SetUp, so without this
        // check the code below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        set_->WriteDD("cat.txt", u"\tSKU[*]\tName\tPrice[P\"Retail\"]\tDesc[U]");
        // Defines the style Retail that the Price column of the descriptor names.
        set_->Write("(Price Styles).txt", "Retail\t2\t$^W^.^F\r");
        // Binary mode keeps the line ends as written, and the temporary stream closes the file at
        // the end of the statement.
        std::ofstream(set_->Sandbox().Posix("data.txt"), std::ios::binary) << kSnapshot;
        db_ = NewDocument("Doc");
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        layer_ = layout.SpreadLayer(layout.AddSpread(1));
        story_ = TextBuilder(db_).Story(u"[old] [kept]");
        textFrame_ = TextBuilder(db_).TextFrame(layer_, PMRect(0, 0, 400, 200), story_);
        linkedBox_ = layout.AddRectangle(layer_, PMRect(0, 300, 100, 400));
        plainBox_ = layout.AddRectangle(layer_, PMRect(200, 300, 300, 400));
        doc_ = new XDocument(db_);
        {
            ZuRefPtr<XStory> text(new XStory(doc_, story_, nullptr));
            // Offsets 1 to 4 cover "old" without its brackets, which leaves unlinked text on both
            // sides of the link.
            int32_t start = 1, end = 4;
            const plom_multitag tag = Tag(u"A1", u"Name");
            ASSERT_TRUE(text->SetRangeTag(start, end, &tag));
        }
        InterfacePtr<ITagData> boxTag(UIDRef(db_, linkedBox_), ITagData::kIID);
        ASSERT_TRUE(boxTag);
        const plom_multitag tag = Tag(u"B2", u"Name");
        boxTag->Set(&tag);
        UseDD();
    }
    void TearDown() override {
        ReleaseDocumentRef(doc_);
        LinkedDescriptorFixture::TearDown();
    }

    static plom_multitag Tag(std::u16string_view key, std::u16string_view field) {
        plom_multitag tag;
        ClearTag(tag);
        // copy writes no terminator; the limit of one less than the array leaves the last unit as
        // ClearTag set it.
        std::u16string_view(u"cat.txt").copy(tag.ddName, kTagNameUnits - 1);
        field.copy(tag.fieldName, kTagFieldUnits - 1);
        key.copy(tag.key, kTagNameUnits - 1);
        tag.keySource = kKeySourceTag;
        return tag;
    }
    void UseDD() {
        DataDescriptor* dd = nullptr;
        ASSERT_TRUE(set_->Read(dd, u"cat.txt"));
        SetCurrentDD(dd, log_);
        // Drops what setting up has logged, so that a test sees only entries of its own.
        LoggedEntries().clear();
    }
    plom_multitag ItemTag(UID item) const {
        plom_multitag tag;
        ClearTag(tag);
        InterfacePtr<ITagData> data(UIDRef(db_, item), ITagData::kIID);
        // The result is ignored on purpose: an item without tag data or without a link yields the
        // cleared tag.
        if (data) (void)data->Get(&tag);
        return tag;
    }

    // One request's printed outcome without its index ("ok VALUE" or "error 0xCODE TEXT").
    std::string Run(const std::string& request) {
        const ScriptRunOutcome outcome = Script(db_, "[" + request + "]");
        // A text that matches no expected answer makes the comparison fail, instead of an access
        // past the end of the lines.
        if (outcome.lines.size() != 1) return "(no outcome)";
        const std::string& line = outcome.lines[0];
        // Cuts after the first space: "[0] ok null" becomes "ok null".
        return line.substr(line.find(' ') + 1);
    }
    // The error code of an outcome ("0x43A0B"), or "ok".
    static std::string CodeOf(const std::string& outcome) {
        if (outcome.rfind("ok", 0) == 0) return "ok";
        const std::size_t at = outcome.find("0x");
        // "error 0x43A0B TEXT" gives "0x43A0B". If no space follows the code, the oversized count
        // makes substr run to the end.
        return at == std::string::npos ? outcome : outcome.substr(at, outcome.find(' ', at) - at);
    }

    static std::string Item(UID uid) { return "{\"item\": " + std::to_string(uid.Get()) + "}"; }
    std::string TextTarget(int32_t start, int32_t end) const {
        return "{\"text\": {\"story\": " + std::to_string(story_.Get()) + ", \"start\": " + std::to_string(start) +
               ", \"end\": " + std::to_string(end) + "}}";
    }
    static std::string Get(const std::string& target, const char* property) {
        return "{\"target\": " + target + ", \"get\": \"" + property + "\"}";
    }
    // The value is inserted as raw JSON, so a string must bring its own quotes.
    static std::string Set(const std::string& target, const char* property, const std::string& value) {
        return "{\"target\": " + target + ", \"set\": \"" + property + "\", \"value\": " + value + "}";
    }
    std::string Path(const char* leaf) const {
        const std::u16string p = set_->Sandbox().Win(std::u16string(leaf, leaf + std::char_traits<char>::length(leaf)));
        std::string out;
        for (char16_t c : p) {
            // Backslashes are doubled because the path is pasted into a JSON string. Other units
            // are narrowed to char, so leaf names should stay ASCII.
            if (c == u'\\') out += "\\\\";
            else out += static_cast<char>(c);
        }
        return out;
    }
    std::string ReadSandbox(const char* leaf) const {
        std::ifstream in(set_->Sandbox().Posix(leaf), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    IDataBase* db_ = nullptr;
    XDocument* doc_ = nullptr;
    UID layer_, story_, textFrame_, linkedBox_, plainBox_;
};
