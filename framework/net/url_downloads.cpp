// URL downloads over libcurl, for one document at a time.
#include "framework/net/url_downloads.h"

#include <algorithm>
#include <optional>

#include "framework/files/file_uris.h"
#include "framework/files/zu_file.h"
#include "framework/net/curl_progress_bar.h"
#include "framework/net/download_paths.h"
#include "framework/net/transfer_client.h"
#include "framework/text/times.h"
#include "host/core/pm_string.h"
#include "host/files/file_utils.h"
#include "host/win/win_files.h"

namespace {

constexpr int kMostRedirects = 5;
constexpr std::size_t kLongestPath = 260;  // MAX_PATH: a path must be shorter
constexpr int64_t kNoFileTime = -1;

// An existing file, not a folder: only a file can stand for a download.
bool IsExistingFile(const IDFile& file) {
    if (file.IsEmpty()) return false;
    const DWORD attributes = GetFileAttributesW(file.GetTString().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int64_t ModificationTime(const IDFile& file) {
    uint64_t ticks = 0;
    if (!AFile(file).GetAttribute(AFile::kModificationTime, ticks) || ticks > static_cast<uint64_t>(INT64_MAX))
        return kNoFileTime;
    return static_cast<int64_t>(ticks);
}

void DeleteFile(const IDFile& file) {
    // A file already gone, or one that will not go, is left as it is.
    if (!file.IsEmpty()) (void)DeleteFileW(file.GetTString().c_str());
}

URI FileURI(const IDFile& file) {
    URI uri;
    if (!IDFileToURI(file, uri)) uri.ClearURI();
    return uri;
}

URI ParsedURL(const std::string& url) {
    URI uri;
    uri.SetURI(url);
    return uri;
}

// A downloads-folder copy of the URL, or none.
struct FolderCopy {
    IDFile file;
    DownloadRecord* record = nullptr;  // a record that has that file already
};

std::optional<FolderCopy> FindFolderCopy(IZuDownloadOwner& owner, const URI& uri, const ZuFile* folder,
                                         int32_t depth) {
    AFile path;
    if (DownloadPathForURL(path, uri, false, folder, depth) != 0 || !IsExistingFile(path.GetIDFile()))
        return std::nullopt;
    return FolderCopy{path.GetIDFile(), FindDownloadByFile(owner, FileURI(path.GetIDFile()))};
}

// The time a fresh copy is given: the server's Last-Modified (Unix seconds; negative for none),
// unless it lies more than a day after the download, which a server's clock cannot explain: a
// copy dated years ahead would ask "modified since" a time to come at every later request and
// a correct server would keep answering "not modified". Such a copy takes the download's time.
int64_t CopyTime(curl_off_t seconds) {
    const uint64_t now = GetCurrentTimeTicks();
    constexpr uint64_t kAheadSeconds = 24 * 60 * 60;
    const uint64_t nowSeconds = now > kZuUnixEpochTicks ? TicksToUnixSeconds(now) : 0;
    if (seconds < 0 || static_cast<uint64_t>(seconds) > nowSeconds + kAheadSeconds) return static_cast<int64_t>(now);
    return static_cast<int64_t>(UnixSecondsToTicks(static_cast<uint64_t>(seconds)));
}

// If-Modified-Since the time, or no condition for kNoFileTime.
void SetTimeCondition(CURL* handle, int64_t fileTime) {
    if (fileTime == kNoFileTime) {
        curl_easy_setopt(handle, CURLOPT_TIMECONDITION, static_cast<long>(CURL_TIMECOND_NONE));
        curl_easy_setopt(handle, CURLOPT_TIMEVALUE_LARGE, curl_off_t{0});
    } else {
        // A copy dated before 1970 asks for anything newer than 1970.
        const uint64_t ticks = std::max(static_cast<uint64_t>(fileTime), kZuUnixEpochTicks);
        curl_easy_setopt(handle, CURLOPT_TIMECONDITION, static_cast<long>(CURL_TIMECOND_IFMODSINCE));
        curl_easy_setopt(handle, CURLOPT_TIMEVALUE_LARGE, static_cast<curl_off_t>(TicksToUnixSeconds(ticks)));
    }
}

// A new handle with what every download of the owner shares; null when libcurl makes none.
CURL* NewTransferHandle() {
    CURL* handle = curl_easy_init();
    if (handle == nullptr) return nullptr;
    SetCurlUserAgent(handle, nullptr, nullptr);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 0L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, DownloadHeaderCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DownloadWriteCallback);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, DownloadProgressCallback);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_FILETIME, 1L);
    if (ApplyTransferSettings(handle) != CURLE_OK) {
        // A handle without its limits and scheme restriction is not used.
        curl_easy_cleanup(handle);
        return nullptr;
    }
    return handle;
}

