// The engine's tagged-text agents.
#include "datalink/engine/update/engine_agents.h"

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/update/link_context.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/document/zu_page_item.h"
#include "framework/files/file_uris.h"
#include "framework/files/mac_files.h"
#include "framework/story/attribute_sets.h"

// ---- ZuTextOnlyTSAgent ----

ZuTextOnlyTSAgent::ZuTextOnlyTSAgent(XStory* story) : story_(story) {
    if (story_ != nullptr) story_->AddRef();
}

ZuTextOnlyTSAgent::~ZuTextOnlyTSAgent() {
    if (story_ != nullptr) story_->Release();
}

int32_t ZuTextOnlyTSAgent::Text(const char16_t* units, int32_t count) {
    if (count <= 0) return 0;
    return story_ != nullptr && story_->ReplaceRangeText(units, count) ? 0 : kAgentTextRefused;
}

// ---- XStoryTSAgent ----

XStoryTSAgent::XStoryTSAgent(XStory* story) : ZuTextOnlyTSAgent(story) {
    ClearTag(linkTag_);
    if (story_ != nullptr) startPosition_ = paragraphStart_ = story_->GetRange()->first;
}

XStoryTSAgent::~XStoryTSAgent() = default;

int32_t XStoryTSAgent::BeginText(ZuTextAttributeMgr& attributes) {
    if (story_ == nullptr) return 0;
    saved_ = std::make_unique<ZuTextAttributeMgr>(attributes.ParagraphHalf().GetDocument());
    saved_->CopyFrom(attributes);
    attributes.ParagraphHalf().SetAttributeSet(story_->ParagraphHalf().GetAttributeSet());
    attributes.CharacterHalf().SetAttributeSet(story_->CharacterHalf().GetAttributeSet());
    linkPresent_ = XStory::GetLinkTagAttribute(story_->CharacterHalf(), &linkTag_) ? 1 : 0;
    return 0;
}

int32_t XStoryTSAgent::EndParagraph(ZuTextAttributeMgr&) {
    if (story_ != nullptr) paragraphStart_ = story_->GetRange()->first;
    paragraphPending_ = 0;
    return 0;
}

int32_t XStoryTSAgent::ParagraphAttributesChanged(ZuTextAttributeMgr& attributes) {
    paragraphPending_ = 1;
    return CharacterAttributesChanged(attributes);
}

int32_t XStoryTSAgent::CharacterAttributesChanged(ZuTextAttributeMgr& attributes) {
    if (linkPresent_ != 0 && !XStory::GetLinkTagAttribute(attributes.CharacterHalf(), nullptr))
        (void)XStory::AddLinkTagAttribute(attributes.CharacterHalf(), linkTag_);
    return 0;
}

int32_t XStoryTSAgent::EndText(ZuTextAttributeMgr& attributes) {
    if (story_ != nullptr) {
        if (story_->GetRange()->first == startPosition_) {
            // Nothing was written: the link keeps one character.
            const char16_t anchor = 0xFEFF;
            (void)Text(&anchor, 1);
        }
        const int32_t position = story_->GetRange()->first;
        if (paragraphPending_ != 0 && paragraphStart_ < position)
            (void)story_->ApplyStrandAttributes(position > 0 ? position - 1 : 0, position > 0 ? position : 0, false,
                                                true);
    }
    if (saved_) {
        attributes.MoveFrom(*saved_);
        saved_.reset();
    }
    return 0;
}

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
    ComposePendingInlines();
    return XStoryTSAgent::EndText(attributes);
}

void InjectionTSAgent::ComposePendingInlines() {
    if (pendingInlines_.empty() || story_ == nullptr) return;
    story_->FinishEdits(10);
    for (UID frame : pendingInlines_) {
        const ZuInlineItem anchored = ZuPageItem(story_->GetDocument(), frame).GetInlineItem();
        if (anchored.GetUID() != kInvalidUID) anchored.AlignTopToLine();
    }
    pendingInlines_.clear();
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
    if (output_ != nullptr && units != nullptr && count > 0) output_->append(units, static_cast<std::size_t>(count));
    return 0;
}
