// make_catalog_document: writes the sample catalogue document, Catalog.vcd, and the script that
// links it to the catalogue's data.
//
//   make_catalog_document OUT.vcd [LINKS.json]
//
// The document: two spreads of two A4 pages each, every page on the master "A-Master", whose
// running header shows the page number. Pages 1 to 3 hold a grid of products, each a group of
// a picture frame, a name frame, a description frame (paragraph style "Body") and a price frame
// (character style "Price"); an introduction story starts on page 1 and goes on in a second
// frame on page 4, which also holds the price list: a table with a header row and one row per
// product of the catalogue. Every frame and text the script links is named or placed so that
// the script can find it; the document itself holds no link.
//
// The script (the host's script requests, run by `vhost --script LINKS.json Catalog.vcd
// PLUGINS`) sets the data link ("zvdl") of each product frame, of the introduction's linked
// words and of each price list cell's text, and saves the document. It names items by their
// names and texts by story and place; both follow from how this program builds the document,
// so the script is written by the same run. examples/catalog/link_catalog.json is that script,
// kept for a user to read; a test checks that the program still writes it as it stands.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/layout/item_geometry.h"
#include "host/resources/swatch_list.h"
#include "host/tables/tables.h"
#include "host/testing/document_builder.h"
#include "host/testing/resource_builder.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/text_attributes.h"

namespace {

constexpr double kPageWidth = 595.28, kPageHeight = 841.89;
constexpr double kMargin = 36, kCellWidth = 250, kCellHeight = 232, kGutter = 23.28;
constexpr const char* kDescriptor = "Catalog.txt";

struct Product {
    const char* key;
    const char* name;  // the text the frames hold until the first update
};

// The products of the grid, page by page: each range of the catalogue, with the price that is
// 0 ("free"), the empty one ("call for price"), the one without digits, the picture left out on
// purpose (LT-3006) and the one the demo serves from a web server (TX-4001).
const std::vector<std::vector<Product>> kGrid = {
    {{"FN-2001", "Oak side table"}, {"FN-2002", "Walnut bookshelf"}, {"FN-2003", "Folding chair"},
     {"FN-2004", "Bench, three seats"}},
    {{"KT-1001", "Chef's knife"}, {"KT-1003", "Cast-iron skillet"}, {"KT-1008", "Kitchen scale"},
     {"KT-1010", "Copper saucepan"}, {"LT-3001", "Desk lamp"}, {"LT-3006", "String lights"}},
    {{"LT-3008", "Lantern"}, {"TX-4001", "Wool throw"}, {"TX-4002", "Linen cushion cover"},
     {"TX-4004", "Jute rug"}, {"TX-4006", "Duvet cover"}, {"FN-2006", "Writing desk"}},
};

// Every key of the catalogue, in the snapshot's order: the price list's rows.
const char* const kAllKeys[] = {
    "FN-2001", "FN-2002", "FN-2003", "FN-2004", "FN-2005", "FN-2006", "FN-2007", "FN-2008", "KT-1001",
    "KT-1002", "KT-1003", "KT-1004", "KT-1005", "KT-1006", "KT-1007", "KT-1008", "KT-1009", "KT-1010",
    "KT-1011", "KT-1012", "LT-3001", "LT-3002", "LT-3003", "LT-3004", "LT-3005", "LT-3006", "LT-3007",
    "LT-3008", "TX-4001", "TX-4002", "TX-4003", "TX-4004", "TX-4005", "TX-4006", "TX-4007", "TX-4008",
};

std::u16string U16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The script, one request a line.
class LinkScript {
public:
    void LinkItem(const std::string& name, std::string_view key, std::string_view field) {
        lines_.push_back("{\"target\": {\"item\": {\"name\": " + Quoted(name) + "}}, \"set\": \"zvdl\", \"value\": " +
                         Link(key, field) + "}");
    }
    void LinkText(UID story, int32_t start, int32_t end, std::string_view key, std::string_view field) {
        lines_.push_back("{\"target\": {\"text\": {\"story\": " + std::to_string(story.Get()) + ", \"start\": " +
                         std::to_string(start) + ", \"end\": " + std::to_string(end) + "}}, \"set\": \"zvdl\", \"value\": " +
                         Link(key, field) + "}");
    }
    std::string Text() const {
        std::string out = "[\n";
        for (const std::string& line : lines_) out += "  " + line + ",\n";
        return out + "  {\"save\": true}\n]\n";
    }

private:
    // The link list: descriptor, key, field; a picture fits its frame proportionally (placement
    // 4) and a price is built from the price style "Retail" (item 6, with the price flag, item 7).
    static std::string Link(std::string_view key, std::string_view field) {
        std::string list = "[" + Quoted(kDescriptor) + ", " + Quoted(key) + ", " + Quoted(field);
        const std::string dflt = "{\"enum\": \"Dflt\"}";
        if (field == "Picture") list += ", " + dflt + ", " + dflt + ", 4";
        if (field == "Price") list += ", " + dflt + ", " + dflt + ", " + dflt + ", \"Retail\", true";
        return list + "]";
    }

