// String tables, parameter replacement and string lists.
#include "host/core/string_table.h"

#include <vector>

#include "host/core/host.h"

namespace {

// Windows-1252 0x80-0x9F; the undefined bytes keep their value.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

// The index is brought up to date on lookup, so no other code has to announce a plug-in change.
// The returned pointer leads into index_ and is good only until a later call rebuilds it; copy the
// text to keep it.
const std::u16string* StringTables::Find(std::u16string_view key) {
    Host* host = Host::Current();
    if (host == nullptr) return nullptr;
    if (generation_ != host->Model().Generation() || pluginEvents_ != host->Plugins().Journal().size()) {
        generation_ = host->Model().Generation();
        pluginEvents_ = host->Plugins().Journal().size();
        index_.clear();
        for (const PluginRecord& rec : host->Plugins().Plugins()) {
            if (rec.state != PluginState::kLoaded || rec.plugin == nullptr) continue;
            // emplace leaves an existing key alone, which is what makes the first plug-in's entry
            // win over later duplicates.
            for (const StringTableEntry& e : rec.plugin->GetResources().strings)
                index_.emplace(host_text::Utf8ToUtf16(e.key), host_text::Utf8ToUtf16(e.text));
        }
    }
    auto it = index_.find(std::u16string(key));
    return it == index_.end() ? nullptr : &it->second;
}

// A null text only asks whether the key exists. When the lookup fails, text keeps what it held.
bool LookUpStringKey(std::u16string_view key, std::u16string* text) {
    Host* host = Host::Current();
    const std::u16string* found = host ? host->Strings().Find(key) : nullptr;
    if (found == nullptr) return false;
    if (text != nullptr) *text = *found;
    return true;
}

// Success clears translatable_, so a second call returns false and cannot take the translated text
// for a key. An unknown key leaves both the string and the flag as they were.
bool PMString::Translate() {
    if (!translatable_) return false;
    std::u16string text;
    if (!LookUpStringKey(text_, &text)) return false;
    text_ = std::move(text);
    translatable_ = false;
    return true;
}

// With parameters A and B, "^2 of ^1" becomes "B of A". The result grows in a separate string
// because in still views the text being read.
void StringUtils::ReplaceStringParameters(PMString* text, const std::vector<PMString>& p) {
    if (text == nullptr) return;
    text->Translate();
    const std::u16string_view in = text->View();
    std::u16string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == u'^' && i + 1 < in.size() && in[i + 1] >= u'1' && in[i + 1] <= u'9') {
            const auto n = static_cast<std::size_t>(in[i + 1] - u'1');
            // With two parameters, ^3 gives n = 2, which fails the test: the caret is copied below
            // and the 3 follows as an ordinary character.
            if (n < p.size()) {
                out += p[n].View();
                ++i;
                continue;
            }
        }
        out.push_back(in[i]);
    }
    text->SetString(out);
    text->SetTranslatable(false);
}

std::u16string DecodeWindows1252(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // char may be signed; without this step a byte such as 0x80 would be negative and miss the
        // range test. As unsigned, 0x80 takes table entry 0 (0x20AC), while 0xE9 lies outside the
        // table and stays 0x00E9.
        const auto b = static_cast<unsigned char>(c);
        out.push_back(b >= 0x80 && b < 0xA0 ? kHigh1252[b - 0x80] : static_cast<char16_t>(b));
    }
    return out;
}

bool GetStringListEntry(ModuleHandle module, int32_t listID, int32_t index, std::u16string* text) {
    if (text != nullptr) text->clear();
    const ModuleResource* list = FindModuleResource(module, kStringListResourceType, listID);
    if (list == nullptr || index < 1) return false;
    const std::string_view bytes = list->bytes;
    std::size_t start = 0;
    // For the bytes A NUL B NUL and index 2, the first pass finds the NUL at 1 and moves start to
    // 2; the second finds the NUL at 3 and returns "B". Two NULs in a row make an empty entry that
    // still counts.
    for (int32_t n = 1; start < bytes.size(); ++n) {
        const std::size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos) return false;
        if (n == index) {
            if (text != nullptr) *text = DecodeWindows1252(bytes.substr(start, end - start));
            return true;
        }
        start = end + 1;
    }
    return false;
}
