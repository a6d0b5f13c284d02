// The engine's tagged-text agents.
#include "datalink/engine/update/engine_agents.h"

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/key_resolution.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/update/file_references.h"
#include "datalink/engine/update/link_context.h"
#include "datalink/engine/update/update_messages.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/document/missing_picture.h"
#include "framework/document/page_item_info.h"
#include "framework/document/zu_page_item.h"
#include "framework/document/zu_process_command.h"
#include "framework/files/file_uris.h"
#include "framework/files/mac_files.h"
#include "framework/net/url_downloads.h"
#include "framework/story/attribute_sets.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/layout/page_item_data.h"

// ---- ZuTextOnlyTSAgent ----

ZuTextOnlyTSAgent::ZuTextOnlyTSAgent(XStory* story) : story_(story) {
    if (story_ != nullptr) story_->AddRef();
}

ZuTextOnlyTSAgent::~ZuTextOnlyTSAgent() {
    if (story_ != nullptr) story_->Release();
}

int32_t ZuTextOnlyTSAgent::Text(const char16_t* units, int32_t count) {
    // An empty or negative count is a success that leaves the story's range alone, while units
    // offered without a story are answered with kAgentTextRefused.
    if (count <= 0) return 0;
    return story_ != nullptr && story_->ReplaceRangeText(units, count) ? 0 : kAgentTextRefused;
}

// ---- XStoryTSAgent ----

XStoryTSAgent::XStoryTSAgent(XStory* story) : ZuTextOnlyTSAgent(story) {
    ClearTag(linkTag_);
    // The start is taken at construction, not in BeginText, and EndText compares against it to
    // learn whether anything was written. The story's range must therefore already stand at the
    // insertion point when the agent is made.
    if (story_ != nullptr) startPosition_ = paragraphStart_ = story_->GetRange()->first;
}

XStoryTSAgent::~XStoryTSAgent() = default;

// Lends the story's insertion attribute sets to the scanner, so that the attributes it changes are
// the ones the story inserts with. Without a story saved_ stays empty and EndText has nothing to
// give back.
int32_t XStoryTSAgent::BeginText(ZuTextAttributeMgr& attributes) {
    if (story_ == nullptr) return 0;
    saved_ = std::make_unique<ZuTextAttributeMgr>(attributes.ParagraphHalf().GetDocument());
    // The copy has to come before the two SetAttributeSet calls, which replace the scanner's own
    // sets in the manager.
    saved_->CopyFrom(attributes);
    attributes.ParagraphHalf().SetAttributeSet(story_->ParagraphHalf().GetAttributeSet());
    attributes.CharacterHalf().SetAttributeSet(story_->CharacterHalf().GetAttributeSet());
    // Remembers the link found at the insertion point. CharacterAttributesChanged puts it back
    // whenever a style change drops it.
    linkPresent_ = XStory::GetLinkTagAttribute(story_->CharacterHalf(), &linkTag_) ? 1 : 0;
    return 0;
}

// Moves the paragraph start to the current position and clears the pending mark, so EndText deals
// only with attribute changes made after the last paragraph end.
int32_t XStoryTSAgent::EndParagraph(ZuTextAttributeMgr&) {
    if (story_ != nullptr) paragraphStart_ = story_->GetRange()->first;
    paragraphPending_ = 0;
    return 0;
}

int32_t XStoryTSAgent::ParagraphAttributesChanged(ZuTextAttributeMgr& attributes) {
    paragraphPending_ = 1;
    // A paragraph change takes the character path too, so the link tag is also restored after it.
    return CharacterAttributesChanged(attributes);
}

int32_t XStoryTSAgent::CharacterAttributesChanged(ZuTextAttributeMgr& attributes) {
    // The tag is added only where none is present; one already in the attributes is left as it is,
    // and text that began without a link gains none.
    if (linkPresent_ != 0 && !XStory::GetLinkTagAttribute(attributes.CharacterHalf(), nullptr))
        (void)XStory::AddLinkTagAttribute(attributes.CharacterHalf(), linkTag_);
    return 0;
}

