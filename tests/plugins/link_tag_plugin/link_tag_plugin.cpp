// The link-tag test plug-in: an attribute class derived from kTextAttrBaseBoss and one derived
// from kCellAttrBaseBoss, whose objects carry a persistent tag and field name.
#include "host/core/host_ids.h"
#include "host/core/plugin_base.h"
#include "host/core/pm_stream.h"
#include "tests/plugins/link_tag_plugin/link_tag_plugin_interfaces.h"

namespace {

// Provides one small persistent data class, a tag and a field name, and attaches it to two
// attribute classes, one derived from the text attribute base and one from the cell attribute
// base. The host reaches the class list through gPlugIn, and the persist registration ties
// LinkTagData to the implementation ID used in both definitions.
constexpr ImplementationID kLinkTagDataImpl{0x7E502};

class LinkTagData final : public CPMUnknown<ILinkTagData> {
public:
    explicit LinkTagData(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetTag() const override { return tag_; }
    PMString GetField() const override { return field_; }
    void Set(int32_t tag, const PMString& field) override {
        tag_ = tag;
        field_ = field;
        field_.SetTranslatable(false);
    }
    // The stream decides the direction, so one sequence serves reading and writing; changing its
    // order would make stored data unreadable. After a read the field is marked untranslatable
    // again, matching what Set does.
    void ReadWrite(IPMStream* stream, ImplementationID) {
        stream->XferInt32(tag_);
        field_.ReadWrite(stream);
        if (stream->IsReading()) field_.SetTranslatable(false);
    }

private:
    int32_t tag_ = 0;
    PMString field_;
};

const PluginResources& Resources() {
    static const PluginResources resources{
        kLinkTagTestPluginID,
        "LinkTagTestPlugin",
        "1.0.0",
        {ClassDefinition{kLinkTagAttrBoss, kTextAttrBaseBoss, {{ILinkTagData::kIID, kLinkTagDataImpl}}, "kLinkTagAttrBoss"},
         ClassDefinition{kLinkTagCellAttrTestBoss, kCellAttrBaseBoss, {{ILinkTagData::kIID, kLinkTagDataImpl}},
                         "kLinkTagCellAttrTestBoss"}},
        {},
        {},
        {},
        {},
        {},
        {},
    };
    return resources;
}

PlugIn gPlugIn(&Resources);

}  // namespace

REGISTER_PERSIST_IMPLEMENTATION(LinkTagData, kLinkTagDataImpl)

PLUGIN_EXPORT IPlugIn* GetPlugIn() { return &gPlugIn; }
