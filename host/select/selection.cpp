// The active selection manager, its text suite, its list of concrete suites and their bosses'
// targets, text suites and veto, the selection's rounds with the extensions and observers that
// hear them, the selection utilities and the document's record of ranges brought into view.
#include "host/select/selection.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/selection_utils.h"
#include "host/core/session.h"
#include "host/core/subject.h"
#include "host/select/text_focus.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"

namespace {

// The database of the document opened last; null when none is open.
IDataBase* FrontDataBase() {
    // Each step accepts a null from the one before, so a missing session, application or document
    // list ends as a count of 0 and gives the same null as no open document.
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> app(session != nullptr ? session->QueryApplication() : nullptr);
    InterfacePtr<IDocumentList> docs(app ? app->QueryDocumentList() : nullptr);
    const int32_t count = docs ? docs->GetDocCount() : 0;
    return count > 0 ? ::GetDataBase(docs->GetNthDoc(count - 1)) : nullptr;
}

// The concrete bosses, by kind.
enum SuiteKind { kLayoutSuite, kTextSuite, kTableSuite, kSuiteKinds };
// Indexed by SuiteKind, so the order must follow the enum.
constexpr ClassID kSuiteBossClass[kSuiteKinds] = {kLayoutSelectionBoss, kTextSelectionBoss, kTableSelectionBoss};
using KindBits = unsigned;
// Layout is 1, text 2 and table 4, so layout items selected beside text make 3.
constexpr KindBits Bit(SuiteKind k) { return 1u << k; }

// A concrete boss with its extension's state.
struct SuiteBoss {
    InterfacePtr<IPMUnknown> boss;
    // Set once and not cleared: a boss keeps its started extension when its kind is left, and only
    // started ones are shut down.
    bool started = false;
    std::vector<PMIID> protocols;  // what its extension asked for when it started

    ISelectionExtension* Extension() const {
        // The pointer carries the reference QueryInterface added, so callers must hold it in an
        // InterfacePtr. Null when the boss was not made or has no extension.
        return boss ? static_cast<ISelectionExtension*>(boss->QueryInterface(ISelectionExtension::kIID)) : nullptr;
    }
};

// The manager's state, shared by its interfaces through the boss.
struct SelectionState {
    IDataBase* db = nullptr;  // compared only: the document it was made for
    ISelectionManager::Kind kind = ISelectionManager::Kind::kNone;
    UIDList items;
    InterfacePtr<ITextFocus> focus;  // the selected text's focus; null when no text is selected
    UID table;                       // the table kind's table model
    // Meaningful only while the kind is kTable; readers check HasTable first.
    GridArea area;
    // The concrete suites' bosses, made when first asked for; they outlive kind changes.
    SuiteBoss bosses[kSuiteKinds];
    // The story whose commands the manager hears (lazily), and the story of the table whose
    // commands it hears (as they are done and lazily), while selected.
    UIDRef watchedStory, watchedTable;

    bool HasLayout() const {
        return kind == ISelectionManager::Kind::kLayout || kind == ISelectionManager::Kind::kLayoutAndText;
    }
    bool HasText() const {
        return kind == ISelectionManager::Kind::kText || kind == ISelectionManager::Kind::kLayoutAndText;
    }
    bool HasTable() const { return kind == ISelectionManager::Kind::kTable; }
    // Rounds compare these bits from before and after a change to find who must hear it. Since
    // kLayoutAndText counts as both layout and text, it gives 1 | 2 = 3; kNone gives 0.
    KindBits Bits() const {
        return (HasLayout() ? Bit(kLayoutSuite) : 0u) | (HasText() ? Bit(kTextSuite) : 0u) |
               (HasTable() ? Bit(kTableSuite) : 0u);
    }

    void DropFocus() {
        // A focus whose story went is detached already; it is let go either way.
        if (focus) (void)TextFocuses::RemoveFocus(focus.get());
        focus.reset();
    }
    // Kind none when the front document changed or the selected story went. Returns whether
    // the document changed (the old one may be closed: nothing of it is touched).
    bool Follow() {
        IDataBase* front = FrontDataBase();
        // The usual way out. A detached focus forces the reset even when the document is the same,
        // because its story has gone.
        if (front == db && !(focus && focus->IsDetached())) return false;
        const bool other = front != db;
        if (other) {
            // Let go here first, so that DropFocus below finds no focus and does not call
            // RemoveFocus for a document that may be closed. The cleared watches likewise keep
            // Rewatch from detaching there.
            focus.reset();
            watchedStory = UIDRef();
            watchedTable = UIDRef();
        }
        DropFocus();
        db = front;
        // The reset makes no round, which lets plain getters call Follow without extensions
        // running underneath them.
        kind = ISelectionManager::Kind::kNone;
        items = UIDList(db);
        table = kInvalidUID;
        area = GridArea{};
        return other;
    }
};

// Holds the one selection and tells extensions and observers about changes to it. Entry points
// first follow the front document through Sync; those that change the selection then note the
// current kinds, change state_, and call SelectionRound with the noted kinds so that a kind just
// left hears too. Commands on the selected text or table come back through the observer on the
// same boss and end in AttributeRound. The other interfaces of the boss reach this object through
// ManagerOf and work on state_ directly through State.
class SelectionManager final : public CPMUnknown<ISelectionManager> {
public:
    explicit SelectionManager(IPMUnknown* boss) : CPMUnknown(boss) {}
    ~SelectionManager() override {
        // Released without RemoveFocus, unlike DropFocus, as the host is quitting.
        state_.focus.reset();
        // The host quits: the started extensions are shut down, their bosses let go.
        for (SuiteBoss& b : state_.bosses) {
            // An extension that was never started gets no Shutdown. Its reference ends with this
            // block, before the boss is let go.
            if (b.started) {
                InterfacePtr<ISelectionExtension> ext(b.Extension());
                if (ext) ext->Shutdown();
            }
            b.boss.reset();
        }
    }

