// xlsx::Error: how the workbook layer reports a failure (a message fit to show a user).
#pragma once

#include <stdexcept>

namespace xlsx {

// Every failure of the workbook layer: a damaged or unsupported workbook (the message names
// the part, and where it helps the cell), a refused sheet title or cell value, a failed save.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace xlsx
