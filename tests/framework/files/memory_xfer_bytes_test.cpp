// ZuMemoryXferBytes, persistent data written into memory, edited and read back, and the short
// strings of persistent records.
#include "framework/files/memory_xfer_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/core/cmd_utils.h"
#include "tests/host/core/model_fixture.h"

namespace {

// Tests a byte stream kept in one memory block, first alone and then as the carrier of short
// strings and persistent objects. The stream tests fill it, move the position and compare the
// block's bytes through BytesOf. The object tests write an item's data into such a stream, edit
// the stored text with ReplaceRange and read it back into the item. A plain Write to a new stream
// needs a Seek first, so the tests seek to 0 before they call Fill.
std::string BytesOf(const ZuMemoryXferBytes& xfer) {
    const ZuMemoryBlock* block = xfer.GetBlock();
    return block ? std::string(reinterpret_cast<const char*>(block->Bytes()), block->length) : std::string();
}

// A stream holding the bytes written.
void Fill(ZuMemoryXferBytes& xfer, const std::string& bytes) {
    // An ASSERT in a helper leaves only the helper, so the calling test goes on after a failure
    // here.
    ASSERT_EQ(xfer.Write(bytes.data(), bytes.size()), bytes.size());
}

TEST(MemoryXferBytesTest, ANewStreamReadsNothingAndWritesOnlyAfterASeek) {
    ZuMemoryXferBytes xfer;
    char buffer[4];
    EXPECT_EQ(xfer.Read(buffer, 4), 0u);
    EXPECT_EQ(xfer.GetStreamState(), kStreamStateEOF);
    EXPECT_EQ(xfer.Write("abc", 3), 0u);
    // The seek replaces the end-of-file state with the good one, and from then on writes are
    // taken.
    EXPECT_EQ(xfer.Seek(0, kSeekFromStart), 0u);
    EXPECT_EQ(xfer.GetStreamState(), kStreamStateGood);
    EXPECT_EQ(xfer.Write("abcde", 5), 5u);
    EXPECT_EQ(xfer.GetBlock()->capacity, 4088u) << "writes grow in 4096-byte granules";
    EXPECT_EQ(xfer.Seek(0, kSeekFromStart), 0u);
    char ten[10];
    // A read past the end delivers what is there, 5 of 10 bytes, and still sets the end-of-file
    // state.
    EXPECT_EQ(xfer.Read(ten, 10), 5u);
    EXPECT_EQ(xfer.GetStreamState(), kStreamStateEOF);
    EXPECT_EQ(std::string(ten, 5), "abcde");
    EXPECT_EQ(xfer.Read(nullptr, 3), 0u);
    EXPECT_EQ(xfer.Write(nullptr, 3), 0u);
    xfer.Flush();
}

TEST(MemoryXferBytesTest, SeeksStayWithinTheData) {
    struct Case {
        uint64_t from;
        int64_t offset;
        SeekMode mode;
        uint64_t expected;
    };
    // All seeks act on 5 bytes and clamp to 0..5. From the end, the offset counts backwards: 2
    // gives 5 - 2 = 3, while -2 would give 7 and stops at 5. A negative offset from the start
    // lands at the end, not at 0. Mode 0 acts like a seek from the start: from position 3, offset
    // 2 gives 2.
    const Case cases[] = {
        {1, -3, kSeekFromCurrent, 0}, {1, 2, kSeekFromCurrent, 3},  {1, 10, kSeekFromCurrent, 5},
        {1, 2, kSeekFromEnd, 3},      {1, 9, kSeekFromEnd, 0},      {1, 0, kSeekFromEnd, 5},
        {1, -2, kSeekFromEnd, 5},     {1, 9, kSeekFromStart, 5},    {1, 4, kSeekFromStart, 4},
        {1, -1, kSeekFromStart, 5},   {3, 2, SeekMode(0), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " mode " << c.mode);
        ZuMemoryXferBytes xfer;
        xfer.Seek(0, kSeekFromStart);
        Fill(xfer, "01234");
        xfer.Seek(static_cast<int64_t>(c.from), kSeekFromStart);
        EXPECT_EQ(xfer.Seek(c.offset, c.mode), c.expected);
        EXPECT_EQ(xfer.GetPosition(), c.expected);
    }
    ZuMemoryXferBytes empty;
    EXPECT_EQ(empty.Seek(7, kSeekFromStart), 0u);
    EXPECT_EQ(empty.Seek(-7, kSeekFromEnd), 0u);
}

TEST(MemoryXferBytesTest, EndOfStreamCutsTheData) {
    ZuMemoryXferBytes xfer;
    xfer.Seek(0, kSeekFromStart);
    Fill(xfer, "abcdef");
    xfer.Seek(2, kSeekFromStart);
    // The data is cut at the current position, 2, and the next write continues from there.
    xfer.SetEndOfStream();
    EXPECT_EQ(BytesOf(xfer), "ab");
    EXPECT_EQ(xfer.GetStreamState(), kStreamStateGood);
    EXPECT_EQ(xfer.Write("XYZ", 3), 3u);
    EXPECT_EQ(BytesOf(xfer), "abXYZ");
}

TEST(MemoryXferBytesTest, AnAdoptedBlockIsReadOnly) {
    ZuMemoryBlock* block = nullptr;
    ASSERT_TRUE(ResizeMemoryBlock(&block, 4, 256));
    std::memcpy(block->Bytes(), "data", 4);
    ZuMemoryXferBytes xfer;
    xfer.Seek(0, kSeekFromStart);
    Fill(xfer, "old");
    // The stream takes over the block, so the test must not free it.
    xfer.AdoptBlock(block);  // frees the old block
    EXPECT_TRUE(xfer.IsReadOnly());
    EXPECT_EQ(xfer.GetPosition(), 0u);
    EXPECT_EQ(xfer.Write("x", 1), 0u);
    EXPECT_EQ(xfer.GetStreamState(), kStreamStateFailure);
    // On a read-only stream the cut at 2 has no effect, and the length stays 4.
    xfer.Seek(2, kSeekFromStart);
    xfer.SetEndOfStream();
    EXPECT_EQ(xfer.GetLength(), 4u);
    EXPECT_FALSE(xfer.Reserve(10));
    xfer.Seek(0, kSeekFromStart);
    char buffer[4];
    EXPECT_EQ(xfer.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "data");
}

TEST(MemoryXferBytesTest, ReplaceRangeMovesTheRestAndThePosition) {
    struct Case {
        const char* name;
        uint64_t p, r;
        const char* bytes;
        uint64_t n;
        std::string expected;
        uint64_t result;
        std::vector<std::pair<uint64_t, uint64_t>> positions;  // before -> after
    };
    // The range starts at p, covers r bytes and is replaced by n bytes. The result is the end of
    // the old range, clamped to the old length: 2 + 3 = 5 for "shrink", 10 rather than 13 for "cut
    // past the end". Positions at or after that end shift by n - r, so 7 becomes 5 in "shrink";
    // positions inside the range fall back to p, so 3 becomes 2. With null bytes the gap is opened
    // but not filled, so "without bytes" still shows the old "01" there.
    const Case cases[] = {
        {"shrink", 2, 3, "X", 1, "01X56789", 5, {{7, 5}, {3, 2}, {1, 1}, {5, 3}, {10, 8}}},
        {"grow", 2, 1, "XYZ", 3, "01XYZ3456789", 3, {{2, 2}, {3, 5}, {10, 12}}},
        {"insert", 10, 0, "!", 1, "0123456789!", 10, {{10, 11}, {9, 9}}},
        {"cut past the end", 8, 5, nullptr, 0, "01234567", 10, {{9, 8}, {10, 8}}},
        {"start past the end", 20, 2, "Q", 1, "0123456789Q", 10, {{10, 11}}},
        {"without bytes", 0, 0, nullptr, 2, "01" "0123456789", 0, {{0, 2}}},
    };
    for (const Case& c : cases) {
        for (const auto& [before, after] : c.positions) {
            SCOPED_TRACE(testing::Message() << c.name << " from position " << before);
            // Each position needs a fresh stream, because the call changes the data.
            ZuMemoryXferBytes xfer;
            xfer.Seek(0, kSeekFromStart);
            Fill(xfer, "0123456789");
            xfer.Seek(static_cast<int64_t>(before), kSeekFromStart);
            EXPECT_EQ(xfer.ReplaceRange(c.p, c.r, c.bytes, c.n), c.result);
            EXPECT_EQ(BytesOf(xfer), c.expected);
            EXPECT_EQ(xfer.GetPosition(), after);
        }
    }
    // It works on a read-only block too, and grows a stream that has none.
    ZuMemoryXferBytes empty;
    EXPECT_EQ(empty.ReplaceRange(0, 0, "ab", 2), 0u);
    EXPECT_EQ(BytesOf(empty), "ab");
    ZuMemoryXferBytes large;
    EXPECT_EQ(large.ReplaceRange(0, 0, nullptr, 0xFFFFFFFEu), 0u);
    // A successful call at 0 also returns 0, as with "ab" above, so only the stream state tells
    // the failure apart.
    EXPECT_EQ(large.GetStreamState(), kStreamStateFailure);
    EXPECT_EQ(large.GetBlock(), nullptr);
}

TEST(MemoryXferBytesTest, LargeWritesSwitchToMegabyteGranules) {
    ZuMemoryXferBytes xfer;
    xfer.Seek(0, kSeekFromStart);
    const std::string chunk(0x40000, 'z');
    // The fourth write brings the length to 0x100000, where growth changes to 1 MiB granules and
    // the capacity becomes 0x200000 - 8. The fifth write fits without growing.
    for (int i = 0; i < 5; ++i) Fill(xfer, chunk);
    EXPECT_EQ(xfer.GetLength(), 0x140000u);
    EXPECT_EQ(xfer.GetBlock()->capacity, 0x200000u - 8);
}

// ---- Short strings ----

std::string WriteShortString(const std::u16string& text) {
    std::vector<char16_t> buffer(text.begin(), text.end());
    // Zero padding terminates the text and gives the buffer at least 256 units, room for 255
    // characters and a terminator.
    buffer.resize(std::max<std::size_t>(buffer.size() + 1, 256), 0);
    InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamWrite());
    ReadWriteShortString(stream, buffer.data());
    return StreamUtil::GetMemoryStreamBytes(stream);
}