    // Only the text selection suite is ever reported, and only while text is selected; layout and
    // table suites are reached through IConcreteSuites instead.
    bool IsSuiteSupported(PMIID suite) const override {
        Sync();
        return suite == ITextSelection::kIID && state_.HasText();
    }
    UIDRef GetDocumentRoot() const override {
        Sync();
        return state_.db != nullptr ? UIDRef(state_.db, state_.db->GetRootUID()) : UIDRef();
    }
    bool IsSelectionKind(PMIID kind, int32_t) const override {
        Sync();
        return kind == kTextSelectionKind && state_.HasText();
    }
    // Makes text the current kind without a range yet: the focus stays null until SelectText,
    // which refuses to work unless this kind is current. If text is already selected, also beside
    // layout items, nothing changes.
    void SwitchToTextSelection(int32_t) override {
        Sync();
        if (state_.db == nullptr || state_.HasText()) return;
        // Must be taken after Sync and before the changes below, or the round would not reach the
        // kind being left.
        const KindBits before = state_.Bits();
        state_.items.clear();
        LeaveTable();
        state_.kind = Kind::kText;
        SelectionRound(before);
    }
    Kind GetKind() const override {
        Sync();
        return state_.kind;
    }
    // An empty list still makes layout the current kind; the layout target then reports no
    // selection.
    void SelectLayoutItems(const UIDList& items) override {
        Sync();
        if (state_.db == nullptr) return;
        const KindBits before = state_.Bits();
        state_.DropFocus();
        LeaveTable();
        state_.items = items;
        state_.kind = Kind::kLayout;
        SelectionRound(before);
    }
    // Keeps the text focus and replaces any items already selected beside it. Without a text
    // selection it returns false and changes nothing.
    bool SelectLayoutItemsBesideText(const UIDList& items) override {
        Sync();
        if (!state_.HasText()) return false;
        const KindBits before = state_.Bits();
        state_.items = items;
        state_.kind = Kind::kLayoutAndText;
        SelectionRound(before);
        return true;
    }
    const UIDList& GetLayoutItems() const override {
        Sync();
        return state_.items;
    }
    void Deselect() override {
        Sync();
        const KindBits before = state_.Bits();
        state_.DropFocus();
        state_.items.clear();
        LeaveTable();
        state_.kind = Kind::kNone;
        // Without a front document there is nobody to tell; the state is cleared all the same.
        if (state_.db != nullptr) SelectionRound(before);
    }
    // Gives a null reference also when the kind is text but no range was selected yet.
    UIDRef GetTextStory() const override {
        Sync();
        return state_.focus ? state_.focus->GetStoryRef() : UIDRef();
    }
    RangeData GetTextRange() const override {
        Sync();
        return state_.focus ? state_.focus->GetRange() : RangeData{};
    }
    bool SelectTableCells(const UIDRef& tableModel, const GridArea& area) override {
        Sync();
        // A table of another document is refused: state_ stores only the table's UID and pairs it
        // with db later.
        if (state_.db == nullptr || tableModel.GetDataBase() != state_.db) return false;
        InterfacePtr<ITableModel> model(tableModel, ITableModel::kIID);
        if (!model) return false;
        // The area is cut to the table. In a table of 3 rows and 4 columns, rows 1 to 5 and
        // columns 2 to 9, ends exclusive, become rows 1 to 3 and columns 2 to 4.
        const GridArea cut = area & model->GetTotalArea();
        // All refusals come before the first change, so a failed call leaves the old selection as
        // it was.
        if (cut.IsEmpty()) return false;
        const KindBits before = state_.Bits();
        state_.DropFocus();
        state_.items.clear();
        state_.table = tableModel.GetUID();
        state_.area = cut;
        state_.kind = Kind::kTable;
        SelectionRound(before);
        return true;
    }
    UIDRef GetTableModelRef() const override {
        Sync();
        return state_.HasTable() ? UIDRef(state_.db, state_.table) : UIDRef();
    }
    GridArea GetTableArea() const override {
        Sync();
        return state_.HasTable() ? state_.area : GridArea{};
    }

    // Gives out the live state, not a copy, and does so from a const method because state_ is
    // mutable. TextSelection changes it through this reference and must then call SelectionRound
    // itself. A later call that syncs may reset what the reference shows.
    SelectionState& State() const {
        Sync();
        return state_;
    }

    // The concrete boss of a kind, made when missing; started too when asked (its kind is
    // current). Null when the class cannot be made.
    IPMUnknown* Boss(SuiteKind k, bool start) const {
        SuiteBoss& b = state_.bosses[k];
        // A boss that could not be made stays null, so the next call tries again.
        if (!b.boss) b.boss.reset(CreateObject(kSuiteBossClass[k], kIID_IUNKNOWN));
        if (b.boss && start && !b.started) {
            // Set before Startup runs: if the extension asks for its own suites while starting, it
            // comes back here and must not be started twice.
            b.started = true;
            InterfacePtr<ISelectionExtension> ext(b.Extension());
            if (ext) {
                ext->Startup();
                // Read once, after Startup; protocols an extension adds later are not noticed.
                b.protocols = ext->GetProtocols();
            }
        }
        // The pointer is borrowed: state_ holds the reference and the caller must not release it.
        return b.boss.get();
    }

