// The text commands, the factory on stories and the attribute utility.
#include "host/text/text_commands.h"

#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/layout/page_item_data.h"

namespace {

// One data class serves all six text commands, and each command reads just the fields it needs.
// What a caller leaves unset keeps its default: a range of length 0 at index 0, and null pointers
// for the text and the list, so the commands have to cope with null there.
class TextCmdData final : public CPMUnknown<ITextCmdData> {
public:
    explicit TextCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(TextIndex at, int32_t length) override {
        at_ = at;
        length_ = length;
    }
    TextIndex GetIndex() const override { return at_; }
    int32_t GetLength() const override { return length_; }
    // The pointer is stored, not the characters, so the command and its caller share one string. A
    // change made to that string before the command runs changes what is inserted.
    void SetText(const std::shared_ptr<WideString>& text) override { text_ = text; }
    const std::shared_ptr<WideString>& GetText() const override { return text_; }
    // Shared in the same way as the text: the command keeps the list alive after the builder that
    // made it has returned.
    void SetList(const std::shared_ptr<AttributeBossList>& list) override { list_ = list; }
    const std::shared_ptr<AttributeBossList>& GetList() const override { return list_; }
    void SetStyle(UID style) override { style_ = style; }
    UID GetStyle() const override { return style_; }
    void SetStrand(ClassID strand) override { strand_ = strand; }
    ClassID GetStrand() const override { return strand_; }

private:
    TextIndex at_ = 0;
    int32_t length_ = 0;
    std::shared_ptr<WideString> text_;
    std::shared_ptr<AttributeBossList> list_;
    UID style_;
    ClassID strand_;
};

// The base of the text commands: its story is the first item; a failed edit fails it.
class TextCmd : public Command {
public:
    explicit TextCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    // Do returns nothing, so a failed edit is reported through the global error code. The order of
    // the tests matters: the data and the item list are checked before Edit dereferences the one
    // and takes the first item of the other. Items after the first are not edited.
    void Do() override {
        InterfacePtr<ITextCmdData> data(this, ITextCmdData::kIID);
        const UIDList* items = GetItemList();
        if (!data || items->empty() || Edit(items->GetDataBase(), (*items)[0], *data) != kSuccess)
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
    }
    // Tells observers of the story that its text model changed. The change is named by the
    // command's own class, and the command goes along as the last argument, so an observer can
    // query it for ITextCmdData and learn the range. A story without a subject is passed over
    // silently.
    void DoNotify() override {
        const UIDList* items = GetItemList();
        if (items->empty()) return;
        InterfacePtr<ISubject> subject(items->GetRef(0), ISubject::kIID);
        if (subject) subject->ModelChange(GetClass(this), kIID_ITEXTMODEL, static_cast<ICommand*>(this));
    }
    // The one step that differs between the text commands. Any result other than kSuccess makes Do
    // set the global error code, so an override only has to return its result.
    virtual ErrorCode Edit(IDataBase* db, UID story, const ITextCmdData& data) = 0;
};

// A null text reads as an empty one. The view points into the string that the data holds, so it
// may be used during the edit but must not be kept beyond the life of that string.
std::u16string_view TextOf(const ITextCmdData& data) {
    return data.GetText() ? data.GetText()->View() : std::u16string_view();
}

// Uses the index and the text alone; the length in the data is not looked at, and InsertCmd sets
// it to 0.
class InsertTextCmd final : public TextCmd {
public:
    explicit InsertTextCmd(IPMUnknown* boss) : TextCmd(boss) {}

protected:
    ErrorCode Edit(IDataBase* db, UID story, const ITextCmdData& data) override {
        return TextStories::Insert(db, story, data.GetIndex(), TextOf(data));
    }
    PMString* CreateName() override { return new PMString("Insert Text"); }
};

class DeleteTextCmd final : public TextCmd {
public:
    explicit DeleteTextCmd(IPMUnknown* boss) : TextCmd(boss) {}

protected:
    ErrorCode Edit(IDataBase* db, UID story, const ITextCmdData& data) override {
        return TextStories::Delete(db, story, data.GetIndex(), data.GetLength());
    }
    PMString* CreateName() override { return new PMString("Delete Text"); }
};

// Removal and insertion go to the story as one call, so they succeed or fail under one result and
// observers get one notification. With no text set, the replacement is empty.
class ReplaceTextCmd final : public TextCmd {
public:
    explicit ReplaceTextCmd(IPMUnknown* boss) : TextCmd(boss) {}

protected:
    ErrorCode Edit(IDataBase* db, UID story, const ITextCmdData& data) override {
        return TextStories::Replace(db, story, data.GetIndex(), data.GetLength(), TextOf(data));
    }
    PMString* CreateName() override { return new PMString("Replace Text"); }
};

class ApplyTextAttrCmd final : public TextCmd {
public:
    explicit ApplyTextAttrCmd(IPMUnknown* boss) : TextCmd(boss) {}

protected:
    ErrorCode Edit(IDataBase* db, UID story, const ITextCmdData& data) override {
        // ApplyOverrides takes a list and not a pointer, so this empty one stands in when none was
        // set. Both branches of the conditional name existing objects, so the caller's list is
        // passed without a copy.
        const AttributeBossList empty;
        return TextStories::ApplyOverrides(db, story, data.GetIndex(), data.GetLength(),
                                           data.GetList() ? *data.GetList() : empty, data.GetStrand());
    }
    PMString* CreateName() override { return new PMString("Apply Attributes"); }
};

// The style travels as a UID in the data and the attribute list plays no part. The strand says
// which kind of run is meant.
class ApplyTextStyleCmd final : public TextCmd {
public:
    explicit ApplyTextStyleCmd(IPMUnknown* boss) : TextCmd(boss) {}

protected:
    ErrorCode Edit(IDataBase* db, UID story, const ITextCmdData& data) override {
        return TextStories::ApplyStyle(db, story, data.GetIndex(), data.GetLength(), data.GetStyle(), data.GetStrand());
    }
    PMString* CreateName() override { return new PMString("Apply Style"); }
};

class ClearTextAttrCmd final : public TextCmd {
public:
    explicit ClearTextAttrCmd(IPMUnknown* boss) : TextCmd(boss) {}

protected:
    ErrorCode Edit(IDataBase* db, UID story, const ITextCmdData& data) override {
        // Unlike ApplyTextAttrCmd, this hands on a raw pointer, so ClearOverrides can tell a list
        // that was never set (null) from an empty one. Replacing null by an empty list here would
        // lose that difference.
        return TextStories::ClearOverrides(db, story, data.GetIndex(), data.GetLength(), data.GetList().get(),
                                           data.GetStrand());
    }
    PMString* CreateName() override { return new PMString("Clear Overrides"); }
};

// A new command of a class on a story, with its range set.
InterfacePtr<ICommand> MakeCmd(ClassID cls, const UIDRef& story, TextIndex at, int32_t length) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    InterfacePtr<ITextCmdData> data(cmd, ITextCmdData::kIID);
    // Null comes back when the class cannot be created or carries no ITextCmdData. A command that
    // does come back has its data, which is why the callers test the command alone before they use
    // DataOf.
    if (!cmd || !data) return InterfacePtr<ICommand>();
    cmd->SetItemList(UIDList(story));
    data->Set(at, length);
    return cmd;
}

