// Picture placement and fitting: placing a file or a web URL into a frame (downloading it when
// the import cannot read it), relinking, fitting a frame to its text or picture, and naming
// placed pictures after their source.
#include "framework/document/picture_placement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "framework/document/zu_page_item.h"
#include "framework/document/zu_process_command.h"
#include "framework/files/file_uris.h"
#include "framework/files/memory_xfer_bytes.h"
#include "framework/files/zu_file.h"
#include "framework/net/url_downloads.h"
#include "framework/text/times.h"
#include "host/compose/text_frames.h"
#include "host/compose/text_lines.h"
#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/pm_stream.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/core/status_and_progress.h"
#include "host/layout/graphic_attributes.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/page_item_data.h"
#include "host/links/links.h"
#include "host/links/place.h"
#include "host/tables/tables.h"

namespace {

// Lengths closer than this count as equal, so rounding alone never resizes a frame, and a picture
// side shorter than this counts as zero and is not divided by.
constexpr double kTolerance = 1e-8;
// What the framework passes to the link manager's and link utility's resource look-ups.
constexpr int32_t kResourceFlags = 257;

// The pointer can be null, so callers test it before use.
template <class T>
InterfacePtr<T> Utils() {
    return InterfacePtr<T>(static_cast<T*>(UtilsBoss::QueryUtils(T::kIID)));
}

// Holds the application's 16-bit setting (status area op 15/16) at a value while it lives.
class ApplicationSettingScope {
public:
    // When the session, the application or its status interface is absent, status_ stays null and
    // the scope does nothing, at either end.
    explicit ApplicationSettingScope(int16_t value) {
        ISession* session = GetExecutionContextSession();
        InterfacePtr<IApplication> application(session ? session->QueryApplication() : nullptr);
        status_ = InterfacePtr<IStatusAndProgress>(application.get(), IStatusAndProgress::kIID);
        if (!status_) return;
        previous_ = status_->GetApplicationSetting();
        status_->SetApplicationSetting(value);
    }
    // Runs on every way out of the block. Each scope puts back the value it found, so scopes may
    // nest.
    ~ApplicationSettingScope() {
        if (status_) status_->SetApplicationSetting(previous_);
    }
    // A copy would put the previous value back a second time, perhaps after someone else had set
    // another.
    ApplicationSettingScope(const ApplicationSettingScope&) = delete;
    ApplicationSettingScope& operator=(const ApplicationSettingScope&) = delete;

private:
    InterfacePtr<IStatusAndProgress> status_;
    int16_t previous_ = 0;
};

struct PlaceOptions {
    int16_t option5 = 0, option6 = 0, option12 = 0;
};

// Asks the first provider registered for the service. If the registry, the provider or its
// interface is missing, all three options stay 0 and the import goes ahead with those.
PlaceOptions ReadPlaceOptions() {
    PlaceOptions options;
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    InterfacePtr<IK2ServiceProvider> provider(registry ? registry->QueryNthServiceProvider(kPlaceOptionsService, 0)
                                                       : nullptr);
    InterfacePtr<IPlaceOptions> values(provider, IPlaceOptions::kIID);
    if (values) options = {values->GetOption5(), values->GetOption6(), values->GetOption12()};
    return options;
}

// Imports a URI; the place buffer then holds the picture.
ErrorCode Import(IDataBase* db, const URI& uri, const PlaceOptions& options, int16_t* flag) {
    InterfacePtr<IImportUtils> import = Utils<IImportUtils>();
    if (!import) return kFailure;
    // The call needs somewhere to put this count; nothing here uses it.
    int32_t count = 0;
    return import->ImportURI(db, uri, 0, options.option5, options.option6, options.option12, flag, &count);
}

// The place buffer hangs on the database's root object and holds what the last import left there,
// so ask for it only after Import has succeeded.
UID BufferedItem(IDataBase* db) {
    InterfacePtr<IPlaceBuffer> buffer(db, db->GetRootUID());
    return buffer ? buffer->GetItem() : kInvalidUID;
}

InterfacePtr<ILinkManager> LinkManager(IDataBase* db) { return InterfacePtr<ILinkManager>(db, db->GetRootUID()); }

// The end of a failed operation: the sequence (when one is open) is aborted, the host's text
// of the failure goes to the caller's empty error text, and the global error code is cleared.
// hostText stands for the host's global error string where the failure has a text of its own.
ErrorCode Fail(ICommandSequence* sequence, ErrorCode code, std::u16string* error, const std::u16string& hostText = {}) {
    // The abort comes before the text look-up and the clearing of the global code, so an error the
    // abort itself might set is cleared as well.
    if (sequence != nullptr) CmdUtils::AbortCommandSequence(sequence);
    PMString text = hostText.empty() ? ErrorUtils::PMGetErrorString(code) : PMString(std::u16string_view(hostText));
    text.Translate();
    // A text the caller already has is kept; only an empty one is filled.
    if (error != nullptr && error->empty()) error->append(text.View());
    // The failure travels in the return value. Left set, the global code would still be standing
    // when the caller starts its next operation.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return code;
}

// The picture link of a download is made independent of the download's file (embedded), or
// pointed at the web location in its file form.
ErrorCode AdjustDownloadLink(IDataBase* db, const URI& workingURL, bool linkDownloads, bool hasFolder) {
    InterfacePtr<ILinkUtils> linkUtils = Utils<ILinkUtils>();
    InterfacePtr<ILinkFacade> facade = Utils<ILinkFacade>();
    if (!linkUtils || !facade) return kFailure;
    // The picture is still in the place buffer here, so this has to run after the import and
    // before PlaceItem.
    const UID link = linkUtils->GetLink(db, BufferedItem(db));
    if (link == kInvalidUID) return kSuccess;
    const UIDRef linkRef(db, link);
    // Without linkDownloads the picture is embedded. With it, and without a folder, it is embedded
    // only if the link may not become a web location. A caller with both linkDownloads and a
    // folder has no need of this function, as its link may stay on the downloaded file.
    const bool embed = !linkDownloads || (!hasFolder && !facade->WebLocationsAllowed(linkRef));
    if (embed) return facade->EmbedLinks(UIDList(linkRef), 1);

    const URI fileForm = FileFormOfURL(workingURL);
    InterfacePtr<ILink> pictureLink(db, link);
    InterfacePtr<ILinkResource> current(db, pictureLink ? pictureLink->GetResource() : kInvalidUID);
    InterfacePtr<ILinkManager> manager = LinkManager(db);
    if (!pictureLink || !current || !manager) return kSuccess;
    // Looks for a picture already linked to the same location: same file form, same resource ID,
    // state normal. The search runs from the end of the list and stops at the first match.
    UIDList links(db);
    manager->GetLinks(&links);
    UID match;
    for (std::size_t i = links.size(); i-- > 0 && match == kInvalidUID;) {
        InterfacePtr<ILink> other(db, links[i]);
        InterfacePtr<ILinkResource> resource(db, other ? other->GetResource() : kInvalidUID);
        if (resource && resource->GetURI() == fileForm && resource->GetId() == current->GetId() &&
            other->GetState() == kLinkNormal)
            match = other->GetResource();
    }
    // With a match the new picture shares the existing resource, and no second web location is
    // made for the same source.
    if (match != kInvalidUID) {
        UIDList users(db);
        manager->GetResourceLinks(match, &users);
        // A resource that no link uses offers no object to share from, so the new link stays as
        // the import made it.
        if (users.empty()) return kSuccess;
        InterfacePtr<ILink> first(db, users[0]);
        return first ? linkUtils->ShareResource(db, first->GetObject(), pictureLink->GetObject()) : kSuccess;
    }
    // A URI that cannot be rewritten leaves the resource naming the download.
    if (facade->MakeWebLocation(linkRef) == kSuccess) (void)RewriteLinkResourceURI(db, pictureLink->GetResource(), fileForm);
    // A refused web location leaves the picture linked to the download, as the host made it.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return kSuccess;
}

// How far the frame's stroke reaches past its path on each side, by its alignment: half the
// weight when centred (0, or no alignment), none for 2, the whole weight otherwise.
double StrokeAllowance(const ZuPageItem& item) {
    // Each missing interface, and a weight that cannot be read, counts as no stroke and gives 0.
    InterfacePtr<IGraphicAttributes> attrs(item.GetDataBase(), item.GetUID());
    InterfacePtr<IGraphicAttributeUtils> utils = Utils<IGraphicAttributeUtils>();
    double weight = 0;
    if (!attrs || !utils || utils->GetStrokeWeightValue(attrs, &weight) != kSuccess) return 0;
    if (weight == 0) return 0;
    InterfacePtr<IGraphicAttrValue> alignment(
        static_cast<IGraphicAttrValue*>(attrs->QueryAttribute(kStrokeAlignmentAttr, IGraphicAttrValue::kIID)));
    // For a weight of 4, code 0 gives 2, code 2 gives 0, and code 1 or any other gives 4.
    const int32_t code = alignment ? alignment->GetInt32Value() : 0;
    if (code == 0) return weight / 2;
    return code == 2 ? 0 : weight;
}

// The height of a single-column frame's text: its composed lines down to the last line's
// bottom, and what the runs of the last line reach below it (at least 2 points). -2 for
// overset text.
int32_t TextHeight(ITextFrameColumn* column, double* height) {
    InterfacePtr<ITextFrameList> frames(column->QueryFrameList());
    if (!frames) return -1;
    // The heights below are read from composed text, so damaged parcels are composed first;
    // otherwise the result would describe the text before its last change.
    if (frames->GetFirstDamagedParcel() >= 0) {
        InterfacePtr<ITextComposer> composer(frames, ITextComposer::kIID);
        if (composer) composer->RecomposeThread();
    }
    InterfacePtr<ITextModel> model(frames->QueryTextModel(0, 0, 0));
    if (!model) return -1;
    const TextIndex start = column->TextStart();
    const int32_t span = column->TextSpan();
    TextIndex threadStart = 0;
    const int32_t threadLength = model->GetThreadSpan(start, &threadStart);
    // The thread's last character may lie outside the column without counting as overset. For a
    // thread from 0 with length 101, a column from 0 with span 100 passes (100 < 100 is false),
    // while a span of 99 returns -2.
    if (start + span < threadStart + threadLength - 1) return -2;

    InterfacePtr<ITextParcelLayout> layout(frames, ITextParcelLayout::kIID);
    InterfacePtr<ITextParcelShape> parcel(layout ? layout->QueryParcelAt(start) : nullptr);
    const double textHeight = parcel ? parcel->GetTextBounds().Height() : 0;

    // The starting value is the minimum: a smaller descent, or a last line that cannot be read,
    // still adds 2 points.
    double largest = 2;
    InterfacePtr<ITextLineAccess> lines(frames, ITextLineAccess::kIID);
    const ITextLineFinder* finder = lines ? lines->GetLineFinder() : nullptr;
    // The line that holds the column's last character; the column is known to have one, since
    // FitFrameToContent turns away a span of 0 before calling.
    InterfacePtr<ITextLine> last(finder ? finder->QueryLineAt(start + span - 1) : nullptr);
    InterfacePtr<IParagraphAccess> paragraphs(model, IParagraphAccess::kIID);
    if (last && paragraphs) {
        // The line's last character is left out. A line of one character therefore has no run to
        // visit, and the allowance stays at 2.
        const TextIndex end = last->GetStart() + last->GetSpan() - 1;
        for (TextIndex at = last->GetStart(); at < end;) {
            InterfacePtr<ITextLine> run(static_cast<ITextLine*>(paragraphs->QueryComposedLine(at)));
            InterfacePtr<ITextFrameLine> style(run ? run->QueryFrameLine() : nullptr);
            if (!style) break;
            TextLinePosition position;
            run->GetPosition(&position);
            const double value = style->GetDescent(position);
            if (value > largest + kTolerance) largest = value;
            // Jumps to the end of the run, but by at least one character, so an empty run cannot
            // keep the loop in place.
            at = std::max(at + 1, position.runStart + position.runSpan);
        }
    }
    *height = textHeight + largest;
    return 0;
}

}  // namespace

