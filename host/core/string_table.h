// Host strings: string tables (string key -> text) with PMString::Translate and the
// replacement of ^1 to ^9 parameters, and plug-in string lists (numbered lists of
// Windows-1252 entries in a module's resources of type 102).
//
// The string tables are those of the host and of every loaded plug-in, searched in loading
// order; the first entry of a key wins. There is one language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/core/module_resources.h"
#include "host/core/pm_string.h"

class StringUtils {
public:
    // Translates the string when it is translatable, then replaces each ^n (n from 1 to the
    // number of parameters, at most 9) by parameter n, in one pass: a parameter's own text is
    // never replaced again. Marks below ^1, above the last parameter, or not followed by a
    // digit stay as they are. The result is not translatable.
    static void ReplaceStringParameters(PMString* text, const std::vector<PMString>& params);
    template <class... P>
    static void ReplaceStringParameters(PMString* text, const P&... params) {
        ReplaceStringParameters(text, std::vector<PMString>{PMString(params)...});
    }
};

// The text of a string key in the string tables; false when no table has it.
bool LookUpStringKey(std::u16string_view key, std::u16string* text);

// Resource type of string lists: a run of NUL-terminated Windows-1252 strings.
inline constexpr uint32_t kStringListResourceType = 102;

// Entry index (from 1) of string list listID of a module, converted from Windows-1252; false
// (and an empty text) for an index below 1 or past the last entry, or a missing list. The
// resource's bytes after its last NUL are no entry.
bool GetStringListEntry(ModuleHandle module, int32_t listID, int32_t index, std::u16string* text);

// Windows-1252 to UTF-16; the five bytes the code page leaves undefined map to the C1
// controls of the same value, as Windows does.
std::u16string DecodeWindows1252(std::string_view bytes);

// The host side: the index over the tables of the loaded plug-ins, rebuilt when the set of
// plug-ins changes.
class StringTables {
public:
    const std::u16string* Find(std::u16string_view key);

private:
    uint64_t generation_ = ~uint64_t{0};
    // Plug-ins that register nothing still bring their tables: loads count too.
    std::size_t pluginEvents_ = ~std::size_t{0};
    std::unordered_map<std::u16string, std::u16string> index_;
};
