// Helpers of the data-descriptor tests: a fixture over a descriptor set in a sandbox
// (tests/support/descriptor_set.h), a session log that keeps its entries, and the entries the
// message table says each message gives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/resources/string_lists.h"
#include "framework/files/resource_strings.h"
#include "framework/log/message_log.h"
#include "framework/text/string_bridges.h"
#include "tests/support/descriptor_set.h"

// A session log whose entries the test reads: each as its level and text.
struct LoggedEntry {
    int32_t level;
    std::u16string text;
};

inline std::vector<LoggedEntry>& LoggedEntries() {
    static std::vector<LoggedEntry> entries;
    return entries;
}

inline void KeepEntry(const char16_t* entry, int32_t level, const K2ZuPageItemRef*, int32_t, int32_t) {
    const std::u16string_view text(entry);
    if (text != u"[BEGIN]" && text != u"[END]") LoggedEntries().push_back({level, std::u16string(text)});
}

// A number as a message shows it (a status, a count).
inline std::u16string Decimal(int32_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The message table's texts, as the plug-in's string lists hold them.
inline std::u16string MessageText(int32_t list, int32_t entry) {
    char16_t buffer[512];
    return std::u16string(buffer, GetIndexedResourceString(buffer, 512, list, entry));
}

// The entry a message gives with these parameters (^1 to ^9), as the table words it.
inline std::u16string ExpectedEntry(int32_t level, int32_t message, const std::vector<std::u16string>& parameters) {
    std::u16string text = MessageText(kMessagesStringList, message);
    text = text.substr(text.find(u'|') + 1);
    std::u16string out = MessageText(kLogTextsStringList, 8 + level) + u": ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'^' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
            const std::size_t n = static_cast<std::size_t>(text[i + 1] - u'1');
            if (n < parameters.size()) out += parameters[n];
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Whether text is the pieces with anything between them (the first at the start, the last at
// the end).
inline bool MatchesPieces(std::u16string_view text, const std::vector<std::u16string>& pieces) {
    if (pieces.size() == 1) return text == pieces[0];
    if (text.size() < pieces.front().size() || text.substr(0, pieces.front().size()) != pieces.front()) return false;
    std::size_t at = pieces.front().size();
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        const std::size_t found = text.find(pieces[i], at);
        if (found == std::u16string_view::npos) return false;
        at = found + pieces[i].size();
    }
    const std::u16string& last = pieces.back();
    return text.size() >= at + last.size() && text.substr(text.size() - last.size()) == last;
}

// The long text of a message cut at its parameter marks (^1 to ^9); empty when the entry has
// no long text.
inline std::vector<std::u16string> MessagePieces(int32_t id) {
    const std::u16string text = MessageText(kMessagesStringList, id);
    const std::size_t bar = text.find(u'|');
    if (bar == std::u16string::npos) return {};
    std::vector<std::u16string> pieces(1);
    for (std::size_t i = bar + 1; i < text.size(); ++i) {
        if (text[i] == u'^' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
            pieces.emplace_back();
            ++i;
        } else {
            pieces.back().push_back(text[i]);
        }
    }
    return pieces;
}

// The number of the message (first to last) whose wording the entry has, whatever its
// parameters; 0 when none.
inline int32_t MessageOfIn(const LoggedEntry& entry, int32_t first, int32_t last) {
    const std::size_t colon = entry.text.find(u": ");
    if (colon == std::u16string::npos) return 0;
    const std::u16string_view body = std::u16string_view(entry.text).substr(colon + 2);
    for (int32_t id = first; id <= last; ++id) {
        const std::vector<std::u16string> pieces = MessagePieces(id);
        if (!pieces.empty() && MatchesPieces(body, pieces)) return id;
    }
    return 0;
}

// The number of the message (130 to 227: those of the current descriptor, the descriptor reader,
// the price styles, the snapshot source, the tags initialization and the data sources) whose
// wording the entry has, whatever its parameters; 0 when none.
inline int32_t MessageOf(const LoggedEntry& entry) {
    static const std::vector<std::pair<int32_t, std::vector<std::u16string>>> wordings = [] {
        std::vector<std::pair<int32_t, std::vector<std::u16string>>> out;
        for (int32_t id = 130; id <= 227; ++id) {
            std::vector<std::u16string> pieces = MessagePieces(id);
            if (!pieces.empty()) out.emplace_back(id, std::move(pieces));
        }
        return out;
    }();
    const std::size_t colon = entry.text.find(u": ");
    if (colon == std::u16string::npos) return 0;
    const std::u16string_view body = std::u16string_view(entry.text).substr(colon + 2);
    for (const auto& [id, pieces] : wordings)
        if (MatchesPieces(body, pieces)) return id;
    return 0;
}

// The files that the entries logged so far say were removed as left by a save cut short
// (message 226, which is informational: its entry is the long text alone), by name.
inline std::vector<std::string> RemovedFilesLogged() {
    std::vector<std::string> names;
    for (const LoggedEntry& entry : LoggedEntries()) {
        const std::u16string_view text(entry.text);
        if (text.find(u" was left behind by a save that was cut short") == std::u16string_view::npos) continue;
        const std::size_t open = text.find(u'\u2018'), close = text.find(u'\u2019');
        if (open == std::u16string_view::npos || close == std::u16string_view::npos || close < open) continue;
        std::string name;
        for (char16_t c : text.substr(open + 1, close - open - 1)) name += static_cast<char>(c);
        names.push_back(name);
    }
    return names;
}

// The messages logged so far, by number.
inline std::vector<int32_t> LoggedMessages() {
    std::vector<int32_t> out;
    for (const LoggedEntry& entry : LoggedEntries()) out.push_back(MessageOf(entry));
    return out;
}

// The string lists registered for the log and the names, as the plug-in registers them; a
// sandbox drive S: with the set folder S:\set; a log in a session.
class DDFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(set_.FolderStatus(), kMacNoError);
        LoggedEntries().clear();
        log_ = set_.StartLog(&KeepEntry);
    }
    void TearDown() override { FreeDataDescriptor(dd_); }

    void Write(const std::string& name, std::string_view bytes) const { set_.Write(name, bytes); }
    // A descriptor file in the fixture's encoding and line-end form.
    void WriteDD(const std::string& name, std::u16string_view text) const {
        set_.WriteDD(name, text, encoding_, lineEnd_);
    }
    void Remove(const std::string& name) const { set_.Remove(name); }

    // Reads a descriptor of the set into dd_ (freeing the one read before).
    bool Read(const char16_t* name, const char16_t* map = u"", bool keyUpdate = false) {
        return set_.Read(dd_, name, map, keyUpdate);
    }
    // Writes the text as descriptor "dd.txt" and reads it.
    bool ReadText(std::u16string_view text, const char16_t* map = u"") {
        WriteDD("dd.txt", text);
        return Read(u"dd.txt", map);
    }

    const DDFieldSpec& Field(const char16_t* name) const {
        const int16_t k = FindDDField(dd_, name);
        EXPECT_GE(k, 0) << ToUtf8(name);
        return dd_->fields[static_cast<std::size_t>(k < 0 ? 0 : k)];
    }

    CoreStringLists lists_{PluginID(0x7E311), "descriptor test"};
    DescriptorSet set_;
    const WinSandbox& sandbox_ = set_.Sandbox();
    const ZuFile& folder_ = set_.Folder();
    DDFileEncoding encoding_ = DDFileEncoding::kWindows1252;
    DDLineEnd lineEnd_ = DDLineEnd::kCR;
    ZuMessageLog* log_ = nullptr;
    DataDescriptor* dd_ = nullptr;
};
