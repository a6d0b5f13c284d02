// ZuJsonValue: JSON documents as values. One value type holds null, a boolean, a signed or
// unsigned 64-bit integer, a double, a UTF-8 string, an array or an object; a reader parses
// UTF-8 or UTF-16 JSON text into it and a writer turns it back into compact UTF-8 JSON.
//
// Values are small: strings of up to 29 bytes live inside the value and member names of up to
// 31 bytes inside the member; only longer strings (in a ZuMemoryBlock), arrays and objects
// allocate. A string is stored in one of three forms: inline, a block the value owns, or a
// view of bytes someone else keeps alive. Member order is insertion order and lookups are
// linear. Lookups that find nothing answer the shared null value, which never changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ZuMemoryBlock;
class ZuJsonMember;
class ZuJsonIterator;

// How a parse ended.
enum class ZuJsonStatus : uint8_t {
    kOK = 0,
    kMalformed = 1,    // the text is no JSON value, or ends inside one
    kTooDeep = 2,      // arrays and objects nest deeper than ZuJsonValue::kMaxDepth
    kOutOfMemory = 3,
};

// The status of a parse and the byte offset where it stopped (for UTF-16 text two bytes a
// unit): after a value read, past the white space that follows it; else at the unit that
// breaks the rules (the end of the text for text that ends too soon; the first escape of a
// member name, which may have none; the backslash of an unknown escape), at the bracket that
// nests too deep, or, when memory ran out, at the start of the value being read.
struct [[nodiscard]] ZuJsonParseResult {
    ZuJsonStatus status = ZuJsonStatus::kOK;
    std::size_t offset = 0;

    explicit operator bool() const { return status == ZuJsonStatus::kOK; }
};

class ZuJsonValue {
public:
    enum Kind : uint8_t {
        kNull = 0,
        kFalse = 1,
        kTrue = 2,
        kInt64 = 3,
        kUInt64 = 4,
        kDouble = 5,
        kString = 6,
        kArray = 7,
        kObject = 8,
    };
    static constexpr std::size_t kInlineStringLimit = 29;
    static constexpr std::size_t kMemberNameLimit = 31;

    // An empty value of the kind: numbers 0, an empty string, an array or object with room
    // for 8 entries.
    explicit ZuJsonValue(Kind kind = kNull);
    // A deep copy (Assign).
    ZuJsonValue(const ZuJsonValue& other);
    ZuJsonValue& operator=(const ZuJsonValue& other);
    // Takes over the content; the source is left null.
    ZuJsonValue(ZuJsonValue&& other) noexcept;
    ZuJsonValue& operator=(ZuJsonValue&& other) noexcept;
    ~ZuJsonValue();

    Kind GetKind() const { return kind_; }

    // Nothing when the value already has the kind; otherwise the content is destroyed and the
    // value becomes an empty value of the kind.
    void SetType(Kind kind);
    void SetBool(bool value);
    void SetInt64(int64_t value);
    void SetUInt64(uint64_t value);
    void SetDouble(double value);
    // Counted UTF-8 bytes, or NUL-terminated for a count of -1: inline up to 29 bytes, else a
    // new block. False (an empty string) when the block cannot be had.
    bool SetString(const char* bytes, int64_t count = -1);
    // Counted UTF-16, or NUL-terminated for a count of -1, stored as UTF-8. Text that has no
    // UTF-8 form (a lone surrogate) gives an empty string.
    bool SetStringUtf16(const char16_t* units, int64_t count = -1);
    // The bytes are not copied and must outlive the value (and its copies).
    void SetStringView(const char* bytes, std::size_t length);
    // A deep copy: owned blocks are duplicated, views copied as views. False when memory ran
    // out on the way (the copy is then partial).
    bool Assign(const ZuJsonValue& other);

    // The bytes of a string; empty for other kinds.
    std::string_view GetString() const;
    // Integers as they are, saturating at the bounds of the result; a double rounded to the
    // nearest integer (halves away from zero); other kinds and NaN 0.
    int64_t GetInt64() const;
    // A negative integer gives 0; a double plus 2^-52, truncated; other kinds and NaN 0.
    uint64_t GetUInt64() const;
    // A double as it is, integers converted; other kinds 0.
    double GetDouble() const;

