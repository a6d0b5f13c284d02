// DocumentFixture: the pages-and-masters document (LayoutFixture) with a document wrapper
// over it, and short ways to ask about pages and items.
#pragma once

#include <string>

#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "tests/host/layout/layout_fixture.h"

class DocumentFixture : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        doc_.reset(CreateZuDocument(db_));
        ASSERT_TRUE(doc_);
    }
    void TearDown() override {
        doc_.reset();
        LayoutFixture::TearDown();
    }

    ZuPageItem Item(UID uid) const { return ZuPageItem(doc_.get(), uid); }

    // A text the document writes into a buffer of 64 units.
    template <class Write>
    static std::u16string Text(Write write) {
        char16_t buffer[64];
        buffer[0] = u'?';
        write(buffer, sizeof buffer / sizeof buffer[0]);
        return buffer;
    }

    ZuRefPtr<ZuDocument> doc_;
};

inline std::ostream& operator<<(std::ostream& out, const ZuPageLocation& l) {
    return out << "{spread " << l.spreadIndex << ", side " << l.pageSide << ", in spread " << l.indexInSpread
               << ", page " << l.pageIndex << ", ordinal " << l.ordinal << "}";
}

inline std::ostream& operator<<(std::ostream& out, const ZuBounds& b) {
    return out << "(" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
}
