// The Tivra reader's translations: the table, its check at the start of each main input run,
// the codes "&tte" and "&tt", and translation files.
//
// The table keeps all code points in one vector and indexes its entries by the first code
// point of their source, longest source first, so that the first match is the longest and
// equal sources keep the one added first. A check reads the main buffer by offset; when a
// source could run past what the buffer holds, the buffer is topped up first.
//
// A translation file (read with line-end mode 1; every line ends at a return):
//   line 1        the header: its first character is the file's comment character; "#e9"
//                 (any comment character, "e", a digit) switches an 8-bit file to the
//                 encoding of that digit
//   further lines source, one or more tabs, target, optionally a tab and ignored text; the
//                 comment character ends a line's content anywhere; a line whose source is
//                 empty adds nothing
// A file name from the input is looked up by the agent (ResolveFileReference: 0 and a file URI
// name the file, -1302 leaves the search to the reader, anything else refuses) or by
// ZuFile::FindTivraFile below the "Tivra" subfolder of the folder provider's folders.
#include <algorithm>

#include "framework/files/file_stream_agent.h"
#include "framework/files/file_uris.h"
#include "framework/text/text_stream.h"
#include "host/files/uri.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"

namespace {
constexpr int32_t kReturn = 0x0D;
constexpr int32_t kTab = 0x09;
// The table's byte limit: 16 bytes an entry and 4 a code point.
constexpr std::size_t kMaxTableBytes = 0x3FFFFFFE;

bool IsNoncharacter(int32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// The escapes of the "2" forms: "\\" "\b" "\n" "\r" "\t" "\v"; -1 drops both characters.
int32_t MapTranslationEscape(int32_t c) {
    switch (c) {
        case '\\': return '\\';
        case 'b': return 0x08;
        case 'n': return 0x0A;
        case 'r': return 0x0D;
        case 't': return 0x09;
        case 'v': return 0x0B;
        default: return -1;
    }
}
}  // namespace

bool TivraScanner::AddTranslation(const std::vector<int32_t>& source, const std::vector<int32_t>& target) {
    if (source.empty()) return true;
    TranslationTable& t = translations_;
    const std::size_t bytes = 16 + 4 * (source.size() + target.size());
    if (t.bytes + bytes > kMaxTableBytes) return false;
    TranslationTable::Entry entry{static_cast<uint32_t>(t.codePoints.size()), static_cast<uint32_t>(source.size()),
                                  static_cast<uint32_t>(t.codePoints.size() + source.size()),
                                  static_cast<uint32_t>(target.size())};
    t.codePoints.insert(t.codePoints.end(), source.begin(), source.end());
    t.codePoints.insert(t.codePoints.end(), target.begin(), target.end());
    const auto index = static_cast<uint32_t>(t.entries.size());
    t.entries.push_back(entry);
    t.bytes += bytes;
    std::vector<uint32_t>& list = t.byFirst[source[0]];
    // Before the first entry with a shorter source.
    const auto at = std::partition_point(list.begin(), list.end(),
                                         [&](uint32_t e) { return t.entries[e].sourceLength >= entry.sourceLength; });
    list.insert(at, index);
    if (source[0] >= 0 && source[0] < 256) t.startFlags[static_cast<std::size_t>(source[0])] = true;
    t.longestSource = std::max(t.longestSource, static_cast<int32_t>(source.size()));
    return true;
}

bool TivraScanner::HasTranslationStart(int32_t codePoint) const {
    if (codePoint >= 0 && codePoint < 256) return translations_.startFlags[static_cast<std::size_t>(codePoint)];
    return translations_.byFirst.count(codePoint) != 0;
}

bool TivraScanner::FindTranslation(const int32_t* codePoints, std::size_t count, std::u32string& source,
                                   std::u32string& target) const {
    if (count == 0) return false;
    const auto found = translations_.byFirst.find(codePoints[0]);
    if (found == translations_.byFirst.end()) return false;
    const std::vector<int32_t>& all = translations_.codePoints;
    for (uint32_t index : found->second) {
        const TranslationTable::Entry& e = translations_.entries[index];
        if (e.sourceLength > count || !std::equal(all.begin() + e.source, all.begin() + e.source + e.sourceLength, codePoints))
            continue;
        source.assign(all.begin() + e.source, all.begin() + e.source + e.sourceLength);
        target.assign(all.begin() + e.target, all.begin() + e.target + e.targetLength);
        return true;
    }
    return false;
}

bool TivraScanner::CheckTranslation() {
    const int32_t first = input32_[static_cast<std::size_t>(readPos_)];
    if (HasTranslationStart(first)) {
        // A source may run past the buffer's end: top the buffer up by what it may need.
        if (count_ - readPos_ < translations_.longestSource && !atEnd_ && input_ != nullptr) {
            const std::size_t wanted = static_cast<std::size_t>(count_) + static_cast<std::size_t>(translations_.longestSource);
            if (input32_.size() < wanted) input32_.resize(wanted);
            while (count_ - readPos_ < translations_.longestSource) {
                const int32_t c = input_->GetChar();
                if (c < 0) {
                    atEnd_ = true;
                    break;
                }
                input32_[static_cast<std::size_t>(count_++)] = c;
            }
        }
        const auto found = translations_.byFirst.find(first);
        const std::vector<int32_t>& all = translations_.codePoints;
        const int32_t* at = input32_.data() + readPos_;
        const auto available = static_cast<uint32_t>(count_ - readPos_);
        for (uint32_t index : found->second) {
            const TranslationTable::Entry& e = translations_.entries[index];
            if (e.sourceLength > available ||
                !std::equal(all.begin() + e.source, all.begin() + e.source + e.sourceLength, at))
                continue;
            target_.assign(all.begin() + e.target, all.begin() + e.target + e.targetLength);
            targetPos_ = 0;
            targetActive_ = true;
            readPos_ += static_cast<int32_t>(e.sourceLength);
            // The check runs again right after the source.
            runEnd_ = readPos_;
            return true;
        }
    }
    int32_t next = readPos_ + 1;
    while (next < count_ && !HasTranslationStart(input32_[static_cast<std::size_t>(next)])) ++next;
    runEnd_ = next;
    return false;
}

// ---- "&tte" ----

void TivraScanner::HandleTranslationEntry(int32_t element, int32_t subElement) {
    switch (element) {
        case -4:
            entrySource_.clear();
            entryTarget_.clear();
            return;
        case -3:
            if (error_ != 0) return;
            if (!AddTranslation(entrySource_, entryTarget_)) {
                SetError(kTagErrTranslationMemory);
                return;
            }
            // The translation applies from the character after the tag.
            EndInputRun();
            return;
        case -1: SetError(kTagErrMalformedTag); return;
        default: break;
    }
    if (subElement >= 0 || error_ != 0) return;
    std::vector<int32_t> codePoints;
    for (std::size_t i = 0; i < plain_.size(); ++i) {
        int32_t c = plain_[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < plain_.size() && plain_[i + 1] >= 0xDC00 && plain_[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (plain_[++i] - 0xDC00);
        }
        codePoints.push_back(c);
    }
    if (element == 0) {
        for (std::size_t i = 0; i < codePoints.size(); ++i) {
            int32_t c = codePoints[i];
            if (c == 0) break;
            if (translationEscapes_ && c == '\\' && i + 1 < codePoints.size()) {
                c = MapTranslationEscape(codePoints[++i]);
                if (c < 0) continue;
            }
            if (static_cast<int32_t>(entrySource_.size()) >= kMaxTranslationSource) {
                SetError(kTagErrTranslationSourceTooLong);
                return;
            }
            entrySource_.push_back(c);
        }
        return;
    }
    if (entryTarget_.size() + codePoints.size() > static_cast<std::size_t>(kMaxTranslationTarget)) {
        SetError(kTagErrTranslationTargetTooLong);
        return;
    }
    entryTarget_.insert(entryTarget_.end(), codePoints.begin(), codePoints.end());
}

void TivraScanner::ParseTranslationCode() {
    SetTagText(u"&tt");
    int32_t c = GetCode();
    const bool two = c == '2';
    if (two) c = GetCode();
    translationEscapes_ = two;
    if (c == 'e') {
        SetTagText(two ? u"&tt2e" : u"&tte");
        (void)ParseArgumentList(&TivraScanner::HandleTranslationEntry, '(', ')', ',', false);
        return;
    }
    const bool quiet = c == 'w';
    if (!quiet) UngetCode();
    SetTagText(two ? (quiet ? u"&tt2w" : u"&tt2") : (quiet ? u"&ttw" : u"&tt"));
    const Arg a = ReadStringArgument();
    if (a == Arg::kError) return;
    if (a == Arg::kEndOfTag) {
        SetError(kTagErrMalformedTag);
        return;
    }
    const std::u16string name = a == Arg::kStyle ? std::u16string() : plain_;
    LoadTranslationFile(name, two, quiet);
    // The new table applies from the character after the tag.
    EndInputRun();
}

// ---- Translation files ----

int32_t TivraScanner::LoadTranslations(ZuTextStream& stream, bool escapes) {
    translations_ = TranslationTable();
    int32_t comment = -1;
    int32_t line = 0;
    int32_t added = 0;
    std::vector<int32_t> source, target;
    int64_t read = 0;
    for (bool end = false; !end;) {
        // One line: 0 source, 1 tabs after it, 2 target, 3 the rest.
        source.clear();
        target.clear();
        std::vector<int32_t> header;
        int32_t part = 0;
        bool content = true;
        bool any = false;
        for (;;) {
            int32_t c = stream.GetChar();
            if (c < 0) {
                end = true;
                break;
            }
            any = true;
            // A file past its size limit stops here; what was read stays.
            // Every code point takes a byte at least; the agent tells the bytes when it can.
            if (++read > kMaxTranslationFileBytes ||
                ((read & 1023) == 0 && stream.AgentReadPosition() > kMaxTranslationFileBytes))
                return kTagErrTranslationMemory;
            if (c == kReturn) break;
            if (line == 0) {
                if (header.size() < 3) header.push_back(c);
                continue;
            }
            if (!content || part == 3 || IsNoncharacter(c)) continue;
            if (c == comment) {
                content = false;
                continue;
            }
            if (c == kTab) {
                if (part == 0 || part == 2) ++part;
                continue;
            }
            if (part == 1) part = 2;
            if (part == 0) {
                if (escapes && c == '\\') {
                    const int32_t d = stream.GetChar();
                    if (d < 0 || d == kReturn) {
                        end = d < 0;
                        break;
                    }
                    c = MapTranslationEscape(d);
                    if (c < 0) continue;
                }
                if (static_cast<int32_t>(source.size()) >= kMaxTranslationSource) return kTagErrTranslationSourceTooLong;
                source.push_back(c);
            } else {
                if (static_cast<int32_t>(target.size()) >= kMaxTranslationTarget) return kTagErrTranslationTargetTooLong;
                target.push_back(c);
            }
        }
        if (!any) break;
        if (line++ == 0) {
            if (header.empty()) continue;
            comment = header[0];
            if (header.size() == 3 && header[1] == 'e' && header[2] >= '0' && header[2] <= '9' &&
                stream.GetEncoding() < kZuEncodingUtf8) {
                const ZuTextEncoding wanted = MapTivraEncodingCode(header[2] - '0', stream.GetEncoding());
                if (wanted <= kZuEncodingUtf8) stream.SetEncoding(wanted, false);
            }
            continue;
        }
        if (source.empty()) continue;
        if (added >= kMaxFileTranslations || !AddTranslation(source, target)) return kTagErrTranslationMemory;
        ++added;
    }
    if (stream.AgentReadPosition() > kMaxTranslationFileBytes) return kTagErrTranslationMemory;
    return 0;
}

void TivraScanner::LoadTranslationFile(std::u16string_view name, bool escapes, bool quiet) {
    // A file replaces every translation, found or not.
    translations_ = TranslationTable();
    ZuFile file;
    bool search = agent_ == nullptr;
    if (agent_ != nullptr) {
        URI uri;
        const int16_t answer = agent_->ResolveFileReference(uri, ustring(std::u16string(name)));
        if (answer == kMacNotAFile) {
            search = true;
        } else if (answer != 0 || !IsFileURI(uri) || FileURIToZuFile(uri, file) != kMacNoError) {
            SetError(kTagErrTranslationFileNotFound);
            return;
        }
    }
    if (search) {
        const MacStatus status = ZuFile::FindTivraFile(name, file, folders_);
        if (status != kMacNoError) {
            // Only a name that is plainly missing may be passed over in silence.
            if (!quiet || status == kMacBadName || status == kMacNotAFile) SetError(kTagErrTranslationFileNotFound);
            return;
        }
    }
    const ZuTextEncoding encoding = input_ != nullptr ? input_->GetEncoding() : kZuEncodingWindows1252;
    const ZuTextEncoding eightBit = encoding < kZuEncodingUtf8 ? encoding : kZuEncodingWindows1252;
    ZuFileStreamAgent agent(eightBit);
    if (agent.Open(file, kZuOpenRead, 0) != kMacNoError) {
        if (!quiet) SetError(kTagErrTranslationFileNotFound);
        return;
    }
    XlationTextStream stream(&agent, kZuFoldLineEnds, eightBit);
    const int32_t error = LoadTranslations(stream, escapes);
    if (error != 0) SetError(error);
    (void)agent.Close();
}
