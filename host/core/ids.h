// Typed IDs of the host's name spaces: classes, interfaces, implementations, services,
// protocols, error codes, UIDs, plug-ins, file types and four-character script IDs.
//
// One number may appear in several name spaces (0x43A00 is an implementation, an interface,
// a protocol and an error code); the distinct types keep them apart at compile time.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

template <class Tag>
class TypedId {
public:
    constexpr TypedId() = default;
    constexpr explicit TypedId(uint32_t value) : value_(value) {}

    [[nodiscard]] constexpr uint32_t Get() const { return value_; }
    constexpr explicit operator bool() const { return value_ != 0; }

    friend constexpr bool operator==(TypedId a, TypedId b) = default;
    friend constexpr auto operator<=>(TypedId a, TypedId b) = default;

private:
    uint32_t value_ = 0;
};

struct ClassIDTag {};
struct PMIIDTag {};
struct ImplementationIDTag {};
struct ServiceIDTag {};
struct ProtocolIDTag {};
struct PluginIDTag {};

using ClassID = TypedId<ClassIDTag>;
using PMIID = TypedId<PMIIDTag>;
using ImplementationID = TypedId<ImplementationIDTag>;
using ServiceID = TypedId<ServiceIDTag>;
using ProtocolID = TypedId<ProtocolIDTag>;
using PluginID = TypedId<PluginIDTag>;

struct ErrorCodeTag {};
struct UIDTag {};
using UID = TypedId<UIDTag>;

// An error code is a result: the compiler refuses a call whose code is dropped.
class [[nodiscard]] ErrorCode : public TypedId<ErrorCodeTag> {
public:
    using TypedId::TypedId;
};

// A type of the host's file type registry.
struct FileTypeInfoIDTag {};
using FileTypeInfoID = TypedId<FileTypeInfoIDTag>;

inline constexpr ErrorCode kSuccess{0};
inline constexpr ErrorCode kFailure{1};
inline constexpr UID kInvalidUID{0};

// The identity of one table cell; kInvalidGridID names none.
struct GridIDTag {};
using GridID = TypedId<GridIDTag>;
inline constexpr GridID kInvalidGridID{0};

inline constexpr ClassID kInvalidClass{0};
inline constexpr PMIID kInvalidInterfaceID{0};
inline constexpr ImplementationID kInvalidImpl{0};
inline constexpr PluginID kInvalidPluginID{0};

// Four-character script ID, written "zvdl"_4cc: the first character is the high byte.
class ScriptID {
public:
    constexpr ScriptID() = default;
    constexpr explicit ScriptID(uint32_t value) : value_(value) {}
    [[nodiscard]] constexpr uint32_t Get() const { return value_; }
    friend constexpr bool operator==(ScriptID a, ScriptID b) = default;
    friend constexpr auto operator<=>(ScriptID a, ScriptID b) = default;

private:
    uint32_t value_ = 0;
};

consteval ScriptID operator""_4cc(const char* text, std::size_t length) {
    if (length != 4) throw "a four-character code needs exactly four characters";
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(text[i]);
    return ScriptID(value);
}

template <class Tag>
struct std::hash<TypedId<Tag>> {
    std::size_t operator()(TypedId<Tag> id) const noexcept { return std::hash<uint32_t>()(id.Get()); }
};

template <>
struct std::hash<ScriptID> {
    std::size_t operator()(ScriptID id) const noexcept { return std::hash<uint32_t>()(id.Get()); }
};
