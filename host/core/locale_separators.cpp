// The settable number separators of the stand-in's user locale.
#include "host/core/locale_separators.h"

namespace {

HostNumberSeparators& Setting() {
    static HostNumberSeparators setting{u",", u"."};
    return setting;
}

}  // namespace

HostNumberSeparators HostLocaleSeparators() { return Setting(); }

void SetHostLocaleSeparators(std::u16string_view thousands, std::u16string_view decimal) {
    Setting() = HostNumberSeparators{std::u16string(thousands), std::u16string(decimal)};
}