int32_t XStoryTSAgent::EndText(ZuTextAttributeMgr& attributes) {
    if (story_ != nullptr) {
        // An unmoved position means an empty value. Text is virtual, so in InjectionTSAgent the
        // anchor passes through the single-line rule, which does not alter it.
        if (story_->GetRange()->first == startPosition_) {
            // Nothing was written: the link keeps one character.
            const char16_t anchor = 0xFEFF;
            (void)Text(&anchor, 1);
        }
        // Read again here, since the anchor character may have moved the range.
        const int32_t position = story_->GetRange()->first;
        // A last paragraph with no EndParagraph still has its attribute change outstanding, which
        // is applied over the last character written. With paragraphStart_ 10 and position 15 the
        // range is 14 to 15; with both at 15 the paragraph holds no text and nothing is applied.
        if (paragraphPending_ != 0 && paragraphStart_ < position)
            (void)story_->ApplyStrandAttributes(position > 0 ? position - 1 : 0, position > 0 ? position : 0, false,
                                                true);
    }
    // Gives the scanner its own attributes back, with or without written text. The reset makes a
    // second call restore nothing.
    if (saved_) {
        attributes.MoveFrom(*saved_);
        saved_.reset();
    }
    return 0;
}

// Answers 0 even when the insertion fails, so the scan goes on; paragraphStart_ then keeps its
// value. After a success it becomes the start of the paragraph that now holds the insertion
// position.
int32_t XStoryTSAgent::HostTaggedText(const char16_t* text, int32_t length, int32_t flag) {
    if (story_ != nullptr && story_->InsertText(text, length, static_cast<int16_t>(flag)) == kSuccess)
        paragraphStart_ = story_->GetParagraphRange(story_->GetRange()->first).first;
    return 0;
}

// ---- InjectionTSAgent ----

InjectionTSAgent::InjectionTSAgent(const XPageItem& item, XStory* story, bool singleLine, const plom_multitag& tag,
                                   const DataDescriptor* dd, LinkContext* context, ZuMessageLog* log,
                                   const ustring& shortenedValue)
    : XStoryTSAgent(story),
      singleLine_(singleLine ? 1 : 0),
      item_(std::make_unique<XPageItem>(item)),
      tag_(tag),
      dd_(dd),
      context_(context),
      log_(log),
      shortenedValue_(shortenedValue) {}

InjectionTSAgent::~InjectionTSAgent() = default;

int32_t InjectionTSAgent::Text(const char16_t* units, int32_t count) {
    if (singleLine_ == 0 || count <= 0) return XStoryTSAgent::Text(units, count);
    // The units are the caller's and constant, so the change is made in a copy. Replacement is one
    // for one and count stays valid: "A\r\nB" remains four units, with two blanks in the middle.
    std::u16string line(units, static_cast<std::size_t>(count));
    for (char16_t& unit : line)
        if (unit == u'\r' || unit == u'\n') unit = u' ';
    return XStoryTSAgent::Text(line.data(), count);
}

int32_t InjectionTSAgent::EndParagraph(ZuTextAttributeMgr& attributes) {
    ComposePendingInlines();
    return XStoryTSAgent::EndParagraph(attributes);
}

int32_t InjectionTSAgent::EndText(ZuTextAttributeMgr& attributes) {
    // Frames of a last paragraph that had no EndParagraph are still waiting here, and are composed
    // before the base class restores the scanner's attributes.
    ComposePendingInlines();
    return XStoryTSAgent::EndText(attributes);
}

void InjectionTSAgent::ComposePendingInlines() {
    if (pendingInlines_.empty() || story_ == nullptr) return;
    story_->FinishEdits(10);
    for (UID frame : pendingInlines_) {
        // A frame that no longer yields an inline item is passed over.
        const ZuInlineItem anchored = ZuPageItem(story_->GetDocument(), frame).GetInlineItem();
        if (anchored.GetUID() != kInvalidUID) anchored.AlignTopToLine();
    }
    // Emptied so that the next paragraph end does not align the same frames again.
    pendingInlines_.clear();
}

// framework/document/picture_placement.h names its placement values as the link tag does, so
// the one function needed here is declared rather than the header included.
[[nodiscard]] ErrorCode SetPlacePreferences(int32_t number, int32_t option);

