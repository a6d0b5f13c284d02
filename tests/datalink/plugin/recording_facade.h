// RecordingFacade: a stand-in of IVellacordFacade on the utils boss that records the update
// calls and data sessions the selection suites make, and fails the n-th item update with a
// code. Everything else answers nothing. Installed with Install, removed when dropped.
#pragma once

#include <string>
#include <vector>

#include "datalink/plugin/vellacord_facade.h"
#include "host/core/host.h"
#include "host/core/object_model.h"

// Turns facade calls into strings that a test can compare with an expected list. The six updates
// of text, cells and items format their target and go through Update, which logs first and then
// picks the answer from a running count; session begin, session end and stamp log directly and
// stay out of that count. Both paths append to the same vector, so their relative order is kept.
// The host must outlive this object, because the destructor uses the reference to unregister.
class RecordingFacade final : public IVellacordFacade {
public:
    // The host gets the address of this object, so keep one alive per host at a time: dropping any
    // of them clears the slot instead of restoring an earlier one.
    explicit RecordingFacade(Host& host) : host_(host) { host_.SetUtilsStandIn(kVellacordFacadeIID, this); }
    ~RecordingFacade() { host_.SetUtilsStandIn(kVellacordFacadeIID, nullptr); }
    // A copy would never register itself, yet its destructor would clear the registration of the
    // original.
    RecordingFacade(const RecordingFacade&) = delete;
    RecordingFacade& operator=(const RecordingFacade&) = delete;

    // The const_cast is needed because the query is const while callers get a mutable interface.
    IPMUnknown* QueryInterface(PMIID iid) const override {
        return iid == kVellacordFacadeIID ? const_cast<RecordingFacade*>(this) : nullptr;
    }
    // Counting does nothing: the C++ scope in the test owns the object, so no Release can delete
    // it.
    void AddRef() const override {}
    void Release() const override {}

    // The n-th update (from 1) answers the code.
    void FailUpdate(int n, ErrorCode code) {
        // The count runs from construction, not from this call. After two updates, n = 3 hits the
        // next one and n = 1 never fires. Updates after the n-th succeed again.
        failAt_ = n;
        failCode_ = code;
    }
    // The calls, in order: "item 12", "dataItem 12 create", "text 5 0-3", "cells 7 0,0-1,2",
    // "begin", "end", "stamp".
    std::vector<std::string> calls;
    // Read at the moment of the call, so a test may change it between two sessions.
    int32_t beginAnswer = 1;
    ErrorCode endAnswer = kSuccess;

    // The unnamed int32_t is not recorded, here and in the other updates, so a test cannot check
    // it through calls.
    ErrorCode UpdateTextRangeFromData(const UIDRef& story, const RangeData& range, int32_t) override {
        return Update("text " + std::to_string(story.GetUID().Get()) + " " + Range(range));
    }
    ErrorCode UpdateCellsFromData(const UIDRef& table, const GridArea& area, int32_t) override {
        return Update("cells " + std::to_string(table.GetUID().Get()) + " " + Area(area));
    }
    ErrorCode UpdateItemFromData(const UIDRef& item, int32_t) override {
        return Update("item " + std::to_string(item.GetUID().Get()));
    }
    // The suffix appears only for create = true: story 5, range 0 to 3 gives "dataText 5 0-3
    // create" or just "dataText 5 0-3".
    ErrorCode UpdateDataFromTextRange(const UIDRef& story, const RangeData& range, int32_t, bool create) override {
        return Update("dataText " + std::to_string(story.GetUID().Get()) + " " + Range(range) + (create ? " create" : ""));
    }
    ErrorCode UpdateDataFromCells(const UIDRef& table, const GridArea& area, int32_t, bool create) override {
        return Update("dataCells " + std::to_string(table.GetUID().Get()) + " " + Area(area) + (create ? " create" : ""));
    }
    ErrorCode UpdateDataFromItem(const UIDRef& item, int32_t, bool create) override {
        return Update("dataItem " + std::to_string(item.GetUID().Get()) + (create ? " create" : ""));
    }
    // Does not advance the update count: with FailUpdate(1, code), a begin followed by an item
    // update fails the item.
    int32_t BeginDataSession() override {
        calls.push_back("begin");
        return beginAnswer;
    }
    ErrorCode EndDataSession() override {
        calls.push_back("end");
        return endAnswer;
    }
    ErrorCode StampDocumentDDSet(IDocument*, bool) override {
        calls.push_back("stamp");
        return kSuccess;
    }