// For commands from MakeCmd only: the result is dereferenced unchecked, which holds because
// MakeCmd has already found the interface.
InterfacePtr<ITextCmdData> DataOf(const InterfacePtr<ICommand>& cmd) { return InterfacePtr<ITextCmdData>(cmd, ITextCmdData::kIID); }

// Builds commands for the story whose object this interface sits on; nothing is edited until the
// command is processed and TextCmd::Do runs. Each method releases its pointer with forget, so the
// caller receives the reference, or null when MakeCmd failed. The unnamed parameters have no
// effect.
class TextModelCmds final : public CPMUnknown<ITextModelCmds> {
public:
    explicit TextModelCmds(IPMUnknown* boss) : CPMUnknown(boss) {}

    ICommand* InsertCmd(TextIndex at, const std::shared_ptr<WideString>& text, int32_t) const override {
        // An insertion replaces nothing, hence the length of 0: inserting at index 5 sets the
        // range (5, 0), while ReplaceCmd with length 3 there sets (5, 3).
        InterfacePtr<ICommand> cmd = MakeCmd(kInsertTextCmdBoss, Story(), at, 0);
        if (cmd) DataOf(cmd)->SetText(text);
        return cmd.forget();
    }
    ICommand* DeleteCmd(TextIndex at, int32_t length, int32_t) const override {
        return MakeCmd(kDeleteTextCmdBoss, Story(), at, length).forget();
    }
    ICommand* ReplaceCmd(TextIndex at, int32_t length, const std::shared_ptr<WideString>& text, int32_t,
                         int32_t) const override {
        InterfacePtr<ICommand> cmd = MakeCmd(kReplaceTextCmdBoss, Story(), at, length);
        if (cmd) DataOf(cmd)->SetText(text);
        return cmd.forget();
    }
    ICommand* ApplyAttributesCmd(TextIndex at, int32_t length, const std::shared_ptr<AttributeBossList>& list,
                                 ClassID strand) const override {
        return ListCmd(kApplyTextAttrCmdBoss, at, length, list, strand);
    }
    // The three flags are ignored: whatever a caller passes, the command carries only the range,
    // the style and the strand.
    ICommand* ApplyStyleCmd(TextIndex at, int32_t length, UID style, ClassID strand, bool, bool, bool) const override {
        InterfacePtr<ICommand> cmd = MakeCmd(kApplyTextStyleCmdBoss, Story(), at, length);
        if (cmd) {
            DataOf(cmd)->SetStyle(style);
            DataOf(cmd)->SetStrand(strand);
        }
        return cmd.forget();
    }
    ICommand* ClearOverridesCmd(TextIndex at, int32_t length, const std::shared_ptr<AttributeBossList>& list,
                                ClassID strand) const override {
        return ListCmd(kClearTextAttrCmdBoss, at, length, list, strand);
    }

private:
    UIDRef Story() const { return GetUIDRef(this); }
    // Applying and clearing need the same data, so they differ only in the command class given
    // here. A null list is stored as it is, and each command deals with it in its Edit.
    ICommand* ListCmd(ClassID cls, TextIndex at, int32_t length, const std::shared_ptr<AttributeBossList>& list,
                      ClassID strand) const {
        InterfacePtr<ICommand> cmd = MakeCmd(cls, Story(), at, length);
        if (cmd) {
            DataOf(cmd)->SetList(list);
            DataOf(cmd)->SetStrand(strand);
        }
        return cmd.forget();
    }
};

