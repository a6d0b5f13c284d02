// The session preferences: values, stream and the observer that keeps the engine's copy honest.
#include "datalink/plugin/prefs_data.h"

#include <cstring>

#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/plugin/short_strings.h"
#include "host/core/plugin_base.h"
#include "host/core/pm_stream.h"

namespace {

// Holds one preferences record in memory, calls a hook before a setter changes it, and moves the
// persistent variant's record through a versioned stream. The hook, WillChange, is empty in the
// base class and calls PreDirty in the persistent one, so the same setters serve a plain copy and
// stored data. ReadWrite runs one sequence of transfers for both directions, and the version
// transferred first decides which items follow. The observer is separate: it drops the engine's
// cached session copy when its subject reports a change under the preferences protocol.
constexpr int32_t kPrefsStreamVersion = 9;

// The values go to a local and are lost; the transfers are needed to move the stream past them.
// The callers ask for this below version 4, so it does not run while writing version 9.
void Drop16(IPMStream* stream, int count) {
    for (int i = 0; i < count; ++i) {
        int16_t ignored = 0;
        stream->XferInt16(ignored);
    }
}

// A 32-bit value stored in 16 bits: its low half out, sign-extended in.
void Xfer16Of32(IPMStream* stream, int32_t& value) {
    auto half = static_cast<int16_t>(value);
    stream->XferInt16(half);
    // A stored 0xFFFF comes back as -1, so a negative "none" value survives the 16-bit form.
    value = half;
}

void XferFlagHalves(IPMStream* stream, int32_t& flags) {
    // Unsigned, so the shift below brings in zeros: 0x80000001 goes out as 0x0001, then 0x8000.
    auto word = static_cast<uint32_t>(flags);
    auto low = static_cast<uint16_t>(word & 0xFFFF);
    auto high = static_cast<uint16_t>(word >> 16);
    stream->XferInt16(low);
    stream->XferInt16(high);
    // The high half is widened before the shift; a plain uint16_t would be promoted to a signed
    // int, which 0x8000 shifted by 16 does not fit.
    flags = static_cast<int32_t>((uint32_t{high} << 16) | low);
}

void XferDownloadsFolderName(IPMStream* stream, char16_t (&name)[kDownloadsFolderNameUnits]) {
    uint16_t length = 0;
    while (length < kDownloadsFolderNameUnits - 1 && name[length] != 0) ++length;
    // Writing sends the length counted above; reading replaces it with the stored one, which may
    // be larger than the buffer.
    stream->XferInt16(length);
    if (stream->IsWriting()) {
        for (uint16_t i = 0; i < length; ++i) {
            auto unit = static_cast<uint16_t>(name[i]);
            stream->XferInt16(unit);
        }
        return;
    }
    // Every stored unit is read, so a longer name than the buffer holds cannot put the
    // items after it out of step.
    std::memset(name, 0, sizeof name);
    for (uint16_t i = 0; i < length; ++i) {
        uint16_t unit = 0;
        stream->XferInt16(unit);
        if (i < kDownloadsFolderNameUnits - 1) name[i] = static_cast<char16_t>(unit);
    }
    // A stream that failed partway leaves an empty name, not the first part of one.
    if (stream->GetStreamState() != kStreamStateGood) std::memset(name, 0, sizeof name);
}

// Leaves room for the terminating zero, so the longest name kept is one unit shorter than the
// buffer.
std::u16string_view Cut(std::u16string_view name) { return name.substr(0, kDownloadsFolderNameUnits - 1); }

}  // namespace

PrefsData::PrefsData(IPMUnknown* boss) : CPMUnknown(boss) { InitCatalogPrefsRecord(&prefs_); }

// Nothing is compared here, so WillChange runs even for an equal record, unlike in the
// single-value setters.
void PrefsData::SetAll(const CatalogPrefsRecord& record) {
    WillChange();
    std::memcpy(&prefs_, &record, sizeof prefs_);
}

void PrefsData::CopyFrom(const ICatalogUpdatePreferences* other) {
    if (other == nullptr) return;
    CatalogPrefsRecord record;
    // Goes through the interface and a local record, so either implementation can be the source.
    other->GetAll(&record);
    SetAll(record);
}

void PrefsData::GetAll(CatalogPrefsRecord* record) const {
    if (record != nullptr) std::memcpy(record, &prefs_, sizeof prefs_);
}

void PrefsData::SetDelimiterSettings(const ZuDelimitedOptions& options) {
    WillChange();
    prefs_.delimitedOptions = options;
}

void PrefsData::SetPathComponents(int32_t value) {
    if (value == prefs_.pathComponents) return;
    WillChange();
    prefs_.pathComponents = value;
}

// The view points into the record itself: it shows later changes and must not outlive this object.
std::u16string_view PrefsData::GetDownloadsFolderName() const {
    std::size_t n = 0;
    while (n < kDownloadsFolderNameUnits && prefs_.downloadsFolderName[n] != 0) ++n;
    return {prefs_.downloadsFolderName, n};
}

