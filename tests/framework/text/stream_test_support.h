// Helpers of the stream tests: an agent that collects what is written, and readers of text
// and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "framework/text/stream_agent.h"
#include "framework/text/string_bridges.h"
#include "framework/text/text_stream.h"

// Takes every byte through Overflow (it has no write area) until it has taken limit bytes.
class ByteSinkAgent : public ZuStreamAgent {
public:
    explicit ByteSinkAgent(ZuTextEncoding e, std::size_t limit = SIZE_MAX) : limit_(limit) { encoding = e; }
    int Overflow(int byte) override {
        if (byte == -1) return 0;
        if (bytes.size() >= limit_) return -1;
        bytes.push_back(static_cast<char>(byte));
        return byte;
    }
    std::string bytes;

private:
    std::size_t limit_;
};

// A memory agent over its own copy of the bytes.
class OwnedMemoryAgent : public ZuMemoryStreamAgent {
public:
    OwnedMemoryAgent(std::string bytes, ZuTextEncoding e)
        : ZuMemoryStreamAgent(), bytes_(std::move(bytes)) {
        auto* start = reinterpret_cast<uint8_t*>(bytes_.data());
        SetReadArea(start, start, start + bytes_.size());
        encoding = e;
    }

private:
    std::string bytes_;
};

// Every code point up to the end of input.
inline std::vector<int32_t> ReadAll(ZuTextStream& stream) {
    std::vector<int32_t> out;
    for (int32_t c = stream.GetChar(); c != -1; c = stream.GetChar()) out.push_back(c);
    return out;
}

inline std::vector<int32_t> CodePoints(const std::u16string& text) {
    std::vector<int32_t> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            out.push_back(CombineSurrogates(text[i], text[i + 1]));
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

