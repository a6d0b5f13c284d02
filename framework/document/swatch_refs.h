// ZuColorRef and ZuStrokeRef: a colour or stroke type record bound to a document, which
// resolves it to the document's swatch or stroke style once and then keeps the answer.
//
// Each holds one reference to its document wrapper. Host main thread only.
#pragma once

#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/value_records.h"
#include "framework/document/zu_document.h"
#include "host/core/ids.h"

class ZuColorRef {
public:
    // Over a swatch: the record is filled from the swatch (ZuDocument::GetColorSpec) when
    // there is a document, else it stays empty.
    ZuColorRef(ZuDocument* document, UID swatch);
    // Over a record (copied, tint bases included), not yet resolved.
    ZuColorRef(ZuDocument* document, const ZuColorSpec& spec);

    const ZuColorSpec& GetSpec() const { return spec_; }

    // The swatch, resolved on the first call while none is kept: a built-in index through
    // ZuDocument::GetBuiltInSwatch; a name by exact match; a process colour found or made in
    // the document's workspace (process or spot by its space value, CMYK, RGB or LAB by its
    // model), which the host does by an undoable command; a tint found or made over its
    // resolved base. kInvalidUID for no colour, no document, or what cannot be resolved (a
    // tint of a base that names no swatch).
    UID GetSwatchUID();

private:
    ZuColorSpec spec_;
    ZuRefPtr<ZuDocument> document_;
    UID swatch_;
};

class ZuStrokeRef {
public:
    // Over a stroke style: the record is filled from it (ZuDocument::GetStrokeSpec) when
    // there is a document.
    ZuStrokeRef(ZuDocument* document, const ZuStrokeStyleRef& style);
    // Over a record (copied), not yet resolved.
    ZuStrokeRef(ZuDocument* document, const ZuStrokeSpec& spec);

    const ZuStrokeSpec& GetSpec() const { return spec_; }

    // The stroke style, resolved on the first call while none is kept: a built-in index
    // through ZuDocument::GetBuiltInStrokeStyle, a name through ZuDocument::FindStrokeStyle.
    // An invalid reference for no stroke type, no document or a name the table lacks.
    ZuStrokeStyleRef GetStrokeStyle();

private:
    ZuStrokeSpec spec_;
    ZuRefPtr<ZuDocument> document_;
    ZuStrokeStyleRef style_;
};