// ---- Placement ----

UID ZuPageItem::GetPlaceTargetUID() const {
    // Returns the existing picture if there is one, else the frame or cell content itself. The
    // answer changes once a picture has been placed, so callers look it up afresh instead of
    // keeping it.
    if (GetDataBase() == nullptr) return kInvalidUID;
    UID target = GetUID();
    if (IsTableCell()) {
        // A cell's pictures go into its content object, which only a graphic cell has.
        InterfacePtr<ITableUtils> tables(Utils<ITableUtils>());
        InterfacePtr<ITableModel> model(QueryHostTableModel());
        target = tables && model ? tables->GetGraphicContentUID(::GetUIDRef(model.get()), GetGridID()) : kInvalidUID;
        if (target == kInvalidUID) return kInvalidUID;
    }
    InterfacePtr<IHierarchy> hierarchy(GetDataBase(), target);
    // A first child is the picture already there, and placing onto it replaces it.
    if (hierarchy && hierarchy->GetChildCount() > 0) return hierarchy->GetChildUID(0);
    return target;
}

ErrorCode ZuPageItem::PlacePicture(const URI& uri, std::u16string* error, bool linkDownloads, const ZuFile* folder,
                                   uint32_t downloadFlags) const {
    IDataBase* db = GetDataBase();
    if (db == nullptr) return Fail(nullptr, kFailure, error);
    // One sequence spans import, link adjustment and placing, so a failure at any step takes back
    // the earlier ones too. From here on, each failing exit must pass the sequence to Fail.
    ICommandSequence* sequence = CmdUtils::BeginAbortableCmdSeq();
    // Read once, so that the direct import and the one after a download use the same options.
    const PlaceOptions options = ReadPlaceOptions();
    // Filled in by whichever import succeeds and handed on to PlaceItem.
    int16_t flag = 0;
    // Starts as the caller's URI and becomes the download's final URL, which then serves for both
    // the link and the label.
    URI working = uri;
    // -1 means that nothing was downloaded, and then no label is written.
    int64_t fileTime = -1;
    ErrorCode result = kSuccess;
    {
        // The block ends the scope right after the import, so the application's setting is back to
        // normal during a download.
        ApplicationSettingScope scope(1);
        result = Import(db, working, options, &flag);
    }
    // Only these two errors are worth a download, and only for a URI that is not a file; a missing
    // local file fails at once.
    if ((result == kFileNotFoundError || result == kPictureFormatError) && !IsFileURI(uri)) {
        // The first import's error is dealt with by the download and must not stay behind for the
        // commands that follow.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        DownloadRecord* record = nullptr;
        std::u16string downloadError;
        // The folder is passed on only if the picture is to stay linked to the file; otherwise the
        // download gets no folder.
        const DownloadResult downloaded = DownloadURL(*GetDocument(), &record, uri, &downloadError,
                                                      linkDownloads ? folder : nullptr, downloadFlags);
        if (downloaded != kDownloadOK || record == nullptr)
            return Fail(sequence, ErrorCode(downloaded != kDownloadOK ? downloaded : kFailure.Get()), error, downloadError);
        fileTime = record->fileTime;
        working.SetURI(record->finalURL);
        ApplicationSettingScope scope(1);
        result = Import(db, record->localFile, options, &flag);
        // With both linkDownloads and a folder the link is left on the downloaded file. In the
        // other cases it is embedded or turned into a web location.
        if (result == kSuccess && (!linkDownloads || folder == nullptr))
            result = AdjustDownloadLink(db, working, linkDownloads, folder != nullptr);
    }
    if (result == kSuccess) {
        InterfacePtr<IImportUtils> import = Utils<IImportUtils>();
        UIDList placed(db);
        result = import ? import->PlaceItem(db, GetPlaceTargetUID(), BufferedItem(db), flag, &placed) : kFailure;
    }
    if (result != kSuccess) return Fail(sequence, result, error);
    // The frame is named, not the place target: a target that was the frame's former picture
    // is gone once the new one is placed. A cell's picture, which no frame holds, is named
    // itself: the place target now.
    if (fileTime != -1) LabelPlacedPicture(db, IsTableCell() ? GetPlaceTargetUID() : GetUID(), working, fileTime);
    const ErrorCode ended = CmdUtils::EndCommandSequence(sequence);
    // The sequence has been ended by now, so Fail gets null and does not abort it a second time.
    if (ended != kSuccess) return Fail(nullptr, ended, error);
    return kSuccess;
}

