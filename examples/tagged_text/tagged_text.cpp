// tagged_text: reads a file of the host's tagged text into a new story, or writes the stories
// of a saved document as host tagged text, through the translators of taggedtext/host.
//
//   tagged_text read FILE [--document DOC]
//     Reads FILE through InDesignTagScanner into a new story of a new document (or of DOC,
//     whose styles, fonts and swatches the text may then name), prints the story's outline as
//     `vhost --dump` shows stories, then each warning the reader reported and its result, with
//     the byte of FILE where each came. DOC is not changed on disk.
//   tagged_text write DOC [--short] [--encoding ascii|ansi|mac|utf8|utf16]
//     Writes each story of DOC as host tagged text on standard output: an encoding header (a
//     byte-order mark for utf8), then each story with a paragraph return after it. --short
//     writes the short tag names. The encoding defaults to ansi (Windows-1252).
//
// It runs a headless host with the core plug-in linked in, which supplies the readers' error
// texts. Exit status: 0 on success, 1 when a file could not be read or opened or the reader
// stopped with an error, 2 for a usage error.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "examples/linked_host.h"
#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"
#include "framework/text/stream_agent.h"
#include "framework/text/string_bridges.h"
#include "framework/text/text_encoding.h"
#include "framework/text/text_stream.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/layout/document_dump.h"
#include "host/text/text_model.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/host/indesign_tag_putter.h"
#include "taggedtext/host/indesign_tag_scanner.h"
#include "tests/support/story_building_agent.h"


namespace {

struct Arguments {
    bool read = false;
    std::string path;                       // FILE (read) or DOC (write)
    std::optional<std::string> document;    // --document DOC
    bool shortNames = false;
    ZuTextEncoding encoding = kZuEncodingWindows1252;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: tagged_text read FILE [--document DOC]\n"
                 "       tagged_text write DOC [--short] [--encoding ascii|ansi|mac|utf8|utf16]\n");
    return 2;
}

std::optional<ZuTextEncoding> EncodingNamed(std::string_view name) {
    if (name == "ascii") return kZuEncodingAscii;
    if (name == "ansi") return kZuEncodingWindows1252;
    if (name == "mac") return kZuEncodingMacRoman;
    if (name == "utf8") return kZuEncodingUtf8;
    if (name == "utf16") return kZuEncodingUtf16;
    return std::nullopt;
}

std::optional<Arguments> Parse(int argc, char** argv) {
    if (argc < 3) return std::nullopt;
    Arguments args;
    const std::string_view command = argv[1];
    if (command != "read" && command != "write") return std::nullopt;
    args.read = command == "read";
    args.path = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (args.read && arg == "--document" && i + 1 < argc && !args.document) {
            args.document = argv[++i];
        } else if (!args.read && arg == "--short") {
            args.shortNames = true;
        } else if (!args.read && arg == "--encoding" && i + 1 < argc) {
            const std::optional<ZuTextEncoding> encoding = EncodingNamed(argv[++i]);
            if (!encoding) return std::nullopt;
            args.encoding = *encoding;
        } else {
            return std::nullopt;
        }
    }
    return args;
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The lines of one object of an outline and the lines below it.
std::string OutlineOf(const std::string& outline, std::string_view kind, UID uid) {
    const std::string head = std::string(kind) + " " + std::to_string(uid.Get());
    std::string out;
    std::size_t depth = std::string::npos;  // the object's indent once found
    for (std::size_t at = 0; at < outline.size();) {
        std::size_t end = outline.find('\n', at);
        if (end == std::string::npos) end = outline.size();
        const std::string_view line(outline.data() + at, end - at);
        const std::size_t indent = line.find_first_not_of(' ');
        if (depth == std::string::npos) {
            const std::string_view rest = line.substr(std::min(indent, line.size()));
            if (rest.starts_with(head) && (rest.size() == head.size() || rest[head.size()] == ' ')) {
                depth = indent;
                out.append(line).push_back('\n');
            }
        } else if (indent != std::string_view::npos && indent > depth) {
            out.append(line).push_back('\n');
        } else {
            break;
        }
        at = end + 1;
    }
    return out;
}

std::string ErrorText(int32_t error) {
    const std::string text = ToUtf8(GetTagReaderErrorText(error));
    return text.empty() ? "(no text)" : text;
}

// The story-building agent that also keeps the reader's warnings, with the byte they came at.
class ReadingAgent final : public StoryBuildingAgent {
public:
    // The input of size bytes.
    ReadingAgent(IDataBase* db, ZuTextStream& input, int64_t size) : StoryBuildingAgent(db), input_(input), size_(size) {}

    int32_t ReportError(int32_t error, const char16_t* tagText, int32_t value) override {
        std::string line = "warning " + std::to_string(error) + ": " + ErrorText(error);
        if (tagText != nullptr) line += " \"" + ToUtf8(tagText) + "\"";
        if (value != 0) line += " (" + std::to_string(value) + ")";
        line += " at byte " + std::to_string(std::clamp<int64_t>(input_.AgentReadPosition(), 0, size_));
        warnings_.push_back(std::move(line));
        return 0;
    }
    const std::vector<std::string>& Warnings() const { return warnings_; }

private:
    ZuTextStream& input_;
    int64_t size_;
    std::vector<std::string> warnings_;
};

