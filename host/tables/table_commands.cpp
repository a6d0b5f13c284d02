// The table commands (all undoable), over the edits of tables.h, and their data.
#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/tables/tables.h"

namespace {

// Carries the parameters of a table edit on a command object and runs the edit picked by a
// template argument. The caller fills ITableCmdData and the item list before the command runs. Do
// reads both, calls a function of Tables and puts a failure into the global error code; DoNotify
// then tells the story's subject. The data fields are shared by the five edits, so an area may
// stand for a size, a row, a cell or a range.
class TableCmdData final : public CPMUnknown<ITableCmdData> {
public:
    explicit TableCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(TextIndex index, GridArea area, bool flag) override {
        index_ = index;
        area_ = area;
        flag_ = flag;
    }
    // The list is emptied first, so a second call replaces the attribute of the first instead of
    // adding to it.
    void SetAttribute(const IPMUnknown* attribute, ClassID clearClass) override {
        attribute_.ClearAllOverrides();
        attribute_.ApplyAttribute(attribute);
        clear_ = clearClass;
    }
    TextIndex GetIndex() const override { return index_; }
    GridArea GetArea() const override { return area_; }
    bool GetFlag() const override { return flag_; }
    const AttributeBossList& GetAttribute() const override { return attribute_; }
    ClassID GetClearClass() const override { return clear_; }

private:
    TextIndex index_ = 0;
    GridArea area_;
    bool flag_ = false;
    AttributeBossList attribute_;
    ClassID clear_;
};

// Do selects its branch by these values at compile time. kAttribute is the final else there, so a
// new value without a branch of its own would run as an attribute edit.
enum class TableEdit { kCreate, kMerge, kRowOption, kGraphic, kAttribute };

// One class per edit; the first item is the story (create) or the table model (the others).
// After create, the item list holds the new table model.
template <TableEdit edit>
class TableCmd final : public Command {
public:
    explicit TableCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<ITableCmdData> data(this, ITableCmdData::kIID);
        const UIDList* items = GetItemList();
        if (!data || items->size() != 1) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        IDataBase* db = items->GetDataBase();
        const UID target = (*items)[0];
        const GridArea area = data->GetArea();
        ErrorCode result = kFailure;
        if constexpr (edit == TableEdit::kCreate) {
            UID model;
            // The area serves as a size: bottom 3 and right 4 make 3 rows of 4 columns, while top
            // and left are ignored.
            result = Tables::CreateTable(db, target, data->GetIndex(), area.bottom, area.right, &model);
            // From here the item is a model and no longer the story, which is why DoNotify has to
            // cope with both.
            if (result == kSuccess) SetItemList(UIDList(UIDRef(db, model)));
        } else if constexpr (edit == TableEdit::kMerge) {
            result = Tables::MergeCells(db, target, area);
        } else if constexpr (edit == TableEdit::kRowOption) {
            result = Tables::SetRowStartsNextColumn(db, target, area.top, data->GetFlag());
        } else if constexpr (edit == TableEdit::kGraphic) {
            result = Tables::MakeGraphicCell(db, target, GridAddress{area.top, area.left});
        } else {
            // An attribute in the data wins; the clear class is used when the list yields none.
            InterfacePtr<IPMUnknown> attribute(data->GetAttribute().QueryBossN(0, kIID_IUNKNOWN));
            result = attribute ? Tables::ApplyCellAttribute(db, target, area, attribute.get())
                               : Tables::ClearCellAttribute(db, target, area, data->GetClearClass());
        }
        if (result != kSuccess) ErrorUtils::PMSetGlobalErrorCode(result);
    }
    void DoNotify() override {
        const UIDList* items = GetItemList();
        if (items->empty()) return;
        IDataBase* db = items->GetDataBase();
        InterfacePtr<ITableModel> model(db, (*items)[0]);
        // Observers hear of table edits through the story. An item that is a table model is
        // resolved to its story, and any other item is taken as the story itself.
        InterfacePtr<ISubject> subject(db, model ? model->GetStoryUID() : (*items)[0]);
        if (subject) subject->ModelChange(GetClass(this), ITableModel::kIID, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override {
        switch (edit) {
        case TableEdit::kCreate: return new PMString("Insert Table");
        case TableEdit::kMerge: return new PMString("Merge Cells");
        case TableEdit::kRowOption: return new PMString("Set Row Option");
        case TableEdit::kGraphic: return new PMString("Make Graphic Cell");
        // Leaves the switch for the return below it, so that the function ends in a return for
        // this value too.
        case TableEdit::kAttribute: break;
        }
        return new PMString("Apply Cell Attribute");
    }
};

using CreateTableCmd = TableCmd<TableEdit::kCreate>;
using MergeCellsCmd = TableCmd<TableEdit::kMerge>;
using SetRowOptionCmd = TableCmd<TableEdit::kRowOption>;
using MakeGraphicCellCmd = TableCmd<TableEdit::kGraphic>;
using ApplyCellAttrCmd = TableCmd<TableEdit::kAttribute>;

// Every table command carries the table's command data.
const InterfaceEntry kTableData{ITableCmdData::kIID, kTableCmdDataImpl};

// The shared data entry must be on each class: without it the query in Do finds no data and the
// command fails with kFailure.
const HostClassLink gClasses[] = {
    HostClassLink{COMMAND_CLASS(kCreateTableCmdBoss, kCreateTableCmdImpl, kTableData)},
    HostClassLink{COMMAND_CLASS(kMergeCellsCmdBoss, kMergeCellsCmdImpl, kTableData)},
    HostClassLink{COMMAND_CLASS(kSetRowOptionCmdBoss, kSetRowOptionCmdImpl, kTableData)},
    HostClassLink{COMMAND_CLASS(kMakeGraphicCellCmdBoss, kMakeGraphicCellCmdImpl, kTableData)},
    HostClassLink{COMMAND_CLASS(kApplyCellAttrCmdBoss, kApplyCellAttrCmdImpl, kTableData)},
};

}  // namespace

REGISTER_HOST_IMPLEMENTATION(TableCmdData, kTableCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(CreateTableCmd, kCreateTableCmdImpl)
REGISTER_HOST_IMPLEMENTATION(MergeCellsCmd, kMergeCellsCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetRowOptionCmd, kSetRowOptionCmdImpl)
REGISTER_HOST_IMPLEMENTATION(MakeGraphicCellCmd, kMakeGraphicCellCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ApplyCellAttrCmd, kApplyCellAttrCmdImpl)
