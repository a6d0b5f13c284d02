// Interfaces of the test plug-in. Each build of the plug-in has its own prefix; the kIIDs
// here are those of TestPluginA, and the other builds are queried with explicit IIDs.
#pragma once

#include "host/core/ids.h"
#include "host/core/pm_unknown.h"

inline constexpr uint32_t kTestPluginAPrefix = 0x7E000;
inline constexpr uint32_t kTestPluginBPrefix = 0x7E100;
inline constexpr uint32_t kTestPluginClashPrefix = 0x7E200;

// Offsets from a prefix.
inline constexpr uint32_t kTestBossOffset = 0x00;        // class of the plug-in's own boss
inline constexpr uint32_t kTestProbeIIDOffset = 0x00;    // ITestProbe on the test boss
inline constexpr uint32_t kTestCounterIIDOffset = 0x01;  // ITestCounter on the test boss
inline constexpr uint32_t kTestUtilsIIDOffset = 0x10;    // ITestUtils, added to the utils boss

// Reports on the boss it lives on.
class ITestProbe : public IPMUnknown {
public:
    static constexpr PMIID kIID{kTestPluginAPrefix + kTestProbeIIDOffset};
    virtual int Value() const = 0;
    virtual void SetValue(int value) = 0;
};

// A second implementation on the same boss; it reads the probe through the boss.
class ITestCounter : public IPMUnknown {
public:
    static constexpr PMIID kIID{kTestPluginAPrefix + kTestCounterIIDOffset};
    virtual int ProbeValuePlus(int n) const = 0;
};

// The plug-in's add-in on the host's utils boss: its counters.
class ITestUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID{kTestPluginAPrefix + kTestUtilsIIDOffset};
    virtual PluginID Owner() const = 0;
    virtual int LoadCount() const = 0;
    virtual int UnloadCount() const = 0;
    virtual int CreatedCount() const = 0;   // implementation objects made on test bosses
    virtual int DestroyedCount() const = 0; // ... and destroyed
};