    // A selection round after a change; the kinds current before it hear it too.
    void SelectionRound(KindBits before) {
        // Done at once, even if the round itself has to wait, so the observers are attached to the
        // new story before any extension runs.
        Watch();
        Run([this, before] {
            SuiteChangeList changes;
            // Read when the round runs, not when it was asked for. A round that waited therefore
            // sees the state of that later moment, while the kinds before it are those captured at
            // the call.
            const KindBits after = state_.Bits();
            for (int k = 0; k < kSuiteKinds; ++k) {
                const auto kind = static_cast<SuiteKind>(k);
                // Going from layout to table gives 1 | 4 = 5, so the text kind is skipped.
                if (((before | after) & Bit(kind)) == 0) continue;
                // Only a current kind is started for the round. One that was just left hears it if
                // it was started earlier, and is not started merely to hear that it is gone.
                if ((after & Bit(kind)) != 0) (void)Boss(kind, true);
                if (!state_.bosses[k].started) continue;
                InterfacePtr<ISelectionExtension> ext(state_.bosses[k].Extension());
                if (ext) ext->SelectionChanged(&changes);
            }
            // The extensions have filled the list by now, and observers get a pointer to this
            // local one, good only during the call.
            Broadcast(kSelectionChangedMessage, ::SelectionRound{kInvalidInterfaceID, kInvalidInterfaceID, &changes});
        });
    }

    // An attribute round for the current kinds: every extension hears (protocol, data); when
    // also is given, those that asked for it hear (also, also) after that.
    void AttributeRound(PMIID protocol, PMIID changedData, PMIID also = kInvalidInterfaceID) {
        Run([this, protocol, changedData, also] {
            SuiteChangeList changes;
            const KindBits current = state_.Bits();
            // Collected before any extension is called, so one that changes the selection in its
            // handler does not change who hears the rest of this round.
            std::vector<SuiteKind> kinds;
            for (int k = 0; k < kSuiteKinds; ++k)
                if ((current & Bit(static_cast<SuiteKind>(k))) != 0) {
                    (void)Boss(static_cast<SuiteKind>(k), true);
                    kinds.push_back(static_cast<SuiteKind>(k));
                }
            for (SuiteKind k : kinds) {
                InterfacePtr<ISelectionExtension> ext(state_.bosses[k].Extension());
                if (ext) ext->SelectionAttributeChanged(&changes, protocol, changedData);
            }
            // A second pass, so that each kind's extension has heard the general notice before any
            // hears the specific one. The protocols compared are those noted when the extension
            // started.
            if (also != kInvalidInterfaceID) {
                for (SuiteKind k : kinds) {
                    const std::vector<PMIID>& wanted = state_.bosses[k].protocols;
                    if (std::find(wanted.begin(), wanted.end(), also) == wanted.end()) continue;
                    InterfacePtr<ISelectionExtension> ext(state_.bosses[k].Extension());
                    if (ext) ext->SelectionAttributeChanged(&changes, also, also);
                }
            }
            // Observers hear a single broadcast with the first pair; the extra protocol is not
            // passed on to them.
            Broadcast(kSelectionAttributeChangedMessage, ::SelectionRound{protocol, changedData, &changes});
        });
    }

    // Heard through the manager's observer. Table commands broadcast on their table's story:
    // each is looked at as it is done, and the lazy notification at the end of the outermost
    // command or sequence makes the round when one of them was the selected table's.
    void CommandDone(PMIID protocol, const ICommand* cmd) {
        if (protocol != kIID_ITABLEMODEL || cmd == nullptr) return;
        const UIDList* items = cmd->GetItemList();
        Sync();
        // Several tables can share one story, so hearing a command there is not enough: the first
        // item of the command must be the selected table model. Only a note is made here, and the
        // round waits for CommandsDone.
        if (state_.HasTable() && items != nullptr && !items->empty() && items->GetDataBase() == state_.db &&
            (*items)[0] == state_.table)
            tableTouched_ = true;
    }
    void CommandsDone(const UIDRef& subject, PMIID protocol) {
        Sync();
        // For text the subject alone decides, since any command on the selected story counts,
        // whether or not it touched the selected range.
        if (protocol == kIID_ITEXTMODEL && state_.HasText() && state_.focus && subject == state_.focus->GetStoryRef()) {
            AttributeRound(kSelectedTextChangedProtocol, kIID_ITEXTMODEL);
        } else if (protocol == kIID_ITABLEMODEL && tableTouched_) {
            // Cleared before the round, so that a table command run by an extension during it can
            // set the flag again and get its own round.
            tableTouched_ = false;
            if (state_.HasTable()) AttributeRound(kSelectedTableChangedProtocol, kIID_ITABLEMODEL);
        }
    }

private:
    void Sync() const { state_.Follow(); }
    void LeaveTable() {
        state_.table = kInvalidUID;
        state_.area = GridArea{};
    }

