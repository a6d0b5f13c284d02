// PersistStringData: the name of the data-descriptor set a document was linked with, on the
// document's workspace (kDDFileNameIID). Stream: the name as a PMString.
#include "datalink/shared/vellacord_ids.h"
#include "host/core/command_data.h"
#include "host/core/plugin_base.h"
#include "host/core/pm_stream.h"

namespace {

class PersistStringData final : public CPMUnknown<IStringData> {
public:
    explicit PersistStringData(IPMUnknown* boss) : CPMUnknown(boss) {}

    void Set(const PMString& text) override {
        if (text == text_) return;
        PreDirty(kPersistStringDataImpl);
        text_ = text;
        text_.SetTranslatable(false);
    }
    const PMString& GetString() const override { return text_; }

    void ReadWrite(IPMStream* stream, ImplementationID) {
        text_.ReadWrite(stream);
        text_.SetTranslatable(false);
    }

private:
    PMString text_;
};

}  // namespace

REGISTER_PERSIST_IMPLEMENTATION(PersistStringData, kPersistStringDataImpl)
