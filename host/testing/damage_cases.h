// The rows of damage tables: a change to a saved document and where opening it must find the
// damage (HostFixture::ExpectEachDamageRefused, ExpectDamageRefused).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/core/ids.h"
#include "host/core/uid.h"
#include "host/testing/document_file_bytes.h"

// Where a document must be found damaged: the check (DocumentDamage's name), and the object,
// record and offset it must name when they are given (kInvalidUID, kInvalidImpl and -1 are not
// asserted).
struct DamageAt {
    std::string_view check;
    UID uid = kInvalidUID;
    ImplementationID impl = kInvalidImpl;
    int64_t offset = -1;
};

struct DamageCase {
    std::string what;
    std::function<void(document_file_bytes::File&)> damage;
    DamageAt at;
};
