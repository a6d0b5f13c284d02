// catalog_lookup: reads and writes fields of a delimited snapshot, of an Excel workbook (a
// source path ending in .xlsx or .xlsm), or of a database reached through ODBC, by key through
// the data-linking engine, with the descriptor of a data-descriptor set, and prints the session
// log. A source file must exist; --create lets a set make a new workbook.
//
// It runs a headless host with the core plug-in linked in, as the engine's tests do: the
// plug-in supplies the session preferences, the session's descriptor tuple and the string
// lists of the log, so the engine runs exactly as it does inside the host application.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/sources/current_sources.h"
#include "datalink/engine/sources/field_access.h"
#include "datalink/engine/sources/odbc/odbc_source.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "datalink/engine/sources/workbook/workbook_source.h"
#include "datalink/resources/string_lists.h"
#include "datalink/shared/catalog_prefs.h"
#include "datalink/shared/vellacord_ids.h"
#include "examples/linked_host.h"
#include "framework/document/zu_process_command.h"
#include "framework/files/resource_strings.h"
#include "framework/log/message_log.h"
#include "framework/text/string_bridges.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/win/win_paths.h"


namespace {

constexpr LogMessageID kLogSession = 1;  // "Log"

struct Request {
    bool set = false;
    std::u16string key;
    std::u16string field;
    ustring value;
};

struct Arguments {
    bool keepIndex = false;
    bool create = false;  // a set may make the workbook when it does not exist
    std::optional<std::string> odbc;  // the connection string or data source name
    std::string map;                  // the descriptor's map; empty: the unnamed one
    std::optional<std::string> sheet;  // the title that answers a workbook's sheet chooser
    std::vector<std::string> paths;   // set folder, descriptor name, snapshot or workbook (not with odbc)
    std::vector<Request> requests;
    std::size_t PathCount() const { return odbc ? 2 : 3; }
};

int Usage() {
    std::fprintf(stderr,
                 "usage: catalog_lookup [--keep-index] [--map NAME] [--sheet TITLE] [--create] SET-FOLDER DESCRIPTOR "
                 "(SNAPSHOT | WORKBOOK.xlsx | WORKBOOK.xlsm | --odbc CONNECTION) [get KEY FIELD | set KEY FIELD "
                 "VALUE]...\n");
    return 2;
}

// Whether a path ends in the extension (with its dot), letter case aside.
bool HasExtension(std::string_view path, std::string_view extension) {
    if (path.size() < extension.size()) return false;
    const std::string_view end = path.substr(path.size() - extension.size());
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(end[i])) != extension[i]) return false;
    return true;
}

// A source path that names a workbook the engine reads: .xlsx, or .xlsm (whose macros the
// workbook layer keeps as they are, as it keeps every part it does not model).
bool IsWorkbookPath(std::string_view path) { return HasExtension(path, ".xlsx") || HasExtension(path, ".xlsm"); }

// The name of a spreadsheet format the engine does not read, for a path that has its extension;
// null for other paths (which are read as workbooks or as delimited snapshots).
const char* RefusedFormatOf(std::string_view path) {
    if (HasExtension(path, ".xls")) return "an Excel 97-2003 workbook (.xls)";
    if (HasExtension(path, ".ods")) return "an OpenDocument spreadsheet (.ods)";
    return nullptr;
}

bool ForUpdate(const Arguments& args) {
    for (const Request& request : args.requests)
        if (request.set) return true;
    return false;
}

// The arguments, or nothing when they do not follow the usage line.
std::optional<Arguments> Parse(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--keep-index") {
            args.keepIndex = true;
        } else if (arg == "--create" && args.requests.empty()) {
            args.create = true;
        } else if ((arg == "--odbc" || arg == "--map") && i + 1 < argc && args.requests.empty()) {
            (arg == "--odbc" ? args.odbc.emplace() : args.map) = argv[++i];
        } else if (arg == "--sheet" && i + 1 < argc && args.requests.empty()) {
            args.sheet = argv[++i];
        } else if (arg.starts_with("-")) {
            return std::nullopt;
        } else if (args.paths.size() < args.PathCount()) {
            args.paths.emplace_back(arg);
        } else if ((arg == "get" && i + 2 < argc) || (arg == "set" && i + 3 < argc)) {
            Request request;
            request.set = arg == "set";
            request.key = FromUtf8(argv[++i]);
            request.field = FromUtf8(argv[++i]);
            if (request.set) request.value = FromUtf8(argv[++i]);
            args.requests.push_back(std::move(request));
        } else {
            return std::nullopt;
        }
    }
    if (args.paths.size() != args.PathCount()) return std::nullopt;
    // A sheet is chosen in workbooks only.
    if (args.sheet && (args.odbc || !IsWorkbookPath(args.paths[2]))) return std::nullopt;
    // Only a workbook is made new.
    if (args.create && (args.odbc || !IsWorkbookPath(args.paths[2]))) return std::nullopt;
    return args;
}

