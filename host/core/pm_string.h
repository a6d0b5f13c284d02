// PMString and WideString: the host's UTF-16 strings.
//
// Both hold UTF-16 code units (char16_t). A PMString also carries a translatable flag: a
// translatable string is a string-table key that the host may replace by its translation.
// Conversions from UTF-8 replace every ill-formed sequence by U+FFFD; conversions to UTF-8
// replace lone surrogates the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class IPMStream;

class PMString {
public:
    enum TranslateDuringCall : uint8_t { kNoTranslate = 0, kTranslateDuringCall = 1 };

    PMString() = default;
    PMString(const char* utf8);  // NOLINT(google-explicit-constructor): string literals, as in host code
    explicit PMString(std::string_view utf8);
    explicit PMString(std::u16string_view utf16);
    PMString(const char16_t* utf16);  // NOLINT(google-explicit-constructor)
    PMString(const char16_t* utf16, std::size_t count);

    // Size in UTF-16 units.
    std::size_t size() const { return text_.size(); }
    std::size_t CharCount() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    bool IsEmpty() const { return text_.empty(); }
    void clear() { text_.clear(); }

    bool IsTranslatable() const { return translatable_; }
    void SetTranslatable(bool translatable) { translatable_ = translatable; }

    PMString& Append(const PMString& other);
    PMString& Append(std::u16string_view units);
    PMString& Append(const char* utf8);
    // Appends one code point; a value that is no Unicode scalar value appends U+FFFD.
    PMString& AppendW(char32_t codePoint);
    PMString& operator+=(const PMString& other) { return Append(other); }

    void SetString(std::u16string_view units) { text_.assign(units); }
    void SetUTF8String(std::string_view utf8);
    std::string GetUTF8String() const;

    const char16_t* GrabUTF16Buffer() const { return text_.c_str(); }
    std::u16string_view View() const { return text_; }
    const std::u16string& Units() const { return text_; }
    char16_t operator[](std::size_t i) const { return text_[i]; }

    // 0 when equal, negative when this sorts first; case-insensitive compares fold simple case.
    int Compare(bool caseSensitive, const PMString& other) const;
    // Equal units (folded as Compare folds them when not case-sensitive); with
    // shorterLengthOnly only the first min(size, other.size) units count, so a string equals
    // every string it begins, and the empty string every string.
    bool IsEqual(const PMString& other, bool caseSensitive = true, bool shorterLengthOnly = false) const;

    // Replaces a translatable string by its entry in the host's string tables, which makes
    // it not translatable; true when it did. A key without an entry stands for itself.
    bool Translate();

    // Stores or loads the string as a 32-bit unit count followed by the units.
    void ReadWrite(IPMStream* stream);

    friend bool operator==(const PMString& a, const PMString& b) { return a.text_ == b.text_; }
    friend bool operator<(const PMString& a, const PMString& b) { return a.text_ < b.text_; }

private:
    std::u16string text_;
    bool translatable_ = true;
};

class WideString {
public:
    WideString() = default;
    explicit WideString(std::u16string_view units) : text_(units) {}
    explicit WideString(const PMString& s) : text_(s.View()) {}
    WideString(const char16_t* units) : text_(units ? units : u"") {}  // NOLINT(google-explicit-constructor)
    explicit WideString(std::string_view utf8);

    std::size_t size() const { return text_.size(); }
    std::size_t Length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    void clear() { text_.clear(); }

    WideString& Append(std::u16string_view units) {
        text_.append(units);
        return *this;
    }
    WideString& Append(char32_t codePoint);

    const char16_t* GrabUTF16Buffer() const { return text_.c_str(); }
    std::u16string_view View() const { return text_; }
    const std::u16string& Units() const { return text_; }
    char16_t operator[](std::size_t i) const { return text_[i]; }
    std::string GetUTF8String() const;
    PMString ToPMString() const {
        PMString s{std::u16string_view(text_)};
        s.SetTranslatable(false);
        return s;
    }

    void ReadWrite(IPMStream* stream);

    friend bool operator==(const WideString&, const WideString&) = default;
    friend auto operator<=>(const WideString&, const WideString&) = default;

private:
    std::u16string text_;
};

// UTF conversions shared by the host strings.
namespace host_text {
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
void AppendCodePoint(std::u16string& out, char32_t codePoint);
}  // namespace host_text