class TextAttributeUtils final : public CPMUnknown<ITextAttributeUtils> {
public:
    explicit TextAttributeUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Wraps the single attribute in a list of one and lets the model's own ITextModelCmds build
    // the command. The result is null if the model has no such interface or the attribute is null.
    ICommand* BuildApplyTextAttrCmd(const ITextModel* model, TextIndex at, int32_t length, const IPMUnknown* attribute,
                                    ClassID strand) const override {
        InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kIID);
        if (!cmds || attribute == nullptr) return nullptr;
        auto list = std::make_shared<AttributeBossList>();
        list->ApplyAttribute(attribute);
        return cmds->ApplyAttributesCmd(at, length, list, strand);
    }
    ICommand* BuildClearTextAttrCmd(const ITextModel* model, TextIndex at, int32_t length, ClassID cls,
                                    ClassID strand) const override {
        InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kIID);
        if (!cmds) return nullptr;
        // A list of the class alone: an entry of its image serves, as only classes are read.
        auto list = std::make_shared<AttributeBossList>();
        list->ApplyImage(cls, std::string());
        return cmds->ClearOverridesCmd(at, length, list, strand);
    }
};

// Deletes the stories of its item list (IPageItemDeletion op 3 on a story makes it): undoable,
// refused (kFailure) for an object that is no story or a story that still has frames.
class DeleteStoryCmd final : public Command {
public:
    explicit DeleteStoryCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        const UIDList* items = GetItemList();
        if (items->empty()) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        // The first failure ends the loop: with three stories of which the second is refused, the
        // third is not tried and the command fails as a whole.
        for (UID story : *items) {
            if (TextStories::DeleteStory(items->GetDataBase(), story) != kSuccess)
                return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        }
    }
    PMString* CreateName() override { return new PMString("Delete Story"); }
};

