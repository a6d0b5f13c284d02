// LinkTextPostProcess: after text is pasted, the pasted text takes the link of the text around
// it (FixPastedLinkRuns), inside the paste's undo step.
//
// With the host's paste setting off, text pasted inside a link (the same tag on both sides)
// joins that link and text pasted elsewhere keeps its own links; with it on, pasted text takes
// the link state of the unit before it (of the unit after it at the start of a thread).
#pragma once

#include <cstdint>

#include "datalink/shared/vellacord_ids.h"
#include "host/core/ids.h"
#include "host/core/object_model.h"
#include "host/core/service.h"
#include "host/text/text_paste.h"

class ITextModel;

// The class that carries the post-process and its provider of kTextCommandPostProcessService.

// The host's paste setting: session op 9, its op 21, that object's IBoolData op 4; off when
// any of them is missing.
bool PasteSettingIsOn();

// The fix-up for text pasted at an index of the model: pasted units [at, at + length).
void FixPastedLinkRuns(ITextModel* model, TextIndex at, const TextScrap* scrap, int32_t length);

class LinkTextPostProcess final : public CTextCommandPostProcess {
public:
    explicit LinkTextPostProcess(IPMUnknown* boss) : CTextCommandPostProcess(boss) {}

    void TextPasted(ITextModel* model, TextIndex at, const TextScrap* scrap, int32_t scrapStart,
                    int32_t scrapLength) override;
};

// Serves kTextCommandPostProcessService for the post-process beside it.
class LinkTextPostProcessProvider final : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit LinkTextPostProcessProvider(IPMUnknown* boss) : CPMUnknown(boss) {}

    void GetName(PMString* name) override;
    ServiceID GetServiceID() override;
    bool HasMultipleIDs() const override { return false; }
    void GetServiceIDs(std::vector<ServiceID>& serviceIDs) override;
};