// The engine names files by Windows paths; the stand-in's drives map them onto POSIX ones. A
// missing file keeps its path: the engine reports it.
bool SetWinPath(ZuFile& file, const std::string& posixPath) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(posixPath, ec).lexically_normal();
    std::u16string winPath;
    if (ec || !PosixPathToWin(full.string(), winPath) || file.SetPath(winPath) == kMacBadName) {
        std::fprintf(stderr, "catalog_lookup: %s has no Windows path\n", posixPath.c_str());
        return false;
    }
    return true;
}

// The short text of a message ("Key not found").
std::u16string ShortText(LogMessageID message) {
    char16_t buffer[kLogBufferLength];
    const std::u16string_view text(buffer, GetIndexedResourceString(buffer, kLogBufferLength, kMessagesStringList,
                                                                     message));
    return std::u16string(text.substr(0, text.find(u'|')));
}

// Failures of the source itself are fatal errors; a request the source cannot answer is an error.
LogSeverity SeverityOf(GFWKResult result) {
    switch (result) {
        case GFWK_DIFAILURE:
        case GFWK_DATAFILEFAILURE:
        case GFWK_ODBCFAILURE:
        case GFWK_OUTOFMEMORY: return kLogFatalError;
        default: return kLogError;
    }
}
LogSeverity SeverityOf(SFWKResult result) {
    switch (result) {
        case SFWK_NOTUPDATEABLE:
        case SFWK_DIFAILURE:
        case SFWK_DATAFILEFAILURE:
        case SFWK_ODBCFAILURE:
        case SFWK_OUTOFMEMORY: return kLogFatalError;
        default: return kLogError;
    }
}

// Answers one request on a line of its own and logs a failure with its message.
// A set with create makes the record of a key the source does not hold (--create, for a new workbook).
void Answer(const Request& request, DataSource* source, const DataDescriptor* dd, ZuMessageLog* log,
            bool create = false) {
    MacStatus status = 0;
    char16_t errorText[kDataSourceErrorTextUnits] = {};
    constexpr int32_t kWholeField = 0;
    const std::string what =
        std::string(request.set ? "set " : "get ") + ToUtf8(request.key) + " " + ToUtf8(request.field);
    LogMessageID failure = 0;
    LogSeverity severity = kLogError;
    if (request.set) {
        const SFWKResult result = SetFieldWithKey(status, errorText, request.value, request.key,
                                                  request.field.c_str(), kWholeField, false, nullptr, source, dd,
                                                  create);
        if (result == SFWK_OK) {
            std::printf("%s = %s (written)\n", what.c_str(), ToUtf8(request.value).c_str());
            return;
        }
        // SFWK_SPREADSHEETERROR from SetFieldWithKey: the value is already one of the field's.
        if (result == SFWK_SPREADSHEETERROR) {
            std::printf("%s = %s (already there)\n", what.c_str(), ToUtf8(request.value).c_str());
            return;
        }
        failure = SFWKMessage(result);
        severity = SeverityOf(result);
    } else {
        ustring value;
        const GFWKResult result = GetFieldWithKey(value, status, errorText, request.key, request.field.c_str(),
                                                  kWholeField, false, source, dd);
        if (result == GFWK_OK) {
            std::printf("%s = %s\n", what.c_str(), ToUtf8(value).c_str());
            return;
        }
        failure = GFWKMessage(result);
        severity = SeverityOf(result);
    }
    std::printf("%s: %s\n", what.c_str(), ToUtf8(ShortText(failure)).c_str());
    // The message of a value refused for a field of one value names the value where the others
    // give the status.
    if (request.set && failure == SFWKMessage(SFWK_MULTIPLEVALUES)) {
        LogMessage(log, severity, nullptr, -1, 0, failure, "uuuudus", dd->ddName, dd->mapName, request.key.c_str(),
                   request.field.c_str(), kWholeField, request.value.c_str(), errorText);
        return;
    }
    // A failure of the data/index or snapshot file carries a status of its files: it is told in words.
    const bool fileStatus =
        request.set ? failure == SFWKMessage(SFWK_DIFAILURE) || failure == SFWKMessage(SFWK_DATAFILEFAILURE)
                    : failure == GFWKMessage(GFWK_DIFAILURE) || failure == GFWKMessage(GFWK_DATAFILEFAILURE);
    if (fileStatus && status != 0) {
        LogMessage(log, severity, nullptr, -1, 0, failure, "uuuudus", dd->ddName, dd->mapName, request.key.c_str(),
                   request.field.c_str(), kWholeField, SnapshotStatusText(status).c_str(), errorText);
        return;
    }
    LogMessage(log, severity, nullptr, -1, 0, failure, "uuuudds", dd->ddName, dd->mapName, request.key.c_str(),
               request.field.c_str(), kWholeField, static_cast<int32_t>(status), errorText);
}

[[nodiscard]] bool SetKeepDataIndexFile() {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPrefsCmdBoss));
    InterfacePtr<ICatalogUpdatePreferences> prefs(cmd, ICatalogUpdatePreferences::kIID);
    if (!prefs) return false;
    prefs->SetKeepDataIndexFile(1);
    return ZuProcessCommand(cmd) == kSuccess;
}