int Read(Session& session, const Arguments& args) {
    const std::optional<std::string> bytes = ReadFile(args.path);
    if (!bytes) {
        std::fprintf(stderr, "tagged_text: %s cannot be read\n", args.path.c_str());
        return 1;
    }
    ErrorCode error = kSuccess;
    DataBase* db = args.document ? session.OpenDocument(*args.document, &error) : session.NewDocument("tagged_text");
    if (db == nullptr) {
        std::fprintf(stderr, "tagged_text: %s cannot be opened: %s (0x%X)\n", args.document->c_str(),
                     ErrorUtils::PMGetErrorString(error).GetUTF8String().c_str(), error.Get());
        return 1;
    }
    int status = 0;
    {
        ZuDocument* document = CreateZuDocument(db);
        // 8-bit text starts as Windows-1252; the stream finds a byte-order mark and UTF-16
        // without one by itself, and an "<ANSI-MAC>" header switches to Mac OS Roman. The
        // file's line ends (CR LF, LF or CR) end paragraphs.
        ZuMemoryStreamAgent input(bytes->data(), bytes->data() + bytes->size());
        input.encoding = kZuEncodingWindows1252;
        ZuTextStream stream(&input, kZuFoldLineEnds);
        const auto size = static_cast<int64_t>(bytes->size());
        ReadingAgent agent(db, stream, size);
        int32_t result = 0;
        {
            InDesignTagScanner scanner(*document);
            result = scanner.Scan(stream, &agent);
        }
        // Where the reader stopped; a read past the end leaves the position beyond it.
        const int64_t stopped = std::clamp<int64_t>(stream.AgentReadPosition(), 0, size);
        const UID story = agent.Build();
        if (story == kInvalidUID) {
            std::fprintf(stderr, "tagged_text: no story could be made of what was read\n");
            status = 1;
        } else {
            const std::string outline = OutlineOf(DumpDocument(db), "story", story);
            std::fwrite(outline.data(), 1, outline.size(), stdout);
        }
        for (const std::string& line : agent.Warnings()) std::printf("%s\n", line.c_str());
        if (result == 0) {
            std::printf("no error: read %lld bytes\n", static_cast<long long>(stopped));
        } else {
            std::printf("error %d: %s at byte %lld\n", result, ErrorText(result).c_str(), static_cast<long long>(stopped));
            status = 1;
        }
        ReleaseDocumentRef(document);
    }
    (void)session.CloseDocument(db);
    return status;
}

// The header that names the encoding to a reader.
std::u16string HeaderOf(ZuTextEncoding encoding) {
    switch (encoding) {
        case kZuEncodingAscii: return u"<ASCII-WIN>\r\n";
        case kZuEncodingMacRoman: return u"<ANSI-MAC>\r\n";
        case kZuEncodingUtf16: return u"\uFEFF<UNICODE-WIN>\r\n";
        case kZuEncodingUtf8: return u"\uFEFF";
        default: return u"<ANSI-WIN>\r\n";
    }
}

// The text in the encoding's bytes; UTF-16 little-endian, as the host writes it.
std::string Encode(const std::u16string& text, ZuTextEncoding encoding) {
    if (text.empty()) return std::string();
    if (encoding == kZuEncodingUtf16) {
        std::string bytes;
        for (const char16_t unit : text) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        return bytes;
    }
    const std::size_t size = ConvertFromUtf16(nullptr, 0, encoding, text.data(), text.size());
    std::string bytes(size, '\0');
    if (size == 0 || ConvertFromUtf16(bytes.data(), size, encoding, text.data(), text.size()) != size) return std::string();
    return bytes;
}

class CollectingAgent final : public CTagPutterAgent {
public:
    int32_t PutText(const char16_t* units, int32_t count) override {
        text.append(units, static_cast<std::size_t>(count));
        return 0;
    }
    std::u16string text;
};

int Write(Session& session, const Arguments& args) {
    ErrorCode error = kSuccess;
    DataBase* db = session.OpenDocument(args.path, &error);
    if (db == nullptr) {
        std::fprintf(stderr, "tagged_text: %s cannot be opened: %s (0x%X)\n", args.path.c_str(),
                     ErrorUtils::PMGetErrorString(error).GetUTF8String().c_str(), error.Get());
        return 1;
    }
    int status = 0;
    {
        ZuDocument* document = CreateZuDocument(db);
        std::u16string text = HeaderOf(args.encoding);
        InterfacePtr<IStoryList> stories(db, db->GetRootUID());
        for (int32_t n = 0; stories && n < stories->GetStoryCount(); ++n) {
            const RangeData range{0, 0, 0};
            ZuRefPtr<ZuStory> story(new ZuStory(document, stories->GetNthStoryUID(n), &range));
            InDesignTagPutter putter(-1);
            putter.SetFlags(CTaggedTextPutter::kFlagNoStylePass | (args.shortNames ? InDesignTagPutter::kFlagShortNames : 0));
            putter.SetEncoding(args.encoding);
            CollectingAgent agent;
            if (const int32_t result = putter.PutStory(*story, 0, 0, &agent); result != 0) {
                std::fprintf(stderr, "tagged_text: story %u could not be written (%d)\n", stories->GetNthStoryUID(n).Get(),
                             result);
                status = 1;
                continue;
            }
            text += agent.text;
            text += u"\r\n";
        }
        const std::string bytes = Encode(text, args.encoding);
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        ReleaseDocumentRef(document);
    }
    (void)session.CloseDocument(db);
    return status;
}

int Run(const Arguments& args) {
    return RunWithCorePlugin("tagged_text", [&args](Host& host) {
        return args.read ? Read(host.GetSession(), args) : Write(host.GetSession(), args);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Arguments> args = Parse(argc, argv);
    if (!args) return Usage();
    return Run(*args);
}
