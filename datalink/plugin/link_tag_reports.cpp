// The reports of the link attributes.
#include "datalink/plugin/link_tag_reports.h"

#include "datalink/plugin/link_tag_import_export.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/plugin_base.h"

// Supplies the wording the host shows for link attributes. BuildReport takes the tag's text from
// the import/export object on its own boss and replaces the report, while AppendName adds to what
// the string already holds.
void TextAttrTagReport::BuildReport(PMString* report) const {
    if (report == nullptr) return;
    InterfacePtr<ITaggedTextAttribute> tagged(const_cast<TextAttrTagReport*>(this), ITaggedTextAttribute::kIID);
    const auto* importExport = dynamic_cast<const IAttrImportExport*>(tagged.get());
    if (importExport != nullptr) {
        PMString value;
        // An unset tag leaves value empty, so the report is then the prefix alone.
        importExport->GetLinkTagValueText(&value);
        report->SetString(u"+ Vellacord Tag: ");
        report->Append(value.View());
    }
    report->SetTranslatable(false);
}

void LinkTagTableAttrReport::AppendName(PMString* name) const {
    if (name == nullptr) return;
    name->Append(std::u16string_view(u"Vellacord Link"));
    name->SetTranslatable(false);
}

REGISTER_IMPLEMENTATION(TextAttrTagReport, kTextAttrTagReportImpl)
REGISTER_IMPLEMENTATION(LinkTagTableAttrReport, kLinkTagTableAttrReportImpl)