    // From here on nothing is logged. An empty brace answers false, 0 or an empty string, and
    // output parameters are left as the caller passed them.
    bool IsDDInEffect() override { return {}; }
    IDFile GetDDSetFolder() override { return {}; }
    PMString GetDocumentDDSet(IDocument*) override { return {}; }
    PMString GetDDSetName() override { return {}; }
    PMString GetDDName() override { return {}; }
    ErrorCode OpenDD(const AFile&) override { return kSuccess; }
    PMString GetMapName() override { return {}; }
    int32_t SelectMap(const PMString&) override { return {}; }
    bool GetMapNameAt(PMString&, int32_t) override { return {}; }
    bool GetPriceStyleNameAt(PMString&, int32_t) override { return {}; }
    bool GetOdbcConnectionInfo(PMString&, PMString&, PMString&) override { return {}; }
    bool IsOdbcLoginNeeded() override { return {}; }
    bool UsesInDesignTags() override { return {}; }
    bool GetKeyPrefix(PMString&) override { return {}; }
    bool TakeKeyPrefix(PMString&) override { return {}; }
    bool NormalizeKey(PMString&) override { return {}; }
    bool NormalizeFieldName(PMString&) override { return {}; }
    bool GetFieldInfoAt(DDFieldInfo*, int32_t) override { return {}; }
    int32_t GetFieldInfo(DDFieldInfo*, const PMString&) override { return {}; }
    bool IsSourceOpen(int32_t) override { return {}; }
    bool IsOnlineKind(int32_t) override { return {}; }
    bool GetSourceName(PMString&, int32_t) override { return {}; }
    ErrorCode OpenSnapshot(const AFile&, bool, bool, bool) override { return kSuccess; }
    ErrorCode CloseSnapshot() override { return kSuccess; }
    ErrorCode OpenWorkbook(const AFile&, bool, int16_t, VellacordWorksheetChooser) override { return kSuccess; }
    ErrorCode CloseWorkbook() override { return kSuccess; }
    ErrorCode OpenOdbc(const PMString&, const PMString&) override { return kSuccess; }
    ErrorCode OpenOdbcFromDD() override { return kSuccess; }
    ErrorCode CloseOdbc() override { return kSuccess; }
    // Whole-story and whole-document updates succeed without being logged or counted, so
    // FailUpdate cannot reach them.
    ErrorCode UpdateStoryFromData(IDocument*, int32_t, const PMString&) override { return kSuccess; }
    ErrorCode UpdateDocumentFromData(IDocument*, int32_t, IVellacordIOAgent*) override { return kSuccess; }
    ErrorCode UpdateDataFromStory(IDocument*, int32_t, bool, const PMString&) override { return kSuccess; }
    ErrorCode UpdateDataFromDocument(IDocument*, int32_t, bool, bool, IVellacordIOAgent*) override { return kSuccess; }
    int32_t IsCurrentDD(const PMString&) override { return {}; }

private:
    // The call is logged before the answer is chosen, so a failing update is in the list too.
    ErrorCode Update(std::string call) {
        calls.push_back(std::move(call));
        return ++updates_ == failAt_ ? failCode_ : kSuccess;
    }
    static std::string Range(const RangeData& r) { return std::to_string(r.start) + "-" + std::to_string(r.end); }
    // Rows come before columns: top 0, left 0, bottom 1, right 2 gives "0,0-1,2".
    static std::string Area(const GridArea& a) {
        return std::to_string(a.top) + "," + std::to_string(a.left) + "-" + std::to_string(a.bottom) + "," +
               std::to_string(a.right);
    }

    Host& host_;
    int updates_ = 0;
    // Zero means no failure, since the count is already 1 when the first update is compared.
    int failAt_ = 0;
    ErrorCode failCode_ = kSuccess;
};
