// DownloadRecord and IZuDownloadOwner: the downloads made for one document, which the
// document owns with the transfer handle they share.
//
// The list only grows while its owner lives, so an answer for a URL (success or failure) is
// reused for the rest of the owner's life; records keep their place in memory (a pointer to
// one stays valid while the owner lives). When the owner goes it calls ReleaseDownloads.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <deque>
#include <string>

#include "host/files/uri.h"

struct DownloadRecord {
    // Where the body is: the temporary file or the file in the downloads folder; empty until
    // the download succeeds.
    URI localFile;
    // The URL as first asked (GetTransferURL), and the URL of the last request made.
    std::string requestedURL;
    std::string finalURL;
    // Modification time of the body in 100-ns ticks since 1601; -1 when unset.
    int64_t fileTime = -1;
    // A 302 answer was met on the way, so the requested URL may answer otherwise next time.
    bool temporaryRedirect = false;
    // The local file is the temporary download file, which goes with the owner.
    bool inTemporaryFile = false;
    int32_t httpStatus = 200;
    // The download's result (0 success) and the text of a failure.
    int32_t result = 0;
    std::string errorText;
};

using DownloadList = std::deque<DownloadRecord>;

// What a document gives the downloads made for it.
class IZuDownloadOwner {
public:
    // The records, in the order they were made.
    virtual DownloadList& GetDownloads() = 0;
    // The libcurl easy handle of the owner's downloads: null until the first download makes
    // it. The owner holds it until ReleaseDownloads ends it.
    virtual CURL* GetTransferHandle() const = 0;
    virtual void SetTransferHandle(CURL* handle) = 0;

protected:
    ~IZuDownloadOwner() = default;
};

// What the owner does when it goes: the temporary file of every record still in one is
// deleted (when the host's file utility names a file for it and it exists; a failure is
// ignored), the transfer handle is ended and cleared, and the list is emptied.
void ReleaseDownloads(IZuDownloadOwner& owner);