// What one transfer (with its redirects) came to.
struct Transfer {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string currentURL;
    bool temporaryRedirect = false;
    DownloadRecord* reused = nullptr;  // a record met on the way, whose answer is this call's
};

// Requests the URL and follows redirects by hand, so that each hop can be matched against the
// owner's records and downloads folder, and checked for its scheme.
void Perform(IZuDownloadOwner& owner, CURL* handle, Transfer& transfer, int64_t& conditionTime,
             IDFile& conditionFile, const ZuFile* folder, int32_t depth) {
    for (int hops = 0;;) {
        curl_easy_setopt(handle, CURLOPT_URL, transfer.currentURL.c_str());
        transfer.code = curl_easy_perform(handle);
        if (transfer.code != CURLE_OK) return;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.status);
        if (transfer.status == 302) transfer.temporaryRedirect = true;
        if (transfer.status != 301 && transfer.status != 302 && transfer.status != 307 && transfer.status != 308)
            return;
        char* location = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr) return;
        if (++hops > kMostRedirects) {
            transfer.code = CURLE_TOO_MANY_REDIRECTS;
            return;
        }
        transfer.currentURL = location;
        // A server may point anywhere (file:, ftp:, smb: ...); only the web is fetched.
        if (!IsWebTransferURL(transfer.currentURL)) {
            transfer.code = CURLE_UNSUPPORTED_PROTOCOL;
            return;
        }
        if ((transfer.reused = FindDownloadByURL(owner, transfer.currentURL)) != nullptr) return;
        const std::optional<FolderCopy> copy = FindFolderCopy(owner, ParsedURL(transfer.currentURL), folder, depth);
        if (copy && copy->record != nullptr) {
            transfer.reused = copy->record;
            return;
        }
        // The condition is about the copy of this URL; another URL's copy says nothing of it.
        conditionFile = copy ? copy->file : IDFile();
        conditionTime = copy ? ModificationTime(copy->file) : kNoFileTime;
        if (conditionTime == kNoFileTime) conditionFile.Clear();
        SetTimeCondition(handle, conditionTime);
    }
}

// The record's body copied into the downloads folder; the call's result and error text.
DownloadResult CopyIntoFolder(DownloadRecord& record, const ZuFile* folder, int32_t depth, std::string& error) {
    AFile target;
    if (DownloadPathForURL(target, ParsedURL(record.finalURL), false, folder, depth) != 0) {
        error = "Couldn't form valid download path";
        return kDownloadFileError;
    }
    const IDFile targetFile = target.GetIDFile();
    if (targetFile.GetTString().size() >= kLongestPath) {
        error = "Download path too long";
        return kDownloadFileError;
    }
    DownloadResult result = kDownloadOK;
    error.clear();
    bool made = false;
    IDFile source;
    if (!target.Exists()) {
        made = target.MakeFile(true);
        if (!made) {
            error = "Couldn't access the downloads folder";
            result = kDownloadFileError;
        }
    }
    if (result == kDownloadOK && (!URIToIDFile(record.localFile, source) || !IsExistingFile(source))) {
        error = "Downloaded item missing";
        result = kDownloadFileError;
    }
    if (result == kDownloadOK) {
        if (FileUtils::CopyFileW(source, targetFile)) {
            // The copy stands without the source's time; the record keeps the time for the next request.
            if (record.fileTime != kNoFileTime)
                (void)target.SetAttribute(AFile::kModificationTime, static_cast<uint64_t>(record.fileTime));
            record.localFile = FileURI(targetFile);
            record.inTemporaryFile = false;
            DeleteFile(source);
        } else {
            error = "Couldn't store downloaded item";
            result = kDownloadFileError;
        }
    }
    // An empty file left behind would pass for a copy that a later run need not fetch again.
    if (result != kDownloadOK && made) DeleteFile(targetFile);
    record.result = result;
    record.errorText = error;
    return result;
}

}  // namespace

