// Reading data descriptors, and the queries of the engine.
#include "datalink/engine/descriptor/data_descriptor.h"

#include <algorithm>
#include <optional>

#include "datalink/engine/descriptor/descriptor_reader_support.h"
#include "datalink/engine/descriptor/field_specs.h"
#include "datalink/engine/descriptor/price_styles.h"
#include "datalink/engine/descriptor/tags_init.h"
#include "framework/base/out_of_memory.h"
#include "framework/files/path_text.h"
#include "framework/log/framework_errors.h"
#include "framework/text/buffer_strings.h"
#include "framework/text/char_classes.h"
#include "framework/text/counted_text.h"

namespace {

constexpr int32_t kNameLimit = kDDFieldUnits - 1;
// Both limits leave one unit for the terminating zero: 64 - 1 = 63 units for a name, 256 - 1 = 255
// for a spec.
constexpr int32_t kSpecLimit = kDDWhereUnits - 1;
constexpr std::size_t kShownUnits = 256;

template <std::size_t N>
void CopyCut(char16_t (&buffer)[N], const char16_t* text) {
    // A text of 70 units copied into a 64-unit array keeps its first 63; a null text gives an
    // empty one.
    std::size_t n = 0;
    if (text != nullptr)
        for (; n < N - 1 && text[n] != 0; ++n) buffer[n] = text[n];
    // Zeroing the whole rest terminates the text and leaves no old units behind it.
    std::fill(buffer + n, buffer + N, u'\0');
}

// A spec or name as a message shows it: secrets masked, shortened in the middle.
class Shown {
public:
    explicit Shown(std::u16string_view text) {
        // Masking comes before shortening, so that secrets are looked for in the whole spec and
        // not in one whose middle is gone.
        const ustring masked = MaskDDSpecSecrets(text);
        ShortenMiddle(units_, kShownUnits, masked.data(), masked.size());
    }
    // Points into this object. A temporary Shown in a Log call lives until that call has returned.
    const char16_t* c_str() const { return units_; }

private:
    char16_t units_[kShownUnits];
};

// A line without cells: none at all, or one empty cell.
bool HasNoCells(const ZuDelimitedRecord& record) {
    // A line of two empty cells does count as having cells and goes on to ReadMapLine.
    return record.Count() == 0 || (record.Count() == 1 && record.Field(0).empty());
}

// The readers of one descriptor file: line 1, then the map lines.
class DDReader {
public:
    DDReader(const ZuFile& folder, const char16_t* ddName, const char16_t* mapName, bool keyUpdate, ZuMessageLog* log)
        : folder_(folder), mapName_(mapName ? mapName : u""), keyUpdate_(keyUpdate), log_(log) {
        CopyCut(name_, ddName);
    }

    std::unique_ptr<DataDescriptor> Read(MacHandle ddText);

private:
    [[nodiscard]] bool Open(MacHandle ddText);
    [[nodiscard]] bool ReadRecord();
    [[nodiscard]] bool ReadFieldLine();
    void ReadField(int16_t k, const ustring& spec);
    void ReadMapLine();
    void AppendMap(DDMap&& map);
    [[nodiscard]] bool Finish();

    // The first "u" of a signature stands for name_, which is put before the arguments: "uudd"
    // takes a text and two numbers from the caller.
    template <class... Arguments>
    void Log(LogSeverity level, LogMessageID message, const char* signature, const Arguments&... arguments) {
        LogMessage(log_, level, nullptr, -1, 0, message, signature, name_, arguments...);
    }

    // The folder, map name and log are borrowed and must outlive the reader; the descriptor's name
    // is copied.
    const ZuFile& folder_;
    const char16_t* mapName_;
    bool keyUpdate_;
    ZuMessageLog* log_;
    char16_t name_[kDDNameUnits];

    // The agents are declared before stream_, which reads through a pointer to one of them.
    // Members are destroyed in reverse order, so the stream goes first.
    std::optional<ZuFileStreamAgent> fileAgent_;
    std::optional<ZuMacHandleStreamAgent> handleAgent_;
    std::optional<ZuDelimitedTextStream> stream_;
    ZuDelimitedRecord record_;
    // Number of the line last read, from 1; skipped empty lines count too, so messages match the
    // file.
    int32_t line_ = 0;

