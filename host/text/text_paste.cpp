// The text scrap and the paste command.
#include "host/text/text_paste.h"

#include <algorithm>
#include <utility>

#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/core/subject.h"

// Carries text and its character overrides to another place as a command. TextScrap::Copy reads a
// range of a story into a scrap whose runs are fitted to its text, and MakePasteCmd puts the scrap
// and its target into a command's data. When the command runs, Do puts the text in, clears the
// character overrides it picked up there, lays the scrap's own over it run by run and then tells
// the post-processes. Character styles, paragraph attributes and owned objects are not copied, so
// pasted text takes its styles from where it lands.
TextScrap::TextScrap(std::u16string text, std::vector<TextScrapRun> runs) : text_(std::move(text)) {
    int32_t left = Length();
    // Fits the runs to the text: empty ones are dropped, a surplus is cut and a shortfall goes to
    // the last run. For 10 units, runs of 4, 0 and 9 become 4 and 6, and so do runs of 4 and 3.
    for (TextScrapRun& run : runs) {
        if (left <= 0) break;
        if (run.length <= 0) continue;
        run.length = std::min(run.length, left);
        left -= run.length;
        runs_.push_back(std::move(run));
    }
    if (left > 0) {
        if (runs_.empty()) runs_.push_back(TextScrapRun{});
        runs_.back().length += left;
    }
}

// A range past the end is cut: at 8 with length 5 in a story of 10 units copies 2. A negative
// index is refused, not moved to 0, and gives an empty scrap.
TextScrap TextScrap::Copy(IDataBase* db, UID story, TextIndex at, int32_t length) {
    InterfacePtr<ITextModel> model(db, story);
    if (!model || at < 0 || length <= 0) return TextScrap();
    const int32_t total = model->TotalLength();
    at = std::min(at, total);
    length = std::min(length, total - at);
    InterfacePtr<ITextStrand> text(static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
    InterfacePtr<IAttributeStrand> chars(
        static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kIID)));
    if (!text || !chars || length <= 0) return TextScrap();
    std::vector<TextScrapRun> runs;
    for (TextIndex i = at; i < at + length;) {
        TextIndex runStart = -1;
        int32_t fromHere = 0;
        // fromHere counts from i, not from runStart, so a copy that begins inside a run takes just
        // the rest of it.
        const AttributeBossListRef list = chars->GetOverrides(i, &runStart, &fromHere);
        // Without this the loop would never advance; the TextScrap constructor gives units left
        // uncovered to the last run.
        if (fromHere <= 0) break;
        const int32_t n = std::min(fromHere, at + length - i);
        runs.push_back(TextScrapRun{n, list ? *list : AttributeBossList()});
        i += n;
    }
    return TextScrap(text->ReadText(at, length), std::move(runs));
}

namespace {

class PasteTextCmdData final : public CPMUnknown<IPasteTextCmdData> {
public:
    explicit PasteTextCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(TextIndex at, int32_t replaced, std::shared_ptr<const TextScrap> scrap, int32_t scrapStart,
             int32_t scrapLength) override {
        at_ = at;
        replaced_ = replaced;
        scrap_ = std::move(scrap);
        scrapStart_ = scrapStart;
        scrapLength_ = scrapLength;
    }
    TextIndex GetIndex() const override { return at_; }
    int32_t GetReplaced() const override { return replaced_; }
    const std::shared_ptr<const TextScrap>& GetScrap() const override { return scrap_; }
    int32_t GetScrapStart() const override { return scrapStart_; }
    int32_t GetScrapLength() const override { return scrapLength_; }

private:
    TextIndex at_ = 0;
    int32_t replaced_ = 0;
    std::shared_ptr<const TextScrap> scrap_;
    int32_t scrapStart_ = 0;
    // Negative means up to the scrap's end.
    int32_t scrapLength_ = -1;
};

// Every post-process of the session's service registry hears the paste.
void TellPostProcesses(ITextModel* model, TextIndex at, const TextScrap* scrap, int32_t start, int32_t length) {
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    if (!registry) return;
    // The first number without a provider ends the list; a provider lacking the interface is
    // merely passed over.
    for (int32_t n = 0;; ++n) {
        InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(kTextCommandPostProcessService, n));
        if (!provider) break;
        InterfacePtr<ITextCommandPostProcess> post(provider, ITextCommandPostProcess::kIID);
        if (post) post->TextPasted(model, at, scrap, start, length);
    }
}

