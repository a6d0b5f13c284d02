// The text commands: ITextModelCmds on a story makes them, ITextAttributeUtils on the utils
// boss makes one that applies a single attribute.
//
// Each command works on its story (its item list) through the edits of text_model.h, so the
// rules there hold: a range past a thread, or a text edit taking a thread's final return,
// fails with kFailure and changes nothing. Every command is undoable; when it is done its
// story's subject hears a model change on protocol kIID_ITEXTMODEL whose change is the
// command's class, with the command as changedBy (after undo and redo the story's subject
// hears kUndoMessage and kRedoMessage on that protocol).
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three.
#pragma once

#include <cstdint>
#include <memory>

#include "host/core/command.h"
#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/text/text_attributes.h"
#include "host/text/text_model.h"

// Every text command is made by one of these (a new command with one reference), whatever its
// arguments; the command checks them when it is processed.
class ITextModelCmds : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTMODELCMDS;
    // op 6: inserts the text at an index. flags is reserved (0).
    virtual ICommand* InsertCmd(TextIndex at, const std::shared_ptr<WideString>& text, int32_t flags) const = 0;
    // op 8: deletes [at, at + length).
    virtual ICommand* DeleteCmd(TextIndex at, int32_t length, int32_t flags) const = 0;
    // op 10: replaces [at, at + length) by the text. flags and options are reserved (0, 1).
    virtual ICommand* ReplaceCmd(TextIndex at, int32_t length, const std::shared_ptr<WideString>& text, int32_t flags,
                                 int32_t options) const = 0;
    // op 14: merges the list's attributes into every run of [at, at + length) of a strand
    // (kParaAttrStrandBoss or kCharAttrStrandBoss).
    virtual ICommand* ApplyAttributesCmd(TextIndex at, int32_t length, const std::shared_ptr<AttributeBossList>& list,
                                         ClassID strand) const = 0;
    // op 15: gives the runs of [at, at + length) of a strand the style (one of the strand's
    // kind), keeping their overrides. The three flags are reserved (false).
    virtual ICommand* ApplyStyleCmd(TextIndex at, int32_t length, UID style, ClassID strand, bool flag1, bool flag2,
                                    bool flag3) const = 0;
    // op 17: removes the list's classes from every run of [at, at + length) of a strand; a
    // null list removes every override.
    virtual ICommand* ClearOverridesCmd(TextIndex at, int32_t length, const std::shared_ptr<AttributeBossList>& list,
                                        ClassID strand) const = 0;
};

class ITextAttributeUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRIBUTEUTILS;
    // op 6: a command that applies the attribute over [at, at + length) of a strand of the
    // model, as op 14 does with a list of it alone; null for a null model or attribute. The
    // command keeps what it needs of the attribute, so the caller may release it.
    virtual ICommand* BuildApplyTextAttrCmd(const ITextModel* model, TextIndex at, int32_t length,
                                            const IPMUnknown* attribute, ClassID strand) const = 0;
    // op 10: a command that removes an attribute class from every run of [at, at + length) of
    // a strand of the model, as op 17 of ITextModelCmds does with a list of that class; null
    // for a null model.
    virtual ICommand* BuildClearTextAttrCmd(const ITextModel* model, TextIndex at, int32_t length, ClassID cls,
                                            ClassID strand) const = 0;
};

// The data of every text command.
class ITextCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTCMDDATA;
    virtual void Set(TextIndex at, int32_t length) = 0;
    virtual TextIndex GetIndex() const = 0;
    virtual int32_t GetLength() const = 0;
    virtual void SetText(const std::shared_ptr<WideString>& text) = 0;
    virtual const std::shared_ptr<WideString>& GetText() const = 0;
    virtual void SetList(const std::shared_ptr<AttributeBossList>& list) = 0;
    virtual const std::shared_ptr<AttributeBossList>& GetList() const = 0;
    virtual void SetStyle(UID style) = 0;
    virtual UID GetStyle() const = 0;
    virtual void SetStrand(ClassID strand) = 0;
    virtual ClassID GetStrand() const = 0;
};