// Lets code that deletes objects through IPageItemDeletion delete a story as well. The argument is
// ignored, and the command is only made here, not processed.
class StoryDeletion final : public CPMUnknown<IPageItemDeletion> {
public:
    explicit StoryDeletion(IPMUnknown* boss) : CPMUnknown(boss) {}
    ICommand* CreateDeleteCmd(int32_t) const override {
        ICommand* cmd = CmdUtils::CreateCommand(kDeleteStoryCmdBoss);
        if (cmd != nullptr) cmd->SetItemList(UIDList(::GetUIDRef(this)));
        return cmd;
    }
};

// Every text command carries the text's command data.
const InterfaceEntry kTextData{ITextCmdData::kIID, kTextCmdDataImpl};

// The text commands share kTextData, which must stay defined above this table because objects in
// one source file are initialised in order. The story deletion is spelled out since it has
// ICommand alone and no text data.
const HostClassLink gClasses[] = {
    HostClassLink{COMMAND_CLASS(kInsertTextCmdBoss, kInsertTextCmdImpl, kTextData)},
    HostClassLink{COMMAND_CLASS(kDeleteTextCmdBoss, kDeleteTextCmdImpl, kTextData)},
    HostClassLink{COMMAND_CLASS(kReplaceTextCmdBoss, kReplaceTextCmdImpl, kTextData)},
    HostClassLink{COMMAND_CLASS(kApplyTextAttrCmdBoss, kApplyTextAttrCmdImpl, kTextData)},
    HostClassLink{COMMAND_CLASS(kApplyTextStyleCmdBoss, kApplyTextStyleCmdImpl, kTextData)},
    HostClassLink{COMMAND_CLASS(kClearTextAttrCmdBoss, kClearTextAttrCmdImpl, kTextData)},
    HostClassLink{ClassDefinition{kDeleteStoryCmdBoss, kInvalidClass, {{ICommand::kIID, kDeleteStoryCmdImpl}},
                                  "kDeleteStoryCmdBoss"}},
};

// Adds interfaces to two classes that are not defined in this table: the attribute utility to
// kUtilsBoss and the deletion to kTextStoryBoss.
struct UtilsAddIn {
    UtilsAddIn() {
        HostAddInDefinitions().push_back(
            AddInDefinition{kUtilsBoss, {{ITextAttributeUtils::kIID, kTextAttributeUtilsImpl}}});
        HostAddInDefinitions().push_back(
            AddInDefinition{kTextStoryBoss, {{IPageItemDeletion::kIID, kStoryDeletionImpl}}});
    }
};
// Looks unreferenced, but its constructor does the adding; without this object neither interface
// would be added.
const UtilsAddIn gAddIn;

}  // namespace

// Ties each class to the implementation ID that the tables above name. A new text command needs a
// line here as well as its entry in gClasses. TextCmd has none because it is abstract.
REGISTER_HOST_IMPLEMENTATION(TextCmdData, kTextCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(InsertTextCmd, kInsertTextCmdImpl)
REGISTER_HOST_IMPLEMENTATION(DeleteTextCmd, kDeleteTextCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ReplaceTextCmd, kReplaceTextCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ApplyTextAttrCmd, kApplyTextAttrCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ApplyTextStyleCmd, kApplyTextStyleCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ClearTextAttrCmd, kClearTextAttrCmdImpl)
REGISTER_HOST_IMPLEMENTATION(TextModelCmds, kTextModelCmdsImpl)
REGISTER_HOST_IMPLEMENTATION(TextAttributeUtils, kTextAttributeUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(DeleteStoryCmd, kDeleteStoryCmdImpl)
REGISTER_HOST_IMPLEMENTATION(StoryDeletion, kStoryDeletionImpl)
