// Interfaces and IDs of the model test plug-in: persistent data, two commands, an observer, a
// responder, a start-up service, an idle task, an error-string service, string tables and a
// string list, written the way the product plug-ins use the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/ids.h"
#include "host/core/pm_string.h"
#include "host/core/subject.h"

inline constexpr PluginID kModelPluginID{0x7E401};  // owns the error codes 0x7E400 to 0x7E4FF
inline constexpr ErrorCode kModelFailedError{0x7E400};

// Classes.
inline constexpr ClassID kTestItemBoss{0x7E400};        // a persistent object of a document (with IUIDData)
inline constexpr ClassID kSetTestDataCmdBoss{0x7E401};  // sets (or appends to) the data of its items
inline constexpr ClassID kNewTestItemCmdBoss{0x7E402};  // makes a kTestItemBoss in its item's database
inline constexpr ClassID kTestObserverBoss{0x7E403};
inline constexpr ClassID kTestResponderBoss{0x7E404};
inline constexpr ClassID kTestStartupBoss{0x7E405};
inline constexpr ClassID kTestIdleTaskBoss{0x7E406};
inline constexpr ClassID kTestErrorStringBoss{0x7E407};
inline constexpr ClassID kLogCmdBoss{0x7E408};          // logs the text of its IStringData

// Interfaces and protocols.
inline constexpr PMIID kIID_ITESTDATA{0x7E400};           // on kTestItemBoss; its changes' protocol
inline constexpr PMIID kIID_IWORKSPACETESTDATA{0x7E401};  // ITestData added to document workspaces
inline constexpr PMIID kIID_ITESTOBSERVER{0x7E402};       // the observer's attach IID
inline constexpr PMIID kIID_ITESTOBSERVERCONTROL{0x7E403};
inline constexpr PMIID kIID_ITESTLOG{0x7E404};            // on the utils boss
inline constexpr PMIID kTestItemProtocol{0x7E405};        // a new item was made (on the document)

// Implementations the tests name.
inline constexpr ImplementationID kPersistTestDataImpl{0x7E400};

// Stream: version (32, 1), value (32), text (PMString), link (UID), list count (32) and the
// list (32 each). Reading appends to the list, so a list read twice into one object grows.
class ITestData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITESTDATA;
    virtual int32_t GetValue() const = 0;
    virtual void SetValue(int32_t value) = 0;
    virtual PMString GetText() const = 0;
    virtual void SetText(const PMString& text) = 0;
    virtual UID GetLink() const = 0;
    virtual void SetLink(UID link) = 0;
    virtual std::vector<int32_t> GetList() const = 0;
    virtual void AppendToList(int32_t value) = 0;
    // Value and text of another object.
    virtual void CopyFrom(const ITestData* other) = 0;
};

// Drives the observer of a kTestObserverBoss and reads what it heard:
// "update <change> <protocol> <changedBy class>[ file=<name>]" and
// "lazy <protocol> changes=<n> objects=<n>", numbers in hex.
class ITestObserverControl : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITESTOBSERVERCONTROL;
    virtual void Attach(ISubject* subject, PMIID protocol, ISubject::AttachmentType type) = 0;
    virtual void Detach(ISubject* subject, PMIID protocol) = 0;
    // The observer detaches itself from the subject that tells it.
    virtual void SetDetachWhenTold(bool detach) = 0;
    virtual bool DetachWhenTold() const = 0;
    virtual void Record(const std::string& entry) = 0;
    virtual std::vector<std::string> Heard() const = 0;
};

// What the plug-in's start-up service, idle task, responder and log command did, in order:
// "startup", "shutdown", "idle <ticks>", "signal <new|open|saveas|close> <uid> <file name>",
// "log <text>".
class ITestLog : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITESTLOG;
    virtual std::vector<std::string> Entries() const = 0;
    virtual void Clear() = 0;
};