ErrorCode ZuPageItem::RelinkPicture(const URI& uri, std::u16string* error, const ZuFile* folder,
                                    uint32_t downloadFlags) const {
    IDataBase* db = GetDataBase();
    InterfacePtr<ILinkUtils> linkUtils = Utils<ILinkUtils>();
    InterfacePtr<ILinkFacade> facade = Utils<ILinkFacade>();
    // A null database or missing link utility gives no link, which the next test reports as
    // kNoLinkError before any sequence is opened.
    const UID link = db != nullptr && linkUtils ? linkUtils->GetLink(db, GetUID()) : kInvalidUID;
    if (link == kInvalidUID || !facade) return Fail(nullptr, kNoLinkError, error);
    ICommandSequence* sequence = CmdUtils::BeginAbortableCmdSeq();
    InterfacePtr<ILinkManager> manager = LinkManager(db);
    if (!manager) return Fail(sequence, kFailure, error);
    // The URI is tried as it stands first; a download follows only if the link manager has no
    // resource for it.
    UID resource = manager->GetResourceForURI(uri, kResourceFlags);
    if (resource == kInvalidUID) {
        if (IsFileURI(uri)) return Fail(sequence, kFailure, error);
        // The relinked picture will point at the downloaded file, so a folder to hold it is
        // required here, unlike in PlacePicture, which can embed.
        if (folder == nullptr) return Fail(sequence, kNoDownloadsFolderError, error);
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        DownloadRecord* record = nullptr;
        std::u16string downloadError;
        const DownloadResult downloaded = DownloadURL(*GetDocument(), &record, uri, &downloadError, folder, downloadFlags);
        if (downloaded != kDownloadOK || record == nullptr)
            return Fail(sequence, ErrorCode(downloaded != kDownloadOK ? downloaded : kFailure.Get()), error, downloadError);
        // The link goes to the local copy, not to the web URI that the first look-up refused.
        resource = manager->GetResourceForURI(record->localFile, kResourceFlags);
        if (resource == kInvalidUID) return Fail(sequence, kFileNotFoundError, error);
    }
    const UIDRef linkRef(db, link);
    InterfacePtr<ILink> current(db, link);
    ErrorCode result = kSuccess;
    // The picture already uses this resource, so there is nothing to relink. The resource is
    // checked again, and the picture updated only if that shows it to be out of date.
    if (current && current->GetResource() == resource) {
        result = manager->CheckResource(resource, 1);
        if (result == kSuccess && facade->IsOutOfDate(linkRef, 0)) {
            UID updated;
            result = facade->UpdateLink(linkRef, 0, 0, &updated);
        }
    } else if (!facade->CanRelink(linkRef)) {
        result = kCannotRelinkError;
    } else {
        InterfacePtr<ILinkResource> target(db, resource);
        UID relinked;
        result = target ? facade->Relink(linkRef, target->GetURI(), 0, &relinked) : kFailure;
        // A failed relink gives back the resource obtained above before the sequence is aborted.
        if (result != kSuccess) manager->ReleaseResource(resource);
    }
    if (result != kSuccess) return Fail(sequence, result, error);
    const ErrorCode ended = CmdUtils::EndCommandSequence(sequence);
    if (ended != kSuccess) return Fail(nullptr, ended, error);
    return kSuccess;
}

