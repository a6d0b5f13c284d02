// Data from the document: linked content read back and written by key, and key updates.
#include "datalink/engine/update/data_from_document.h"

#include "datalink/engine/update/link_context.h"

void PriceReader::Step(int32_t, char16_t, PriceReader&, const LinkContext&) {}

void FreePriceDigits(PriceReader& reader) {
    reader.wholeDigits = ustring();
    reader.fractionDigits = ustring();
}

int16_t ExtractLinkedText(const XPageItem&, XStory*, int32_t, int32_t, const plom_multitag&, const DataDescriptor*,
                          LinkContext*, ZuMessageLog*) {
    return 0;
}

int16_t GetPicturePathText(const XPageItem&, const plom_multitag&, const DataDescriptor*, LinkContext*) { return 1; }

void KeepLastPathComponents(ustring&, int32_t) {}

int16_t UpdateLinkKey(plom_multitag&, int16_t& changed, uint32_t, const XPageItem&, int32_t, int32_t,
                      const DataDescriptor*, DataSource*, ZuMessageLog*) {
    changed = 0;
    return 1;
}

int16_t WriteGlobalFields(int32_t, int32_t, std::u16string_view, const XPageItem&, int32_t, int32_t, DataSource*,
                          DataSource*, const DataDescriptor*, LinkContext*, ZuMessageLog*) {
    return 1;
}

int16_t WriteCountFields(int32_t, std::u16string_view, const XPageItem&, int32_t, int32_t, DataSource*, DataSource*,
                         const DataDescriptor*, LinkContext*, ZuMessageLog*) {
    return 1;
}

int16_t WriteLinkedData(const XPageItem&, int32_t, int32_t, bool, const plom_multitag&, uint32_t, int32_t, int32_t,
                        int32_t, DataSource*, DataSource*, const DataDescriptor*, LinkContext*, ZuMessageLog*) {
    return 1;
}
