// The reports of the link attributes: the text the host shows for linked text
// (TextAttrTagReport, on kLinkTagTextAttrBoss) and the name of a linked cell's attribute
// (LinkTagTableAttrReport, on kLinkTagCellAttrBoss).
#pragma once

#include "host/core/object_model.h"
#include "host/text/attribute_reports.h"

class TextAttrTagReport final : public CPMUnknown<IAttrReport> {
public:
    explicit TextAttrTagReport(IPMUnknown* boss) : CPMUnknown(boss) {}

    int32_t Answer3() const override { return 0; }
    int32_t Answer4() const override { return 1; }
    int32_t Answer5() const override { return 1; }
    int32_t Answer6() const override { return 0; }
    int32_t Answer7() const override { return 0; }
    void Notify8() override {}
    // "+ Vellacord Tag: " and the tag's value text when the boss has the import/export (37633);
    // else empty. Never translated.
    void BuildReport(PMString* report) const override;
};

class LinkTagTableAttrReport final : public CPMUnknown<ITableAttrReport> {
public:
    explicit LinkTagTableAttrReport(IPMUnknown* boss) : CPMUnknown(boss) {}

    // Appends "Vellacord Link", never translated.
    void AppendName(PMString* name) const override;
    int32_t Answer4() const override { return 2; }
    int32_t Answer5() const override { return 0; }
};
