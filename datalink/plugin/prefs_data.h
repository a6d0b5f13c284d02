// PrefsData and PersistPrefsData: the two implementations of ICatalogUpdatePreferences.
//
// Stream of PersistPrefsData (version 9 written, 1 to 8 read; "16" is a 16-bit transfer,
// "32" a 32-bit one):
//
// | versions | items                                                                        |
// |----------|------------------------------------------------------------------------------|
// | all      | version (32); announceUpdate (16)                                            |
// | 1-3      | six obsolete values (16 each), dropped                                       |
// | all      | the delimited options' flags word, low half then high half (16 each)         |
// | 1-2      | field delimiter, sub-value separator, record delimiter, quote, CR and VT     |
// |          | replacements (16 each, sign-extended); the LF replacement becomes -1         |
// | 3-       | field delimiter, sub-value separator, record delimiter, quote, CR, LF and VT |
// |          | replacements (32 each)                                                       |
// | all      | fileCreator (32); ignorePictures, ignoreHiddenLayers (16 each)               |
// | 5-       | ignoreMasterPages (16)                                                       |
// | all      | matchPartialNames, createRecords (16 each)                                   |
// | 1-3      | two obsolete values (16 each), dropped                                       |
// | all      | pathComponents (32)                                                          |
// | 1-3      | three obsolete short strings (length byte and Windows-1252 bytes), dropped   |
// | 2-       | the line-end mode's low 16 bits (version 1: mode 1)                          |
// | 6-       | downloadURLs, downloadOption, downloadsFolderPlace (16 each), the folder     |
// |          | name's length (16) and its units (16 each; the first 63 are kept); earlier:  |
// |          | 1, 32767, 0 and "Downloads"                                                  |
// | 7-       | relinkPictures (16); earlier 0                                               |
// | 8-       | keepDataIndexFile (16); earlier 0                                            |
// | 9-       | picturePathOption (16); earlier 0                                            |
//
// scriptTransientSwitch, scriptLogLevel and facadeLogLevel are never stored.
#pragma once

#include "datalink/shared/catalog_prefs.h"
#include "host/core/object_model.h"
#include "host/core/subject.h"

class IPMStream;

class PrefsData : public CPMUnknown<ICatalogUpdatePreferences> {
public:
    explicit PrefsData(IPMUnknown* boss);

    void SetAll(const CatalogPrefsRecord& record) override;
    void CopyFrom(const ICatalogUpdatePreferences* other) override;
    void GetAll(CatalogPrefsRecord* record) const override;
    void SetDelimiterSettings(const ZuDelimitedOptions& options) override;
    const ZuDelimitedOptions* GetDelimiterSettings() const override { return &prefs_.delimitedOptions; }
    int16_t GetKeepDataIndexFile() const override { return prefs_.keepDataIndexFile; }
    void SetKeepDataIndexFile(int32_t value) override { Set16(prefs_.keepDataIndexFile, value); }
    int16_t GetAnnounceUpdate() const override { return prefs_.announceUpdate; }
    void SetAnnounceUpdate(int32_t value) override { Set16(prefs_.announceUpdate, value); }
    int16_t GetIgnorePictures() const override { return prefs_.ignorePictures; }
    void SetIgnorePictures(int32_t value) override { Set16(prefs_.ignorePictures, value); }
    int16_t GetIgnoreHiddenLayers() const override { return prefs_.ignoreHiddenLayers; }
    void SetIgnoreHiddenLayers(int32_t value) override { Set16(prefs_.ignoreHiddenLayers, value); }
    int16_t GetIgnoreMasterPages() const override { return prefs_.ignoreMasterPages; }
    void SetIgnoreMasterPages(int32_t value) override { Set16(prefs_.ignoreMasterPages, value); }
    int16_t GetMatchPartialNames() const override { return prefs_.matchPartialNames; }
    void SetMatchPartialNames(int32_t value) override { Set16(prefs_.matchPartialNames, value); }
    int16_t GetCreateRecords() const override { return prefs_.createRecords; }
    void SetCreateRecords(int32_t value) override { Set16(prefs_.createRecords, value); }
    int32_t GetPathComponents() const override { return prefs_.pathComponents; }
    void SetPathComponents(int32_t value) override;
    int16_t GetDownloadURLs() const override { return prefs_.downloadURLs; }
    void SetDownloadURLs(int32_t value) override { Set16(prefs_.downloadURLs, value); }
    int16_t GetDownloadOption() const override { return prefs_.downloadOption; }
    void SetDownloadOption(int32_t value) override { Set16(prefs_.downloadOption, value); }
    int16_t GetDownloadsFolderPlace() const override { return prefs_.downloadsFolderPlace; }
    void SetDownloadsFolderPlace(int32_t value) override { Set16(prefs_.downloadsFolderPlace, value); }
    std::u16string_view GetDownloadsFolderName() const override;
    void SetDownloadsFolderName(std::u16string_view name) override;
    int16_t GetRelinkPictures() const override { return prefs_.relinkPictures; }
    void SetRelinkPictures(int32_t value) override { Set16(prefs_.relinkPictures, value); }
    int16_t GetPicturePathOption() const override { return prefs_.picturePathOption; }
    void SetPicturePathOption(int32_t value) override { Set16(prefs_.picturePathOption, value); }

protected:
    // Called before every change of the record.
    virtual void WillChange() {}

    CatalogPrefsRecord prefs_;

private:
    void Set16(int16_t& field, int32_t value);
};

class PersistPrefsData final : public PrefsData {
public:
    explicit PersistPrefsData(IPMUnknown* boss) : PrefsData(boss) {}

    void ReadWrite(IPMStream* stream, ImplementationID impl);

protected:
    void WillChange() override;
};

// On the session workspace: clears the engine's cached copy of the session preferences
// whenever they change.
class SessionPrefsObserver final : public CObserver {
public:
    explicit SessionPrefsObserver(IPMUnknown* boss) : CObserver(boss, kSessionPrefsObserverIID) {}

    void AutoAttach() override;
    void AutoDetach() override;
    void Update(ClassID theChange, ISubject* theSubject, PMIID protocol, void* changedBy) override;
    void LazyUpdate(ISubject* theSubject, PMIID protocol, const LazyNotificationData* data) override;
};