// The sheet chooser of --sheet: the sheet of exactly that title, or no choice at all.
bool ChooseSheetByTitle(const ZuFile&, const xlsx::Workbook& workbook, std::size_t& index, void* data) {
    const std::u16string& title = *static_cast<const std::u16string*>(data);
    if (!workbook.HasSheet(title)) return false;
    index = workbook.IndexOf(workbook.SheetByTitle(title));
    return true;
}

// Reads the descriptor, opens the snapshot, the workbook or the ODBC source, answers the
// requests and closes the source (which writes a snapshot back and saves a changed workbook),
// all inside one log session. False when the workbook has no sheet of the title --sheet gives.
bool Lookup(const Arguments& args, const ZuFile& folder, const ZuFile& source, ZuMessageLog* log) {
    DataDescriptor* dd = nullptr;
    const std::u16string ddName = FromUtf8(args.paths[1]);
    const std::u16string mapName = FromUtf8(args.map);
    if (!ReadDataDescriptor(dd, folder, ddName.c_str(), nullptr, mapName.c_str(), false, log)) return true;
    SetCurrentDD(dd, log);

    if (args.odbc) {
        if (!OpenOdbcSource(kODBCKind, dd, log, FromUtf8(*args.odbc), dd->odbcUser, dd->odbcPassword)) return true;
        for (const Request& request : args.requests) Answer(request, GetOpenDataSource(kODBCKind), dd, log);
        CloseOdbcSource(log);
        return true;
    }
    const bool forUpdate = ForUpdate(args);
    if (IsWorkbookPath(args.paths[2])) {
        std::u16string sheet = args.sheet ? FromUtf8(*args.sheet) : std::u16string();
        switch (OpenWorkbookSource(kExcelWorkbookKind, source, args.sheet ? ChooseSheetByTitle : nullptr, &sheet,
                                   forUpdate, dd, log)) {
            case WorkbookOpenResult::kCancelled:
                std::fprintf(stderr, "catalog_lookup: the workbook has no sheet titled %s\n", args.sheet->c_str());
                return false;
            case WorkbookOpenResult::kFailed:
                return true;
            case WorkbookOpenResult::kOpened:
                break;
        }
        for (const Request& request : args.requests)
            Answer(request, GetOpenDataSource(kExcelWorkbookKind), dd, log, args.create);
        CloseDataSource(kExcelWorkbookKind, dd, log);
        return true;
    }
    if (!OpenCurrentSnapshot(source, forUpdate, true, log)) return true;
    for (const Request& request : args.requests) Answer(request, GetOpenDataSource(kSnapshotFileKind), dd, log);
    CloseSnapshotSource(log);
    return true;
}

void PrintLog(const ZuMessageLog* log) {
    std::string text = ToUtf8(log->logText);
    for (char& c : text)
        if (c == '\r') c = '\n';
    std::fputs(text.c_str(), stdout);
}

// Whether the source file can be handed to the engine: a format it does not read is refused by
// its name, and a missing file is told as such (the engine would answer every key as not found,
// or make a new workbook), unless --create lets a set make the workbook.
bool SourceFileUsable(const Arguments& args) {
    if (args.odbc) return true;
    const std::string& path = args.paths[2];
    if (const char* format = RefusedFormatOf(path)) {
        std::fprintf(stderr, "catalog_lookup: %s is %s, which is not read; save it as .xlsx\n", path.c_str(), format);
        return false;
    }
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return true;
    if (args.create && ForUpdate(args)) return true;
    std::fprintf(stderr, "catalog_lookup: %s does not exist\n", path.c_str());
    return false;
}

// Exit status 1 when the log holds an error or the lookup could not start.
int LookupAndLog(const Arguments& args) {
    if (!SourceFileUsable(args)) return 1;
    ZuFile folder, source;
    if (!SetWinPath(folder, args.paths[0]) || (!args.odbc && !SetWinPath(source, args.paths[2]))) return 1;
    if (args.keepIndex && !SetKeepDataIndexFile()) {
        std::fprintf(stderr, "catalog_lookup: the keep-data/index-file preference could not be set\n");
        return 1;
    }
    ZuMessageLog* log = NewMessageLog(nullptr);
    if (log == nullptr) {
        std::fprintf(stderr, "catalog_lookup: out of memory\n");
        return 1;
    }
    BeginLogSession(log, kLogSession, 0);
    const bool chosen = Lookup(args, folder, source, log);
    EndLogSession(log, nullptr);
    PrintLog(log);
    const int status = log->highestLevel >= kLogError || !chosen ? 1 : 0;
    DisposeMessageLog(log);
    return status;
}

int Run(const Arguments& args) {
    return RunWithCorePlugin("catalog_lookup", [&args](Host&) { return LookupAndLog(args); });
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Arguments> args = Parse(argc, argv);
    if (!args) return Usage();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return Run(*args);
}
