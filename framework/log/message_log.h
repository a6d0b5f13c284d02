// ZuMessageLog: the session log. Inside a session, numbered messages of the plug-in's message
// list are logged with a severity, a page location and up to nine parameters; the log counts
// them per severity, keeps the most severe one as the top message, and at the end of the
// session yields one text with the top message, a summary line and the whole log:
//
//   "[TOPMSG[" top message "]]" ["[SUMMARY[" summary "]]"] ["[LOG[" log lines "]]"]
//
// where each log line ends with CR. The texts come from two string lists set once at load
// (SetLogStringLists): the messages (entry n is message n, "short text|long text" with the
// parameter marks ^1 to ^9 in the long text; the entries without '|' name the sessions) and
// the log's own texts (session lines, level words, summary parts, the page location).
//
// A null log makes every call a no-operation, which is how callers log without a session.
// Nothing here reports failure: missing entries read as empty, parameters are cut to fit, and
// a piece of an entry or summary that does not fit its 512-unit buffer is left out whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/text/ustring.h"

class K2ZuPageItemRef;

// Entry number of the messages list (from 1).
using LogMessageID = int16_t;

// 1 detail, 2 informational, 3 warning, 4 error, 5 fatal error. Level 0 is counted but has no
// word and never becomes the top message; other levels are dropped.
using LogSeverity = int32_t;
inline constexpr LogSeverity kLogDetail = 1;
inline constexpr LogSeverity kLogInformational = 2;
inline constexpr LogSeverity kLogWarning = 3;
inline constexpr LogSeverity kLogError = 4;
inline constexpr LogSeverity kLogFatalError = 5;

// Called with each finished entry (level, item, text index and value as logged), and with the
// texts "[BEGIN]" and "[END]" (level 0, no item, -1, -1) when a session begins and ends.
using ZuLogEntryCallback = void (*)(const char16_t* entry, int32_t level, const K2ZuPageItemRef* item,
                                    int32_t textIndex, int32_t value);

inline constexpr std::size_t kLogBufferLength = 512;
inline constexpr std::size_t kLogParameterLength = 256;
inline constexpr std::size_t kLogParameterCount = 9;
inline constexpr uint32_t kMessageLogMagic = 0x5A754C67;  // 'ZuLg'

struct ZuMessageLog {
    uint32_t magic;
    LogMessageID sessionName;  // -1 after creation, 0 after EndLogSession
    int32_t sessionCounter;    // raised by each session; entries carry this many U+2022
    ZuLogEntryCallback callback;
    LogSeverity minimumLevel;
    int32_t counts[6];
    LogSeverity highestLevel;
    char16_t topMessage[kLogBufferLength];
    char16_t summary[kLogBufferLength];
    ustring logText;
    char16_t parameters[kLogParameterCount][kLogParameterLength];
    char16_t entry[kLogBufferLength];
    char16_t message[kLogBufferLength];
};

// A counted run of UTF-16 units (the 'v' argument of LogMessage).
struct ZuUnitsView {
    const char16_t* units;
    int32_t length;
};

// One argument of LogMessage. The signature letter says how it is rendered; an argument of
// another type than its letter asks for renders as an empty parameter:
//   d  int32_t            its decimal form
//   s  const char16_t*    the string when it fits in 255 units, else empty
//   t  ustring (or ptr)   the string when it fits in 255 units, else empty
//   u  const char16_t*    the string cut to 255 units
//   v  ZuUnitsView        the units when they fit in 255 units, else empty
class ZuLogArgument {
public:
    enum class Type { kNone, kInteger, kUnits, kUString, kView };

    ZuLogArgument() = default;
    ZuLogArgument(int32_t value) : type_(Type::kInteger), integer_(value) {}                // NOLINT
    ZuLogArgument(const char16_t* text) : type_(Type::kUnits), units_(text) {}              // NOLINT
    ZuLogArgument(const ustring& text) : type_(Type::kUString), ustring_(&text) {}          // NOLINT
    ZuLogArgument(const ustring* text) : type_(Type::kUString), ustring_(text) {}           // NOLINT
    ZuLogArgument(ZuUnitsView view) : type_(Type::kView), view_(view) {}                    // NOLINT
    // A standard string would be converted into a temporary ustring that dies before use.
    ZuLogArgument(const std::u16string&) = delete;

    // The parameter text for a signature letter, into a buffer of kLogParameterLength units.
    void Render(char letter, char16_t* parameter) const;

private:
    Type type_ = Type::kNone;
    int32_t integer_ = 0;
    const char16_t* units_ = nullptr;
    const ustring* ustring_ = nullptr;
    ZuUnitsView view_{nullptr, 0};
};

// Sets the two string lists of every log; returns 1. The plug-in calls it at load with 29600
// and 29590.
int32_t SetLogStringLists(int16_t logTextsList, int16_t messagesList);

// A log with no session yet; null when memory runs out.
ZuMessageLog* NewMessageLog(ZuLogEntryCallback callback);
void DisposeMessageLog(ZuMessageLog* log);

// Clears the counts, writes the start line and calls the callback with "[BEGIN]". Entries
// below minimumLevel are dropped.
void BeginLogSession(ZuMessageLog* log, LogMessageID sessionName, LogSeverity minimumLevel);

// Logs message with one parameter per letter of signature (at most nine; upper and lower case
// alike; any other letter gives an empty parameter and still takes its argument).
void LogMessageArguments(ZuMessageLog* log, LogSeverity level, const K2ZuPageItemRef* item, int32_t textIndex,
                         int32_t value, LogMessageID message, const char* signature,
                         const ZuLogArgument* arguments, std::size_t argumentCount);

template <class... Arguments>
void LogMessage(ZuMessageLog* log, LogSeverity level, const K2ZuPageItemRef* item, int32_t textIndex, int32_t value,
                LogMessageID message, const char* signature, const Arguments&... arguments) {
    const ZuLogArgument list[] = {ZuLogArgument(), ZuLogArgument(arguments)...};
    LogMessageArguments(log, level, item, textIndex, value, message, signature, list + 1, sizeof...(arguments));
}

// Writes the end line and the summary; when a message of level 1 or more was logged in the
// session and out is given, out becomes the session log text (otherwise out is untouched).
// Then calls the callback with "[END]". Counts, top message and log text stay until the next
// session; the log text keeps growing.
void EndLogSession(ZuMessageLog* log, ustring* out);

// Fits a text into capacity units with its terminator: a text shorter than capacity is copied
// whole; a longer one keeps its first (capacity - 1) / 2 - 2 units, "[...]" and its last
// capacity - (capacity - 1) / 2 - 4 units. Below 6 units of capacity there is no room for the
// mark and the text is cut. Returns the length written.
std::size_t ShortenMiddle(char16_t* buffer, std::size_t capacity, const char16_t* source, std::size_t count);