    // Rounds never nest: one asked for during another (an extension's command, a selection an
    // extension makes) runs when that one is over, in the order asked.
    void Run(std::function<void()> round) {
        // Each round goes through the queue, also when none is running, which keeps a single
        // order.
        queued_.push_back(std::move(round));
        // The loop already running further up the stack picks the new round up. The caller thus
        // returns before its round has been heard.
        if (running_) return;
        running_ = true;
        InterfacePtr<IPMUnknown> keep(this, kIID_IUNKNOWN);  // an extension may drop the last other
        while (!queued_.empty()) {
            // Moved out and erased before it is called, because the call may push to queued_ and
            // so reallocate the vector.
            std::function<void()> next = std::move(queued_.front());
            queued_.erase(queued_.begin());
            next();
        }
        // The reference in keep lasts until the function returns, so the object still exists for
        // this write.
        running_ = false;
    }

    void Broadcast(ClassID change, ::SelectionRound round) {
        InterfacePtr<ISubject> subject(this, ISubject::kIID);
        if (subject) subject->Change(change, kSelectionRoundProtocol, &round);
    }

    // The manager hears, lazily (once at the end of the outermost command or sequence), the
    // commands of the selected story and table model.
    void Watch() {
        // Text kind without a focus gives a null reference, which makes Rewatch detach from the
        // old story and attach to nothing.
        const UIDRef story = state_.HasText() && state_.focus ? state_.focus->GetStoryRef() : UIDRef();
        InterfacePtr<ITableModel> table(state_.HasTable() ? UIDRef(state_.db, state_.table) : UIDRef(),
                                        ITableModel::kIID);
        // The story is the subject to watch, as table commands broadcast there. Moving between two
        // tables of one story keeps the same attachment.
        const UIDRef tableStory = table ? UIDRef(state_.db, table->GetStoryUID()) : UIDRef();
        Rewatch(&state_.watchedStory, story, kIID_ITEXTMODEL, ISubject::kLazyAttachment);
        // Both kinds of attachment are needed: the immediate one shows each command and its items,
        // the lazy one marks the end where the round is made. Text needs only the lazy one.
        Rewatch(&state_.watchedTable, tableStory, kIID_ITABLEMODEL, ISubject::kBothAttachments);
        // A command noted for the table selected before must not cause a round for the new one.
        tableTouched_ = false;
    }
    void Rewatch(UIDRef* watched, const UIDRef& now, PMIID protocol, ISubject::AttachmentType type) {
        if (*watched == now) return;
        InterfacePtr<IObserver> observer(this, IObserver::kIID);
        // Leaves the old record in place, so the next round tries the change again.
        if (!observer) return;
        // Only a subject in the current document is detached; one of another document may be
        // closed and is merely forgotten. The type and protocol must be those used when attaching.
        if (watched->GetDataBase() != nullptr && watched->GetDataBase() == state_.db) {
            InterfacePtr<ISubject> old(*watched, ISubject::kIID);
            if (old) old->DetachObserver(type, observer.get(), protocol, IObserver::kIID);
        }
        *watched = now;
        if (now.GetDataBase() == nullptr) return;
        InterfacePtr<ISubject> subject(now, ISubject::kIID);
        if (subject) subject->AttachObserver(type, observer.get(), protocol, IObserver::kIID);
    }

    // Mutable because const getters follow the front document and may reset the selection as they
    // do.
    mutable SelectionState state_;
    std::vector<std::function<void()>> queued_;
    bool running_ = false;
    bool tableTouched_ = false;  // a command of the selected table was done since the last round
};

SelectionManager* ManagerOf(const IPMUnknown* onBoss) {
    // Takes any interface of the manager's boss. The result carries no reference of its own, and
    // is null when the boss has no manager or another implementation of it.
    InterfacePtr<ISelectionManager> manager(onBoss, ISelectionManager::kIID);
    return dynamic_cast<SelectionManager*>(manager.get());  // the boss keeps it
}

// Passes what the manager's attachments hear on to the manager: single commands as they are done,
// and the lazy notice at the end. It keeps no state.
class SelectionManagerObserver final : public CObserver {
public:
    explicit SelectionManagerObserver(IPMUnknown* boss) : CObserver(boss) {}
    void Update(ClassID theChange, ISubject*, PMIID protocol, void* changedBy) override {
        // Only the table commands' own broadcasts carry a command (undo and redo carry none).
        static constexpr ClassID kTableCommands[] = {kCreateTableCmdBoss, kMergeCellsCmdBoss, kSetRowOptionCmdBoss,
                                                     kMakeGraphicCellCmdBoss, kApplyCellAttrCmdBoss};
        // This test must stay ahead of the cast below, since for other changes changedBy need not
        // point to a command.
        if (std::find(std::begin(kTableCommands), std::end(kTableCommands), theChange) == std::end(kTableCommands))
            return;
        if (SelectionManager* manager = ManagerOf(this)) manager->CommandDone(protocol, static_cast<ICommand*>(changedBy));
    }
    void LazyUpdate(ISubject* theSubject, PMIID protocol, const LazyNotificationData*) override {
        // The subject is turned into its reference so the manager can compare it with the selected
        // story.
        if (SelectionManager* manager = ManagerOf(this)) manager->CommandsDone(::GetUIDRef(theSubject), protocol);
    }
};

// Sets the text range inside the manager's state. It sits on the manager's boss and has no state
// of its own.
class TextSelection final : public CPMUnknown<ITextSelection> {
public:
    explicit TextSelection(IPMUnknown* boss) : CPMUnknown(boss) {}

