// Private to host/resources: the stored records of the fonts, swatches, stroke styles and
// languages with their one codec each (the persistent implementations' ReadWrite and the
// check of opened documents both use it), and helpers the sources share.
//
// Records go through the host stream (pm_stream.h): integers 32-bit, reals 8-byte doubles,
// booleans one byte, UIDs 32-bit, strings a 32-bit unit count and the units, a list a 32-bit
// count and its entries, all little-endian (the record codec, host/core/stream_records.h).
// The interfaces' headers give each record's fields in order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/database.h"
#include "host/core/object_model.h"
#include "host/core/pm_stream.h"
#include "host/core/pm_string.h"
#include "host/core/stream_records.h"
#include "host/core/uid.h"
#include "host/resources/font_catalogue.h"
#include "host/resources/resource_workspace.h"

namespace resources_internal {

using stream_records::DecodeImage;
using stream_records::Good;
using stream_records::XferList;

// A host string read is not translatable.
inline void XferString(IPMStream* s, PMString& v) {
    v.ReadWrite(s);
    if (s->IsReading()) v.SetTranslatable(false);
}

inline void XferUnit(IPMStream* s, char16_t& unit) {
    auto v = static_cast<uint16_t>(unit);
    s->XferInt16(v);
    unit = static_cast<char16_t>(v);
}

// Colour data (IColorData): space, components (at most kMaxColorComponents).
inline constexpr int32_t kMaxColorComponents = 16;
struct ColorRecord {
    int32_t space = 5;  // kPMCsCalRGB
    std::vector<double> components;
    void ReadWrite(IPMStream* s);
    bool Valid() const;
};

// Swatch data (ISwatchData): name, kind, tint base, tint.
struct SwatchRecord {
    PMString name;
    int32_t kind = 4;  // kProcessSwatch
    UID tintBase;
    double tint = 100;
    void ReadWrite(IPMStream* s);
    bool Valid() const;
};

// The lists of a workspace (swatches, font families, languages, stroke styles): UIDs.
struct UIDListRecord {
    std::vector<UID> uids;
    void ReadWrite(IPMStream* s) {
        XferList(s, uids, [s](UID& u) { s->XferReference(u); });
    }
};

// Base of the persistent workspace lists (swatches, font families, languages, stroke
// styles): their UIDs in order, one record.
template <class Interface>
class PersistUIDList : public CPMUnknown<Interface> {
public:
    explicit PersistUIDList(IPMUnknown* boss) : CPMUnknown<Interface>(boss) {}
    void ReadWrite(IPMStream* stream, ImplementationID) { record_.ReadWrite(stream); }

protected:
    int32_t Count() const { return static_cast<int32_t>(record_.uids.size()); }
    // kInvalidUID out of range.
    UID Nth(int32_t index) const {
        return index >= 0 && static_cast<std::size_t>(index) < record_.uids.size() ? record_.uids[index] : kInvalidUID;
    }
    void Add(UID uid) {
        this->PreDirty();
        record_.uids.push_back(uid);
    }
    const std::vector<UID>& UIDs() const { return record_.uids; }

private:
    UIDListRecord record_;
};

// A font family (IFontFamily): name, native name, faces; each face: style, native style,
// full name, native full name, other name, type, design class, specials (count, then the
// private-use unit and the unit it stands for, 16 bits each).
struct FamilyRecord {
    FontFamilyRecord family;
    void ReadWrite(IPMStream* s);
    bool Valid() const;
};

// A language (ILanguage): name, the four quote characters (16 bits each: single open, single
// close, double open, double close).
struct LanguageRecord {
    PMString name;
    char16_t quotes[4] = {u'\u2018', u'\u2019', u'\u201C', u'\u201D'};
    void ReadWrite(IPMStream* s);
};

// A stroke style (IStrokeStyleInfo): name, the name is a string key (bool), the pattern
// (count and reals, each finite and not negative).
struct StrokeStyleRecord {
    PMString name;
    bool nameIsKey = false;
    std::vector<double> pattern;
    void ReadWrite(IPMStream* s);
    bool Valid() const;
};

using HostResources::WorkspaceOf;

// A host string that is not translatable.
PMString Plain(std::u16string_view text);
PMString Plain(const char* utf8);

// The start step that reads the catalogue of the host (font_catalogue.cpp).
bool LoadHostFontCatalogue(std::string* problem);

// Made at host start (session) and with each new document, in this order, so built-in
// objects get the same UIDs in every new document.
void AddBuiltInSwatches(IDataBase* db);
void AddBuiltInLanguages(IDataBase* db, bool session);
void AddBuiltInStrokeStyles(IDataBase* db);
void AddCatalogueFamilies(IDataBase* sessionDB);

// The font manager's and families' operations count their calls here (font_call_counts.h).
void NoteFontManagerCall(int op);
void NoteFontFamilyCall(int op);

}  // namespace resources_internal
