// The texts of the error codes of placing and links. Their prefixes (0, 0x7300, 0x8C00) belong
// to no plug-in, so they join the host's own error-string table.
#include "host/core/host.h"

namespace {

struct LinkErrorStrings {
    LinkErrorStrings() {
        AddHostErrorStrings({
            {kFailure, "The operation failed."},
            {kCancelError, "The operation was cancelled."},
            {kPictureFormatError, "The picture cannot be read: its format is not known or its file is damaged."},
            {kNoLinkError, "The item has no link."},
            {kLinkedFileMissingError, "The linked file is missing."},
            {kNoDownloadsFolderError, "The picture must be downloaded, but no downloads folder was given."},
            {kCannotRelinkError, "The link cannot be pointed at another file."},
            {kFileNotFoundError, "The file cannot be found."},
            {kTransferFailedError, "The transfer failed."},
            {kHTTPStatusError, "The server answered with an error."},
        });
    }
};
const LinkErrorStrings gErrorStrings;

}  // namespace
