// LinkContext: what one update walk shares between its links: the locale's number separators,
// the tagged-text translator pair, the text of the run or value being examined, the folders
// and URI that picture references are resolved against, and the text passed between the steps
// of one link. The walk builds and frees it; the writers of values and the agents read it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/files/zu_file.h"
#include "framework/text/ustring.h"
#include "host/files/uri.h"
#include "taggedtext/base/tagged_text_putter.h"
#include "taggedtext/base/tagged_text_scanner.h"

// One value of a global field collected on a page by the global-field pass.
struct GlobalFieldEntry {
    int32_t fieldIndex = 0;
    int32_t pageIndex = 0;
    ustring text;
};

// The values of the global-field pass, in the order they were added. capacity is 0 until the
// first entry, then 50, doubling.
struct GlobalFieldTable {
    int32_t capacity = 0;
    std::vector<GlobalFieldEntry> entries;
};

// The (page, key) pairs of one spread whose global fields were already written. capacity is 0
// until first used, then 100, doubling.
struct WrittenGlobal {
    int32_t pageIndex = 0;
    std::u16string key;
};

struct WrittenGlobalsList {
    int32_t spreadIndex = -1;
    int32_t capacity = 0;
    std::vector<WrittenGlobal> entries;
};

struct DataDescriptor;
struct DataSource;
struct ZuMessageLog;
class XDocument;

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
    GlobalFieldTable globalFields;
    WrittenGlobalsList writtenGlobals;
};

// Builds the context of one walk into the holder: the locale's separators, the folders of the
// document (or of the descriptor set for a document without a file), the descriptor's
// translator pair fed with its tags-initialization text, and the putter's encoding from the
// destination's character set. Message 29 at severity 5 and 0 when the context or its
// translators cannot be made (the holder is then empty); 1 otherwise.
[[nodiscard]] int16_t CreateLinkContext(std::unique_ptr<LinkContext>& holder, const DataDescriptor* dd,
                                        XDocument* document, const DataSource* destination, ZuMessageLog* log);
// Frees the context; the holder becomes empty.
void FreeLinkContext(std::unique_ptr<LinkContext>& holder);