    bool SelectText(const UIDRef& story, const RangeData& range, int32_t, int32_t) override {
        SelectionManager* impl = ManagerOf(this);
        if (impl == nullptr) return false;
        SelectionState& state = impl->State();
        InterfacePtr<ITextModel> model(story, ITextModel::kIID);
        // Text must already be the current kind, so SwitchToTextSelection comes first; a story
        // outside the front document is refused.
        if (!state.HasText() || story.GetDataBase() != state.db || !model) return false;
        RangeData r = range;
        r.Check();
        // Both ends are held to the index of the story's last character, so the range cannot
        // include that character. With a total length of 10, 4 to 20 becomes 4 to 9, and 12 to 20
        // becomes the caret 9 to 9.
        const int32_t last = model->TotalLength() - 1;
        r.start = std::min(r.start, last);
        r.end = std::min(r.end, last);
        const KindBits before = state.Bits();
        // In the same story the existing focus is moved; another story needs a new focus, and the
        // old one is removed first.
        if (state.focus && state.focus->GetStoryRef() == story) {
            state.focus->SetRange(0, r, 1);
        } else {
            state.DropFocus();
            state.focus.reset(TextFocuses::AddFocus(story.GetDataBase(), story.GetUID(), r, false));
        }
        impl->SelectionRound(before);
        // Tested after the round, so it also reflects what extensions did to the selection in it.
        return state.focus != nullptr;
    }
    void ShowRange(IPMUnknown* view, const RangeData& range) override {
        InterfacePtr<ISelectionManager> manager(this, ISelectionManager::kIID);
        InterfacePtr<ITextRangeView> shown(view, ITextRangeView::kIID);
        if (!manager || !shown) return;
        const UIDRef story = manager->GetTextStory();
        // The range is recorded as given, without being cut to the story, under the selected
        // text's story. With no text selected nothing is recorded.
        if (story.GetDataBase() != nullptr) shown->RecordShown(story.GetUID(), range);
    }
};

// The active manager's state, for the concrete bosses' targets; null without a document.
SelectionState* ActiveState(InterfacePtr<ISelectionManager>* keep) {
    InterfacePtr<IActiveSelectionUtils> utils(UtilsBoss::QueryUtils<IActiveSelectionUtils>());
    // The state lives inside the manager, so the caller's pointer must hold the manager for as
    // long as the state is used.
    keep->reset(utils ? utils->QueryActiveSelection() : nullptr);
    auto* impl = dynamic_cast<SelectionManager*>(keep->get());
    return impl != nullptr ? &impl->State() : nullptr;
}

// Collects one interface from the bosses of the current kinds. With layout items beside text there
// can be two answers, layout first; a boss without the interface adds none.
class ConcreteSuites final : public CPMUnknown<IConcreteSuites> {
public:
    explicit ConcreteSuites(IPMUnknown* boss) : CPMUnknown(boss) {}

    ConcreteSuiteList QueryConcreteSuites(PMIID iid) const override {
        ConcreteSuiteList list;
        SelectionManager* impl = ManagerOf(this);
        if (impl == nullptr) return list;
        const SelectionState& state = impl->State();
        if (state.db == nullptr) return list;
        const KindBits current = state.Bits();
        for (int k = 0; k < kSuiteKinds; ++k) {
            if ((current & Bit(static_cast<SuiteKind>(k))) == 0) continue;
            // Asking for suites starts the extension if no round has done so yet.
            IPMUnknown* boss = impl->Boss(static_cast<SuiteKind>(k), true);
            if (IPMUnknown* suite = boss != nullptr ? boss->QueryInterface(iid) : nullptr) list.emplace_back(suite);
        }
        return list;
    }
};

// Shows the active manager's items to suites on the layout boss. It reads them anew at each call,
// so it cannot go stale when the selection or the front document changes.
class LayoutTarget final : public CPMUnknown<ILayoutTarget> {
public:
    explicit LayoutTarget(IPMUnknown* boss) : CPMUnknown(boss) {}

    // Layout kind with an empty item list counts as no selection.
    bool HasSelection() const override { return !GetItemList(1, 0).empty(); }
    UIDList GetItemList(int32_t, int32_t) const override {
        InterfacePtr<ISelectionManager> keep;
        const SelectionState* state = ActiveState(&keep);
        return state != nullptr && state->HasLayout() ? state->items : UIDList();
    }
};

// Gives the suites of the text boss the selected story and range, read from the active manager at
// each call. Kind text without a focus makes it invalid, with an empty reference and a default
// range.
class TextTarget final : public CPMUnknown<ITextTarget> {
public:
    explicit TextTarget(IPMUnknown* boss) : CPMUnknown(boss) {}