bool ZuPageItem::CanRelinkTo(const URI& uri, bool allowDownload) const {
    IDataBase* db = GetDataBase();
    InterfacePtr<ILinkUtils> linkUtils = Utils<ILinkUtils>();
    const UID link = db != nullptr && linkUtils ? linkUtils->GetLink(db, GetUID()) : kInvalidUID;
    InterfacePtr<ILink> current(db, link);
    // An item whose link names no resource cannot be relinked, whatever the URI.
    if (!current || current->GetResource() == kInvalidUID) return false;
    // A resource the look-up makes is not kept.
    ICommandSequence* sequence = CmdUtils::BeginAbortableCmdSeq();
    InterfacePtr<ILinkManager> manager = LinkManager(db);
    const bool found = manager && manager->GetResourceForURI(uri, kResourceFlags) != kInvalidUID;
    CmdUtils::AbortCommandSequence(sequence);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    // For a web URI that was not found, allowDownload alone decides. No download is tried, so true
    // does not promise that RelinkPicture will succeed.
    return found || (!IsFileURI(uri) && allowDownload);
}

// ---- Fitting ----

int32_t ZuPageItem::FitFrameToContent(bool fitWidth, bool scaleToWidth, double horizontalPadding, double minWidth,
                                      bool fitHeight, bool scaleToHeight, double verticalPadding, double minHeight,
                                      bool keepWithinCurrentSize) const {
    // Results: 0 for success, -1 for no content to measure, -2 for overset text or a size above
    // the upper limit, -3 for a combination this kind of frame does not support, and -5 for an
    // item that is no frame or a change that failed.
    IDataBase* db = GetDataBase();
    InterfacePtr<IFrameData> frame(db, GetUID());
    if (!frame) return -5;
    ZuBounds bounds = GetSpreadBounds();
    // The size before any change; the shifts and comparisons below rely on it after bounds has
    // been altered.
    const double W = bounds.right - bounds.left, H = bounds.bottom - bounds.top;
    const double upperW = keepWithinCurrentSize ? W : GetMaxLayoutWidth();
    const double upperH = keepWithinCurrentSize ? H : GetMaxLayoutHeight();
    // Capped by the upper limit, so the two cannot cross: a minimum of 200 with an upper limit of
    // 150 becomes 150.
    const double lowerW = std::min(minWidth, upperW), lowerH = std::min(minHeight, upperH);
    const double v = StrokeAllowance(*this);
    // Counted for both sides. A stroke allowance of 1 and a padding of 3 add 2 * (1 + 3) = 8.
    const double X = 2 * (v + horizontalPadding), Y = 2 * (v + verticalPadding);

    // An empty value means that side is not to be fitted, which differs from a computed size.
    std::optional<double> newWidth, newHeight;
    ICommandSequence* sequence = nullptr;
    // Text frames are handled first, then graphic frames. A frame that is neither skips both
    // branches and can only be shifted by the steps further down.
    InterfacePtr<ITextFrameColumn> column(db, frame->GetTextContentUID());
    if (column) {
        if (fitWidth && fitHeight) return -3;
        if (column->TextSpan() <= 0) return -1;
        InterfacePtr<ITextColumns> columns(column, ITextColumns::kIID);
        // Text can be fitted in height alone, and only in a single column, because TextHeight
        // measures just one.
        if (fitWidth || scaleToWidth || scaleToHeight || (columns && columns->GetColumnCount() > 1)) return -3;
        if (fitHeight) {
            double text = 0;
            if (const int32_t r = TextHeight(column, &text); r != 0) return r;
            InterfacePtr<ITextInset> inset(db, GetUID());
            const TextInsets in = inset ? inset->GetInsets() : TextInsets{};
            // A text height of 100, a Y of 8 and insets of 5 above and below give 118.
            newHeight = text + Y + in.top + in.bottom;
        }
    } else if (frame->IsGraphicFrame()) {
        if (scaleToWidth && scaleToHeight) return -3;
        if (!frame->HasContent()) return -1;
        const UIDRef content = GetContentRef();
        InterfacePtr<IImageGeometry> image(content, IImageGeometry::kIID);
        InterfacePtr<IGeometry> geometry(content, IGeometry::kIID);
        InterfacePtr<ITransform> transform(content, ITransform::kIID);
        if (!transform || (!image && !geometry)) return -1;
        // These bounds are multiplied by a scale below, so they must be the picture's size before
        // scaling.
        const PMRect box = image ? image->GetBounds() : geometry->GetInnerBounds();
        const double cw = box.Width(), ch = box.Height();
        // 0 stands for no new scale, in which case the fit uses the scale the picture already has.
        double s = 0;
        // A picture without width or height cannot be scaled to anything.
        if (scaleToWidth && cw >= kTolerance) s = std::clamp((W - X) / cw, 0.001, 10.0);
        // With H = 108, Y = 8 and a picture 200 high the scale is 100 / 200 = 0.5. Padding larger
        // than the frame would make it negative; the clamp then gives 0.001.
        if (scaleToHeight && ch >= kTolerance) s = std::clamp((H - Y) / ch, 0.001, 10.0);
        // A picture 400 wide at scale 0.5 with X = 8 gives 208. The 0.25 floor applies to the
        // picture's share, before stroke and padding are added.
        if (fitWidth) newWidth = std::max(0.25, cw * (s != 0 ? s : transform->GetXScale())) + X;
        if (fitHeight) newHeight = std::max(0.25, ch * (s != 0 ? s : transform->GetYScale())) + Y;
        if (s != 0) {
            // The scale is applied before it is known whether the frame can take the new size. The
            // sequence lets a failed fit undo it; without a fitted side there is no resize to wait
            // for.
            if (newWidth || newHeight) sequence = CmdUtils::BeginAbortableCmdSeq();
            ScaleContent(s, s);
        }
    }

    bool changed = false;
    // A frame that starts left of 0 is moved, not cut: -10 to 90 becomes 0 to 100. This happens
    // even if no fit was asked for.
    if (bounds.left < 0) {
        bounds.left = 0;
        bounds.right = W;
        changed = true;
    }
    if (bounds.top < 0) {
        bounds.top = 0;
        bounds.bottom = H;
        changed = true;
    }
    int32_t result = 0;
    if (newHeight) {
        // The minimum is applied before the upper limit is tested, so a result of -2 comes from
        // the content's size, never from the minimum.
        const double h = std::max(lowerH, *newHeight);
        if (h > upperH) {
            result = -2;
        } else if (std::fabs(h - H) >= kTolerance) {
            bounds.bottom = bounds.top + h;
            changed = true;
        }
    }
    if (newWidth) {
        const double w = std::max(lowerW, *newWidth);
        if (w > upperW) {
            // A side that is too large is left alone, but the other side and the shift to 0 still
            // go into bounds. With no sequence open they are applied although the result is -2.
            result = -2;
        } else if (std::fabs(w - W) >= kTolerance) {
            bounds.right = bounds.left + w;
            changed = true;
        }
    }
    // Both sides and the shift are set in one call, and not at all when nothing differs.
    if (changed && !SetBounds(bounds, -1)) result = -5;
    if (sequence != nullptr) {
        // A fit that cannot be done leaves the picture's scale and the frame's size as they were.
        if (result < 0) {
            CmdUtils::AbortCommandSequence(sequence);
        } else if (CmdUtils::EndCommandSequence(sequence) != kSuccess) {
            ErrorUtils::PMSetGlobalErrorCode(kSuccess);
            result = -5;
        }
    }
    return result;
}