    // Elements or members; 0 for other kinds.
    std::size_t Size() const;
    // True for null and for an array or object without entries.
    bool IsEmpty() const;
    const ZuJsonValue& GetElement(std::size_t index) const;
    // The value of the first member whose name has the same bytes (and length).
    const ZuJsonValue& FindMember(std::string_view name) const;
    bool HasMember(std::string_view name) const;

    // Makes the value an array; the element at the index, or a new null element appended at
    // the end when the index is at or past the end (whatever the index).
    ZuJsonValue& GetOrAddElement(std::size_t index);
    // Makes the value an object; the value of the member with the name, or a new null member
    // appended under the name cut to 31 bytes (so a longer name never matches and each call
    // with it appends another member).
    ZuJsonValue& GetOrAddMember(std::string_view name);
    // An array or object loses its entries and keeps its storage.
    void Clear();

    ZuJsonIterator Begin() const;
    ZuJsonIterator End() const;

    // Parses one JSON value (text after it is not examined) into this value, replacing what it
    // held; an array or object is cleared before it is filled, and of two members with one
    // name the later value replaces the earlier. Malformed text (null text with a count
    // among it, at offset 0), nesting deeper than kMaxDepth and exhausted memory fail; the
    // value then holds what was built so far.
    ZuJsonParseResult ParseUtf8(const char* text, std::size_t count);
    ZuJsonParseResult ParseUtf16(const char16_t* text, std::size_t count);
    // Empties the string, then writes the value as compact JSON. Doubles are written with
    // "%.16g"; NaN and infinities, which JSON cannot write, as null.
    void Serialize(std::string& out) const;

    static constexpr int kMaxDepth = 512;

    static const ZuJsonValue& SharedNull();

private:
    enum Flags : uint8_t { kOwned = 1, kBlock = 2 };
    struct View {
        const char* bytes;
        uint64_t length;
    };

    void Destroy();
    void MakeEmpty(Kind kind);
    void MoveFrom(ZuJsonValue& other) noexcept;
    bool SetBlockString(const char* bytes, std::size_t length);
    void SetInlineString(const char* bytes, std::size_t length);
    // Takes over a block whose length is set.
    void AdoptBlock(ZuMemoryBlock* block);
    void SerializeTo(std::string& out) const;

    // The reader over UTF-8 bytes or UTF-16 units (defined with the parser).
    template <class Unit>
    class Reader;
    friend class ZuJsonIterator;

    union {
        int64_t int64_;
        uint64_t uint64_;
        double double_;
        // Up to 29 bytes, a terminator, and at [29] the count of unused bytes (29 - length),
        // which is the terminator of a 29-byte string.
        char inline_[32];
        View view_;
        ZuMemoryBlock* block_;
        std::vector<ZuJsonValue> elements_;
        std::vector<ZuJsonMember> members_;
    };
    Kind kind_ = kNull;
    uint8_t flags_ = kOwned;
};

class ZuJsonMember {
public:
    explicit ZuJsonMember(std::string_view name);

    // The name as stored (at most 31 bytes).
    std::string_view Name() const;
    ZuJsonValue& Value() { return value_; }
    const ZuJsonValue& Value() const { return value_; }

private:
    // Up to 31 bytes, a terminator, and at [31] the count of unused bytes (31 - length).
    char name_[32];
    ZuJsonValue value_;
};

// A position in an array or object. Any other value iterates over the shared null value and
// is at its end at once.
class ZuJsonIterator {
public:
    ZuJsonIterator(const ZuJsonValue* container, std::size_t position);

    void Next() { ++position_; }
    // The element or the member's value; the shared null value at the end.
    const ZuJsonValue& Value() const;
    // The element's index (int64) or a view of the member's name; null otherwise.
    ZuJsonValue Key() const;
    // Same container kind and same position.
    bool Equals(const ZuJsonIterator& other) const;

private:
    const ZuJsonValue* container_;
    std::size_t position_;
};
