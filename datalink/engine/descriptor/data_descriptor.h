// DataDescriptor: the fields of linked data, its key field, its maps from fields to column
// positions and the settings of the whole descriptor, read from a data-descriptor file of a
// data-descriptor set folder; and the queries the engine makes of it.
//
// A data-descriptor file is tab-separated text, read through the delimited records with TAB
// between cells, CR (or LF, or CR LF) between lines and no quoting, in Windows-1252 unless a
// byte-order mark (or text that reads as UTF-8 or UTF-16) says otherwise:
//
// | line | cell 1              | cells 2 to n+1                                             |
// |------|---------------------|------------------------------------------------------------|
// | 1    | name of map 0       | the field specs of fields 1 to n (field_specs.h)           |
// | 2... | name of one more map| the position specs of fields 1 to n in that map            |
//
// Cell 1 of line 1 is usually empty: map 0 is then the unnamed default map. Map 0 puts field k
// in column k; lines without cells are skipped. The price styles and the tags-initialization
// text of the set folder are read at the end (price_styles.h, tags_init.h).
//
// An ODBC password may stand in a descriptor in clear text (the '!' argument). It is kept in
// odbcPassword, which the ODBC source needs, and nowhere else: every spec a message
// shows has it masked, and FreeDataDescriptor overwrites it before the block is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datalink/shared/descriptor_tuple.h"
#include "framework/base/mac_memory.h"
#include "framework/files/zu_file.h"
#include "framework/log/message_log.h"
#include "framework/text/text_encoding.h"
#include "framework/text/ustring.h"

struct PriceStyleTable;

inline constexpr std::size_t kDDFieldUnits = 64;   // names of fields, columns, tables; ODBC settings
inline constexpr std::size_t kDDWhereUnits = 256;  // whereText, and the longest spec + 1
inline constexpr int32_t kDDMaxCells = 32767;      // line 1 holds fewer cells than this

// The messages the reader logs (entries of the core plug-in's messages list).
inline constexpr LogMessageID kDDMsgCantOpen = 131;
inline constexpr LogMessageID kDDMsgNoFields = 132;
inline constexpr LogMessageID kDDMsgMapNameTooLong = 133;
inline constexpr LogMessageID kDDMsgSpecTooLong = 134;
inline constexpr LogMessageID kDDMsgUnknownModifier = 135;
inline constexpr LogMessageID kDDMsgPriceStyleNameTooLong = 136;
inline constexpr LogMessageID kDDMsgDuplicateKey = 137;
inline constexpr LogMessageID kDDMsgFieldNameTooLong = 138;
inline constexpr LogMessageID kDDMsgBadRepeatSeparator = 139;
inline constexpr LogMessageID kDDMsgBadKeySource = 140;
inline constexpr LogMessageID kDDMsgNoKeyField = 141;
inline constexpr LogMessageID kDDMsgDuplicateMap = 142;
inline constexpr LogMessageID kDDMsgPositionTooLong = 143;
inline constexpr LogMessageID kDDMsgPositionNameTooLong = 144;
inline constexpr LogMessageID kDDMsgBadPosition = 145;
inline constexpr LogMessageID kDDMsgPositionOutOfRange = 146;
inline constexpr LogMessageID kDDMsgKeyRemapped = 147;
inline constexpr LogMessageID kDDMsgReadError = 148;
inline constexpr LogMessageID kDDMsgTooManyFields = 149;
inline constexpr LogMessageID kDDMsgReaderOutOfMemory = 150;  // reading a line
inline constexpr LogMessageID kDDMsgNoSuchMap = 151;
inline constexpr LogMessageID kDDMsgNoSuchPriceStyle = 152;
inline constexpr LogMessageID kDDMsgOutOfMemory = 153;  // keeping what was read
inline constexpr LogMessageID kDDMsgUnknownEncoding = 154;

// linkFlags of a field: the defaults of a new link to it, and what the update reads.
inline constexpr uint8_t kDDLinkReported = 0x01;        // '#' and 'N': reported to the user interface
inline constexpr uint8_t kDDLinkPrice = 0x02;           // 'P' ',': priced
inline constexpr uint8_t kDDLinkTagged = 0x04;          // 'T' 'U' '<': tagged text
inline constexpr uint8_t kDDLinkPlainTags = 0x08;       // 'U'
inline constexpr uint8_t kDDLinkKeepParagraphs = 0x10;  // 'I'
inline constexpr uint8_t kDDLinkSingleLine = 0x20;      // 'B'
inline constexpr uint8_t kDDLinkPriceComma = 0x40;      // ','
inline constexpr uint8_t kDDLinkReadOnly = 0x80;        // 'O'

// valueFlags of a field.
inline constexpr uint8_t kDDValueCreate = 0x01;             // 'C': a set for a missing key creates the record
inline constexpr uint8_t kDDValueRepeating = 0x02;          // 'R' 'M' 'G' '#'
inline constexpr uint8_t kDDValueGlobal = 0x04;             // 'G' '#'
inline constexpr uint8_t kDDValueAddable = 0x08;            // 'M' 'G' '#': a set adds a missing value
inline constexpr uint8_t kDDValuePageLabel = 0x10;          // '#'
inline constexpr uint8_t kDDValueCount = 0x20;              // 'N'
inline constexpr uint8_t kDDValueReportEmptyKeys = 0x40;    // 'E'
inline constexpr uint8_t kDDValueCaseSensitiveKeys = 0x80;  // 'A'

// sourceFlags of a field.
inline constexpr uint8_t kDDSourceKeepWhiteSpace = 0x01;  // 'S'
inline constexpr uint8_t kDDSourceQuoteKeys = 0x02;       // 'Q'; also set by 'R' 'M' 'G' '#' 'T' 'U' '<'
inline constexpr uint8_t kDDSourceQuoteValues = 0x04;     // '\''
inline constexpr uint8_t kDDSourceW = 0x08;               // 'W': accepted, read by nothing