std::u16string ReadShortString(const std::string& bytes, StreamState* state = nullptr) {
    char16_t buffer[256];
    // The filler makes a missing terminator visible, since the returned string runs up to the
    // first zero.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamRead(bytes));
    ReadWriteShortString(stream, buffer);
    if (state) *state = stream->GetStreamState();
    return buffer;
}

TEST(ShortStringTest, WritesALengthByteAndWindows1252) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string bytes;
    };
    const std::u16string x254(254, u'x');
    // The length byte counts the bytes written, not UTF-16 units: a surrogate pair and "!" are
    // three units but two bytes. In the last case the pair is character 255, so it is kept as one
    // "?" and only "yz" is dropped.
    const Case cases[] = {
        {"plain", u"abc", std::string("\x03" "abc")},
        {"empty", u"", std::string(1, '\0')},
        {"euro and a character without a byte", u"\u20AC\u4E00", std::string("\x02\x80?")},
        {"a pair is one character", u"\U0001F600!", std::string("\x02?!")},
        {"lone surrogates", std::u16string{0xD800, u'a', 0xDC00}, std::string("\x03?a?")},
        {"256 units", std::u16string(256, u'y'), "\xFF" + std::string(255, 'y')},
        // Too long: cut to 255 characters, never to nothing, never inside a pair.
        {"300 units", std::u16string(300, u'z'), "\xFF" + std::string(255, 'z')},
        {"a pair at the cut", x254 + u"\U0001F600yz", "\xFF" + std::string(254, 'x') + "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = WriteShortString(c.text);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(ShortStringTest, ReadsAndTerminates) {
    // The literal is split because "a" would otherwise be read as part of the hex escape. Byte
    // 0x80 is the euro sign; 0x81 has no Windows-1252 character and comes back as U+0081.
    EXPECT_EQ(ReadShortString(std::string("\x03" "a\x80\x81")), u"a\u20AC\u0081");
    EXPECT_EQ(ReadShortString(std::string(1, '\0')), u"");
    EXPECT_EQ(ReadShortString("\xFF" + std::string(255, 'q')), std::u16string(255, u'q'));
    StreamState state = kStreamStateGood;
    // The length byte promises 5 characters but 2 follow: the result is empty, not "ab".
    EXPECT_EQ(ReadShortString(std::string("\x05" "ab"), &state), u"") << "cut short";
    EXPECT_EQ(state, kStreamStateEOF);
    // Written and read back: what fits comes back.
    EXPECT_EQ(ReadShortString(WriteShortString(u"Caf\u00E9 \u2013 \u201Cx\u201D")), u"Caf\u00E9 \u2013 \u201Cx\u201D");
}

// ---- Persistent objects ----

class PersistentObjectTest : public ModelFixture {
protected:
    // Leaves the item with value 7, text "hello" and list {1, 2}, the state that the tests below
    // compare against.
    void SetUp() override {
        ModelFixture::SetUp();
        LoadModel();
        doc_ = NewDocument();
        item_ = NewItem(doc_);
        ASSERT_TRUE(item_.IsValid());
        ASSERT_EQ(ProcessCommand(SetDataCmd(item_, 7, "hello")), kSuccess);
        ASSERT_EQ(ProcessCommand(AppendCmd(item_, 1)), kSuccess);
        ASSERT_EQ(ProcessCommand(AppendCmd(item_, 2)), kSuccess);
    }

    IDataBase* doc_ = nullptr;
    UIDRef item_;
};

// The test data's image: implementation ID, version, value, text (unit count and UTF-16
// units), link, list count and list, all little-endian.
constexpr std::size_t kTextAt = 12;

// The size is 4 bytes of count plus 2 per unit: "hello" takes 4 + 10 = 14 bytes, the length the
// tests replace, and "hello, world" takes 28.
std::string TextImage(const std::u16string& text) {
    std::string image;
    const auto count = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<char>((count >> (8 * i)) & 0xFF));
    for (char16_t unit : text) {
        image.push_back(static_cast<char>(unit & 0xFF));
        image.push_back(static_cast<char>(unit >> 8));
    }
    return image;
}

