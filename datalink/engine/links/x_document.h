// XDocument: the data-linking engine's document wrapper. The engine wraps a document in one
// for each operation (an update, a scan, a batch run) and builds its link model on it.
#pragma once

#include "framework/document/zu_document.h"

class XDocument : public ZuDocument {
public:
    // Built exactly as a ZuDocument: count 1, owned by the creator.
    explicit XDocument(IDataBase* db);
    // Over any object of the document.
    explicit XDocument(const IPMUnknown* object);

protected:
    ~XDocument() override;
};