    bool IsValid() const override { return GetTextModelRef().GetDataBase() != nullptr; }
    RangeData GetRange() const override {
        InterfacePtr<ISelectionManager> keep;
        const SelectionState* state = ActiveState(&keep);
        return state != nullptr && state->HasText() && state->focus ? state->focus->GetRange() : RangeData{};
    }
    ITextModel* QueryTextModel() const override {
        const UIDRef story = GetTextModelRef();
        // The temporary pointer gives up its reference, which passes to the caller.
        return story.GetDataBase() != nullptr ? InterfacePtr<ITextModel>(story).forget() : nullptr;
    }
    UIDRef GetTextModelRef() const override {
        InterfacePtr<ISelectionManager> keep;
        const SelectionState* state = ActiveState(&keep);
        return state != nullptr && state->HasText() && state->focus ? state->focus->GetStoryRef() : UIDRef();
    }
    UID GetStoryUID() const override { return GetTextModelRef().GetUID(); }
    int32_t GetThreadKey() const override {
        InterfacePtr<ITextModel> model(QueryTextModel());
        // No selected text is told apart from the first thread by -1.
        if (!model) return -1;
        const TextIndex at = GetRange().start;
        // Searches from the last thread back for the first that starts at or before the position,
        // which relies on ascending starts. With starts 0, 40 and 60, position 45 passes over 60
        // and stops at 40, giving 1.
        for (int32_t n = model->GetThreadCount(); n-- > 0;)
            if (model->GetNthThreadStart(n) <= at) return n;
        return 0;
    }
};

// The table counterpart of the text target: the model and cell area come from the active manager
// at each call, and are empty unless a table is selected.
class TableTarget final : public CPMUnknown<ITableTarget> {
public:
    explicit TableTarget(IPMUnknown* boss) : CPMUnknown(boss) {}

    bool HasSelection() const override { return GetModelRef().GetDataBase() != nullptr; }
    ITableModel* QueryModel() const override {
        const UIDRef model = GetModelRef();
        return model.GetDataBase() != nullptr ? InterfacePtr<ITableModel>(model, ITableModel::kIID).forget() : nullptr;
    }
    UIDRef GetModelRef() const override {
        InterfacePtr<ISelectionManager> keep;
        const SelectionState* state = ActiveState(&keep);
        return state != nullptr && state->HasTable() ? UIDRef(state->db, state->table) : UIDRef();
    }
    GridArea GetRange() const override {
        InterfacePtr<ISelectionManager> keep;
        const SelectionState* state = ActiveState(&keep);
        return state != nullptr && state->HasTable() ? state->area : GridArea{};
    }
};

bool Vetoed(const IPMUnknown* onBoss) {
    InterfacePtr<ISelectionVeto> veto(onBoss, ISelectionVeto::kIID);
    // A boss without the veto interface is not vetoed.
    return veto && veto->IsVetoed();
}

class TextEditSuite final : public CPMUnknown<ITextEditSuite> {
public:
    explicit TextEditSuite(IPMUnknown* boss) : CPMUnknown(boss) {}
    bool CanEditText() const override {
        InterfacePtr<ITextTarget> target(this, ITextTarget::kIID);
        return target && target->IsValid() && !Vetoed(this);
    }
};

// Counts, reads and applies attributes of the selected text, using the target and edit suite on
// its own boss. Counting and reading both go through Values, which looks at the character strand
// only, so paragraph attributes can be applied here but are not found there.
class TextAttributeSuite final : public CPMUnknown<ITextAttributeSuite> {
public:
    explicit TextAttributeSuite(IPMUnknown* boss) : CPMUnknown(boss) {}

    int32_t CountAttributeValues(ClassID cls) const override { return static_cast<int32_t>(Values(cls).size()); }
    // The values are gathered afresh at each call, so an index taken from CountAttributeValues
    // holds only while the text and selection stay the same.
    IPMUnknown* QueryAttributeValue(ClassID cls, int32_t n, PMIID iid) const override {
        const std::vector<AttributeBossListRef> values = Values(cls);
        if (n < 0 || n >= static_cast<int32_t>(values.size())) return nullptr;
        return values[n]->QueryByClassID(cls, iid);
    }
    bool CanApplyAttributes() const override {
        InterfacePtr<ITextEditSuite> edit(this, ITextEditSuite::kIID);
        return edit && edit->CanEditText();
    }
    ErrorCode ApplyAttribute(const IPMUnknown* attribute) override {
        InterfacePtr<ITextTarget> target(this, ITextTarget::kIID);
        InterfacePtr<ITextModel> model(target ? target->QueryTextModel() : nullptr);
        InterfacePtr<ITextAttributeUtils> utils(UtilsBoss::QueryUtils<ITextAttributeUtils>());
        // A missing target leaves the model null, so this check also covers the use of target
        // below.
        if (!model || !utils || attribute == nullptr || !CanApplyAttributes()) return kFailure;
        InterfacePtr<ITextAttrKind> kind(attribute, ITextAttrKind::kIID);
        // An attribute that does not state its kind is applied as a character attribute.
        const ClassID strand = kind && kind->IsParagraphAttribute() ? kParaAttrStrandBoss : kCharAttrStrandBoss;
        const RangeData r = target->GetRange();
        InterfacePtr<ICommand> cmd(utils->BuildApplyTextAttrCmd(model.get(), r.start, r.end - r.start, attribute, strand));
        if (!cmd) return kFailure;
        return CmdUtils::ProcessCommand(cmd.get());
    }

private:
    // The lists that hold the values of the class, one per different value, in text order.
    std::vector<AttributeBossListRef> Values(ClassID cls) const {
        std::vector<AttributeBossListRef> out;
        InterfacePtr<ITextTarget> target(this, ITextTarget::kIID);
        InterfacePtr<ITextModel> model(target ? target->QueryTextModel() : nullptr);
        if (!model) return out;
        InterfacePtr<IAttributeStrand> runs(
            static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kIID)));
        if (!runs) return out;
        const RangeData r = target->GetRange();
        // Holds the images already met: two runs with equal images count as one value, though
        // their lists are different objects.
        std::set<std::string> seen;
        const auto take = [&](const AttributeBossListRef& list) {
            if (!list) return;
            for (int32_t i = 0; i < list->CountBosses(); ++i) {
                if (list->GetClassN(i) != cls) continue;
                // The whole list is kept, not the single attribute; QueryAttributeValue takes the
                // attribute out of it by class later.
                if (seen.insert(list->GetImageN(i)).second) out.push_back(list);
            }
        };
        if (r.start < r.end) {
            for (TextIndex at = r.start; at < r.end;) {
                TextIndex runStart = -1;
                int32_t length = 0;
                const AttributeBossListRef list = runs->GetOverrides(at, &runStart, &length);
                // Runs without the attribute add nothing, so a range that is half bare and half
                // set gives one value, not two.
                take(list);
                // Stops at a run without length, which would otherwise repeat for ever.
                if (length <= 0) break;
                at += length;
            }
            return out;
        }
        // A caret: the typing attributes.
        InterfacePtr<IPendingInsertAttributes> pending(model, IPendingInsertAttributes::kIID);
        TextIndex pendingAt = -1;
        const AttributeBossList* waiting = pending ? pending->GetPending(&pendingAt) : nullptr;
        // Waiting attributes count only at this very caret and only if they hold the class;
        // otherwise the text around the caret decides.
        if (waiting != nullptr && pendingAt == r.start && waiting->ContainsAttribute(cls)) {
            // Copied, so the result does not depend on the story's waiting list, which may change
            // later.
            take(std::make_shared<const AttributeBossList>(*waiting));
            return out;
        }
        TextIndex threadStart = -1;
        (void)model->GetThreadSpan(r.start, &threadStart);
        // A caret takes the attributes of the character before it, unless it stands at the start
        // of its thread, where that character belongs to other text. In a thread that starts at
        // 40, a caret at 45 reads 44 and one at 40 reads 40.
        const TextIndex from = r.start > threadStart && r.start > 0 ? r.start - 1 : r.start;
        TextIndex runStart = -1;
        int32_t length = 0;
        take(runs->GetOverrides(from, &runStart, &length));
        return out;
    }
};

