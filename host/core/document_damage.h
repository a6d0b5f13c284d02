// DocumentDamage: where a document file was found damaged when it was opened: the check that
// refused it and the object, record and byte offset it refused it at.
//
// Check names are short and stable, for tests, vhost and the log. The file's own checks
// (database_file.cpp) are named "file.*", the checks of one record (host/core/stream_records.h)
// "record.*", and the checks across records of each host folder by the folder's part:
// "layout.*", "graphic.*", "text.*", "resource.*", "frame.*", "inline.*", "style.*",
// "table.*", "link.*", "hyperlink.*".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/ids.h"
#include "host/core/uid.h"

struct DocumentDamage {
    // The check that failed; empty while nothing was found.
    std::string_view check;
    // The object it failed at (kInvalidUID for the file as a whole), with its class as stored.
    UID uid;
    ClassID cls;
    // The record it failed at, when one record failed (kInvalidImpl when not).
    ImplementationID impl;
    // The offset in the file of what failed, when the file's own checks know it (else -1).
    int64_t offset = -1;

    bool Found() const { return !check.empty(); }
};

// Notes damage once: the first check to find any is the one reported. check is a string
// literal (its name lives as long as the program).
void NoteDamage(DocumentDamage& damage, std::string_view check, UID uid = kInvalidUID,
                ImplementationID impl = kInvalidImpl, int64_t offset = -1);
// NoteDamage, answering kDamagedFileError for the check to return.
ErrorCode Damaged(DocumentDamage& damage, std::string_view check, UID uid = kInvalidUID,
                  ImplementationID impl = kInvalidImpl, int64_t offset = -1);

// One line for a person: "layout.child-class at UID 12 (class 0xF000000B)", "record.value at
// UID 40 (class 0xF000000B), record 0xF0000900", "file.checksum at offset 1234"; "none" when
// nothing was found.
std::string DescribeDamage(const DocumentDamage& damage);
