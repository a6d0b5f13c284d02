// The host's user-interface locale: WLocaleSetting::GetLocale and its PMLocaleId.
//
// The stand-in has no user locale: the locale is a setting, the default one (no feature bits,
// English) until a test sets another.
#pragma once

#include <cstdint>

// The feature set comes first: plug-ins test its bits (0x400 marks a feature set some plug-ins
// refuse to run under).
struct PMLocaleId {
    uint16_t featureSet = 0;
    uint16_t userInterfaceLanguage = 0;

    uint16_t GetFeatureSetId() const { return featureSet; }
    uint16_t GetUserInterfaceId() const { return userInterfaceLanguage; }
    friend bool operator==(const PMLocaleId&, const PMLocaleId&) = default;
};

class WLocaleSetting {
public:
    static PMLocaleId GetLocale();
};

// Sets the locale GetLocale reports (tests); PMLocaleId() goes back to the default.
void SetHostLocale(const PMLocaleId& locale);