    std::vector<std::string> lines_;
};

class CatalogBuilder {
public:
    explicit CatalogBuilder(IDataBase* db) : db_(db), layout_(db), text_(db) {}

    bool Build(LinkScript* script) {
        const UID layer = layout_.AddLayer("Catalogue");
        for (int32_t i = 0; i < 2; ++i) spreads_.push_back(layout_.AddSpread(2, kPageWidth, kPageHeight));
        const UID master = layout_.AddMasterSpread("A", "Master", 1, kPageWidth, kPageHeight);
        for (int32_t i = 0; i < 4; ++i) {
            pages_.push_back(layout_.DocumentPage(i));
            layout_.ApplyMaster(pages_.back(), master);
        }
        Styles();

        // The running header on the master: the catalogue's name and the page number.
        const UID masterLayer = layout_.SpreadLayer(master, layer);
        const UID header = text_.Story(u"Home and Kitchen Catalogue \u2014 page \u0018");
        Check(text_.ParagraphRun(header, 0, 1, header_));
        const UID masterPage = layout_.Pages(master)[0];
        text_.TextFrame(masterLayer, At(masterPage, PMRect(kMargin, 14, kPageWidth - kMargin, 32)), header);

        // The introduction: a story over a frame on page 1 and one on page 4, with the featured
        // product's name, price and description linked in its text.
        const std::u16string intro = Introduction();
        const std::vector<UID> thread = text_.Thread(
            layout_.SpreadLayer(spreads_[0], layer),
            {At(pages_[0], PMRect(kMargin, 48, kPageWidth - kMargin, 178))}, intro);
        if (thread.empty()) return false;
        const UID story = text_.StoryOf(thread[0]);
        const UID second = text_.TextFrame(layout_.SpreadLayer(spreads_[1], layer),
                                           At(pages_[3], PMRect(kMargin, 48, kPageWidth - kMargin, 150)), story);
        if (second == kInvalidUID) return false;
        Check(text_.ParagraphRun(story, 0, 1, heading_));
        const auto bodyStart = static_cast<int32_t>(intro.find(u'\r') + 1);
        Check(text_.ParagraphRun(story, bodyStart, static_cast<int32_t>(intro.size()) - bodyStart, body_));
        for (const auto& [marker, field] : {std::pair{u"\u00ABName\u00BB", "Name"}, std::pair{u"\u00ABPrice\u00BB", "Price"},
                                            std::pair{u"\u00ABDescription\u00BB", "Description"}}) {
            const std::size_t at = intro.find(marker);
            const auto start = static_cast<int32_t>(at), end = static_cast<int32_t>(at + std::u16string_view(marker).size());
            if (field == std::string_view("Price")) Check(text_.CharacterRun(story, start, end - start, price_));
            script->LinkText(story, start, end, "FN-2002", field);
        }

        // The product grid: two columns, two rows on page 1 under the introduction, three rows
        // on pages 2 and 3.
        for (std::size_t p = 0; p < kGrid.size(); ++p) {
            const UID spreadLayer = layout_.SpreadLayer(spreads_[p / 2], layer);
            const double top = p == 0 ? 192 : 48;
            for (std::size_t i = 0; i < kGrid[p].size(); ++i) {
                const double x = kMargin + static_cast<double>(i % 2) * (kCellWidth + kGutter);
                const double y = top + static_cast<double>(i / 2) * (kCellHeight + 12);
                if (!ProductCell(spreadLayer, pages_[p], x, y, kGrid[p][i], script)) return false;
            }
        }

        // The price list on page 4: a header row and a row per product, the cells' texts
        // linked to the product's name and price.
        const UID list = text_.Story(u"Price list\r\r");
        Check(text_.ParagraphRun(list, 0, 1, heading_));
        text_.TextFrame(layout_.SpreadLayer(spreads_[1], layer),
                        At(pages_[3], PMRect(kMargin, 162, kPageWidth - kMargin, kPageHeight - kMargin)), list);
        std::vector<std::vector<std::u16string>> cells = {{u"Product", u"Price"}};
        for (const char* key : kAllKeys) cells.push_back({U16(key), U16(key)});
        TableBuilder tables(db_);
        const UID model = tables.Table(list, 11, cells);
        if (model == kInvalidUID) return false;
        InterfacePtr<ITableTextContainer> texts(db_, model);
        if (!texts) return false;
        for (int32_t row = 1; row < static_cast<int32_t>(cells.size()); ++row) {
            for (int32_t col = 0; col < 2; ++col) {
                InterfacePtr<ITextStoryThread> cell(
                    static_cast<ITextStoryThread*>(texts->QueryCellText(tables.Id(model, {row, col}))));
                if (!cell) return false;
                const TextIndex start = cell->GetTextStart(0);
                script->LinkText(list, start, start + cell->GetTextSpan(start), kAllKeys[row - 1], col == 0 ? "Name" : "Price");
            }
        }
        return ok_;
    }

private:
    // A styling step that failed fails the build at its end.
    void Check(ErrorCode styled) { ok_ = ok_ && styled == kSuccess; }

