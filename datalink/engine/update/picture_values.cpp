// UpdatePictureFromData: picture values placed into graphic frames.
#include "datalink/engine/update/picture_values.h"

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/update/file_references.h"
#include "datalink/engine/update/link_context.h"
#include "datalink/engine/update/update_messages.h"
#include "framework/document/missing_picture.h"
#include "framework/files/file_uris.h"
#include "framework/files/mac_files.h"
#include "framework/net/url_downloads.h"

// framework/document/picture_placement.h names its placement values as the link tag does, so
// the one function needed here is declared rather than the header included.
void ApplyPicturePlacement(const ZuPageItem& frame, int16_t placement);

namespace {

// Turns a data value into the picture of one frame in a fixed order: empty the frame when no
// picture is named, resolve the reference to a URI, then relink or import it. The resolved URI
// travels in the context, which also supplies the folders. A reference that cannot be resolved or
// imported ends in a log entry and the proxy, and the walk goes on; only a cancelled download
// stops it.
constexpr std::size_t kShortReferenceUnits = 65;  // 64 units and the terminator

// When the proxy cannot be placed either, the frame is emptied, so that it does not go on showing
// a picture that no longer matches the data.
void PlaceProxy(const XPageItem& item, const ustring& reference) {
    if (!ZuPageItem::PlaceMissingPictureProxy(item, kMissingPictureResourceID, reference.c_str(),
                                              static_cast<int32_t>(reference.size()), GetFileTypeOfPath(reference),
                                              nullptr))
        item.RemoveContent();
}

}  // namespace

int16_t UpdatePictureFromData(const XPageItem& item, const ustring& value, int16_t substitute,
                              const plom_multitag& tag, const DataDescriptor* dd, LinkContext* context,
                              ZuMessageLog* log) {
    ustring reference(value);
    char16_t shortened[kShortReferenceUnits] = {};
    // Shortened before the path conversion below, so messages quote the reference as the data
    // spelled it.
    ShortenMiddle(shortened, kShortReferenceUnits, reference.data(), reference.size());
    // A "-" from the data itself is taken as a file name; it means no picture only as a
    // substitute.
    if (reference.empty() || (substitute != 0 && reference == u"-")) {
        item.RemoveContent();
        return 1;
    }
    (void)ColonPathToWindowsPath(reference);
    const CatalogPrefsRecord& prefs = SessionPrefs();
    static const ZuFile kNoFolder;
    const ZuFile& searchFolder = dd != nullptr ? dd->ddSetFolder : kNoFolder;
    if (!ResolveFileReference(context->referenceURI, reference, &context->baseFolder, searchFolder,
                              prefs.matchPartialNames != 0)) {
        LogMessage(log, kLogError, &item, -1, -1, kMsgPictureNotFound, "uudu", tag.key, tag.fieldName, tag.subfield,
                   shortened);
        PlaceProxy(item, reference);
        return 1;
    }
    const bool linkDownloads = prefs.downloadURLs != 0;
    const auto downloadFlags = static_cast<uint32_t>(prefs.downloadOption);
    std::u16string error;
    ErrorCode result = kSuccess;
    // Relinking skips the tag's placement, which is applied only after a fresh import succeeds.
    if (prefs.relinkPictures != 0 && item.CanRelinkTo(context->referenceURI, linkDownloads)) {
        result = item.RelinkPicture(context->referenceURI, &error, &context->downloadsFolder, downloadFlags);
    } else {
        result = item.PlacePicture(context->referenceURI, &error, linkDownloads, &context->downloadsFolder,
                                   downloadFlags);
        if (result == kSuccess) ApplyPicturePlacement(item, tag.picturePlacement);
    }
    if (result == kSuccess) return 1;
    // Tested before the logging and the proxy, so a cancelled download gets neither.
    if (result.Get() == kDownloadCancelled) return 0;
    const ustring errorText(error);
    LogMessage(log, kLogError, &item, -1, -1, kMsgPictureImportFailed, "uudut", tag.key, tag.fieldName, tag.subfield,
               shortened, errorText);
    PlaceProxy(item, reference);
    return 1;
}