// ---- Placement values ----

namespace {
// The first character lands in the highest byte: "cntB" gives 0x636E7442. The casts to uint8_t
// keep a negative char from spreading its sign over the higher bytes.
constexpr uint32_t FourCC(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint8_t>(code[3]);
}
}  // namespace

// The table is indexed by the placement value, so its order must follow the placement constants.
// Placement 2 gives "cntB"; -1 or 9 falls back to the first entry.
uint32_t PicturePlacementScriptCode(int16_t placement) {
    static constexpr uint32_t kCodes[] = {FourCC("ppis"), FourCC("Dflt"), FourCC("cntB"), FourCC("ppfi"),
                                          FourCC("ppfa"), FourCC("ppaf"), FourCC("ppbf"), FourCC("ppfh")};
    return placement >= 0 && placement <= 7 ? kCodes[placement] : kCodes[0];
}

void ApplyPicturePlacement(const ZuPageItem& frame, int16_t placement) {
    // The picture is put at scale 1 first, so the result does not depend on how it was scaled
    // before.
    const auto atFullSize = [&frame] {
        frame.ScaleContent(1, 1);
    };
    switch (placement) {
        case kPlacementDefault:
        case kPlacementCentred:
            atFullSize();
            // Placement is best effort: a picture that cannot move stays where the scale left it.
            (void)frame.MoveContent(0, 0);
            if (placement == kPlacementCentred) frame.ApplyContentFitting(2);
            break;
        case kPlacementFitContent:
        case kPlacementFitProportional:
        case kPlacementFill:
            // The placement value is passed on as the fitting code, so these three constants have
            // to keep the same numbers as the fittings.
            frame.ApplyContentFitting(placement);
            break;
        case kPlacementFrameToContent:
        case kPlacementFitWidth: {
            atFullSize();
            const bool toWidth = placement == kPlacementFitWidth;
            // Frame-to-content fits both sides to the picture. Fit-to-width keeps the frame's
            // width, scales the picture to it and fits only the height.
            const int32_t r = frame.FitFrameToContent(!toWidth, toWidth, 0, 0, true, false, 0, 0, false);
            // With -2 the frame could not reach the wanted size but the picture is there, so it is
            // still centred. The other codes mean there is no usable picture or the change failed.
            if (r == 0 || r == -2) frame.CenterContent();
            break;
        }
        default:
            break;
    }
}

