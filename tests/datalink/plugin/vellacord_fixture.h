// A HostFixture with the Vellacord module loaded by path, and helpers to stream persistent
// implementations and to build little-endian stream bytes.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "datalink/shared/vellacord_ids.h"
#include "host/core/pm_stream.h"
#include "host/core/session.h"
#include "host/testing/host_fixture.h"
#include "tests/plugins/model_plugin/model_plugin_interfaces.h"

// Bytes of a stream as the host writes them (little-endian).
class StreamBytes {
public:
    StreamBytes& I8(uint8_t v) {
        bytes_.push_back(static_cast<char>(v));
        return *this;
    }
    StreamBytes& I16(int32_t v) { return Put(static_cast<uint16_t>(v), 2); }
    StreamBytes& I32(int64_t v) { return Put(static_cast<uint32_t>(v), 4); }
    StreamBytes& Real(double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        return Put(bits, 8);
    }
    // A host string: 32-bit unit count, then the units.
    StreamBytes& Host(std::u16string_view text) {
        I32(static_cast<int64_t>(text.size()));
        for (char16_t c : text) I16(c);
        return *this;
    }
    // A short string: a length byte and the bytes.
    StreamBytes& Short(std::string_view bytes) {
        I8(static_cast<uint8_t>(bytes.size()));
        bytes_.append(bytes);
        return *this;
    }
    const std::string& str() const { return bytes_; }

private:
    StreamBytes& Put(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    std::string bytes_;
};

class VellacordFixture : public HostFixture {
protected:
    static std::filesystem::path VellacordPath() {
        return std::filesystem::path(VC_BINARY_DIR) / "plugins" / "Vellacord.so";
    }

    void LoadVellacord() {
        const PluginRecord& rec = LoadPlugin(VellacordPath());
        ASSERT_EQ(rec.state, PluginState::kLoaded) << rec.error;
    }

    // The model test plug-in, whose observers record what they hear as
    // "update <change> <protocol> <changedBy class>" (hexadecimal).
    void LoadModelPlugin() {
        const PluginRecord& rec =
            LoadPlugin(std::filesystem::path(std::string(VC_TEST_PLUGIN_DIR "-model")) / "ModelTestPlugin.so");
        ASSERT_EQ(rec.state, PluginState::kLoaded) << rec.error;
    }
    static InterfacePtr<ITestObserverControl> NewObserver() {
        return InterfacePtr<ITestObserverControl>(
            static_cast<ITestObserverControl*>(CreateObject(kTestObserverBoss, ITestObserverControl::kIID)));
    }

    // Writes one persistent implementation of an object through its registered read/write
    // function, and reads bytes into it.
    std::string Write(IPMUnknown* object, ImplementationID impl) {
        InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamWrite());
        host().Model().FindImplementation(impl)->readWrite(object, stream, impl);
        return StreamUtil::GetMemoryStreamBytes(stream);
    }
    StreamState Read(IPMUnknown* object, ImplementationID impl, std::string_view bytes) {
        InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamRead(bytes));
        host().Model().FindImplementation(impl)->readWrite(object, stream, impl);
        return stream->GetStreamState();
    }

    static DataBase* SessionDB() { return static_cast<DataBase*>(GetSessionDataBase()); }
    static UIDRef SessionWorkspace() { return GetSessionWorkspaceRef(); }
};
