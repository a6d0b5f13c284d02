// The end of a document's downloads.
#include "framework/net/download_owner.h"

#include "framework/files/file_uris.h"
#include "host/win/win_files.h"

void ReleaseDownloads(IZuDownloadOwner& owner) {
    for (const DownloadRecord& record : owner.GetDownloads()) {
        IDFile file;
        if (!record.inTemporaryFile || !URIToIDFile(record.localFile, file)) continue;
        // A file already gone is no failure; nothing else is to be done about one that stays.
        if (AFile(file).Exists()) (void)DeleteFileW(file.GetTString().c_str());
    }
    if (CURL* handle = owner.GetTransferHandle()) {
        curl_easy_cleanup(handle);
        owner.SetTransferHandle(nullptr);
    }
    owner.GetDownloads().clear();
}