// Holds one flag per concrete boss, so a veto on the text boss does not touch layout or table.
// Since the bosses outlive kind changes, a veto stays until it is taken back.
class SelectionVeto final : public CPMUnknown<ISelectionVeto> {
public:
    explicit SelectionVeto(IPMUnknown* boss) : CPMUnknown(boss) {}
    bool IsVetoed() const override { return vetoed_; }
    void SetVetoed(bool vetoed) override { vetoed_ = vetoed; }

private:
    bool vetoed_ = false;
};

// A running record in the order shown: ranges are appended, and repeats are kept.
class TextRangeView final : public CPMUnknown<ITextRangeView> {
public:
    explicit TextRangeView(IPMUnknown* boss) : CPMUnknown(boss) {}
    void RecordShown(UID story, const RangeData& range) override { shown_.emplace_back(story, range); }
    const std::vector<std::pair<UID, RangeData>>& GetShown() const override { return shown_; }

private:
    std::vector<std::pair<UID, RangeData>> shown_;
};

// On the utils boss, which lives as long as the host: it keeps the one manager.
class ActiveSelectionUtils final : public CPMUnknown<IActiveSelectionUtils> {
public:
    explicit ActiveSelectionUtils(IPMUnknown* boss) : CPMUnknown(boss) {}

    ISelectionManager* QueryActiveSelection() const override {
        // Without an open document the answer is null even if the manager exists; the manager is
        // kept and follows the next document that opens.
        if (FrontDataBase() == nullptr) return nullptr;
        if (!manager_)
            manager_.reset(static_cast<ISelectionManager*>(CreateObject(kSelectionManagerBoss, ISelectionManager::kIID)));
        if (!manager_) return nullptr;
        // One reference for the caller, beside the one manager_ keeps.
        manager_->AddRef();
        return manager_.get();
    }
    ITextSelection* QueryTextSelection(const ISelectionManager* manager) const override {
        // The boss always has the interface, but it is handed out only while text is the current
        // kind.
        if (manager == nullptr || !manager->IsSuiteSupported(ITextSelection::kIID)) return nullptr;
        return InterfacePtr<ITextSelection>(manager, ITextSelection::kIID).forget();
    }

private:
    mutable InterfacePtr<ISelectionManager> manager_;
};

class SelectionUtils final : public CPMUnknown<ISelectionUtils> {
public:
    explicit SelectionUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    void NotifySelectionChanged(ClassID, PMIID protocol, IDataBase* db, void*) override {
        if (db == nullptr) return;
        InterfacePtr<ISelectionManager> keep;
        const SelectionState* state = ActiveState(&keep);
        auto* impl = dynamic_cast<SelectionManager*>(keep.get());
        // Changes in a document other than the front one are of no concern to the selection.
        if (state == nullptr || impl == nullptr || state->db != db) return;
        // The protocol is given twice: all current extensions hear it as the data that changed,
        // then those that asked for it hear it again as the protocol itself.
        impl->AttributeRound(kSelectionDataChangedProtocol, protocol, protocol);
    }
};

