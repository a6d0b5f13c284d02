// PictureFixture: a host fixture with a document of one spread, its wrapper, a sandbox drive
// S: for picture files, and short ways to write pictures and read what frames hold.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "host/core/host.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/links/links.h"
#include "host/testing/document_builder.h"
#include "host/testing/host_fixture.h"
#include "host/win/win_sandbox.h"

namespace picture_fixture {

inline std::string Big32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The header of a PNG picture of the size (all the host reads of it).
inline std::string PNG(uint32_t width, uint32_t height) {
    return std::string("\x89PNG\r\n\x1A\n", 8) + Big32(13) + "IHDR" + Big32(width) + Big32(height) +
           std::string("\x08\x02\x00\x00\x00", 5) + Big32(0) + Big32(0) + "IEND" + Big32(0);
}

}  // namespace picture_fixture

class PictureFixture : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        std::filesystem::create_directories(sandbox_.Posix("pics"));
        std::filesystem::create_directories(sandbox_.Posix("docs"));
        db_ = NewDocument("Pictures");
        DocumentBuilder b(db_);
        b.AddLayer("Layer 1");
        layer_ = b.SpreadLayer(b.AddSpread(1));
        frame_ = AddFrame(PMRect(10, 20, 210, 120));
        Wrap();
        const ZuBounds at = Item(frame_).GetSpreadBounds();
        origin_ = PMPoint(at.left - 10, at.top - 20);
    }
    void TearDown() override {
        doc_.reset();
        HostFixture::TearDown();
    }
    // A new wrapper over db_ (the former one, and its downloads, go).
    void Wrap() {
        doc_.reset();
        doc_.reset(CreateZuDocument(db_));
        ASSERT_TRUE(doc_);
    }

    UID AddFrame(const PMRect& bounds) {
        return DocumentBuilder(db_).AddFrame(layer_, bounds, DocumentBuilder::FrameKind::kGraphic);
    }
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(sandbox_.Posix("pics/" + name), std::ios::binary | std::ios::trunc) << bytes;
    }
    static URI Uri(const std::string& text) {
        URI uri;
        uri.SetURI(text);
        return uri;
    }
    static URI Local(const std::string& name) { return Uri("file:S:/pics/" + name); }
    ZuPageItem Item(UID uid) const { return ZuPageItem(doc_.get(), uid); }

    template <class T>
    InterfacePtr<T> Get(UID uid) const {
        return InterfacePtr<T>(db_, uid);
    }
    template <class T>
    static InterfacePtr<T> Utils() {
        return InterfacePtr<T>(static_cast<T*>(UtilsBoss::QueryUtils(T::kIID)));
    }
    // The one child of a frame; 0 when it has none or several.
    UID PictureOf(UID frame) const {
        InterfacePtr<IHierarchy> h(db_, frame);
        return h && h->GetChildCount() == 1 ? h->GetChildUID(0) : kInvalidUID;
    }
    PMRect PixelBounds(UID picture) const {
        InterfacePtr<IImageGeometry> g = Get<IImageGeometry>(picture);
        return g ? g->GetBounds() : PMRect();
    }
    InterfacePtr<ILinkResource> ResourceOf(UID picture) const {
        return Get<ILinkResource>(Utils<ILinkUtils>()->GetLinkResource(db_, picture));
    }
    int32_t State(UID picture) const { return Get<ILink>(picture) ? Get<ILink>(picture)->GetState() : -1; }

    // Bounds in the spread layer's coordinates (the builder's) as bounds from the spread's
    // origin, and back.
    ZuBounds Spread(const ZuBounds& b) const {
        return ZuBounds{b.left + origin_.x, b.top + origin_.y, b.right + origin_.x, b.bottom + origin_.y};
    }
    PMRect Layer(const PMRect& spread) const {
        return PMRect(spread.left - origin_.x, spread.top - origin_.y, spread.right - origin_.x, spread.bottom - origin_.y);
    }

    WinSandbox sandbox_;
    PMPoint origin_;
    IDataBase* db_ = nullptr;
    UID layer_, frame_;
    ZuRefPtr<ZuDocument> doc_;
};

inline std::ostream& operator<<(std::ostream& out, const ZuBounds& b) {
    return out << "(" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
}

inline void ExpectBounds(const ZuBounds& actual, const ZuBounds& expected, const std::string& what) {
    EXPECT_NEAR(actual.left, expected.left, 1e-6) << what << " " << actual;
    EXPECT_NEAR(actual.top, expected.top, 1e-6) << what << " " << actual;
    EXPECT_NEAR(actual.right, expected.right, 1e-6) << what << " " << actual;
    EXPECT_NEAR(actual.bottom, expected.bottom, 1e-6) << what << " " << actual;
}
