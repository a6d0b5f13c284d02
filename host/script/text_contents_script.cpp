// The host's own script property of text: "contents" (pcnt), the text of a range. A get answers
// the range's text; a set replaces it through the story's replace command, one undo step, as
// typing over a selection does. The script manager lists it before the plug-ins' entries.
#include <memory>
#include <string>

#include "host/core/cmd_utils.h"
#include "host/core/host.h"
#include "host/core/script_dictionary.h"
#include "host/script/script_data.h"
#include "host/script/script_manager.h"
#include "host/script/script_provider.h"
#include "host/script/script_request.h"
#include "host/script/script_utils.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"

namespace {

// Serves the contents property of text ranges and passes other requests to the base provider. A
// get reads the range from the story's text strand into the request's return data; a set takes a
// string from the request and runs the story's replace command, whose result becomes the
// request's. The dictionary entry at the end names the provider's boss, the static registration
// defines that boss, and the macro ties its implementation ID to this class, so the three must
// agree on their IDs.
class TextContentsScriptProvider final : public CScriptProvider {
public:
    explicit TextContentsScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}

    ErrorCode AccessProperty(ScriptID property, ScriptRequest* request, const ScriptObject& target) override {
        if (property != kScriptContentsProperty || target.kind != ScriptObjectKind::kText)
            return CScriptProvider::AccessProperty(property, request, target);
        InterfacePtr<ITextModel> model(target.db, target.uid, ITextModel::kIID);
        if (!model) return kScriptObjectNotFoundError;
        if (request->IsPropertyGet()) {
            InterfacePtr<ITextStrand> strand(static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
            if (!strand) return kFailure;
            ScriptData value;
            // The range's end is exclusive: start 3 and end 8 read 5 characters from 3.
            value.SetString(strand->ReadText(target.start, target.end - target.start));
            request->AppendReturnData(target, property, value);
            return kSuccess;
        }
        ScriptData value;
        std::u16string text;
        // A missing value and one that is no string give different errors, and both return before
        // a command exists, so the story is unchanged.
        if (request->ExtractRequestData(property, &value) != kSuccess) return kScriptMissingValueError;
        if (value.GetString(&text) != kSuccess) return kScriptWrongTypeError;
        InterfacePtr<ITextModelCmds> cmds(target.db, target.uid, ITextModelCmds::kIID);
        if (!cmds) return kFailure;
        // With an empty range the replaced length is 0 and the text is inserted at the start
        // position; an empty string over a range removes that range's text.
        InterfacePtr<ICommand> cmd(
            cmds->ReplaceCmd(target.start, target.end - target.start, std::make_shared<WideString>(text), 0, 1));
        return cmd ? CmdUtils::ProcessCommand(cmd) : kFailure;
    }
};

struct TextContentsRegistration {
    TextContentsRegistration() {
        HostClassDefinitions().push_back(ClassDefinition{
            kTextContentsScriptProviderBoss, kInvalidClass, {{IScriptProvider::kIID, kTextContentsScriptProviderImpl}},
            "kTextContentsScriptProviderBoss"});
    }
};
const TextContentsRegistration gRegistration;

}  // namespace

ScriptDictionary HostScriptDictionary() {
    ScriptDictionary d;
    // The entry routes the property on text objects to the boss defined above; without it the
    // provider would be defined but not named for this property.
    d.properties = {{kScriptTextClass, kScriptContentsProperty, "contents", ScriptDataType::kString, false,
                     kTextContentsScriptProviderBoss}};
    return d;
}

REGISTER_HOST_IMPLEMENTATION(TextContentsScriptProvider, kTextContentsScriptProviderImpl)
