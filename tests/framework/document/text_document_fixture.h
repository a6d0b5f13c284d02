// TextDocumentFixture: the text fixture's document with the framework's wrapper over it.
#pragma once

#include "framework/document/zu_document.h"
#include "tests/host/text/text_fixture.h"

class TextDocumentFixture : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        document_ = CreateZuDocument(db_);
    }
    void TearDown() override {
        ReleaseDocumentRef(document_);
        TextFixture::TearDown();
    }

    ZuDocument* document_ = nullptr;
};