void PrefsData::SetDownloadsFolderName(std::u16string_view name) {
    // A name is compared as it would be stored, so setting the same (or an equally cut) name
    // again changes nothing.
    if (Cut(name) == GetDownloadsFolderName()) return;
    WillChange();
    // Cleared first because copy() writes no terminator, and a shorter name would otherwise keep
    // the tail of the old one.
    std::memset(prefs_.downloadsFolderName, 0, sizeof prefs_.downloadsFolderName);
    Cut(name).copy(prefs_.downloadsFolderName, kDownloadsFolderNameUnits - 1);
}

void PrefsData::Set16(int16_t& field, int32_t value) {
    // Compared after narrowing, as it would be stored: 65537 becomes 1, so setting it over a 1
    // changes nothing.
    const auto low = static_cast<int16_t>(value);
    if (low == field) return;
    WillChange();
    field = low;
}

// PreDirty has to come before the record is touched, which is why the setters call this hook ahead
// of their assignment.
void PersistPrefsData::WillChange() { PreDirty(kPersistPrefsDataImpl); }

void PersistPrefsData::ReadWrite(IPMStream* stream, ImplementationID) {
    ZuDelimitedOptions& options = prefs_.delimitedOptions;
    int32_t version = kPrefsStreamVersion;
    // When writing, this stays 9, so the branches for older versions are skipped and the newest
    // layout goes out.
    stream->XferInt32(version);
    stream->XferInt16(prefs_.announceUpdate);
    if (version < 4) Drop16(stream, 6);
    XferFlagHalves(stream, options.flags);
    if (version <= 2) {
        Xfer16Of32(stream, options.fieldDelimiter);
        Xfer16Of32(stream, options.subValueSeparator);
        Xfer16Of32(stream, options.recordDelimiter);
        Xfer16Of32(stream, options.quote);
        Xfer16Of32(stream, options.crReplacement);
        Xfer16Of32(stream, options.vtReplacement);
        options.lfReplacement = -1;
    } else {
        stream->XferInt32(options.fieldDelimiter);
        stream->XferInt32(options.subValueSeparator);
        stream->XferInt32(options.recordDelimiter);
        stream->XferInt32(options.quote);
        stream->XferInt32(options.crReplacement);
        stream->XferInt32(options.lfReplacement);
        stream->XferInt32(options.vtReplacement);
    }
    stream->XferInt32(prefs_.fileCreator);
    stream->XferInt16(prefs_.ignorePictures);
    stream->XferInt16(prefs_.ignoreHiddenLayers);
    if (version >= 5) stream->XferInt16(prefs_.ignoreMasterPages);
    stream->XferInt16(prefs_.matchPartialNames);
    stream->XferInt16(prefs_.createRecords);
    if (version < 4) Drop16(stream, 2);
    stream->XferInt32(prefs_.pathComponents);
    if (version < 4)
        for (int i = 0; i < 3; ++i) SkipShortString(stream);
    if (version == 1) options.characterSet = 1;
    else Xfer16Of32(stream, options.characterSet);

    if (version >= 6) {
        stream->XferInt16(prefs_.downloadURLs);
        stream->XferInt16(prefs_.downloadOption);
        stream->XferInt16(prefs_.downloadsFolderPlace);
        XferDownloadsFolderName(stream, prefs_.downloadsFolderName);
    } else {
        prefs_.downloadURLs = 1;
        prefs_.downloadOption = 32767;
        prefs_.downloadsFolderPlace = 0;
        std::memset(prefs_.downloadsFolderName, 0, sizeof prefs_.downloadsFolderName);
        // The nine units need no terminator of their own, since the buffer was zeroed just before.
        std::u16string_view(u"Downloads").copy(prefs_.downloadsFolderName, 9);
    }
    if (version >= 7) stream->XferInt16(prefs_.relinkPictures);
    else prefs_.relinkPictures = 0;
    if (version >= 8) stream->XferInt16(prefs_.keepDataIndexFile);
    else prefs_.keepDataIndexFile = 0;
    if (version >= 9) stream->XferInt16(prefs_.picturePathOption);
    else prefs_.picturePathOption = 0;
}

void SessionPrefsObserver::AutoAttach() {
    InterfacePtr<ISubject> subject(this, ISubject::kIID);
    // The check keeps a repeated AutoAttach from attaching the observer twice.
    if (subject && !subject->IsAttached(this, kCatalogPrefsProtocol, GetAttachIID()))
        subject->AttachObserver(this, kCatalogPrefsProtocol, GetAttachIID());
}

void SessionPrefsObserver::AutoDetach() {
    InterfacePtr<ISubject> subject(this, ISubject::kIID);
    if (subject) subject->DetachObserver(this, kCatalogPrefsProtocol, GetAttachIID());
}

// The arguments are ignored: whichever preference changed, the whole cached copy is dropped.
void SessionPrefsObserver::Update(ClassID, ISubject*, PMIID, void*) { InvalidateSessionPrefs(); }

void SessionPrefsObserver::LazyUpdate(ISubject*, PMIID, const LazyNotificationData*) { InvalidateSessionPrefs(); }

REGISTER_IMPLEMENTATION(PrefsData, kPrefsDataImpl)
REGISTER_PERSIST_IMPLEMENTATION(PersistPrefsData, kPersistPrefsDataImpl)
REGISTER_IMPLEMENTATION(SessionPrefsObserver, kSessionPrefsObserverImpl)
