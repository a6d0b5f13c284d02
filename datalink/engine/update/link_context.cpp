// CreateLinkContext and FreeLinkContext: the context one update walk shares.
#include "datalink/engine/update/link_context.h"

#include <new>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/update/engine_agents.h"
#include "datalink/engine/update/update_walker.h"
#include "framework/text/char_classes.h"
#include "framework/text/stream_agent.h"
#include "framework/text/text_stream.h"
#include "taggedtext/host/indesign_tag_putter.h"
#include "taggedtext/host/indesign_tag_scanner.h"

namespace {

// Character sets of a destination (those of delimited data files).
constexpr int32_t kCharsetMacRoman = 0;
constexpr int32_t kCharsetUtf8 = 2;

int16_t FailContext(std::unique_ptr<LinkContext>& holder, ZuMessageLog* log) {
    holder.reset();
    LogMessage(log, kLogFatalError, nullptr, -1, -1, kMsgContextOutOfMemory, "");
    return 0;
}

void SetFolders(LinkContext& context, const DataDescriptor* dd, XDocument* document) {
    ZuFile file;
    if (document != nullptr && document->GetFile(file) && context.baseFolder.SetToParentOf(file) == kMacNoError) {
        // the document's folder
    } else if (dd != nullptr) {
        context.baseFolder.Assign(dd->ddSetFolder);
    } else {
        context.baseFolder.Clear();
    }
    const CatalogPrefsRecord& prefs = SessionPrefs();
    context.downloadsFolder.Assign(prefs.downloadsFolderPlace != 0 && dd != nullptr ? dd->ddSetFolder
                                                                                     : context.baseFolder);
    ZuFile downloads;
    downloads.Assign(context.downloadsFolder);
    const std::u16string_view name(prefs.downloadsFolderName,
                                   std::char_traits<char16_t>::length(prefs.downloadsFolderName));
    if (downloads.ResolveRelativePath(name) == kMacNoError) context.downloadsFolder.Assign(downloads);
}

// The styles and definitions of the tags-initialization text, scanned once so that every value
// of the walk starts from them. The scan's result is not looked at: a damaged text was
// reported when the descriptor was read.
void ScanTagsInitialization(LinkContext& context, const DataDescriptor* dd, XDocument* document) {
    if (dd == nullptr || !dd->tagsInitText) return;
    const std::string& bytes = *dd->tagsInitText;
    std::size_t length = bytes.size();
    if (length > 0 && bytes[length - 1] == 0) --length;
    ZuMemoryStreamAgent agent(bytes.data(), bytes.data() + length);
    agent.encoding = kZuEncodingWindows1252;
    ZuTextStream input(&agent, 0);
    context.scanner->SetFlags(3);
    TagsInitScannerAgent tagsInit(document, dd);
    (void)context.scanner->Scan(input, &tagsInit);
}

}  // namespace

int16_t CreateLinkContext(std::unique_ptr<LinkContext>& holder, const DataDescriptor* dd, XDocument* document,
                          const DataSource* destination, ZuMessageLog* log) {
    holder.reset(new (std::nothrow) LinkContext);
    if (!holder) return FailContext(holder, log);
    LinkContext& context = *holder;
    GetLocaleNumberSeparators(&context.thousandsSeparator, &context.decimalSeparator, &context.centsSign);
    SetFolders(context, dd, document);
    // The Tivra pair is not there yet: a Tivra descriptor's walk cannot be made.
    if (dd != nullptr && dd->tagFormat == kDDTivraTags) return FailContext(holder, log);
    if (document == nullptr) return FailContext(holder, log);
    context.scanner.reset(new (std::nothrow) InDesignTagScanner(*document));
    context.putter.reset(new (std::nothrow) InDesignTagPutter(-1));
    if (!context.scanner || !context.putter) return FailContext(holder, log);
    ScanTagsInitialization(context, dd, document);
    if (destination != nullptr) {
        context.putter->SetEncoding(destination->charset == kCharsetUtf8       ? kZuEncodingUtf8
                                    : destination->charset == kCharsetMacRoman ? kZuEncodingMacRoman
                                                                              : kZuEncodingWindows1252);
    }
    context.globalFields = GlobalFieldTable{};
    context.writtenGlobals = WrittenGlobalsList{};
    return 1;
}

void FreeLinkContext(std::unique_ptr<LinkContext>& holder) {
    if (!holder) return;
    // The putter and scanner go first: the scanner's attributes refer to the document.
    holder->putter.reset();
    holder->scanner.reset();
    holder.reset();
}
