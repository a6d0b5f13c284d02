// What the data-descriptor fuzz targets share: a descriptor set in a sandbox with the plug-in's
// string lists registered for the log and the names (tests/support/descriptor_set.h), and the
// checks that a descriptor read from any bytes must pass.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/descriptor/price_styles.h"
#include "framework/files/mac_files.h"
#include "framework/log/message_log.h"
#include "framework/text/buffer_strings.h"
#include "tests/support/descriptor_set.h"

inline void Require(bool condition) {
    if (!condition) std::abort();
}

// The set folder S:\set of a sandbox, with the plug-in's string lists and a log without a
// callback, made once for the whole run.
class DDFuzzSetting {
public:
    static DDFuzzSetting& Get() {
        static DDFuzzSetting setting;
        return setting;
    }

    const ZuFile& Folder() const { return set_.Folder(); }
    ZuMessageLog* Log() const { return set_.Log(); }
    void Write(const std::string& name, const uint8_t* data, std::size_t size) const {
        set_.Write(name, std::string_view(reinterpret_cast<const char*>(data), size));
    }

private:
    DDFuzzSetting() {
        Require(set_.FolderStatus() == kMacNoError);
        set_.StartLog(nullptr);
    }

    CoreStringLists lists_{PluginID(0x7E321), "descriptor fuzz"};
    DescriptorSet set_;
};

template <std::size_t N>
bool Terminated(const char16_t (&buffer)[N]) {
    return UStrLength(buffer) < N;
}

// What holds for every descriptor read, whatever its file held.
inline void CheckDescriptor(DataDescriptor* dd) {
    Require(dd != nullptr && dd->version == 1);
    const int16_t n = dd->fieldCount;
    Require(n >= 1 && n < kDDMaxCells - 1 && dd->fields.size() == static_cast<std::size_t>(n));
    Require(dd->keyField >= 0 && dd->keyField < n);
    Require(!dd->maps.empty() && Terminated(dd->ddName) && Terminated(dd->mapName));
    Require(Terminated(dd->odbcDsn) && Terminated(dd->odbcUser) && Terminated(dd->odbcPassword));
    for (const DDFieldSpec& field : dd->fields) {
        Require(Terminated(field.name) && Terminated(field.priceStyle) && Terminated(field.column) &&
                Terminated(field.keyColumn) && Terminated(field.table) && Terminated(field.indirectKeyField) &&
                Terminated(field.whereText));
        Require(field.position >= -1 && field.position < n);
        Require(field.defaultKeySource >= 0 && field.defaultKeySource <= kDDNoDefaultKeySource);
        Require(field.repeatSeparator >= 0 && field.repeatSeparator <= 0x10FFFF);
        for (const DDTextRef* text : {&field.missingValueText, &field.missingKeyText})
            Require(static_cast<int64_t>(GetDDText(dd, *text).size()) == text->length);
        Require(FindDDField(dd, field.name) >= 0);
    }
    for (std::size_t m = 0; m < dd->maps.size(); ++m) {
        const DDMap& map = dd->maps[m];
        Require(Terminated(map.name) && map.positions.size() == static_cast<std::size_t>(n));
        for (int16_t position : map.positions) Require(position >= -1 && position < n);
        for (const DDMapNames& names : map.names)
            Require(names.field >= 0 && names.field < n && Terminated(names.column) && Terminated(names.table));
        char16_t name[kDDMapNameUnits];
        Require(GetDDMapName(name, dd, static_cast<int32_t>(m)));
        // Another map of the same name may come first; selecting never fails.
        Require(SelectDDMap(dd, name));
    }
    if (dd->priceStyles) {
        const PriceStyleTable& table = *dd->priceStyles;
        Require(!table.styles.empty() && table.styles[0].name[0] == 0);
        for (const PriceStyle& style : table.styles) {
            Require(Terminated(style.name) && style.digits >= 0 && style.digits <= 5);
            for (const DDTextRef& ref : style.templates)
                Require(ref.offset >= 0 && ref.length >= 0 &&
                        static_cast<std::size_t>(ref.offset + ref.length) <= table.pool.size());
        }
    }
    Require(MacOpenFileCount() == 0);
}
