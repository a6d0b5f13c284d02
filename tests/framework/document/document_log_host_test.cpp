// The session log's host over documents: the front document's name, the page names of items
// on document pages, master pages and the pasteboard, and the host clock's date and time.
#include "framework/document/document_log_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/layout/geometry.h"
#include "host/layout/item_geometry.h"
#include "host/testing/document_builder.h"
#include "host/testing/text_builder.h"
#include "tests/framework/document/document_fixture.h"

namespace {

class DocumentLogHostTest : public DocumentFixture {
protected:
    ZuDocumentLogHost host_;
};

TEST_F(DocumentLogHostTest, FrontDocumentName) {
    ustring name(u"-");
    ASSERT_TRUE(host_.GetFrontDocumentName(name));
    EXPECT_EQ(name, u"Pages and masters");
    NewDocument("Second");
    ASSERT_TRUE(host_.GetFrontDocumentName(name));
    EXPECT_EQ(name, u"Second");
}

TEST_F(DocumentLogHostTest, PageNamesOfItems) {
    DocumentBuilder(db_).SetPageNames(f_.page3, "iii", "3");
    const struct {
        const char* what;
        K2ZuPageItemRef item;
        bool found;
        const char16_t* name;
    } cases[] = {
        {"on page 1", K2ZuPageItemRef(doc_.get(), f_.groupFrames[0]), true, u"1"},
        {"on page 2", K2ZuPageItemRef(doc_.get(), f_.overrideFrame), true, u"2"},
        {"on a page with a name", K2ZuPageItemRef(doc_.get(), f_.image), true, u"iii"},
        {"on a master page", K2ZuPageItemRef(doc_.get(), f_.masterAFrame1), true, u"A-Master"},
        {"on the pasteboard", K2ZuPageItemRef(doc_.get(), f_.pasteboardFrame), false, u""},
        {"no item", K2ZuPageItemRef(doc_.get(), kInvalidUID), false, u""},
        {"no document", K2ZuPageItemRef(nullptr, f_.groupFrames[0]), false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t textIndex : {-1, 0, 12}) {
            ustring name;
            EXPECT_EQ(host_.GetPageName(c.item, textIndex, name), c.found);
            if (c.found) {
                EXPECT_EQ(name, c.name);
            }
        }
    }
}

// An index of a story threaded through frames on pages 2 and 3 is on the page of the frame that
// shows it, whichever frame of the thread names it; a negative index or one no frame shows, on
// the frame's own page.
TEST_F(DocumentLogHostTest, AnIndexOfTextIsOnThePageOfTheFrameThatShowsIt) {
    const UID layer = DocumentBuilder(db_).SpreadLayer(f_.spread2);
    const auto onPage = [&](UID page) {
        InterfacePtr<ITransform> m(db_, page);
        const PMPoint o = m->GetInnerToParentMatrix().Transform(PMPoint(0, 0));
        return PMRect(o.x + 72, o.y + 72, o.x + 172, o.y + 172);
    };
    // The first frame shows 0..95, the second 96 on.
    const std::vector<UID> frames =
        TextBuilder(db_).Thread(layer, {onPage(f_.page2), onPage(f_.page3)}, std::u16string(150, u'a'));
    ASSERT_EQ(frames.size(), 2u);
    const struct {
        int frame;
        int32_t index;
        const char16_t* page;
    } cases[] = {{0, -1, u"2"}, {0, 0, u"2"}, {0, 95, u"2"}, {0, 120, u"3"}, {1, 10, u"2"},
                 {1, 120, u"3"}, {1, -1, u"3"}, {0, 100000, u"2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame) + " at " + std::to_string(c.index));
        ustring name;
        ASSERT_TRUE(host_.GetPageName(K2ZuPageItemRef(doc_.get(), frames[static_cast<std::size_t>(c.frame)]), c.index, name));
        EXPECT_EQ(name, c.page);
    }
}

TEST_F(DocumentLogHostTest, DateAndTimeOfTheHostClock) {
    ustring text;
    host_.GetDateTimeText(text);
    EXPECT_EQ(text, u"1970-01-01 00:00:00");
    clock().Advance(((24 + 1) * 60 + 1) * 60'000 + 1'999);
    host_.GetDateTimeText(text);
    EXPECT_EQ(text, u"1970-01-02 01:01:01");
}

class DocumentLogHostWithoutDocumentTest : public HostFixture {};

TEST_F(DocumentLogHostWithoutDocumentTest, NoFrontDocument) {
    ZuDocumentLogHost host;
    ustring name(u"-");
    EXPECT_FALSE(host.GetFrontDocumentName(name));
}

}  // namespace