TEST_F(PersistentObjectTest, SurvivesWriteReplaceRangeAndRead) {
    ZuMemoryXferBytes xfer;
    // Unlike a plain Write, this works on a new stream without a seek.
    ASSERT_TRUE(WritePersistentObject(&xfer, item_, kIID_ITESTDATA));
    const std::string image = BytesOf(xfer);
    const uint32_t impl = kPersistTestDataImpl.Get();
    ASSERT_GE(image.size(), kTextAt + 14);
    EXPECT_EQ(image.substr(0, 4), std::string({static_cast<char>(impl & 0xFF), static_cast<char>((impl >> 8) & 0xFF),
                                               static_cast<char>((impl >> 16) & 0xFF), static_cast<char>(impl >> 24)}));
    ASSERT_EQ(image.substr(kTextAt, 14), TextImage(u"hello"));

    // Edit the stored text in place, the way a link's stored form is rewritten.
    const std::string edited = TextImage(u"hello, world");
    // The result is the end of the old text, 12 + 14 = 26, although the new text ends at 40.
    EXPECT_EQ(xfer.ReplaceRange(kTextAt, 14, edited.data(), edited.size()), kTextAt + 14);
    // Saving clears the modified flag, so the check after the read shows that the read itself set
    // it.
    ASSERT_EQ(SaveDocumentAs(doc_, Sandbox() / "items.vcd"), kSuccess);
    ASSERT_FALSE(doc_->IsModified());
    // No seek is needed between the edit and the read.
    ASSERT_TRUE(ReadPersistentObject(item_, &xfer, kIID_ITESTDATA, 1));
    EXPECT_EQ(TextOf(item_), "hello, world");
    EXPECT_EQ(ValueOf(item_), 7);
    EXPECT_EQ(ListOf(item_), (std::vector<int32_t>{1, 2})) << "read into a fresh object, not appended";
    EXPECT_TRUE(doc_->IsModified());

    // The object writes itself the same as what was read.
    ZuMemoryXferBytes again;
    ASSERT_TRUE(WritePersistentObject(&again, item_, kIID_ITESTDATA));
    EXPECT_EQ(BytesOf(again), BytesOf(xfer));
}

