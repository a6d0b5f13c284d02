// The session log's host over documents: the front document's name, the page names of items
// on document pages, master pages and the pasteboard, and the host clock's date and time.
#include "framework/document/document_log_host.h"

#include <gtest/gtest.h>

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
