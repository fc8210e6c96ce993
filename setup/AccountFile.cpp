/*
 * Loads an account list and turns it into rows for making keys. ReadAccountFile reads the bytes up
 * to a limit and hands them to AccountRows, which splits at line ends and then at the first tab,
 * without checking names or addresses.
 */
#include "setup/AccountFile.h"

#include <fstream>

#include "setup/SetupError.h"

namespace tesser {

std::vector<TBulkKeyRow> AccountRows(std::string_view text) {
  std::vector<TBulkKeyRow> rows;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Nothing is left after a final LF, so it adds no row, while an empty line between others
    // gives an empty row.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    TBulkKeyRow row;
    if (const std::size_t tab = line.find('\t'); tab != std::string_view::npos) {
      row.Name = std::string(line.substr(0, tab));
      row.Addresses = std::string(line.substr(tab + 1));
    } else {
      row.Addresses = std::string(line);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<TBulkKeyRow> ReadAccountFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ESetupError("The account file " + path + " cannot be read.");
  // The extra byte shows an oversized file: 1048576 bytes pass, 1048577 do not.
  std::string text(kAccountFileCap + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Reading a shorter file sets eofbit and failbit, so only badbit means an error.
  if (in.bad()) throw ESetupError("The account file " + path + " cannot be read.");
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kAccountFileCap)
    throw ESetupError("The account file " + path + " is larger than 1 MB; split it into smaller files.");
  return AccountRows(text);
}

}  // namespace tesser