    std::unique_ptr<DataDescriptor> dd_;
    bool failed_ = false;
};

bool DDReader::Open(MacHandle ddText) {
    ZuStreamAgent* agent = nullptr;
    if (ddText != nullptr) {
        agent = &handleAgent_.emplace(ddText, kZuEncodingUtf16);
    } else {
        ZuFile file;
        MacStatus status = ResolveDDSetFile(folder_, name_, file);
        // The file is opened only once its path resolves, so the status logged below is that of
        // the first step that failed.
        if (status == kMacNoError)
            status = fileAgent_.emplace(kZuEncodingWindows1252).Open(file, kZuOpenRead, kDDSetOpenRetries);
        if (status != kMacNoError) {
            Log(kLogFatalError, kDDMsgCantOpen, "uu", MacStatusText(status).c_str());
            return false;
        }
        agent = &*fileAgent_;
    }
    stream_.emplace(DDSetFileOptions(), std::make_unique<ZuTextStream>(agent, kZuFoldLineEnds));
    return true;
}

// Reads the next line: true when the reader could read it, whatever its status.
bool DDReader::ReadRecord() {
    record_.Read(*stream_);
    ++line_;
    // With a handle there is no file agent, and problems show in the record's status alone.
    return !(fileAgent_ && ReadFailed(*fileAgent_));
}

bool DDReader::ReadFieldLine() {
    const bool read = ReadRecord();
    // Tested ahead of the general check, which would report a lack of memory as a line without
    // fields.
    if (read && record_.Status() == kZuRecordOutOfMemory) {
        Log(kLogFatalError, kDDMsgReaderOutOfMemory, "ud", line_);
        return false;
    }
    // Cell 1 is the map's name, so a single cell means no field at all.
    if (!read || record_.Status() != kZuRecordOK || record_.Count() <= 1) {
        Log(kLogFatalError, kDDMsgNoFields, "u");
        return false;
    }
    // Keeps field numbers within int16_t: at most 32766 cells pass, which makes 32765 fields.
    if (record_.Count() >= static_cast<std::size_t>(kDDMaxCells)) {
        Log(kLogFatalError, kDDMsgTooManyFields, "udd", line_, kDDMaxCells);
        return false;
    }
    const auto n = static_cast<int16_t>(record_.Count() - 1);
    dd_ = std::make_unique<DataDescriptor>();
    dd_->ddSetFolder.Assign(folder_);
    CopyCut(dd_->ddName, name_);
    CopyCut(dd_->mapName, mapName_);
    dd_->fieldCount = n;
    GetLocaleNumberSeparators(&dd_->thousandsSeparator, &dd_->decimalSeparator, nullptr);
    dd_->fields.resize(static_cast<std::size_t>(n));

    // The braces zero the name array, so the copy of at most 63 units below is terminated.
    DDMap map0{};
    const ustring& mapName = record_.Field(0);
    if (mapName.size() <= static_cast<std::size_t>(kNameLimit)) {
        std::copy(mapName.begin(), mapName.end(), map0.name);
    } else {
        Log(kLogFatalError, kDDMsgMapNameTooLong, "uudd", Shown(mapName).c_str(), line_, kNameLimit);
        failed_ = true;
    }
    map0.positions.resize(static_cast<std::size_t>(n));
    for (int16_t k = 0; k < n; ++k) {
        // Map 0 is the identity: field k stands in column k, and its spec in cell k + 1.
        map0.positions[static_cast<std::size_t>(k)] = k;
        ReadField(k, record_.Field(static_cast<std::size_t>(k) + 1));
    }
    AppendMap(std::move(map0));

    // No spec chose a key, so the first field becomes it; the cell check above ensures that there
    // is one. This must be settled before the map lines, which compare against keyField.
    if (dd_->keyField == -1) {
        dd_->keyField = 0;
        Log(kLogWarning, kDDMsgNoKeyField, "uu", dd_->fields[0].name);
    }
    return true;
}

void DDReader::ReadField(int16_t k, const ustring& spec) {
    // Messages count fields from 1, the code from 0.
    const int32_t number = k + 1;
    if (spec.size() > static_cast<std::size_t>(kSpecLimit)) {
        Log(kLogFatalError, kDDMsgSpecTooLong, "uudd", Shown(spec).c_str(), number, kSpecLimit);
        failed_ = true;
        return;
    }
    const DDSpecResult result = ParseFieldSpec(dd_.get(), k, spec);
    if (result == kDDSpecOK) return;
    const Shown shown(spec);
    switch (result) {
        case kDDSpecUnknownModifier: Log(kLogError, kDDMsgUnknownModifier, "uud", shown.c_str(), number); break;
        case kDDSpecPriceStyleTooLong:
            Log(kLogError, kDDMsgPriceStyleNameTooLong, "uudd", shown.c_str(), number, kNameLimit);
            break;
        case kDDSpecSecondKey: Log(kLogError, kDDMsgDuplicateKey, "uud", shown.c_str(), number); break;
        case kDDSpecNameTooLong:
            Log(kLogError, kDDMsgFieldNameTooLong, "uudd", shown.c_str(), number, kNameLimit);
            // Together with a spec that is too long, this is what makes a field refuse the whole
            // descriptor; the other results are logged and the field is kept.
            failed_ = true;
            break;
        case kDDSpecBadRepeatSeparator: Log(kLogError, kDDMsgBadRepeatSeparator, "uud", shown.c_str(), number); break;
        case kDDSpecBadKeySource: Log(kLogError, kDDMsgBadKeySource, "uud", shown.c_str(), number); break;
        // Takes every result without a case above, so a new result of ParseFieldSpec needs its own
        // case to get its own message.
        default: Log(kLogError, kDDMsgUnknownEncoding, "uud", shown.c_str(), number); break;
    }
}

// A map whose name is refused is not kept, so that no map of an empty name stands in for it;
// positions a line does not reach stay unmapped.
void DDReader::ReadMapLine() {
    const ustring& name = record_.Field(0);
    if (name.size() > static_cast<std::size_t>(kNameLimit)) {
        Log(kLogError, kDDMsgMapNameTooLong, "uudd", Shown(name).c_str(), line_, kNameLimit);
        return;
    }
    // Map 0 takes part too: when it is unnamed, a later line with an empty first cell is a
    // duplicate. The earlier map is kept.
    for (const DDMap& map : dd_->maps) {
        if (UStrCompareNoCase(map.name, name.c_str()) == 0) {
            Log(kLogError, kDDMsgDuplicateMap, "uud", name.c_str(), line_);
            return;
        }
    }
    DDMap map{};
    std::copy(name.begin(), name.end(), map.name);
    const int16_t n = dd_->fieldCount;
    map.positions.assign(static_cast<std::size_t>(n), -1);
    static const ustring kNoSpec;
    for (int16_t j = 0; j < n; ++j) {
        const auto cell = static_cast<std::size_t>(j) + 1;
        // A short line is read as if empty cells followed: with 5 fields and 3 specs, j = 3 and j
        // = 4 get an empty spec. Cells past the last field are ignored.
        const ustring& spec = cell < record_.Count() ? record_.Field(cell) : kNoSpec;
        const int32_t number = j + 1;
        if (spec.size() > static_cast<std::size_t>(kSpecLimit)) {
            Log(kLogError, kDDMsgPositionTooLong, "uuudd", map.name, Shown(spec).c_str(), number, kSpecLimit);
            // Ends the line, not the map: positions read so far are kept, the others stay -1, and
            // the map is still appended.
            break;
        }
        // The breaks in these cases leave just the switch, so after a bad position the key check
        // and the next fields still follow.
        switch (ParseMapSpec(map, j, spec, n)) {
            case kDDSpecNameTooLong:
                Log(kLogError, kDDMsgPositionNameTooLong, "uuudd", map.name, Shown(spec).c_str(), number, kNameLimit);
                break;
            case kDDSpecNotANumber:
                Log(kLogError, kDDMsgBadPosition, "uuud", map.name, Shown(spec).c_str(), number);
                break;
            case kDDSpecOutOfRange:
                Log(kLogError, kDDMsgPositionOutOfRange, "uuudd", map.name, Shown(spec).c_str(), number,
                    static_cast<int32_t>(n));
                break;
            default:
                break;
        }
        // The key field is expected in its own column: with keyField 0, the first spec has to give
        // column 0. Otherwise the rest of the line is not read.
        if (j == dd_->keyField && map.positions[static_cast<std::size_t>(j)] != j) {
            Log(kLogError, kDDMsgKeyRemapped, "uuud", map.name, dd_->fields[static_cast<std::size_t>(j)].name, number);
            break;
        }
    }
    AppendMap(std::move(map));
}

void DDReader::AppendMap(DDMap&& map) {
    std::vector<DDMap>& maps = dd_->maps;
    // Capacity grows 1, 2, 4, 8. Growing moves the maps, so references into dd_->maps do not
    // survive this call.
    if (maps.size() == maps.capacity()) maps.reserve(std::max<std::size_t>(1, maps.capacity() * 2));
    maps.push_back(std::move(map));
}

bool DDReader::Finish() {
    // Without a map name the unnamed map is wanted, so a file whose maps all have names fails
    // here.
    if (!SelectDDMap(dd_.get(), mapName_)) {
        Log(kLogFatalError, kDDMsgNoSuchMap, "uu", mapName_);
        return false;
    }
    if (keyUpdate_) {
        dd_->keyUpdateFields[0] = 1;
        dd_->keyUpdateFields[1] = 2;
    }
    if (ReadPriceStyles(dd_.get(), log_)) {
        for (const DDFieldSpec& field : dd_->fields) {
            // A priced field whose style is missing is logged, but does not fail the read.
            if ((field.linkFlags & kDDLinkPrice) != 0 && FindPriceStyle(dd_.get(), field.priceStyle) < 0)
                Log(kLogError, kDDMsgNoSuchPriceStyle, "uuu", field.name, field.priceStyle);
        }
    }
    ReadTagsInitialization(dd_.get(), log_);
    return true;
}

std::unique_ptr<DataDescriptor> DDReader::Read(MacHandle ddText) {
    if (!Open(ddText) || !ReadFieldLine()) return nullptr;
    for (;;) {
        const bool read = ReadRecord();
        const int32_t status = record_.Status();
        // Tested before the end of input, because a failed file read looks like the end; otherwise
        // the maps read so far would pass for the whole file.
        if (!read || status == kZuRecordStreamBad || status == kZuRecordStreamFailed) {
            Log(kLogFatalError, kDDMsgReadError, "ud", line_);
            return nullptr;
        }
        if (status == kZuRecordOutOfMemory) {
            Log(kLogFatalError, kDDMsgReaderOutOfMemory, "ud", line_);
            return nullptr;
        }
        if (status == kZuRecordEndOfInput) break;
        if (!HasNoCells(record_)) ReadMapLine();
    }
    // The file is closed before the set's other files are read.
    stream_.reset();
    // Comes after the stream's reset, since the stream points to this agent.
    fileAgent_.reset();
    if (failed_ || !Finish()) return nullptr;
    return std::move(dd_);
}

void LogOutOfMemory(ZuMessageLog* log, const char16_t* ddName) {
    // Best effort: the log may need memory too.
    (void)CatchOutOfMemory([&] { LogMessage(log, kLogFatalError, nullptr, -1, 0, kDDMsgOutOfMemory, "u", ddName); });
}

// Overwrites a secret, so that freed memory does not keep it.
void Wipe(char16_t* units, std::size_t count) {
    // Volatile makes the compiler keep these writes, which it could drop as useless just before
    // the memory is freed.
    volatile char16_t* p = units;
    for (std::size_t i = 0; i < count; ++i) p[i] = 0;
}

}  // namespace

