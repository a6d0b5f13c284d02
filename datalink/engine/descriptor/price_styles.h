// Price styles: named ways of turning a number from the data into price text, read from the
// price-styles file of a data-descriptor set, and the splitting and formatting of prices.
//
// The price-styles file, "(Price Styles)" or "(Price Styles).txt" in the set folder, is read
// like a data-descriptor file (TAB between cells, no quoting, Windows-1252 unless a byte-order
// mark says otherwise), one style a line of at most 8 cells:
//
// | cell | content                                                                      |
// |------|------------------------------------------------------------------------------|
// | 1    | name, at most 63 units; a line with an empty name is skipped                 |
// | 2    | flag characters: ',' 'T' 't' group the whole part in threes; '1' to '5' the  |
// |      | fraction digits (2 when none is given); 'F' 'f' keep the fraction's leading  |
// |      | zeros; 'U' 'u' keep the whole part's leading zeros; '-' nothing              |
// | 3-8  | templates 0 to 5, used for split results 0 to 5; an empty one falls back to  |
// |      | template 0. In a template ^W stands for the whole part, ^F for the fraction,  |
// |      | ^. for the decimal character; '^' before anything else stays as it is.      |
//
// Style 0 is built in: empty name, no flags, no digits, template 0 "^W^.^F".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "framework/log/message_log.h"
#include "framework/text/ustring.h"

// The messages the reader of the price-styles file logs (entries of the core plug-in's
// messages list).
inline constexpr LogMessageID kPriceMsgCantOpen = 155;
inline constexpr LogMessageID kPriceMsgNameTooLong = 156;
inline constexpr LogMessageID kPriceMsgBadFlag = 157;
inline constexpr LogMessageID kPriceMsgReadError = 158;
inline constexpr LogMessageID kPriceMsgTooManyCells = 159;
inline constexpr LogMessageID kPriceMsgReaderOutOfMemory = 160;  // reading a line
inline constexpr LogMessageID kPriceMsgOutOfMemory = 161;        // keeping what was read

inline constexpr uint16_t kPriceGroupThousands = 0x1;
inline constexpr uint16_t kPriceKeepWholeZeros = 0x2;
inline constexpr uint16_t kPriceKeepFractionZeros = 0x4;
inline constexpr int kPriceTemplateCount = 6;

struct PriceStyle {
    char16_t name[kDDFieldUnits];
    uint16_t flags;
    int32_t digits;
    DDTextRef templates[kPriceTemplateCount];  // into the table's pool
};

struct PriceStyleTable {
    ustring pool;                     // the templates; capacity from 1024, doubling
    std::vector<PriceStyle> styles;   // the built-in style first; capacity from 1, doubling
};

// Split results.
enum [[nodiscard]] PriceSplit : int32_t {
    kPriceSplitWithFraction = 0,  // a whole part that is not zero, a fraction that is not zero
    kPriceSplitWhole = 1,         // a whole part that is not zero, a zero fraction
    kPriceSplitFractionOnly = 2,  // a zero whole part, a fraction that is not zero
    kPriceSplitZero = 3,
    kPriceSplitNoDigits = 4,      // the value holds no digit: it is the whole part
    kPriceSplitEmpty = 5,
};

// Results of FormatPrice.
enum [[nodiscard]] PriceFormatResult : int32_t {
    kPriceFormatted = 0,
    kPriceNoSuchStyle = 1,
    kPriceOutOfMemory = 2,
};

// Builds dd->priceStyles from the set folder's price-styles file. A missing or unopenable
// file (kPriceMsgCantOpen) leaves the built-in style alone and gives true; a read error, a line
// of more than 8 cells or a shortage of memory (kPriceMsgReadError, kPriceMsgTooManyCells and
// the two out-of-memory messages) leave no table and give false.
bool ReadPriceStyles(DataDescriptor* dd, ZuMessageLog* log);
void FreePriceStyles(DataDescriptor* dd);
// The first style whose name equals the name without regard to case; -1 when there is none
// (or no table).
int32_t FindPriceStyle(const DataDescriptor* dd, const char16_t* name);
// The name of style n into 256 units; false when there is none.
[[nodiscard]] bool GetDDPriceStyleName(char16_t* buffer, const DataDescriptor* dd, int32_t n);

// Splits a number's text into whole and fraction digits: characters before the first digit
// are skipped, the thousands character between digits is skipped (and noted), the decimal
// character followed by a digit starts the fraction (also before any digit). The fraction is
// cut or padded with '0' to digits (no rounding); an empty whole part is "0".
struct PriceParts {
    ustring whole;
    ustring fraction;
    bool thousandsSeen = false;
    PriceSplit result = kPriceSplitEmpty;
};
PriceParts SplitPrice(std::u16string_view value, int32_t thousandsChar, int32_t decimalChar, int32_t digits,
                      bool keepWholeZeros, bool keepFractionZeros);
// The value through the style: split with the data's characters, grouped with groupingChar
// when the style says so, and put into the template of the split result.
[[nodiscard]] PriceFormatResult FormatPrice(ustring& out, const DataDescriptor* dd, const char16_t* styleName,
                                            int32_t groupingChar, int32_t decimalChar, std::u16string_view value,
                                            int32_t dataThousandsChar, int32_t dataDecimalChar);
// Inserts the separator before every third digit from the right.
void GroupDigits(ustring& digits, int32_t separator);
// Removes leading '0's, keeping the last character.
void StripLeadingZeros(ustring& digits);