// ---- URIs, preferences, resources and names ----

URI FileFormOfURL(const URI& url) {
    if (IsFileURI(url)) return url;
    // Only host and path go into the result: an authority of host:8080 with the path /a/b.png
    // gives the file path /host/a/b.png.
    std::u16string host = url.GetComponent(kURIAuthority);
    // User information in front of the host is dropped, so it does not end up in the stored path.
    if (const std::size_t at = host.find(u'@'); at != std::u16string::npos) host.erase(0, at + 1);
    // An IPv6 literal keeps its colons; the port follows the closing bracket.
    const std::size_t bracket = host.find(u']');
    // The search starts at the bracket if there is one, so [::1]:80 becomes [::1] and is not cut
    // at its first colon.
    if (const std::size_t colon = host.find(u':', bracket == std::u16string::npos ? 0 : bracket);
        colon != std::u16string::npos)
        host.erase(colon);
    std::u16string path = url.GetComponent(kURIPath);
    // One trailing slash goes. A path that is only a slash becomes empty, which leaves just the
    // host.
    if (!path.empty() && path.back() == u'/') path.pop_back();
    URI form;
    form.SetComponent(kURIScheme, u"file");
    form.SetComponent(kURIPath, u"/" + host + path);
    return form;
}

ErrorCode SetPlacePreferences(int32_t number, int32_t option) {
    // A number below 1 counts as nothing to set, and is reported as success.
    if (number < 1) return kSuccess;
    int32_t code = 0;
    // Option 1 and unknown options keep code 0.
    switch (option) {
        case 0: code = 6; break;
        case 2: code = 5; break;
        case 3: code = 4; break;
        case 4: code = 3; break;
        default: break;
    }
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IWorkspace> workspace(session ? session->QueryWorkspace() : nullptr);
    InterfacePtr<IPlacePrefs> current(workspace, IPlacePrefs::kIID);
    if (!current) return kFailure;
    // Equal preferences need no command, so none is processed.
    if (current->GetNumber() == number && current->GetCode() == code) return kSuccess;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPlacePrefsCmdBoss));
    InterfacePtr<IPlacePrefs> data(cmd, IPlacePrefs::kIID);
    if (!cmd || !data) return kFailure;
    cmd->SetUndoability(ICommand::kAutoUndo);
    // The copy must come before Set: it carries over the preferences this function does not
    // change, and after Set it would overwrite the new values.
    data->CopyFrom(*current);
    data->Set(number, code);
    return CmdUtils::ProcessCommand(cmd);
}

