// Memory running out when a scanner or putter is made: a scanner without its text buffer
// answers "Not enough memory to initialize scanner" (50) to every scan and every reset, a
// putter without its output buffer answers its own error to every job, and neither reaches
// past what it has.
//
// This program replaces the global allocation functions, so that the one allocation a test
// names fails: the nothrow array form of a given size, while a test arms it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"
#include "framework/text/text_stream.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/base/tagged_text_putter.h"
#include "taggedtext/base/tagged_text_scanner.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// The size in bytes of the nothrow array allocation that fails while armed; 0 none.
std::size_t gFailingSize = 0;

void* Allocate(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t size) noexcept {
    if (gFailingSize != 0 && size == gFailingSize) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

// Arms the failure for the life of the object.
struct FailingAllocation {
    explicit FailingAllocation(std::size_t size) { gFailingSize = size; }
    ~FailingAllocation() { gFailingSize = 0; }
};

class PlainScanner : public CTaggedTextScanner {
public:
    using CTaggedTextScanner::CTaggedTextScanner;
    int32_t Scan(ZuTextStream& input, ITagScannerAgent* agent) override {
        agent_ = agent;
        if (agent_ != nullptr && error_ == 0) error_ = agent_->BeginText(attributes_);
        for (int32_t c; HasTextBuffer() && error_ == 0 && (c = input.GetChar()) >= 0;) {
            AppendChar(c);
            if (IsTextBufferFull()) FlushText();
        }
        FlushText();
        agent_ = nullptr;
        return error_;
    }
    void Append(int32_t c) { AppendChar(c); }
};

class TranslatorMemoryTest : public StoryFixture {};

TEST_F(TranslatorMemoryTest, AScannerWithoutItsBufferAnswers50ToEveryScan) {
    std::unique_ptr<PlainScanner> scanner;
    {
        FailingAllocation failing(CTaggedTextScanner::kTextBufferUnits * sizeof(char16_t));
        scanner = std::make_unique<PlainScanner>(*document_);
    }
    EXPECT_EQ(scanner->GetError(), kTagErrNoScannerMemory);
    EXPECT_EQ(scanner->Reset(), kTagErrNoScannerMemory) << "a reset does not clear it";
    scanner->Append('a');  // stores nothing
    for (int round = 0; round < 2; ++round) {
        RecordingScanAgent agent;
        TaggedTextSource source = TaggedTextSource::FromUnits(u"text");
        EXPECT_EQ(scanner->Scan(source.Stream(), &agent), kTagErrNoScannerMemory);
        EXPECT_EQ(agent.DeliveredText(), u"");
    }
    PlainScanner healthy(*document_);
    EXPECT_EQ(healthy.GetError(), 0);
}

TEST_F(TranslatorMemoryTest, APutterWithoutItsBufferAnswersItsErrorToEveryJob) {
    std::unique_ptr<CTaggedTextPutter> putter;
    {
        FailingAllocation failing(CTaggedTextPutter::kMinCapacity * sizeof(char16_t));
        putter = std::make_unique<CTaggedTextPutter>(-1);
    }
    EXPECT_EQ(putter->GetError(), CTaggedTextPutter::kErrorNoBuffer);
    TextBuilder b(db_);
    const RangeData range{0, 0, 0};
    ZuRefPtr<ZuStory> story(new ZuStory(document_, b.Story(u"abc"), &range));
    for (int round = 0; round < 2; ++round) {
        CollectingPutAgent agent;
        EXPECT_EQ(putter->PutStory(*story, 0, 0, &agent), CTaggedTextPutter::kErrorNoBuffer);
        EXPECT_TRUE(agent.Lines().empty());
    }
}

}  // namespace