    void Styles() {
        ResourceBuilder resources(db_);
        const UID red = resources.AddProcessSwatch("Catalogue Red", kPMCsCalRGB, {0.72, 0.12, 0.16});
        const UID ink = resources.AddProcessSwatch("Catalogue Ink", kPMCsCalRGB, {0.18, 0.2, 0.24});
        body_ = text_.ParagraphStyle("Body", kInvalidUID,
                                     Attrs({RealAttr(kTextAttrPointSizeBoss, 9), RealAttr(kTextAttrLeadingBoss, 11.5),
                                            UIDAttr(kTextAttrFillColorBoss, ink)}));
        name_ = text_.ParagraphStyle("Product Name", body_,
                                     Attrs({RealAttr(kTextAttrPointSizeBoss, 12), RealAttr(kTextAttrLeadingBoss, 14),
                                            StringAttr(kTextAttrFontStyleBoss, "Bold")}));
        heading_ = text_.ParagraphStyle("Heading", body_,
                                        Attrs({RealAttr(kTextAttrPointSizeBoss, 18), RealAttr(kTextAttrLeadingBoss, 22),
                                               StringAttr(kTextAttrFontStyleBoss, "Bold"),
                                               RealAttr(kTextAttrSpaceAfterBoss, 6)}));
        header_ = text_.ParagraphStyle("Running Header", body_, Attrs({RealAttr(kTextAttrPointSizeBoss, 8)}));
        price_ = text_.CharacterStyle("Price", kInvalidUID,
                                      Attrs({StringAttr(kTextAttrFontStyleBoss, "Bold"), UIDAttr(kTextAttrFillColorBoss, red)}));
    }

    static std::u16string Introduction() {
        return u"Welcome home\r"
               u"Everything in this catalogue comes straight from our product list, so the names, prices and "
               u"pictures you see are the ones in our shop today. This season\u2019s pick is the \u00ABName\u00BB at "
               u"\u00ABPrice\u00BB: \u00ABDescription\u00BB\r"
               u"Our furniture is made from solid wood by small workshops that we visit every year. Each piece is "
               u"oiled by hand and can be oiled again at home; a bottle of the same oil comes with every order.\r"
               u"In the kitchen we keep to tools that last: cast iron, enamel, copper and beech. Nothing here needs a "
               u"battery, and all of it can be mended.\r"
               u"The lights and textiles on the following pages are chosen to go together, in colours that change "
               u"with the seasons. Prices include delivery to your door; the price list on the last page gives "
               u"every product at a glance.\r";
    }