namespace {

std::string SerialisedURI(const URI& uri) {
    InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamWrite());
    if (!stream) return {};
    // ReadWrite serves for reading as well as writing and so needs an object it may change; the
    // caller's URI is const.
    URI copy = uri;
    copy.ReadWrite(stream);
    return StreamUtil::GetMemoryStreamBytes(stream);
}

}  // namespace

// Writes the resource to memory, swaps the bytes of its old URI for those of the new one and reads
// the result back, so the rest of its data stays as it was. Until that final read the resource
// itself is untouched.
bool RewriteLinkResourceURI(IDataBase* db, UID resource, const URI& uri) {
    InterfacePtr<ILinkResource> link(db, resource);
    if (!link) return false;
    const std::string before = SerialisedURI(link->GetURI());
    const std::string after = SerialisedURI(uri);
    // An empty form means that the URI could not be written, and there would be nothing to find or
    // to put in.
    if (before.empty() || after.empty()) return false;
    ZuMemoryXferBytes xfer;
    if (!WritePersistentObject(&xfer, UIDRef(db, resource), ILinkResource::kIID)) return false;
    // The data is the implementation's ID, then what the implementation wrote.
    constexpr uint32_t kIDLength = sizeof(uint32_t);
    const ZuMemoryBlock* block = xfer.GetBlock();
    if (block == nullptr || block->length < kIDLength) return false;
    const uint32_t stored = block->length - kIDLength;
    const uint8_t* payload = block->Bytes() + kIDLength;
    // The stored data must begin with the old URI and go on after it; otherwise the layout is not
    // the expected one and nothing is changed. The length is tested first so that memcmp stays
    // inside the block.
    if (stored <= before.size() || std::memcmp(payload, before.data(), before.size()) != 0) return false;
    // The range starts after the 4-byte ID. A return of 0 alone is not taken as failure; the
    // stream's state has to confirm it.
    if (xfer.ReplaceRange(kIDLength, before.size(), after.data(), after.size()) == 0 &&
        xfer.GetStreamState() == kStreamStateFailure)
        return false;
    // Reading back has to start at the implementation's ID, not where the replacement left the
    // position.
    xfer.Seek(0, kSeekFromStart);
    return ReadPersistentObject(UIDRef(db, resource), &xfer, ILinkResource::kIID, 1);
}