DataDescriptor::DataDescriptor() {
    // The same starting size as in AppendToTextPool, which doubles it when needed.
    textPool.reserve(1024);
    maps.reserve(1);
}

// Defined here because the header merely declares PriceStyleTable, and unique_ptr needs the full
// type to delete it.
DataDescriptor::~DataDescriptor() = default;

bool ReadDataDescriptor(DataDescriptor*& holder, const ZuFile& folder, const char16_t* ddName, MacHandle ddText,
                        const char16_t* mapName, bool keyUpdate, ZuMessageLog* log) {
    holder = nullptr;
    char16_t name[kDDNameUnits];
    CopyCut(name, ddName);
    const bool read = CatchOutOfMemory([&] {
        DDReader reader(folder, name, mapName, keyUpdate, log);
        // Assigned after Read has returned, so running out of memory on the way leaves the holder
        // null.
        holder = reader.Read(ddText).release();
    });
    if (!read) LogOutOfMemory(log, name);
    // Read can also give null with memory to spare; it has then logged the reason itself.
    return holder != nullptr;
}

void FreeDataDescriptor(DataDescriptor*& holder) {
    if (holder == nullptr) return;
    // The password must be overwritten while the block still exists, and the helpers below need
    // the block too.
    Wipe(holder->odbcPassword, kDDFieldUnits);
    FreePriceStyles(holder);
    FreeTagsInitText(holder);
    delete holder;
    holder = nullptr;
}