class PasteTextCmd final : public Command {
public:
    explicit PasteTextCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<IPasteTextCmdData> data(this, IPasteTextCmdData::kIID);
        const UIDList* items = GetItemList();
        if (!data || items->empty() || !data->GetScrap()) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        IDataBase* db = items->GetDataBase();
        const UID story = (*items)[0];
        const TextScrap& scrap = *data->GetScrap();
        // The start is clamped first because the length is cut to what remains behind it. With 10
        // units and start 7, a length of -1 or 5 gives 3; start 12 gives length 0.
        const int32_t start = std::clamp(data->GetScrapStart(), 0, scrap.Length());
        const int32_t length = data->GetScrapLength() < 0 ? scrap.Length() - start
                                                          : std::min(data->GetScrapLength(), scrap.Length() - start);
        const TextIndex at = data->GetIndex();
        const std::u16string_view text = std::u16string_view(scrap.GetText()).substr(start, length);
        // The length is tested before Replace runs, so an empty paste fails without deleting the
        // text it was to replace.
        if (length <= 0 || TextStories::Replace(db, story, at, data->GetReplaced(), text) != kSuccess)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        // The pasted units carry the scrap's overrides, none of the runs they joined.
        if (TextStories::ClearOverrides(db, story, at, length, nullptr, kCharAttrStrandBoss) != kSuccess)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        int32_t offset = 0;
        // offset is the run's start in the whole scrap. With runs of 4 and 6, start 2, length 5
        // and at 20, the first run covers 2 units at 20 and the second 3 units at 22.
        for (const TextScrapRun& run : scrap.GetRuns()) {
            const int32_t from = std::max(offset, start), to = std::min(offset + run.length, start + length);
            offset += run.length;
            // An empty range must not reach ApplyOverrides, which would take it as pending
            // insertion attributes. offset has already moved on, so skipped runs still count.
            if (from >= to || run.overrides.IsEmpty()) continue;
            if (TextStories::ApplyOverrides(db, story, at + from - start, to - from, run.overrides,
                                            kCharAttrStrandBoss) != kSuccess)
                return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        }
        // Told last, so post-processes see the text with its final overrides, and still inside Do,
        // so story edits they make are recorded for undo with the paste.
        InterfacePtr<ITextModel> model(db, story);
        TellPostProcesses(model.get(), at, &scrap, start, length);
    }
    void DoNotify() override {
        const UIDList* items = GetItemList();
        if (items->empty()) return;
        InterfacePtr<ISubject> subject(items->GetRef(0), ISubject::kIID);
        if (subject) subject->ModelChange(GetClass(this), kIID_ITEXTMODEL, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override { return new PMString("Paste"); }
};

const HostClassLink gClass{COMMAND_CLASS(kPasteTextCmdBoss, kPasteTextCmdImpl,
                                         {IPasteTextCmdData::kIID, kPasteTextCmdDataImpl})};

}  // namespace

REGISTER_HOST_IMPLEMENTATION(PasteTextCmdData, kPasteTextCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(PasteTextCmd, kPasteTextCmdImpl)

namespace TextPaste {

// Only the story is checked here; the index and ranges are checked when the command runs. The
// caller owns the returned reference and has yet to process the command.
ICommand* MakePasteCmd(const UIDRef& story, TextIndex at, int32_t replaced, std::shared_ptr<const TextScrap> scrap,
                       int32_t scrapStart, int32_t scrapLength) {
    InterfacePtr<ITextModel> model(story, ITextModel::kIID);
    if (!model) return nullptr;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPasteTextCmdBoss));
    InterfacePtr<IPasteTextCmdData> data(cmd, IPasteTextCmdData::kIID);
    if (!cmd || !data) return nullptr;
    cmd->SetItemList(UIDList(story));
    data->Set(at, replaced, std::move(scrap), scrapStart, scrapLength);
    return cmd.forget();
}

}  // namespace TextPaste