void LabelPlacedPicture(IDataBase* db, UID target, const URI& uri, int64_t fileTime) {
    PMString text(std::string_view(uri.GetURI()));
    if (fileTime != -1) {
        char buffer[40];
        // The label reads as the URI, a space, then the time in braces. ReadPictureLabel splits it
        // at the same marks, so the two must change together.
        text.Append(" {");
        text.Append(FormatIsoTime(buffer, sizeof buffer, static_cast<uint64_t>(fileTime)));
        text.Append("}");
    }
    // The label is data; a translatable string could be looked up as a key and replaced.
    text.SetTranslatable(false);
    InterfacePtr<IFrameData> frame(db, target);
    InterfacePtr<ITextColumns> content(frame ? frame->QueryTextFrame() : nullptr);
    InterfacePtr<ICommand> cmd;
    if (content) {
        cmd = InterfacePtr<ICommand>(CmdUtils::CreateCommand(kSetContentNameCmdBoss));
        InterfacePtr<IStringData> name(cmd, IStringData::kIID);
        InterfacePtr<IBoolData> option(cmd, IBoolData::kIID);
        if (!cmd || !name || !option) return;
        cmd->SetItemList(UIDList(UIDRef(db, ::GetUID(content))));
        name->Set(text);
        option->Set(false);
    } else {
        // A frame's picture is its one child; a target that is no frame is the picture (a cell's).
        InterfacePtr<IHierarchy> hierarchy(db, target);
        UID picture = target;
        if (frame) {
            // Only a graphic frame with exactly one child says clearly which item is the picture;
            // in other cases nothing is named.
            if (!hierarchy || !frame->IsGraphicFrame() || !frame->HasContent() || hierarchy->GetChildCount() != 1)
                return;
            picture = hierarchy->GetChildUID(0);
        } else if (!InterfacePtr<IPageItemName>(db, target)) {
            return;
        }
        cmd = InterfacePtr<ICommand>(CmdUtils::CreateCommand(kSetPageItemNameCmdBoss));
        InterfacePtr<IStringData> name(cmd, IStringData::kIID);
        if (!cmd || !name) return;
        cmd->SetItemList(UIDList(UIDRef(db, picture)));
        name->Set(text);
    }
    // A label that cannot be set leaves the picture unnamed, nothing else: no caller checks it.
    (void)ZuProcessCommand(cmd);
}

// Reads back what LabelPlacedPicture wrote, choosing the named object in the same way. False means
// that there is no name, or that it is not a URI.
bool ReadPictureLabel(IDataBase* db, UID uid, URI& uri, int64_t* fileTime) {
    if (db == nullptr) return false;
    // Stays the item itself when it is not a frame with one picture, as with the picture of a
    // table cell.
    UID named = uid;
    InterfacePtr<IFrameData> frame(db, uid);
    InterfacePtr<ITextColumns> content(frame ? frame->QueryTextFrame() : nullptr);
    InterfacePtr<IHierarchy> hierarchy(db, uid);
    if (content)
        named = content->GetContentUID();
    else if (frame && hierarchy && frame->IsGraphicFrame() && frame->HasContent() && hierarchy->GetChildCount() == 1)
        named = hierarchy->GetChildUID(0);
    PMString name;
    if (InterfacePtr<IContentName> contentName(db, named); contentName)
        name = contentName->GetName();
    else if (InterfacePtr<IPageItemName> itemName(db, named); itemName)
        name = itemName->GetName();
    if (name.empty()) return false;
    std::string text = name.GetUTF8String();
    // Searched from the end, so the same two characters earlier in the URI do not cut it short.
    if (const std::size_t brace = text.rfind(" {"); brace != std::string::npos) {
        // The time is written only if the label carries one. A caller that needs to tell the
        // difference sets its variable beforehand.
        if (fileTime != nullptr) {
            std::string time = text.substr(brace + 2);
            if (!time.empty() && time.back() == '}') time.pop_back();
            *fileTime = static_cast<int64_t>(ParseIsoTime(time.c_str()));
        }
        text.erase(brace);
    }
    uri.SetURI(text);
    // A name without a scheme, such as one typed by a user, gives false, but uri has been
    // overwritten with it by then.
    return uri.HasComponent(kURIScheme);
}

bool ZuPageItem::GetLinkURI(URI& uri) const {
    uri.ClearURI();
    IDataBase* db = GetDataBase();
    if (db == nullptr) return false;
    // A cell's picture lies in its content object, not under the cell.
    const UID item = IsTableCell() ? GetPlaceTargetUID() : GetUID();
    if (item == kInvalidUID) return false;
    // The label comes before the link because it keeps the web source of a downloaded picture,
    // even where the picture was embedded or its link names the local file.
    if (ReadPictureLabel(db, item, uri, nullptr)) return true;
    InterfacePtr<ILinkUtils> linkUtils = Utils<ILinkUtils>();
    InterfacePtr<ILinkResource> resource(db, linkUtils ? linkUtils->GetLinkResource(db, item) : kInvalidUID);
    // Also replaces whatever text a label that was not a URI left in uri; without a link resource
    // the result is empty.
    uri = resource ? resource->GetURI() : URI();
    return uri.HasComponent(kURIScheme);
}
