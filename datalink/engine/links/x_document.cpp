// XDocument: construction over a database or over an object of the document.
#include "datalink/engine/links/x_document.h"

XDocument::XDocument(IDataBase* db) : ZuDocument(db) {}

XDocument::XDocument(const IPMUnknown* object) : ZuDocument(object) {}

XDocument::~XDocument() = default;