namespace {

// A frame made for a box that could not be anchored goes again; a frame the host will not
// delete stays on the pasteboard, which is no concern of the value's.
void DeleteFrame(const ZuPageItem& frame) {
    InterfacePtr<IPageItemDeletion> deletion(frame.GetDataBase(), frame.GetUID());
    InterfacePtr<ICommand> cmd(deletion ? deletion->CreateDeleteCmd(1) : nullptr);
    (void)ZuProcessCommand(cmd);
    // Clears the global error a refused deletion may have set, so that it is not taken for a
    // failure of later work.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

// A padding or minimum size the box leaves unset is none.
double SetOrZero(double value) { return value == kZuAnchorUnsetOffset ? 0 : value; }

}  // namespace

int32_t InjectionTSAgent::BeginItem(const ZuPageItemInfo& item, TivraItemContext& box) {
    if (item.frameKind != ZuBasePageItemInfo::kPictureFrameInfo || story_ == nullptr) return 0;
    // Counts picture boxes only, from 1 and including those refused below, so the number in a
    // message tells which picture box of the value is meant.
    const int32_t number = ++boxCount_;

    ustring reference(box.pictureFile);
    (void)ColonPathToWindowsPath(reference);
    const CatalogPrefsRecord& prefs = SessionPrefs();
    static const ZuFile kNoFolder;
    URI scratch;
    // With a context the resolved address is written into its referenceURI and remains there after
    // the call; the local one serves only when there is no context.
    URI& uri = context_ != nullptr ? context_->referenceURI : scratch;
    // The leading :: is needed: the class inherits a member of the same name, which would
    // otherwise hide the free function.
    const bool resolved =
        !reference.empty() && ::ResolveFileReference(uri, reference, context_ != nullptr ? &context_->baseFolder : nullptr,
                                                   dd_ != nullptr ? dd_->ddSetFolder : kNoFolder,
                                                   prefs.matchPartialNames != 0);

    const ustring ddName(dd_ != nullptr ? TagText(dd_->ddName) : std::u16string_view());
    // Taken before the frame is inserted, so every message for this box names the place where it
    // was met.
    const int32_t position = story_->GetRange()->first;
    const auto report = [&](LogSeverity level, LogMessageID message) {
        LogMessage(log_, level, item_.get(), position, position, message, "uuudud", ddName.c_str(), tag_.key,
                   tag_.fieldName, tag_.subfield, shortenedValue_.c_str(), number);
    };
    if (box.anchored == 0) {
        report(kLogError, kMsgUnanchoredFrame);
        return 0;
    }
    // An item that is itself a table cell or inline takes no anchored frame; the check comes
    // before CreateFrame, so there is nothing to delete.
    if (item_->IsTableCell() || item_->IsInline()) {
        report(kLogError, kMsgCantNestAnchoredFrame);
        return 0;
    }
    const ZuPageItem frame = ZuPageItem::CreateFrame(story_->GetDocument(), item);
    if (frame.GetUID() == kInvalidUID) {
        report(kLogError, kMsgCantCreateAnchoredFrame);
        return 0;
    }
    if (story_->InsertInlineItem(frame, &box.anchoring) == kInvalidUID) {
        DeleteFrame(frame);
        report(kLogError, kMsgCantAnchorFrame);
        return 0;
    }
    // Only top-aligned boxes wait for ComposePendingInlines; the others are finished with the
    // insertion.
    if (box.anchoring.topAligned != 0) AddPendingInline(frame.GetUID());
    // A box without a picture is complete as an empty anchored frame, and no message is logged.
    if (reference.empty()) return 0;

    if (!resolved) {
        // The anchored frame stays in the text even without its picture: it shows the proxy, or is
        // emptied when the proxy cannot be placed. The message is logged in both cases.
        if (!ZuPageItem::PlaceMissingPictureProxy(frame, kMissingPictureResourceID, reference.c_str(),
                                                  static_cast<int32_t>(reference.size()),
                                                  GetFileTypeOfPath(reference), nullptr))
            frame.RemoveContent();
        LogMessage(log_, kLogError, item_.get(), position, position, kMsgCantFindBoxPicture, "uuududt", ddName.c_str(),
                   tag_.key, tag_.fieldName, tag_.subfield, shortenedValue_.c_str(), number, reference);
        return 0;
    }
    // Preferences the host will not take leave the session's as they were.
    (void)SetPlacePreferences(box.placePreferencesNumber, box.placePreferencesOption);
    std::u16string error;
    static const ZuFile kNoDownloads;
    const ErrorCode placed =
        frame.PlacePicture(uri, &error, prefs.downloadURLs != 0,
                           context_ != nullptr ? &context_->downloadsFolder : &kNoDownloads,
                           static_cast<uint32_t>(prefs.downloadOption));
    // Tested before the general failure, because a cancelled download is also not kSuccess and
    // would otherwise be logged as an import error and the scan continued.
    if (placed.Get() == kDownloadCancelled) return kAgentDownloadCancelled;
    if (placed != kSuccess) {
        const ustring errorText(error);
        LogMessage(log_, kLogError, item_.get(), position, position, kMsgCantImportBoxPicture, "uuududtt",
                   ddName.c_str(), tag_.key, tag_.fieldName, tag_.subfield, shortenedValue_.c_str(), number,
                   reference, errorText);
        return 0;
    }
    if (const auto* picture = dynamic_cast<const ZuImageItemInfo*>(&item); picture != nullptr)
        (void)picture->ApplyPictureSettings(frame);
    // With neither fitting nor scaling asked for in either direction, the frame keeps its size and
    // the picture is fitted into it.
    if (box.fitWidth == 0 && box.scaleToWidth == 0 && box.fitHeight == 0 && box.scaleToHeight == 0) {
        frame.ApplyContentFitting(box.pictureFitting);
        return 0;
    }
    const int32_t fitted = frame.FitFrameToContent(box.fitWidth != 0, box.scaleToWidth != 0,
                                                   SetOrZero(box.horizontalPadding), SetOrZero(box.minimumWidth),
                                                   box.fitHeight != 0, box.scaleToHeight != 0,
                                                   SetOrZero(box.verticalPadding), SetOrZero(box.minimumHeight), true);
    // Results 0 and -2 go on to the box's own picture fitting; -1 and any other value leave the
    // picture as it is and log a warning.
    if (fitted == 0 || fitted == -2) frame.ApplyContentFitting(box.pictureFitting);
    else if (fitted == -1) report(kLogWarning, kMsgCantFitEmptyPicture);
    else report(kLogWarning, kMsgCantFitPicture);
    return 0;
}

// ---- TagsInitScannerAgent ----

TagsInitScannerAgent::TagsInitScannerAgent(XDocument* document, const DataDescriptor* dd)
    : document_(document), dd_(dd) {
    if (document_ != nullptr) document_->AddRef();
}

TagsInitScannerAgent::~TagsInitScannerAgent() { ReleaseDocumentRef(document_); }

int16_t TagsInitScannerAgent::ResolveFileReference(URI& resolved, const ustring& fileName) {
    ustring reference(fileName);
    (void)ColonPathToWindowsPath(reference);
    if (IsRelativePathText(reference)) {
        // Starts from an empty URI, so nothing of an earlier reference survives when there is
        // neither a document file nor a descriptor.
        resolved = URI();
        ZuFile documentFile;
        const bool hasFile = document_ != nullptr && document_->GetFile(documentFile);
        if (hasFile) {
            MakeURIFromText(resolved, reference, false, &documentFile);
        }
        // A reference that is not beside the document is looked for in the descriptor set's folder.
        if ((!hasFile || !PathExists(FileURIToPath(resolved).c_str())) && dd_ != nullptr)
            MakeURIFromText(resolved, reference, false, &dd_->ddSetFolder);
    } else {
        MakeURIFromText(resolved, reference, false, nullptr);
    }
    ResolveFileURI(resolved);
    // The order of the tests decides the answer: no scheme is a bad name, and a URI that is no
    // file URI is accepted without looking for its target. Only file paths are tested for
    // existence, then for being a folder.
    if (!resolved.HasComponent(kURIScheme)) return kAgentBadName;
    if (!IsFileURI(resolved)) return 0;
    const AString path = FileURIToPath(resolved);
    if (!PathExists(path.c_str())) return kAgentNoSuchFile;
    if (IsFolder(path.c_str())) return kAgentNotAFile;
    return 0;
}

// ---- ExtractionTPAgent ----

int32_t ExtractionTPAgent::CharacterAttributes(ZuCharacterAttributeMgr& attributes) {
    attributes.RemoveAttribute(kLinkTagTextAttrBoss);
    return 0;
}

int32_t ExtractionTPAgent::PutText(const char16_t* units, int32_t count) {
    // Appends to what the caller's text already holds and never clears it, so the pieces of one
    // putter run join in call order.
    if (output_ != nullptr && units != nullptr && count > 0) output_->append(units, static_cast<std::size_t>(count));
    return 0;
}
