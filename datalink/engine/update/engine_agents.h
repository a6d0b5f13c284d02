// The engine's tagged-text agents: ZuTextOnlyTSAgent writes plain scanned text into a story;
// XStoryTSAgent also carries styles and keeps the link tag on what it writes; InjectionTSAgent
// is the agent of styled data values (the single-line rule and inline frames composed as they
// are anchored); TagsInitScannerAgent resolves the file references of the tags-initialization
// text; ExtractionTPAgent collects a putter's text and keeps the link attribute out of it.
//
// Each lives on its caller's stack for one scan or one putter run. XStoryTSAgent needs
// BeginText before any other slot and EndText last: between them the scanner works on the
// story's insertion attribute sets, and EndText gives the scanner its own attributes back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "datalink/shared/link_tag.h"
#include "framework/base/zu_ref_counted_object.h"
#include "framework/tagged/tag_agents.h"
#include "framework/text/ustring.h"
#include "host/core/uid.h"

struct DataDescriptor;
struct LinkContext;
struct ZuMessageLog;
class XDocument;
class XPageItem;
class XStory;
class ZuPageItem;
class ZuTextAttributeMgr;

// The result of Text when the story refuses the text.
inline constexpr int32_t kAgentTextRefused = 28;
// ResolveFileReference's results (Mac-style).
inline constexpr int16_t kAgentNoSuchFile = -43;
inline constexpr int16_t kAgentBadName = -37;
inline constexpr int16_t kAgentNotAFile = -1302;
// BeginItem's answer when the user cancelled the download of a box's picture.
inline constexpr int32_t kAgentDownloadCancelled = -128;

class ZuTextOnlyTSAgent : public CTagScannerAgent {
public:
    // Holds one reference to the story for its life.
    explicit ZuTextOnlyTSAgent(XStory* story);
    ~ZuTextOnlyTSAgent() override;
    ZuTextOnlyTSAgent(const ZuTextOnlyTSAgent&) = delete;
    ZuTextOnlyTSAgent& operator=(const ZuTextOnlyTSAgent&) = delete;

    int32_t EndText(ZuTextAttributeMgr&) override { return 0; }
    // The story's current range replaced by the units; kAgentTextRefused on failure.
    int32_t Text(const char16_t* units, int32_t count) override;
    int16_t ResolveFileReference(URI&, const ustring&) override { return kAgentNoSuchFile; }

protected:
    XStory* story_;
};

class XStoryTSAgent : public ZuTextOnlyTSAgent {
public:
    explicit XStoryTSAgent(XStory* story);
    ~XStoryTSAgent() override;

    int32_t BeginText(ZuTextAttributeMgr& attributes) override;
    int32_t EndParagraph(ZuTextAttributeMgr& attributes) override;
    int32_t ParagraphAttributesChanged(ZuTextAttributeMgr& attributes) override;
    int32_t CharacterAttributesChanged(ZuTextAttributeMgr& attributes) override;
    int32_t EndText(ZuTextAttributeMgr& attributes) override;
    int32_t HostTaggedText(const char16_t* text, int32_t length, int32_t flag) override;

protected:
    std::unique_ptr<ZuTextAttributeMgr> saved_;
    int32_t startPosition_ = 0;
    int32_t paragraphStart_ = 0;
    uint8_t paragraphPending_ = 0;
    uint8_t linkPresent_ = 0;
    plom_multitag linkTag_;
};

class InjectionTSAgent : public XStoryTSAgent {
public:
    // The shortened value is the value as messages show it.
    InjectionTSAgent(const XPageItem& item, XStory* story, bool singleLine, const plom_multitag& tag,
                     const DataDescriptor* dd, LinkContext* context, ZuMessageLog* log, const ustring& shortenedValue);
    ~InjectionTSAgent() override;

    int32_t EndParagraph(ZuTextAttributeMgr& attributes) override;
    int32_t EndText(ZuTextAttributeMgr& attributes) override;
    // With the single-line flag every CR and LF becomes a blank.
    int32_t Text(const char16_t* units, int32_t count) override;
    // A picture box of the value: a new frame anchored at the story's range, given the box's
    // picture (or the missing-picture proxy) and fitted as the box asks. Problems are logged
    // (110-117) and the scan goes on; a cancelled download answers kAgentDownloadCancelled,
    // which ends it. Other boxes are passed over.
    int32_t BeginItem(const ZuPageItemInfo& item, TivraItemContext& box) override;

    // Frames anchored since the last call: the story's finishing pass for placed inline frames,
    // then each frame's top aligned with its line's, in the order anchored.
    void ComposePendingInlines();
    // Frames anchored by picture boxes wait here for ComposePendingInlines.
    void AddPendingInline(UID frame) { pendingInlines_.push_back(frame); }

private:
    std::vector<UID> pendingInlines_;
    uint8_t singleLine_;
    std::unique_ptr<XPageItem> item_;
    plom_multitag tag_;
    const DataDescriptor* dd_;
    LinkContext* context_;
    ZuMessageLog* log_;
    ustring shortenedValue_;
    int32_t boxCount_ = 0;
};

class TagsInitScannerAgent : public CTagScannerAgent {
public:
    // Holds one reference to the document for its life.
    TagsInitScannerAgent(XDocument* document, const DataDescriptor* dd);
    ~TagsInitScannerAgent() override;
    TagsInitScannerAgent(const TagsInitScannerAgent&) = delete;
    TagsInitScannerAgent& operator=(const TagsInitScannerAgent&) = delete;

    int32_t EndText(ZuTextAttributeMgr&) override { return 0; }
    // A relative reference is taken from the document's folder, or from the descriptor set's
    // folder for a document without a file. 0 for an existing file or a URI that is no file
    // URI; kAgentBadName without a scheme, kAgentNoSuchFile for a missing file, kAgentNotAFile
    // for a folder.
    int16_t ResolveFileReference(URI& resolved, const ustring& fileName) override;

private:
    XDocument* document_;
    const DataDescriptor* dd_;
};

class ExtractionTPAgent : public CTagPutterAgent {
public:
    // The text is the caller's and outlives the agent.
    explicit ExtractionTPAgent(ustring* output) : output_(output) {}
    // The link-tag attribute is taken out of what is about to be written.
    int32_t CharacterAttributes(ZuCharacterAttributeMgr& attributes) override;
    void EndStory() override {}
    bool SkipRun(ZuCAttrRun&) override { return false; }
    int32_t PutText(const char16_t* units, int32_t count) override;

private:
    ustring* output_;
};
