// The user locale's number separators, as the host's platform reports them.
//
// The stand-in has no user locale: the separators are a setting, "," and "." until a test
// sets others. The Windows stand-in answers GetLocaleInfoW's thousands and decimal separator
// queries from this same setting.
#pragma once

#include <string>
#include <string_view>

struct HostNumberSeparators {
    std::u16string thousands;
    std::u16string decimal;
};

HostNumberSeparators HostLocaleSeparators();
void SetHostLocaleSeparators(std::u16string_view thousands, std::u16string_view decimal);
