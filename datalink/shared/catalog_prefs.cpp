// The defaults of the session preferences.
#include "datalink/shared/catalog_prefs.h"

#include <cstring>

#include "host/files/file_type_registry.h"

void InitCatalogPrefsRecord(CatalogPrefsRecord* record) {
    if (record == nullptr) return;
    // Has to come first: the record is compared as one block, so the fill field and the unused end
    // of the folder name need known bytes.
    std::memset(record, 0, sizeof *record);
    InitDelimitedOptions(&record->delimitedOptions);
    record->announceUpdate = 1;
    record->scriptLogLevel = 3;
    record->facadeLogLevel = 3;
    record->fileCreator = static_cast<int32_t>(FileTypeRegistry::GetCurrentFileCreator(kTextFileTypeInfoID));
    record->ignoreHiddenLayers = 1;
    record->ignoreMasterPages = 1;
    record->downloadURLs = 1;
    record->downloadOption = 32767;
    const std::u16string_view downloads = u"Downloads";
    // copy writes no terminator; the zero fill above ends the nine units.
    downloads.copy(record->downloadsFolderName, downloads.size());
}