TEST_F(PersistentObjectTest, ReadingInsideASequenceCanBeUndone) {
    ZuMemoryXferBytes xfer;
    ASSERT_TRUE(WritePersistentObject(&xfer, item_, kIID_ITESTDATA));
    const std::string edited = TextImage(u"bye");
    xfer.ReplaceRange(kTextAt, 14, edited.data(), edited.size());
    {
        // The sequence must end before the checks. The read and the append then form one undo
        // step, so a single Undo brings back both the text and the list.
        CmdUtils::SequenceContext sequence(PMString("Rewrite"));
        ASSERT_TRUE(ReadPersistentObject(item_, &xfer, kIID_ITESTDATA, 1));
        ASSERT_EQ(CmdUtils::ProcessCommand(AppendCmd(item_, 3)), kSuccess);
    }
    EXPECT_EQ(TextOf(item_), "bye");
    EXPECT_EQ(ListOf(item_), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(UndoNames(doc_).back(), "Rewrite");
    ASSERT_EQ(Undo(doc_), kSuccess);
    EXPECT_EQ(TextOf(item_), "hello");
    EXPECT_EQ(ListOf(item_), (std::vector<int32_t>{1, 2}));
}

TEST_F(PersistentObjectTest, RefusesWhatItCannotReadOrWrite) {
    ZuMemoryXferBytes xfer;
    EXPECT_FALSE(WritePersistentObject(nullptr, item_, kIID_ITESTDATA));
    EXPECT_FALSE(WritePersistentObject(&xfer, item_, kIID_ITESTOBSERVERCONTROL)) << "no such interface";
    EXPECT_FALSE(WritePersistentObject(&xfer, UIDRef(doc_, UID(999)), kIID_ITESTDATA)) << "no such object";
    // Refused writes must leave nothing behind in the stream.
    EXPECT_EQ(xfer.GetLength(), 0u);
    ASSERT_TRUE(WritePersistentObject(&xfer, item_, kIID_ITESTDATA));
    const std::string good = BytesOf(xfer);

    EXPECT_FALSE(ReadPersistentObject(item_, nullptr, kIID_ITESTDATA, 0));
    EXPECT_FALSE(ReadPersistentObject(item_, &xfer, kIID_ITESTOBSERVERCONTROL, 0));
    // Data of the item's UID data is another implementation's: not read.
    ZuMemoryXferBytes uidData;
    ASSERT_TRUE(WritePersistentObject(&uidData, item_, IUIDData::kIID));
    EXPECT_FALSE(ReadPersistentObject(item_, &uidData, kIID_ITESTDATA, 0));
    ZuMemoryXferBytes empty;
    EXPECT_FALSE(ReadPersistentObject(item_, &empty, kIID_ITESTDATA, 0));
    // Cut short: reported, not taken as success, and the item keeps its data.
    ZuMemoryXferBytes cut;
    cut.Seek(0, kSeekFromStart);
    // Two bytes less cuts into the last list entry, after the value and the text. The text is
    // changed to "other", which has the same 14-byte size, so a read that applied its first fields
    // before failing would show up in the item.
    std::string shortened = good.substr(0, good.size() - 2);
    const std::string other = TextImage(u"other");
    shortened.replace(kTextAt, 14, other);
    Fill(cut, shortened);
    EXPECT_FALSE(ReadPersistentObject(item_, &cut, kIID_ITESTDATA, 0));
    EXPECT_EQ(TextOf(item_), "hello");
    EXPECT_EQ(ValueOf(item_), 7);
    EXPECT_EQ(ListOf(item_), (std::vector<int32_t>{1, 2}));
}

}  // namespace