// defaultKeySource when the spec gives none.
inline constexpr int32_t kDDNoDefaultKeySource = 7;

// tagFormat.
inline constexpr int32_t kDDTivraTags = 0;
inline constexpr int32_t kDDHostTags = 1;

// A text of the descriptor's text pool.
struct DDTextRef {
    int64_t offset;
    int64_t length;
};

struct DDFieldSpec {
    uint8_t linkFlags;
    uint8_t valueFlags;
    uint8_t sourceFlags;
    int32_t defaultKeySource;            // KeySourceKind, or kDDNoDefaultKeySource
    char16_t priceStyle[kDDFieldUnits];
    int32_t repeatSeparator;             // 0: the data source's default
    int32_t lineBreakChar;               // stands for a forced line break in values; 0: none
    DDTextRef missingValueText;          // '_': the value when the data's is empty
    DDTextRef missingKeyText;            // '?': the value when the key is not found
    int16_t position;                    // column in the current map; -1 unmapped
    char16_t name[kDDFieldUnits];
    char16_t column[kDDFieldUnits];      // 'F'; replaced per map
    char16_t keyColumn[kDDFieldUnits];   // 'Y'
    char16_t table[kDDFieldUnits];       // 'D'; replaced per map
    char16_t indirectKeyField[kDDFieldUnits];  // '@': the field whose value is this field's key
    char16_t whereText[kDDWhereUnits];   // 'V': an extra condition of online sources
};

// Column and table names that a map gives a field.
struct DDMapNames {
    int16_t field;
    char16_t column[kDDFieldUnits];
    char16_t table[kDDFieldUnits];
};

struct DDMap {
    char16_t name[kDDMapNameUnits];
    std::vector<int16_t> positions;  // per field: column (0-based), -1 unmapped
    std::vector<DDMapNames> names;   // fields that the map gives a column or table name
};

struct DataDescriptor {
    int16_t version = 1;
    int32_t globalFieldCount = 0;
    int32_t countFieldCount = 0;
    ZuFile ddSetFolder;
    char16_t ddName[kDDNameUnits] = {};
    char16_t mapName[kDDMapNameUnits] = {};  // the current map
    int16_t fieldCount = 0;
    int16_t keyField = -1;                   // -1 while none is chosen
    int16_t keyUpdateFields[2] = {};
    ustring textPool;                        // '_' and '?' texts; capacity from 1024, doubling
    std::vector<DDMap> maps;                 // in line order; capacity from 1, doubling
    std::unique_ptr<PriceStyleTable> priceStyles;
    int32_t thousandsSeparator = ',';
    int32_t decimalSeparator = '.';
    int32_t tagFormat = kDDHostTags;
    // The tags-initialization file's bytes, unchanged, with a zero byte after them; null when none.
    std::unique_ptr<std::string> tagsInitText;
    char16_t odbcDsn[kDDFieldUnits] = {};    // may be a connection string (it holds '=')
    char16_t odbcUser[kDDFieldUnits] = {};   // "?": ask the user
    char16_t odbcPassword[kDDFieldUnits] = {};
    int32_t textEncoding = kZuEncodingUtf8;  // of online values
    int32_t keyPrefixDelimiter = 0;          // 0: none
    char16_t keyPrefix[kDDFieldUnits] = {};  // set by the host integration; put before every key
    std::vector<DDFieldSpec> fields;

    DataDescriptor();
    ~DataDescriptor();
    DataDescriptor(const DataDescriptor&) = delete;
    DataDescriptor& operator=(const DataDescriptor&) = delete;
};

// Reads a data descriptor into the holder, which the caller passes empty (a block it held is
// not freed). The text is the file ddName in the folder, or, when ddText is given, that
// handle's UTF-16 text. mapName (null or empty: the unnamed map) becomes the current map; with
// keyUpdate the key update's fields are 1 and 2. Problems are logged (the kDDMsg messages, and
// the price-style and tags-initialization messages). True with the new block in the holder;
// false with the holder empty.
[[nodiscard]] bool ReadDataDescriptor(DataDescriptor*& holder, const ZuFile& folder, const char16_t* ddName,
                                      MacHandle ddText, const char16_t* mapName, bool keyUpdate,
                                      ZuMessageLog* log);
// Frees the block (price styles, tags-initialization text and all); the holder becomes empty.
void FreeDataDescriptor(DataDescriptor*& holder);

// The index of the first field whose name equals the name without regard to case; -1 when
// there is none, or no descriptor.
int16_t FindDDField(const DataDescriptor* dd, const char16_t* name);
// Makes the first map of that name (without regard to case) current: every field takes its
// position there, and its column and table names where the map gives them (others keep what
// they had). False when there is no such map.
[[nodiscard]] bool SelectDDMap(DataDescriptor* dd, const char16_t* mapName);
// The name of map n (line order, from 0) into 64 units; false when there is none.
[[nodiscard]] bool GetDDMapName(char16_t* buffer, const DataDescriptor* dd, int32_t n);
// ddName into 256 units.
void GetDDName(char16_t* buffer, const DataDescriptor* dd);
// The last component of the set folder into 256 units.
void GetDDSetName(char16_t* buffer, const DataDescriptor* dd);
// The name equals the descriptor's name without regard to case, or the longer of the two is
// the shorter followed by ".txt" or ".dd".
bool MatchesDDName(const char16_t* name, const DataDescriptor* dd);
// A text of the pool ('_' or '?' of a field); empty for a reference outside it.
std::u16string_view GetDDText(const DataDescriptor* dd, const DDTextRef& text);