namespace {

// UStrCompareNoCase(a, b) == 0, with ASCII units compared here (only A-Z fold among them):
// field names are looked up for every field read, and mostly differ at the first unit.
bool SameNameNoCase(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        // The units before this one matched, so comparing the remainders decides the whole names.
        if (*a >= 0x80 || *b >= 0x80) return UStrCompareNoCase(a, b) == 0;
        const char16_t x = *a >= u'A' && *a <= u'Z' ? static_cast<char16_t>(*a + 32) : *a;
        const char16_t y = *b >= u'A' && *b <= u'Z' ? static_cast<char16_t>(*b + 32) : *b;
        // Also ends the loop when one name is shorter: its zero differs from the other's unit, so
        // neither pointer passes its terminator.
        if (x != y) return false;
        if (x == 0) return true;
    }
}

}  // namespace

int16_t FindDDField(const DataDescriptor* dd, const char16_t* name) {
    if (dd == nullptr || name == nullptr) return -1;
    for (std::size_t k = 0; k < dd->fields.size(); ++k)
        if (SameNameNoCase(dd->fields[k].name, name)) return static_cast<int16_t>(k);
    return -1;
}

bool SelectDDMap(DataDescriptor* dd, const char16_t* mapName) {
    if (dd == nullptr) return false;
    const char16_t* wanted = mapName ? mapName : u"";
    for (const DDMap& map : dd->maps) {
        if (UStrCompareNoCase(map.name, wanted) != 0) continue;
        // Keeps the file's spelling: asking for "web" where the map is called "Web" stores "Web".
        CopyCut(dd->mapName, map.name);
        for (std::size_t k = 0; k < dd->fields.size() && k < map.positions.size(); ++k)
            dd->fields[k].position = map.positions[k];
        for (const DDMapNames& names : map.names) {
            DDFieldSpec& field = dd->fields[static_cast<std::size_t>(names.field)];
            // An empty name means that the map gives none, so a name set by an earlier selection
            // stays.
            if (names.column[0] != 0) CopyCut(field.column, names.column);
            if (names.table[0] != 0) CopyCut(field.table, names.table);
        }
        return true;
    }
    return false;
}