// These interfaces must share one boss: the text selection, concrete suites and observer find the
// manager by querying their own boss, and the manager finds its subject and observer the same way.
const HostClassLink gManagerClass{ClassDefinition{
    kSelectionManagerBoss,
    kInvalidClass,
    {{ISelectionManager::kIID, kSelectionManagerImpl},
     {ITextSelection::kIID, kTextSelectionImpl},
     {IConcreteSuites::kIID, kConcreteSuitesImpl},
     {ISubject::kIID, kSubjectImpl},
     {IObserver::kIID, kSelectionManagerObserverImpl}},
    "kSelectionManagerBoss"}};
// Each concrete boss pairs a target with its own veto. The extensions that rounds look for are not
// in these lists, and a boss without one is passed over.
const HostClassLink gLayoutSelectionClass{ClassDefinition{
    kLayoutSelectionBoss,
    kInvalidClass,
    {{ILayoutTarget::kIID, kLayoutTargetImpl}, {ISelectionVeto::kIID, kSelectionVetoImpl}},
    "kLayoutSelectionBoss"}};
const HostClassLink gTextSelectionClass{ClassDefinition{kTextSelectionBoss,
                                                        kInvalidClass,
                                                        {{ITextTarget::kIID, kTextTargetImpl},
                                                         {ITextAttributeSuite::kIID, kTextAttributeSuiteImpl},
                                                         {ITextEditSuite::kIID, kTextEditSuiteImpl},
                                                         {ISelectionVeto::kIID, kSelectionVetoImpl}},
                                                        "kTextSelectionBoss"}};
const HostClassLink gTableSelectionClass{ClassDefinition{
    kTableSelectionBoss,
    kInvalidClass,
    {{ITableTarget::kIID, kTableTargetImpl}, {ISelectionVeto::kIID, kSelectionVetoImpl}},
    "kTableSelectionBoss"}};

struct SelectionAddIns {
    SelectionAddIns() {
        HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss,
                                                         {{IActiveSelectionUtils::kIID, kActiveSelectionUtilsImpl},
                                                          {ISelectionUtils::kIID, kSelectionUtilsImpl}}});
        // On the document's boss, so each document has its own record of shown ranges.
        HostAddInDefinitions().push_back(AddInDefinition{kDocBoss, {{ITextRangeView::kIID, kTextRangeViewImpl}}});
    }
};
const SelectionAddIns gAddIns;

// Holds whatever SetShiftKeyPressed stored last; nothing here reads a keyboard.
bool gShiftKeyPressed = false;

// Orders an entry against a bare interface ID for the binary searches below; the int serves as a
// truth value.
int SuiteEntryOrder(const SuiteChangeList::Entry& e, PMIID iid) { return e.iid.Get() < iid.Get(); }

}  // namespace

// Keeps the entries sorted by interface ID with one entry per ID. Adding an ID again replaces its
// data: after 5 and 9, adding 7 inserts between them, and adding 9 puts new data in the existing
// entry.
void SuiteChangeList::Add(PMIID iid, std::shared_ptr<SelectionSuiteData> data) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), iid, SuiteEntryOrder);
    if (it != entries_.end() && it->iid == iid)
        it->data = std::move(data);
    else
        entries_.insert(it, Entry{iid, std::move(data)});
}

// The pointer leads into the vector, so a later Add that inserts may leave it dangling. Null when
// the ID was not added.
SuiteChangeList::Entry* SuiteChangeList::Find(PMIID iid) {
    // The search gives the first entry not below the ID, which may be a larger one or the end,
    // hence the two tests after it.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), iid, SuiteEntryOrder);
    return it != entries_.end() && it->iid == iid ? &*it : nullptr;
}

const SuiteChangeList::Entry* SuiteChangeList::Find(PMIID iid) const {
    // Casting const away is harmless here because the other Find changes nothing; the result
    // becomes const again on return.
    return const_cast<SuiteChangeList*>(this)->Find(iid);
}

bool IsShiftKeyPressed() { return gShiftKeyPressed; }
void SetShiftKeyPressed(bool pressed) { gShiftKeyPressed = pressed; }

// The IDs here must match those in the class and add-in definitions above, which name
// implementations by ID alone.
REGISTER_HOST_IMPLEMENTATION(SelectionManager, kSelectionManagerImpl)
REGISTER_HOST_IMPLEMENTATION(SelectionManagerObserver, kSelectionManagerObserverImpl)
REGISTER_HOST_IMPLEMENTATION(TextSelection, kTextSelectionImpl)
REGISTER_HOST_IMPLEMENTATION(TextRangeView, kTextRangeViewImpl)
REGISTER_HOST_IMPLEMENTATION(ConcreteSuites, kConcreteSuitesImpl)
REGISTER_HOST_IMPLEMENTATION(LayoutTarget, kLayoutTargetImpl)
REGISTER_HOST_IMPLEMENTATION(TextTarget, kTextTargetImpl)
REGISTER_HOST_IMPLEMENTATION(TableTarget, kTableTargetImpl)
REGISTER_HOST_IMPLEMENTATION(TextAttributeSuite, kTextAttributeSuiteImpl)
REGISTER_HOST_IMPLEMENTATION(TextEditSuite, kTextEditSuiteImpl)
REGISTER_HOST_IMPLEMENTATION(SelectionVeto, kSelectionVetoImpl)
REGISTER_HOST_IMPLEMENTATION(ActiveSelectionUtils, kActiveSelectionUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(SelectionUtils, kSelectionUtilsImpl)
