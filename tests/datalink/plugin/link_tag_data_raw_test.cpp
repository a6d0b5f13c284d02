// The raw transfer of a persistent link tag: the 1,292 bytes of the record as held in memory.
// Links the plug-in's code, since the host has no call of its own for this transfer.
#include <gtest/gtest.h>

#include <cstring>

#include "datalink/plugin/link_tag_data.h"
#include "host/core/pm_stream.h"
#include "host/layout/page_item.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

class LinkTagDataRawTest : public LinkedVellacordFixture<> {};

TEST_F(LinkTagDataRawTest, TheRawRecordIsTheRecordsBytes) {
    IDataBase* doc = NewDocument();
    InterfacePtr<ITagData> data(CreateSplineItem(doc));
    ASSERT_TRUE(data);
    auto* persistent = static_cast<PersistLinkTagData*>(data.get());

    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"Catalog").copy(tag.ddName, 7);
    std::u16string_view(u"Price").copy(tag.fieldName, 5);
    tag.subfield = -5;
    tag.flags = kTagFlagTagged;
    data->Set(&tag);

    InterfacePtr<IPMStream> out(StreamUtil::CreateMemoryStreamWrite());
    persistent->XferRawRecord(out);
    const std::string bytes = StreamUtil::GetMemoryStreamBytes(out);
    ASSERT_EQ(bytes.size(), sizeof(plom_multitag));
    EXPECT_EQ(std::memcmp(bytes.data(), &tag, sizeof tag), 0);

    data->Set(nullptr);
    InterfacePtr<IPMStream> in(StreamUtil::CreateMemoryStreamRead(bytes));
    persistent->XferRawRecord(in);
    plom_multitag back;
    ASSERT_TRUE(data->Get(&back));
    EXPECT_TRUE(SameTagBytes(back, tag));
}

}  // namespace
