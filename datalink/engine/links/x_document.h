// XDocument: the data-linking engine's document wrapper. The engine wraps a document in one
// for each operation (an update, a scan, a batch run) and builds its link model on it.
#pragma once

#include <cstdint>

#include "framework/document/zu_document.h"

struct DataDescriptor;
struct LinkContext;
struct UpdateTargets;
struct ZuMessageLog;

class XDocument : public ZuDocument {
public:
    // Built exactly as a ZuDocument: count 1, owned by the creator.
    explicit XDocument(IDataBase* db);
    // Over any object of the document.
    explicit XDocument(const IPMUnknown* object);

    // ---- Updates (datalink/engine/update/update_walker.cpp) ----
    // Defined with the update walk, which lies above the link model: a program that calls these
    // links datalink_engine_update.
    //
    // UpdateDocumentLinks over the one spread, without a key filter.
    int16_t UpdateSpreadLinks(int32_t spreadIndex, int32_t mode, uint32_t flags, const UpdateTargets& targets);
    // The page labels of the spread's pages as the values of the descriptor's page-label ('#')
    // fields. Message 125 (and 1) when the spread has no pages; 0 when a value cannot be kept.
    int16_t RegisterPageLabelFields(int32_t spreadIndex, const DataDescriptor* dd, LinkContext* context,
                                    ZuMessageLog* log);

protected:
    ~XDocument() override;
};
