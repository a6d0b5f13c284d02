// The session log: sessions, entries, the summary and the session log text.
#include "framework/log/message_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/files/resource_strings.h"
#include "framework/log/log_host.h"
#include "framework/text/buffer_strings.h"
#include "framework/text/times.h"

namespace {

// Entries of the log texts list.
constexpr int32_t kStartLineWithDocument = 2;
constexpr int32_t kStartLine = 3;
constexpr int32_t kEndLineWithDocument = 4;
constexpr int32_t kEndLine = 5;
constexpr int32_t kFirstLevelWord = 8;     // 8 + level, for levels 0-5
constexpr int32_t kSummaryStart = 14;
// Level 1 reads entry 16 and level 5 entry 20; entry 15 would belong to level 0, which the summary
// leaves out.
constexpr int32_t kFirstSummaryPart = 15;  // 15 + level, for levels 1-5
constexpr int32_t kSummaryEndOne = 21;
constexpr int32_t kSummaryEndMore = 22;
constexpr int32_t kOther = 25;
constexpr int32_t kLocation = 26;

// 255 units, which leaves one for the terminator.
constexpr std::size_t kParameterLimit = kLogParameterLength - 1;
constexpr char16_t kBullet = u'\u2022';
constexpr char16_t kLineEnd = u'\r';

struct StringLists {
    int16_t logTexts = 0;
    int16_t messages = 0;
};

// One pair of list numbers serves every log, so a change takes effect at once in logs that already
// exist.
StringLists& Lists() {
    static StringLists lists;
    return lists;
}

// Returns the pointer by reference so that the setter and the getter share one slot. The slot does
// not own the host.
IZuLogHost*& HostSlot() {
    static IZuLogHost* host = nullptr;
    return host;
}

// Copies at most capacity - 1 units and always terminates. The capacity must be at least 1, since
// 0 - 1 would wrap to a huge limit.
void CopyCut(char16_t* buffer, std::size_t capacity, const char16_t* text, std::size_t length) {
    length = std::min(length, capacity - 1);
    std::copy(text, text + length, buffer);
    buffer[length] = 0;
}

// Appends a piece when it fits whole (with the terminator) into a buffer of kLogBufferLength.
void AppendWhole(char16_t* buffer, const char16_t* piece) {
    const std::size_t length = UStrLength(buffer), pieceLength = UStrLength(piece);
    // The strict comparison keeps a unit for the terminator: 500 units take a piece of 11 (511 in
    // all), but a piece of 12 is left out.
    if (length + pieceLength < kLogBufferLength) {
        std::copy(piece, piece + pieceLength + 1, buffer + length);
    }
}

// Replaces each ^1 to ^9 of the text in buffer by that parameter, cut to keep the text within
// capacity - 1 units; inserted text is not scanned again, and any other '^' stays.
void Substitute(char16_t* buffer, std::size_t capacity, const char16_t (*parameters)[kLogParameterLength]) {
    std::size_t length = UStrLength(buffer);
    for (std::size_t i = 0; i < length;) {
        if (buffer[i] != u'^' || i + 1 >= length || buffer[i + 1] < u'1' || buffer[i + 1] > u'9') {
            ++i;
            continue;
        }
        const char16_t* parameter = parameters[buffer[i + 1] - u'1'];
        const std::size_t rest = length - 2;  // the text without the mark
        // The text is at most capacity - 1 units long and the mark gives back two, so the room
        // computed here is at least 2 and cannot wrap below zero.
        const std::size_t insert = std::min(UStrLength(parameter), capacity - 1 - rest);
        // The tail must move before the parameter is written, or a parameter longer than the mark
        // would overwrite it. In "Page ^1." (length 8, mark at 5) this moves 8 - 5 - 1 = 2 units,
        // the full stop and the terminator. The ranges may overlap, hence memmove.
        std::memmove(buffer + i + insert, buffer + i + 2, (length - i - 1) * sizeof(char16_t));  // tail and terminator
        std::copy(parameter, parameter + insert, buffer + i);
        length = rest + insert;
        // After an empty parameter the index stays put, so a mark that directly followed is looked
        // at next.
        i += insert;
    }
}

// Ending each parameter at its first unit is enough, because they are read as terminated strings;
// older units may remain behind it.
void ClearParameters(ZuMessageLog* log) {
    for (auto& parameter : log->parameters) parameter[0] = 0;
}

// The index counts from 0, so index 0 fills mark ^1. It must be below kLogParameterCount.
void SetParameter(ZuMessageLog* log, std::size_t index, const ustring& text) {
    CopyCut(log->parameters[index], kLogParameterLength, text.data(), text.size());
}

}  // namespace