    // One product: a group of four frames, each named after its field and the product's key.
    bool ProductCell(UID spreadLayer, UID page, double x, double y, const Product& product, LinkScript* script) {
        const std::string key = product.key;
        const UID picture = layout_.AddFrame(spreadLayer, At(page, PMRect(x, y, x + kCellWidth, y + 150)),
                                             DocumentBuilder::FrameKind::kGraphic);
        const UID name = Frame(spreadLayer, page, PMRect(x, y + 156, x + kCellWidth, y + 176), U16(product.name), name_);
        const UID description =
            Frame(spreadLayer, page, PMRect(x, y + 178, x + kCellWidth, y + 212), u"Description", body_);
        const UID price = Frame(spreadLayer, page, PMRect(x, y + 214, x + kCellWidth, y + kCellHeight), u"Price", body_);
        if (picture == kInvalidUID || name == kInvalidUID || description == kInvalidUID || price == kInvalidUID) return false;
        Check(text_.CharacterRun(text_.StoryOf(price), 0, 5, price_));
        const UID group = layout_.AddGroup(spreadLayer, {picture, name, description, price});
        if (group == kInvalidUID) return false;
        layout_.SetName(group, ("Product " + key).c_str());
        const std::pair<UID, const char*> links[] = {
            {picture, "Picture"}, {name, "Name"}, {description, "Description"}, {price, "Price"}};
        for (const auto& [item, field] : links) {
            const std::string itemName = std::string(field) + " " + key;
            layout_.SetName(item, itemName.c_str());
            script->LinkItem(itemName, key, field);
        }
        return true;
    }

    UID Frame(UID spreadLayer, UID page, const PMRect& bounds, const std::u16string& text, UID style) {
        const UID story = text_.Story(text);
        Check(text_.ParagraphRun(story, 0, 1, style));
        return text_.TextFrame(spreadLayer, At(page, bounds), story);
    }

    // A rectangle given on a page, in its spread's coordinates.
    PMRect At(UID page, const PMRect& bounds) const {
        InterfacePtr<ITransform> m(db_, page);
        const PMPoint o = m ? m->GetInnerToParentMatrix().Transform(PMPoint(0, 0)) : PMPoint();
        return PMRect(o.x + bounds.Left(), o.y + bounds.Top(), o.x + bounds.Right(), o.y + bounds.Bottom());
    }

    IDataBase* db_;
    DocumentBuilder layout_;
    TextBuilder text_;
    std::vector<UID> spreads_, pages_;
    UID body_, name_, heading_, header_, price_;
    bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_catalog_document OUT.vcd [LINKS.json]\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    Host host;
    host.Start();
    int status = 0;
    IDataBase* db = host.GetSession().NewDocument(PMString("Catalog"));
    LinkScript script;
    if (db == nullptr || !CatalogBuilder(db).Build(&script)) {
        std::fprintf(stderr, "make_catalog_document: the document could not be built\n");
        status = 1;
    } else if (const ErrorCode saved = host.GetSession().SaveDocumentAs(db, out); saved != kSuccess) {
        std::fprintf(stderr, "make_catalog_document: %s could not be saved (error 0x%X)\n", out.string().c_str(),
                     static_cast<unsigned>(saved.Get()));
        status = 1;
    } else if (argc == 3) {
        std::ofstream links(argv[2], std::ios::binary);
        links << script.Text();
        if (!links.flush()) {
            std::fprintf(stderr, "make_catalog_document: %s could not be written\n", argv[2]);
            status = 1;
        }
    }
    for (const std::string& problem : host.Quit()) {
        std::fprintf(stderr, "make_catalog_document: %s\n", problem.c_str());
        status = 1;
    }
    return status;
}
