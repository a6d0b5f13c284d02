// PlainDownloadOwner: the download owner a document will be (its records and its transfer
// handle) as a plain object, for the tests and the benchmark of URL downloads.
#pragma once

#include "framework/net/download_owner.h"

class PlainDownloadOwner final : public IZuDownloadOwner {
public:
    PlainDownloadOwner() = default;
    PlainDownloadOwner(const PlainDownloadOwner&) = delete;
    PlainDownloadOwner& operator=(const PlainDownloadOwner&) = delete;
    ~PlainDownloadOwner() { ReleaseDownloads(*this); }

    DownloadList& GetDownloads() override { return records_; }
    CURL* GetTransferHandle() const override { return handle_; }
    void SetTransferHandle(CURL* handle) override { handle_ = handle; }

private:
    DownloadList records_;
    CURL* handle_ = nullptr;
};
