// ITextAttrScriptUtility: reports of a character attribute over a text object's range and
// attributes applied to it by one text command.
#include <memory>

#include "host/core/cmd_utils.h"
#include "host/core/host.h"
#include "host/core/host_ids.h"
#include "host/script/script_manager.h"
#include "host/script/script_utils.h"
#include "host/text/text_attributes.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"

namespace {

// Answers what a text range holds of one attribute class, and applies a gathered set of attributes
// to a range as one command. Reading and applying are separate paths: the report walks the runs of
// the character attribute strand and changes nothing, while AddAttribute fills pending_ and
// ApplyScriptCmd empties it. The pending list belongs to the object, not to a request, so callers
// that share the object share the list, and adds must be followed by their own apply. A static
// registration object adds the interface to the utils boss, and the macro at the end ties the
// implementation ID to this class.
class TextAttrScriptUtility final : public CPMUnknown<ITextAttrScriptUtility> {
public:
    explicit TextAttrScriptUtility(IPMUnknown* boss) : CPMUnknown(boss) {}

    ErrorCode GetAttributeReport(const ScriptObject& text, ClassID attribute, IPMUnknown** found) const override {
        *found = nullptr;
        if (text.kind != ScriptObjectKind::kText || CheckScriptObject(text) != kSuccess) return kScriptObjectNotFoundError;
        InterfacePtr<ITextModel> model(text.db, text.uid, ITextModel::kIID);
        InterfacePtr<IAttributeStrand> strand(
            static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kIID)));
        if (!strand) return kScriptObjectNotFoundError;
        // An empty range is widened to one position so that the loop finds a run: a caret at 5
        // reads 4 to 5, and a caret at 0 reads 0 to 1.
        const TextIndex first = text.start < text.end ? text.start : (text.start > 0 ? text.start - 1 : 0);
        const TextIndex last = text.start < text.end ? text.end : first + 1;
        InterfacePtr<IPMUnknown> value;
        bool seen = false;
        for (TextIndex at = first; at < last;) {
            TextIndex runStart = 0;
            int32_t length = 0;
            const AttributeBossListRef overrides = strand->GetOverrides(at, &runStart, &length);
            // A run without length would leave the position where it is and the loop would not
            // end.
            if (length <= 0) break;
            InterfacePtr<IPMUnknown> here(overrides ? overrides->QueryByClassID(attribute, kIID_IUNKNOWN) : nullptr);
            // The first run sets the standard, even when it holds nothing. A later run must hold
            // exactly that value, or nothing if the first held nothing; so bare text followed by a
            // run with the attribute counts as different.
            if (!seen) {
                value = std::move(here);
                seen = true;
            } else if (value ? !(overrides && overrides->ContainsExact(value.get())) : static_cast<bool>(here)) {
                return kScriptNoSingleValueError;
            }
            at += length;
        }
        *found = value.forget();
        return kSuccess;
    }

    void AddAttribute(const IPMUnknown* attribute) override { pending_.ApplyAttribute(attribute); }

    ErrorCode ApplyScriptCmd(const ScriptObject& text) override {
        // The list is taken before any check, so a failed or empty apply also forgets the
        // attributes and they cannot leak into the next one.
        auto list = std::make_shared<AttributeBossList>(std::move(pending_));
        pending_ = AttributeBossList();
        if (text.kind != ScriptObjectKind::kText || CheckScriptObject(text) != kSuccess) return kScriptObjectNotFoundError;
        if (text.start == text.end || list->IsEmpty()) return kSuccess;
        InterfacePtr<ITextModelCmds> cmds(text.db, text.uid, ITextModelCmds::kIID);
        if (!cmds) return kFailure;
        InterfacePtr<ICommand> cmd(cmds->ApplyAttributesCmd(text.start, text.end - text.start, list, kCharAttrStrandBoss));
        return cmd ? CmdUtils::ProcessCommand(cmd) : kFailure;
    }

private:
    AttributeBossList pending_;
};

struct TextAttrScriptRegistration {
    TextAttrScriptRegistration() {
        HostAddInDefinitions().push_back(
            AddInDefinition{kUtilsBoss, {{ITextAttrScriptUtility::kIID, kTextAttrScriptUtilityImpl}}});
    }
};
const TextAttrScriptRegistration gRegistration;

}  // namespace

REGISTER_HOST_IMPLEMENTATION(TextAttrScriptUtility, kTextAttrScriptUtilityImpl)
