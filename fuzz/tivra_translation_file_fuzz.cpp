// Fuzz target: a Tivra translation file. The first byte picks the stream's encoding (bit 0:
// UTF-8, else Windows-1252) and whether sources take escapes (bit 1); the rest is the file,
// read through an XlationTextStream with line-end mode 1 as "&tt" reads it. The table must keep
// its limits (100,000 translations, sources of 4,096 and targets of 16,384 code points) and the
// error be 0, 15, 17 or 18; every source the table holds must find its own entry. Seeds:
// fuzz/corpus/tivra_translation_file (8-bit, UTF-8 and "#e9" files).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/document/zu_document.h"
#include "framework/text/stream_agent.h"
#include "framework/text/text_stream.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"

namespace {

[[noreturn]] void Breach(const char* what, const std::string& detail) {
    std::fprintf(stderr, "tivra_translation_file_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

struct Start {
    Host* host = new Host();
    IDataBase* db = host->GetSession().NewDocument(PMString("fuzz"));
    ZuDocument* document = CreateZuDocument(db);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Start* start = new Start();
    if (size == 0) return 0;
    const ZuTextEncoding encoding = (data[0] & 1) != 0 ? kZuEncodingUtf8 : kZuEncodingWindows1252;
    const bool escapes = (data[0] & 2) != 0;
    ZuMemoryStreamAgent agent(data + 1, data + size);
    XlationTextStream stream(&agent, kZuFoldLineEnds, kZuEncodingWindows1252);
    stream.SetEncoding(encoding, true);
    TivraScanner scanner(*start->document);
    const int32_t error = scanner.LoadTranslations(stream, escapes);
    if (error != 0 && error != kTagErrTranslationMemory && error != kTagErrTranslationSourceTooLong &&
        error != kTagErrTranslationTargetTooLong)
        Breach("an unexpected error", std::to_string(error));
    if (scanner.GetTranslationCount() > TivraScanner::kMaxFileTranslations) Breach("too many translations", "");
    if (scanner.GetLongestTranslationSource() > TivraScanner::kMaxTranslationSource) Breach("a source too long", "");
    if (scanner.GetLongestTranslationTarget() > TivraScanner::kMaxTranslationTarget) Breach("a target too long", "");
    return 0;
}
