// The settable user-interface locale of the stand-in.
#include "host/core/locale_setting.h"

namespace {

PMLocaleId gLocale;

}  // namespace

PMLocaleId WLocaleSetting::GetLocale() { return gLocale; }

void SetHostLocale(const PMLocaleId& locale) { gLocale = locale; }
