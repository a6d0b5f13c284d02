// LinkedTextDocumentFixture: the text fixture with the core plug-in linked, a document of one
// spread on a layer seen through an XDocument, a descriptor set whose log keeps its entries
// (LoggedEntries), and a descriptor named "Catalog" with one field; the tests of text values
// written into links and read back from them start from it.
#pragma once

#include <memory>
#include <string_view>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "host/testing/document_builder.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"
#include "tests/host/text/text_fixture.h"
#include "tests/support/descriptor_set.h"
#include "tests/support/linked_vellacord_fixture.h"

class LinkedTextDocumentFixture : public LinkedVellacordFixture<TextFixture> {
protected:
    // Call from SetUp after the base's, unless it failed; field is the descriptor's one field.
    void MakeLinkedDocument(const char* name, std::u16string_view field) {
        db_ = NewDocument(name);
        doc_ = new XDocument(db_);
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        layer_ = layout.SpreadLayer(layout.AddSpread(1));
        ASSERT_NE(layer_, kInvalidUID);
        set_ = std::make_unique<DescriptorSet>();
        LoggedEntries().clear();
        log_ = set_->StartLog(&KeepEntry);
        std::u16string_view(u"Catalog").copy(dd_.ddName, kDDNameUnits - 1);
        dd_.fields.resize(1);
        field.copy(dd_.fields[0].name, kDDFieldUnits - 1);
        dd_.fieldCount = 1;
    }
    void TearDown() override {
        if (set_) set_->DisposeLog();
        set_.reset();
        ReleaseDocumentRef(doc_);
        LinkedVellacordFixture<TextFixture>::TearDown();
    }

    XDocument* doc_ = nullptr;
    UID layer_;
    std::unique_ptr<DescriptorSet> set_;
    ZuMessageLog* log_ = nullptr;
    DataDescriptor dd_;
};