DownloadRecord* FindDownloadByURL(IZuDownloadOwner& owner, const std::string& url) {
    for (DownloadRecord& record : owner.GetDownloads())
        if ((!record.temporaryRedirect && record.requestedURL == url) || record.finalURL == url) return &record;
    return nullptr;
}

DownloadRecord* FindDownloadByFile(IZuDownloadOwner& owner, const URI& file) {
    // Failed records have no file; an empty URI must not find them.
    if (file == URI()) return nullptr;
    for (DownloadRecord& record : owner.GetDownloads())
        if (record.localFile == file) return &record;
    return nullptr;
}

std::size_t DownloadHeaderCallback(char* line, std::size_t size, std::size_t count, void* data) {
    const std::size_t n = size * count;
    auto* state = static_cast<DownloadState*>(data);
    if (line == nullptr || state == nullptr || n <= 11 || std::string_view(line, 5) != "HTTP/") return n;
    const std::string_view text(line, n);
    const std::size_t blank = text.find(' ', 5);
    if (blank == std::string_view::npos || blank + 1 >= n) return n;
    // A new answer: its body is counted from nothing.
    state->bodyBytes = 0;
    if (text[blank + 1] == '2') {
        if (state->file == nullptr) state->file = FileUtils::OpenFile(state->temporaryFile, "wb");
        state->keepBody = true;
    }
    return n;
}

std::size_t DownloadWriteCallback(char* bytes, std::size_t size, std::size_t count, void* data) {
    const std::size_t n = size * count;
    auto* state = static_cast<DownloadState*>(data);
    if (state == nullptr) return 0;
    // Bodies without a length are held to the limit here; libcurl checks the others.
    state->bodyBytes += static_cast<curl_off_t>(n);
    if (state->maxBodyBytes > 0 && state->bodyBytes > state->maxBodyBytes) {
        state->bodyTooLarge = true;
        return 0;
    }
    if (!state->keepBody) return n;
    if (state->file == nullptr) return 0;
    return std::fwrite(bytes, 1, n, state->file);
}

int DownloadProgressCallback(void* data, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
    auto* bar = static_cast<ZuCURLProgressBar*>(data);
    if (bar == nullptr) return 0;
    bar->Update(done, total);
    return bar->WasCancelled(false) ? -1 : 0;
}

