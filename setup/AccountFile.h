#pragma once
// The account list of "Load from File": one account a line, its name before the first tab and its
// comma-separated addresses after it. A line without a tab is a row without a name (its text the
// addresses), which gets no key.
#include <cstddef>
#include <string>
#include <vector>

#include "manager/BulkKeys.h"

namespace tesser {

inline constexpr std::size_t kAccountFileCap = 1024 * 1024;

// The open dialog's default name and filters ("name|patterns").
inline constexpr char kAccountFileDefault[] = "*.tab";
inline constexpr char kAccountFileFilters[] = "Tab Separated (*.tab;*.txt)|*.tab;*.txt|Any File (*.*)|*.*";

// One row per line (LF or CR LF), key type "Person". Raises ESetupError naming the file when it cannot be
// read or is larger than kAccountFileCap.
std::vector<TBulkKeyRow> ReadAccountFile(const std::string& path);

// The rows of the text's lines.
std::vector<TBulkKeyRow> AccountRows(std::string_view text);

}  // namespace tesser
