// The session preferences of updates: the CatalogPrefsRecord and ICatalogUpdatePreferences,
// which holds it in the session workspace. The record is copied and compared as one block, so
// it has no padding: every byte that no field names is an explicit zero fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "datalink/shared/vellacord_ids.h"
#include "framework/text/delimited_record.h"
#include "host/core/pm_unknown.h"

inline constexpr std::size_t kDownloadsFolderNameUnits = 64;

struct CatalogPrefsRecord {
    // The delimited-text settings of snapshot files; characterSet is the line-end mode.
    ZuDelimitedOptions delimitedOptions;
    int16_t announceUpdate;         // announce whole-document updates to the IO agent
    int16_t keepDataIndexFile;      // keep a snapshot's data/index file when it closes
    int16_t scriptTransientSwitch;  // set by scripted updates; nothing reads it
    int16_t fill0;
    int32_t scriptLogLevel;         // lowest log level of script and batch sessions
    int32_t facadeLogLevel;         // lowest log level of the facade's sessions
    int32_t fileCreator;            // creator code of text files the plug-in writes
    int16_t ignorePictures;
    int16_t ignoreHiddenLayers;
    int16_t matchPartialNames;      // a bare picture name also matches longer file names
    int16_t createRecords;          // default of creating missing records (data from document)
    int32_t pathComponents;         // trailing components of picture paths written (0: all)
    int16_t ignoreMasterPages;
    int16_t downloadURLs;           // download pictures named by URLs
    int16_t downloadOption;         // levels of a URL the downloads folder mirrors
    int16_t downloadsFolderPlace;   // 0 the update's base folder, 1 the DD set folder
    char16_t downloadsFolderName[kDownloadsFolderNameUnits];  // at most 63 units, NUL-ended
    int16_t relinkPictures;
    int16_t picturePathOption;
};

static_assert(offsetof(CatalogPrefsRecord, announceUpdate) == 36);
static_assert(offsetof(CatalogPrefsRecord, scriptLogLevel) == 44);
static_assert(offsetof(CatalogPrefsRecord, ignorePictures) == 56);
static_assert(offsetof(CatalogPrefsRecord, pathComponents) == 64);
static_assert(offsetof(CatalogPrefsRecord, downloadsFolderName) == 76);
static_assert(offsetof(CatalogPrefsRecord, picturePathOption) == 206);
static_assert(sizeof(CatalogPrefsRecord) == 208);

// Zero-fills the record and sets the defaults.
void InitCatalogPrefsRecord(CatalogPrefsRecord* record);

// Setters of 16-bit values keep the low 16 bits of their argument.
class ICatalogUpdatePreferences : public IPMUnknown {
public:
    static constexpr PMIID kIID = kCatalogUpdatePrefsIID;

    virtual void SetAll(const CatalogPrefsRecord& record) = 0;
    virtual void CopyFrom(const ICatalogUpdatePreferences* other) = 0;
    virtual void GetAll(CatalogPrefsRecord* record) const = 0;
    virtual void SetDelimiterSettings(const ZuDelimitedOptions& options) = 0;
    virtual const ZuDelimitedOptions* GetDelimiterSettings() const = 0;
    virtual int16_t GetKeepDataIndexFile() const = 0;
    virtual void SetKeepDataIndexFile(int32_t value) = 0;
    virtual int16_t GetAnnounceUpdate() const = 0;
    virtual void SetAnnounceUpdate(int32_t value) = 0;
    virtual int16_t GetIgnorePictures() const = 0;
    virtual void SetIgnorePictures(int32_t value) = 0;
    virtual int16_t GetIgnoreHiddenLayers() const = 0;
    virtual void SetIgnoreHiddenLayers(int32_t value) = 0;
    virtual int16_t GetIgnoreMasterPages() const = 0;
    virtual void SetIgnoreMasterPages(int32_t value) = 0;
    virtual int16_t GetMatchPartialNames() const = 0;
    virtual void SetMatchPartialNames(int32_t value) = 0;
    virtual int16_t GetCreateRecords() const = 0;
    virtual void SetCreateRecords(int32_t value) = 0;
    virtual int32_t GetPathComponents() const = 0;
    virtual void SetPathComponents(int32_t value) = 0;
    virtual int16_t GetDownloadURLs() const = 0;
    virtual void SetDownloadURLs(int32_t value) = 0;
    virtual int16_t GetDownloadOption() const = 0;
    virtual void SetDownloadOption(int32_t value) = 0;
    virtual int16_t GetDownloadsFolderPlace() const = 0;
    virtual void SetDownloadsFolderPlace(int32_t value) = 0;
    virtual std::u16string_view GetDownloadsFolderName() const = 0;
    // Keeps at most 63 units of the text.
    virtual void SetDownloadsFolderName(std::u16string_view name) = 0;
    virtual int16_t GetRelinkPictures() const = 0;
    virtual void SetRelinkPictures(int32_t value) = 0;
    virtual int16_t GetPicturePathOption() const = 0;
    virtual void SetPicturePathOption(int32_t value) = 0;
};