DownloadResult DownloadURL(IZuDownloadOwner& owner, DownloadRecord** outRecord, const URI& uri,
                           std::u16string* outError, const ZuFile* folder, uint32_t flags) {
    std::string url;
    GetTransferURL(uri, url);
    DownloadRecord* record = FindDownloadByURL(owner, url);
    const int32_t depth = static_cast<int32_t>(flags & ~kDownloadKeepTemporary);
    const bool keepTemporary = (flags & kDownloadKeepTemporary) != 0;
    DownloadResult result = kDownloadOK;
    std::string error;
    int64_t conditionTime = kNoFileTime;
    IDFile conditionFile;

    // The folder holds copies of web downloads only: a URL of another scheme that mirrors to
    // the same path is not that download, and is refused by the transfer below.
    if (record == nullptr && IsWebTransferURL(url)) {
        if (const std::optional<FolderCopy> copy = FindFolderCopy(owner, uri, folder, depth)) {
            record = copy->record;
            if (record == nullptr && (conditionTime = ModificationTime(copy->file)) != kNoFileTime)
                conditionFile = copy->file;
        }
    }

    if (record != nullptr) {
        result = static_cast<DownloadResult>(record->result);
        error = record->errorText;
    } else {
        CURL* handle = owner.GetTransferHandle();
        CURLcode code = CURLE_OK;
        bool noHandle = false;
        if (handle == nullptr) {
            code = CurlGlobalInitOnce();
            if (code == CURLE_OK) {
                handle = NewTransferHandle();
                noHandle = handle == nullptr;
                owner.SetTransferHandle(handle);
            }
        }

        WFileUtility temporary(u"zudf");
        temporary.SetTemporaryFile(WFileUtility::kTemporaryFolder);
        // Without a unique name the path is not valid, which the transfer checks below.
        (void)temporary.SetUniqueName();
        const IDFile temporaryFile = temporary.GetSysFile();
        Transfer transfer;
        transfer.code = code;
        transfer.currentURL = url;
        DownloadState state;
        state.temporaryFile = temporaryFile;
        bool temporaryFileInvalid = false;
        bool closeFailed = false;

        if (handle != nullptr) {
            if (!AFile(temporaryFile).HasValidPath()) {
                temporaryFileInvalid = true;
            } else {
                std::optional<ZuCURLProgressBar> bar;
                bar.emplace(PMString("Downloading"), url, PMString("Fetching ^1..."), IsHostProgressActive());
                state.maxBodyBytes = GetTransferSettings().maxBodyBytes;
                SetTimeCondition(handle, conditionTime);
                curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
                curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
                curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &*bar);
                Perform(owner, handle, transfer, conditionTime, conditionFile, folder, depth);
                // The handle outlives this call: nothing of it may point at this call's state.
                curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
                curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
                curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
                // What a stream still holds reaches the file only at its close.
                if (state.file != nullptr) closeFailed = std::fclose(state.file) != 0;
                state.file = nullptr;
                bar.reset();
            }
        }

        if (temporaryFileInvalid) {
            DeleteFile(temporaryFile);
            result = kDownloadFileError;
        } else if (transfer.reused != nullptr) {
            DeleteFile(temporaryFile);
            record = transfer.reused;
            result = static_cast<DownloadResult>(record->result);
            error = record->errorText;
        } else if (noHandle) {
            DeleteFile(temporaryFile);
            result = kDownloadNoTransferHandle;
        } else if (transfer.code == CURLE_ABORTED_BY_CALLBACK) {
            DeleteFile(temporaryFile);
            result = kDownloadCancelled;
        } else if ((transfer.code == CURLE_WRITE_ERROR && !state.bodyTooLarge) ||
                   (transfer.code == CURLE_OK && closeFailed)) {
            DeleteFile(temporaryFile);
            error = "Couldn't create download file";
            result = kDownloadFileError;
        } else {
            if (transfer.code == CURLE_WRITE_ERROR) transfer.code = CURLE_FILESIZE_EXCEEDED;
            DownloadRecord& made = owner.GetDownloads().emplace_back();
            made.requestedURL = url;
            made.finalURL = transfer.currentURL;
            made.temporaryRedirect = transfer.temporaryRedirect;
            if (transfer.code != CURLE_OK) {
                FormatCurlError(error, transfer.code, 0);
                result = kDownloadTransferFailed;
                DeleteFile(temporaryFile);
            } else if (transfer.status == 200 || (transfer.status == 304 && conditionTime != kNoFileTime)) {
                long unmet = 0;
                curl_easy_getinfo(handle, CURLINFO_CONDITION_UNMET, &unmet);
                if (conditionTime != kNoFileTime && (transfer.status == 304 || unmet != 0)) {
                    made.localFile = FileURI(conditionFile);
                    made.fileTime = conditionTime;
                    DeleteFile(temporaryFile);
                } else {
                    made.localFile = FileURI(temporaryFile);
                    made.inTemporaryFile = true;
                    curl_off_t seconds = -1;
                    if (curl_easy_getinfo(handle, CURLINFO_FILETIME_T, &seconds) != CURLE_OK) seconds = -1;
                    made.fileTime = CopyTime(seconds);
                }
                made.httpStatus = static_cast<int32_t>(transfer.status);
            } else {
                made.httpStatus = static_cast<int32_t>(transfer.status);
                long version = 0;
                if (curl_easy_getinfo(handle, CURLINFO_HTTP_VERSION, &version) != CURLE_OK) version = CURL_HTTP_VERSION_1_1;
                FormatHTTPStatus(&error, transfer.status, version);
                result = kDownloadHTTPError;
                DeleteFile(temporaryFile);
            }
            made.result = result;
            made.errorText = error;
            record = &made;
        }
    }

    if (!keepTemporary && record != nullptr && record->inTemporaryFile && folder != nullptr)
        result = CopyIntoFolder(*record, folder, depth, error);

    if (outRecord != nullptr) *outRecord = record;
    if (outError != nullptr) *outError = host_text::Utf8ToUtf16(error);
    return result;
}