bool GetDDMapName(char16_t* buffer, const DataDescriptor* dd, int32_t n) {
    if (dd == nullptr || n < 0 || static_cast<std::size_t>(n) >= dd->maps.size()) return false;
    // Copies the full array, so the buffer needs room for kDDMapNameUnits units. It is left
    // untouched when false is returned.
    std::copy_n(dd->maps[static_cast<std::size_t>(n)].name, kDDMapNameUnits, buffer);
    buffer[kDDMapNameUnits - 1] = 0;
    return true;
}

void GetDDName(char16_t* buffer, const DataDescriptor* dd) {
    // Makes the result an empty text when there is no descriptor.
    buffer[0] = 0;
    if (dd != nullptr) std::copy_n(dd->ddName, kDDNameUnits, buffer);
}

void GetDDSetName(char16_t* buffer, const DataDescriptor* dd) {
    buffer[0] = 0;
    if (dd == nullptr) return;
    ustring leaf;
    PathLeafName(dd->ddSetFolder.Path(), leaf);
    const std::size_t n = std::min<std::size_t>(leaf.size(), kDDNameUnits - 1);
    std::copy_n(leaf.data(), n, buffer);
    buffer[n] = 0;
}

bool MatchesDDName(const char16_t* name, const DataDescriptor* dd) {
    if (name == nullptr || dd == nullptr) return false;
    std::u16string_view shorter(name), longer(dd->ddName);
    // Either side may carry the extension: "Prices.txt" matches "Prices" and the reverse. The
    // first 6 units are compared, then ".txt" is left as the suffix.
    if (shorter.size() > longer.size()) std::swap(shorter, longer);
    if (UTextCompareNoCase(shorter.data(), longer.data(), shorter.size()) != 0) return false;
    if (shorter.size() == longer.size()) return true;
    // The rest runs to the longer name's terminator.
    const char16_t* suffix = longer.data() + shorter.size();
    return UStrCompareNoCaseLatin1(suffix, ".txt") == 0 || UStrCompareNoCaseLatin1(suffix, ".dd") == 0;
}

std::u16string_view GetDDText(const DataDescriptor* dd, const DDTextRef& text) {
    // The view points into the pool, so it ends with the descriptor or when the pool grows.
    return dd == nullptr ? std::u16string_view() : TextOfPool(dd->textPool, text);
}
