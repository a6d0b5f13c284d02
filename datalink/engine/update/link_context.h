// LinkContext: what one update walk shares between its links: the locale's number separators,
// the tagged-text translator pair, the text of the run or value being examined, the folders
// and URI that picture references are resolved against, and the text passed between the steps
// of one link. The walk builds and frees it; the writers of values and the agents read it.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/files/zu_file.h"
#include "framework/text/ustring.h"
#include "host/files/uri.h"
#include "taggedtext/base/tagged_text_putter.h"
#include "taggedtext/base/tagged_text_scanner.h"

struct LinkContext {
    int32_t decimalSeparator = '.';
    int32_t thousandsSeparator = ',';
    int32_t centsSign = 0xA2;
    std::unique_ptr<CTaggedTextScanner> scanner;
    std::unique_ptr<CTaggedTextPutter> putter;
    ustring runText;
    ZuFile baseFolder;
    ZuFile downloadsFolder;
    URI referenceURI;
    ustring currentText;
};
