// Pasting text: TextScrap, text with its character runs, the undoable paste command that puts a
// scrap into a story, and ITextCommandPostProcess, what plug-ins hear right after a paste.
//
// The paste command (kPasteTextCmdBoss; items: the story; data: IPasteTextCmdData) replaces
// [at, at + replaced) by the scrap's text, its units taking the runs' overrides over the
// character style of the unit they join (text_model.h's insert rule), then, inside itself, calls
// op 10 of the ITextCommandPostProcess of every provider of kTextCommandPostProcessService, in
// the registry's order: what they process joins the paste's undo step. It fails with kFailure,
// changing nothing, for a range outside one thread or an empty scrap.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/command.h"
#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/text/text_attributes.h"
#include "host/text/text_model.h"

// One character run of a scrap: its length and its overrides.
struct TextScrapRun {
    int32_t length = 0;
    AttributeBossList overrides;
};

// Text with character runs that cover it (the runs' lengths add up to the text's length).
class TextScrap {
public:
    TextScrap() = default;
    // Runs that do not cover the text exactly are cut, or the last one is lengthened (one
    // run without overrides for text given none).
    TextScrap(std::u16string text, std::vector<TextScrapRun> runs);
    // A copy of [at, at + length) of a story: its units and its character runs' overrides (a
    // range cut to the text; an empty scrap for no story).
    static TextScrap Copy(IDataBase* db, UID story, TextIndex at, int32_t length);

    const std::u16string& GetText() const { return text_; }
    const std::vector<TextScrapRun>& GetRuns() const { return runs_; }
    int32_t Length() const { return static_cast<int32_t>(text_.size()); }

private:
    std::u16string text_;
    std::vector<TextScrapRun> runs_;
};

// The paste command's data.
class IPasteTextCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPASTETEXTCMDDATA;
    // Where the scrap goes and how many units it replaces there; the part of the scrap
    // pasted ([scrapStart, scrapStart + scrapLength), cut to the scrap; a negative length:
    // all from scrapStart).
    virtual void Set(TextIndex at, int32_t replaced, std::shared_ptr<const TextScrap> scrap, int32_t scrapStart = 0,
                     int32_t scrapLength = -1) = 0;
    virtual TextIndex GetIndex() const = 0;
    virtual int32_t GetReplaced() const = 0;
    virtual const std::shared_ptr<const TextScrap>& GetScrap() const = 0;
    virtual int32_t GetScrapStart() const = 0;
    virtual int32_t GetScrapLength() const = 0;
};

// On the boss of a provider of kTextCommandPostProcessService.
class ITextCommandPostProcess : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTCOMMANDPOSTPROCESS;
    // op 10: text was pasted at an index of the model: the scrap's units [scrapStart,
    // scrapStart + scrapLength) now stand at [at, at + scrapLength). Called inside the paste
    // command; a command processed here joins its undo step.
    virtual void TextPasted(ITextModel* model, TextIndex at, const TextScrap* scrap, int32_t scrapStart,
                            int32_t scrapLength) = 0;
};

// The base of post-processes: every call does nothing.
class CTextCommandPostProcess : public CPMUnknown<ITextCommandPostProcess> {
public:
    explicit CTextCommandPostProcess(IPMUnknown* boss) : CPMUnknown(boss) {}
    void TextPasted(ITextModel*, TextIndex, const TextScrap*, int32_t, int32_t) override {}
};

namespace TextPaste {

// A new paste command (one reference) of the scrap's part into [at, at + replaced) of a story;
// null for a story that is none.
ICommand* MakePasteCmd(const UIDRef& story, TextIndex at, int32_t replaced, std::shared_ptr<const TextScrap> scrap,
                       int32_t scrapStart = 0, int32_t scrapLength = -1);

}  // namespace TextPaste
