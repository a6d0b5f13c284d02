// URL downloads: a picture named by a web URL fetched into a local file for one document, at
// most once while the document is open, and optionally kept in a downloads folder that a later
// run checks with a conditional request (If-Modified-Since) instead of fetching it again.
//
// The document is the download owner (download_owner.h): it holds the records and the transfer
// handle. Downloads run synchronously on the calling thread; the progress bar of each lets the
// user cancel. Only http and https are fetched, redirects included (at most five hops, each
// checked here), within the limits of the transfer settings (transfer_client.h). Server
// answers are outside input: headers are only looked at for the status line, and paths in the
// downloads folder come from download_paths.h.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/net/download_owner.h"
#include "host/files/id_file.h"
#include "host/files/uri.h"

class ZuFile;
class ZuCURLProgressBar;

// Results of DownloadURL; their meaning beyond these cases is the host's.
using DownloadResult = uint16_t;
inline constexpr DownloadResult kDownloadOK = 0;
inline constexpr DownloadResult kDownloadCancelled = 2;           // no record
inline constexpr DownloadResult kDownloadNoTransferHandle = 35850;  // no record
inline constexpr DownloadResult kDownloadFileError = 35852;       // the body or the copy could not be stored
inline constexpr DownloadResult kDownloadTransferFailed = 35870;  // libcurl's text of the failure
inline constexpr DownloadResult kDownloadHTTPError = 35871;       // the status, e.g. HTTP/1.1 404 Not Found

// Bit 30 of the flags keeps the body in the temporary file only; the other bits are the depth
// of the downloads-folder mirror (DownloadPathForURL).
inline constexpr uint32_t kDownloadKeepTemporary = 0x40000000;

// Fetches the URI for the owner. A URL already asked for in this owner gives its record again
// (result and text included) without a request; a URL whose file is in the downloads folder is
// asked for with If-Modified-Since that file's time, and a "not modified" answer makes the
// record point at that file. A new body goes to a temporary file and, with a folder and
// without kDownloadKeepTemporary, is copied into the folder (its time set to the body's
// Last-Modified, else the time of the download). record gets the record (null when none was
// made); error (may be null) gets the error text (empty on success).
[[nodiscard]] DownloadResult DownloadURL(IZuDownloadOwner& owner, DownloadRecord** record, const URI& uri,
                                         std::u16string* error, const ZuFile* folder, uint32_t flags);

// The first record that was asked for exactly this URL and met no temporary redirect, or whose
// final URL is exactly this URL; null when none.
DownloadRecord* FindDownloadByURL(IZuDownloadOwner& owner, const std::string& url);
// The first record whose local file is this URI; null when none, and for an empty URI.
DownloadRecord* FindDownloadByFile(IZuDownloadOwner& owner, const URI& file);

// What libcurl's callbacks of one transfer share.
struct DownloadState {
    IDFile temporaryFile;
    FILE* file = nullptr;
    // A 2xx status line was met: the body is written to the temporary file.
    bool keepBody = false;
    // Bytes of the current answer's body, and the most any body may have.
    curl_off_t bodyBytes = 0;
    curl_off_t maxBodyBytes = 0;
    // The write callback refused a body over maxBodyBytes.
    bool bodyTooLarge = false;
};

// libcurl's header, write and transfer-info callbacks.
std::size_t DownloadHeaderCallback(char* line, std::size_t size, std::size_t count, void* state);
std::size_t DownloadWriteCallback(char* bytes, std::size_t size, std::size_t count, void* state);
int DownloadProgressCallback(void* bar, curl_off_t total, curl_off_t done, curl_off_t uploadTotal,
                             curl_off_t uploadDone);