void GetHostClockDateTimeText(ustring& text) {
    int32_t year = 0, month = 0, day = 0;
    const uint64_t now = GetCurrentTimeTicks();
    DateFromDayNumber(static_cast<int32_t>(now / kZuTicksPerDay), &year, &month, &day);
    // The remainder is the second within the day: 45296 gives 45296 / 3600 = 12 hours, 754 % 60 =
    // 34 minutes and 56 seconds, written as 12:34:56.
    const auto second = static_cast<int>(now / kZuTicksPerSecond % 86'400);
    char bytes[40];
    const int n = std::snprintf(bytes, sizeof bytes, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, second / 3600,
                                second / 60 % 60, second % 60);
    text.assign(bytes, bytes + n);
}

namespace {

// Writes the start or end line of the session: no bullets.
void WriteSessionLine(ZuMessageLog* log, bool start) {
    ClearParameters(log);
    GetIndexedResourceString(log->parameters[0], kLogParameterLength, Lists().messages, log->sessionName);
    IZuLogHost* host = GetLogHost();
    ustring document, dateTime;
    const bool hasDocument = host != nullptr && host->GetFrontDocumentName(document);
    if (hasDocument) SetParameter(log, 1, document);
    if (host != nullptr) host->GetDateTimeText(dateTime);
    else GetHostClockDateTimeText(dateTime);
    SetParameter(log, 2, dateTime);

    const int32_t line = start ? (hasDocument ? kStartLineWithDocument : kStartLine)
                               : (hasDocument ? kEndLineWithDocument : kEndLine);
    GetIndexedResourceString(log->message, kLogBufferLength, Lists().logTexts, line);
    Substitute(log->message, kLogBufferLength, log->parameters);
    log->logText.append(log->message);
    log->logText.push_back(kLineEnd);
}

// Builds the summary from the counts, which EndLogSession has already lowered by one for the top
// message. With nothing left to count the summary stays empty, and the session text then has no
// summary block.
void WriteSummary(ZuMessageLog* log) {
    log->summary[0] = 0;
    int32_t total = 0;
    for (LogSeverity level = kLogDetail; level <= kLogFatalError; ++level) total += log->counts[level];
    if (total <= 0) return;
    GetIndexedResourceString(log->summary, kLogBufferLength, Lists().logTexts, kSummaryStart);
    bool first = true;
    // The most severe level comes first, and levels with a zero count are skipped so that they add
    // no separator.
    for (LogSeverity level = kLogFatalError; level >= kLogDetail; --level) {
        if (log->counts[level] == 0) continue;
        ClearParameters(log);
        UStrFromInt(log->parameters[0], kLogParameterLength, log->counts[level]);
        // Only the top message's own level gets the extra word in ^2, since one message of that
        // level is reported separately. With three errors and two warnings logged, the error part
        // shows 2 with the word and the warning part shows 2 without it.
        if (level == log->highestLevel)
            GetIndexedResourceString(log->parameters[1], kLogParameterLength, Lists().logTexts, kOther);
        GetIndexedResourceString(log->message, kLogBufferLength, Lists().logTexts, kFirstSummaryPart + level);
        Substitute(log->message, kLogBufferLength, log->parameters);
        if (!first) AppendWhole(log->summary, u", ");
        AppendWhole(log->summary, log->message);
        first = false;
    }
    GetIndexedResourceString(log->message, kLogBufferLength, Lists().logTexts,
                             total == 1 ? kSummaryEndOne : kSummaryEndMore);
    // No separator is added here, so any blank or punctuation before the ending has to come from
    // the list entry itself.
    AppendWhole(log->summary, log->message);
}

}  // namespace

void SetLogHost(IZuLogHost* host) { HostSlot() = host; }

IZuLogHost* GetLogHost() { return HostSlot(); }

void ZuLogArgument::Render(char letter, char16_t* parameter) const {
    // Emptying the buffer first means that a wrong type, a null pointer, an overlong text or an
    // unknown letter all leave an empty parameter.
    parameter[0] = 0;
    switch (letter) {
        case 'd':
        case 'D':
            if (type_ == Type::kInteger) UStrFromInt(parameter, kLogParameterLength, integer_);
            break;
        case 's':
        case 'S':
            if (type_ == Type::kUnits && units_ != nullptr) {
                const std::size_t length = UStrLength(units_);
                // The full length is measured first, so a text of 256 units is dropped whole here,
                // while letter u would keep its first 255.
                if (length <= kParameterLimit) CopyCut(parameter, kLogParameterLength, units_, length);
            }
            break;
        case 't':
        case 'T':
            if (type_ == Type::kUString && ustring_ != nullptr && ustring_->size() <= kParameterLimit)
                CopyCut(parameter, kLogParameterLength, ustring_->data(), ustring_->size());
            break;
        case 'u':
        case 'U':
            if (type_ == Type::kUnits && units_ != nullptr) {
                std::size_t length = 0;
                while (length < kParameterLimit && units_[length] != 0) ++length;
                CopyCut(parameter, kLogParameterLength, units_, length);
            }
            break;
        case 'v':
        case 'V':
            // A view carries its own length and needs no terminator. A zero unit inside it still
            // ends the parameter when it is substituted later.
            if (type_ == Type::kView && view_.units != nullptr && view_.length >= 0 &&
                static_cast<std::size_t>(view_.length) <= kParameterLimit)
                CopyCut(parameter, kLogParameterLength, view_.units, static_cast<std::size_t>(view_.length));
            break;
        default: break;
    }
}

int32_t SetLogStringLists(int16_t logTextsList, int16_t messagesList) {
    Lists() = {logTextsList, messagesList};
    return 1;
}

ZuMessageLog* NewMessageLog(ZuLogEntryCallback callback) {
    // The empty braces zero all plain members, so the text buffers start as terminated empty
    // strings and the counters at 0.
    auto* log = new (std::nothrow) ZuMessageLog{};
    if (log == nullptr) return nullptr;
    log->magic = kMessageLogMagic;
    log->sessionName = -1;
    log->callback = callback;
    return log;
}

void DisposeMessageLog(ZuMessageLog* log) { delete log; }

void BeginLogSession(ZuMessageLog* log, LogMessageID sessionName, LogSeverity minimumLevel) {
    if (log == nullptr) return;
    std::fill(std::begin(log->counts), std::end(log->counts), 0);
    log->sessionName = sessionName;
    log->minimumLevel = minimumLevel;
    // Never lowered again, so entries of a log's third session carry three bullets.
    ++log->sessionCounter;
    // Back to 0 so that the first entry of level 1 or more in this session becomes the top
    // message.
    log->highestLevel = 0;
    WriteSessionLine(log, true);
    if (log->callback != nullptr) log->callback(u"[BEGIN]", 0, nullptr, -1, -1);
}

// Counts the message, then builds the entry from level word, location and text, and hands it to
// the top message, the log text and the callback in that order. Dropped levels return before any
// of this and leave the log unchanged.
void LogMessageArguments(ZuMessageLog* log, LogSeverity level, const K2ZuPageItemRef* item, int32_t textIndex,
                         int32_t value, LogMessageID message, const char* signature,
                         const ZuLogArgument* arguments, std::size_t argumentCount) {
    // A level outside 0-5 has no counter.
    if (log == nullptr || level < 0 || level > kLogFatalError || level < log->minimumLevel) return;
    ++log->counts[level];

    // The location is finished in a buffer of its own before the message parameters are rendered,
    // because both use log->parameters. It stays empty without an item, a host or a page.
    char16_t location[kLogBufferLength] = {};
    ustring pageName;
    IZuLogHost* host = GetLogHost();
    if (item != nullptr && host != nullptr && host->GetPageName(*item, textIndex, pageName)) {
        ClearParameters(log);
        SetParameter(log, 0, pageName);
        GetIndexedResourceString(location, kLogBufferLength, Lists().logTexts, kLocation);
        Substitute(location, kLogBufferLength, log->parameters);
    }

    ClearParameters(log);
    // Letters beyond the given arguments render a default argument, so a signature longer than the
    // argument list never reads past its end.
    for (std::size_t i = 0; signature != nullptr && signature[i] != 0 && i < kLogParameterCount; ++i)
        (i < argumentCount ? arguments[i] : ZuLogArgument()).Render(signature[i], log->parameters[i]);

    GetIndexedResourceString(log->message, kLogBufferLength, Lists().messages, message);
    const char16_t* bar = UStrFindCodePoint(log->message, u'|');
    if (bar == nullptr) {
        log->message[0] = 0;
    } else {
        // Keeps the text after the first bar: in "Short|Long ^1" the bar is at 5, so the units
        // from 6 on move to the front. An entry without a bar gives an empty message.
        const std::size_t start = static_cast<std::size_t>(bar - log->message) + 1;
        std::copy(log->message + start, log->message + UStrLength(log->message) + 1, log->message);
    }
    // Runs after the cut at the bar, so a '|' inside a parameter cannot shift where the long text
    // begins.
    Substitute(log->message, kLogBufferLength, log->parameters);

    log->entry[0] = 0;
    GetIndexedResourceString(log->entry, kLogBufferLength, Lists().logTexts, kFirstLevelWord + level);
    // With word W, location L and message M the entry reads "W, L: M"; without a location it is
    // "W: M", and with neither it is M alone.
    if (location[0] != 0) {
        if (log->entry[0] != 0) AppendWhole(log->entry, u", ");
        AppendWhole(log->entry, location);
    }
    if (log->entry[0] != 0) AppendWhole(log->entry, u": ");
    AppendWhole(log->entry, log->message);

    // The strict comparison keeps the first message of the highest level: a second error does not
    // replace an earlier one, but a fatal error does.
    if (level > log->highestLevel) {
        log->highestLevel = level;
        CopyCut(log->topMessage, kLogBufferLength, log->entry, UStrLength(log->entry));
    }
    // The lower bound of 0 keeps a negative counter from turning into a huge unsigned repeat
    // count.
    log->logText.append(static_cast<std::size_t>(std::max(log->sessionCounter, 0)), kBullet);
    log->logText.append(log->entry);
    log->logText.push_back(kLineEnd);
    if (log->callback != nullptr) log->callback(log->entry, level, item, textIndex, value);
}

// The order matters: the end line is written first so that it is part of the log text handed out,
// the top message is taken off its count before the summary reads the counts, and the session name
// is cleared last because the end line needs it. The callback runs after out has been filled.
void EndLogSession(ZuMessageLog* log, ustring* out) {
    if (log == nullptr) return;
    WriteSessionLine(log, false);
    // The top message is not counted in the summary.
    if (log->highestLevel > 0) --log->counts[log->highestLevel];
    WriteSummary(log);
    if (log->highestLevel > 0 && out != nullptr) {
        ustring text(u"[TOPMSG[");
        text.append(log->topMessage);
        text.append(u"]]");
        if (log->summary[0] != 0) {
            text.append(u"[SUMMARY[");
            text.append(log->summary);
            text.append(u"]]");
        }
        if (!log->logText.empty()) {
            text.append(u"[LOG[");
            text.append(log->logText);
            text.append(u"]]");
        }
        *out = std::move(text);
    }
    if (log->callback != nullptr) log->callback(u"[END]", 0, nullptr, -1, -1);
    log->sessionName = 0;
}

std::size_t ShortenMiddle(char16_t* buffer, std::size_t capacity, const char16_t* source, std::size_t count) {
    if (buffer == nullptr || capacity == 0) return 0;
    if (source == nullptr) count = 0;
    static constexpr char16_t kMark[] = u"[...]";
    constexpr std::size_t kMarkLength = 5;
    if (count < capacity || capacity <= kMarkLength) {
        // Below six units the mark and its terminator do not fit: the text is cut instead.
        CopyCut(buffer, capacity, source, count);
        return std::min(count, capacity - 1);
    }
    // Head, mark and tail together fill exactly capacity - 1 units. Capacity 20 gives a head of 9
    // - 2 = 7 and a tail of 20 - 9 - 4 = 7, so 7 + 5 + 7 = 19; capacity 6 leaves only the mark.
    const std::size_t head = (capacity - 1) / 2 - 2;
    const std::size_t tail = capacity - (capacity - 1) / 2 - 4;
    std::copy(source, source + head, buffer);
    std::copy(kMark, kMark + kMarkLength, buffer + head);
    std::copy(source + count - tail, source + count, buffer + head + kMarkLength);
    buffer[head + kMarkLength + tail] = 0;
    return head + kMarkLength + tail;
}
