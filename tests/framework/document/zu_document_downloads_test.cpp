// The document wrapper owns the URL downloads made for it: when its last reference goes, its
// temporary files are deleted and its transfer handle ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/zu_document.h"
#include "framework/net/transfer_client.h"
#include "framework/net/url_downloads.h"
#include "host/testing/host_fixture.h"
#include "tests/support/loopback_server.h"

namespace {

// Downloads two files from a loopback server into a document wrapper and follows their temporary
// files in the sandbox's tmp directory while references come and go. SetUp points the transfer
// settings at the server's CA file before a download starts, and TearDown puts default settings
// back before the server and the host fixture end.
class ZuDocumentDownloadsTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        server_ = std::make_unique<LoopbackServer>(Sandbox().string());
        ASSERT_TRUE(server_->Ok()) << server_->Error();
        ZuTransferSettings settings;
        settings.caFile = server_->CaFile();
        SetTransferSettings(settings);
    }
    void TearDown() override {
        SetTransferSettings(ZuTransferSettings());
        // The server was started on the sandbox's path, so it goes before the base fixture is torn
        // down.
        server_.reset();
        HostFixture::TearDown();
    }

    std::size_t TemporaryFileCount() const {
        std::size_t count = 0;
        // Counts the entries directly under tmp, without descending; directory_iterator throws if
        // the directory does not exist.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Sandbox() / "tmp")) ++count;
        return count;
    }

    std::unique_ptr<LoopbackServer> server_;
};

TEST_F(ZuDocumentDownloadsTest, TheWrapperDeletesItsTemporaryFilesWhenItGoes) {
    IDataBase* db = NewDocument();
    ASSERT_NE(db, nullptr);
    ZuDocument* doc = CreateZuDocument(db);
    ASSERT_NE(doc, nullptr);
    // No handle exists before the first download; the check after the loop finds one.
    EXPECT_EQ(doc->GetTransferHandle(), nullptr);

    for (const char* target : {"/a.png", "/b.png"}) {
        URI uri;
        uri.SetURI(server_->Url(target));
        DownloadRecord* record = nullptr;
        ASSERT_EQ(DownloadURL(*doc, &record, uri, nullptr, nullptr, kDownloadKeepTemporary), kDownloadOK) << target;
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->inTemporaryFile);
    }
    EXPECT_EQ(doc->GetDownloads().size(), 2u);
    EXPECT_NE(doc->GetTransferHandle(), nullptr);
    EXPECT_EQ(TemporaryFileCount(), 2u);

    // Another reference keeps the downloads; the last one releases them.
    doc->AddRef();
    doc->Release();
    EXPECT_EQ(TemporaryFileCount(), 2u);
    // Clears doc as well, so what happened to the files can be read only from the directory.
    ReleaseDocumentRef(doc);
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(TemporaryFileCount(), 0u);
}

}  // namespace
