/*
 * Reads the start of a resolver file into memory and collects the second word of each line whose
 * first word is "nameserver". NextWord eats the line word by word, and IsAddress filters the
 * result.
 */
#include "setup/NameServers.h"

#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/AsciiText.h"

namespace tesser {
namespace {

constexpr std::size_t kAddressCap = 64;

// Checks characters and length, not form: "1.2.3" passes, "fe80::1%eth0" fails on its "t".
bool IsAddress(std::string_view text) {
  return !text.empty() && text.size() <= kAddressCap &&
         text.find_first_not_of("0123456789abcdefABCDEF.:%") == std::string_view::npos;
}

// Shortens the caller's view past the word. At the end of the line it returns an empty word, which
// IsAddress refuses.
std::string_view NextWord(std::string_view& line) {
  line = TrimBlanks(line);
  const std::size_t end = line.find_first_of(" \t");
  const std::string_view word = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return word;
}

}  // namespace

std::vector<std::string> ReadNameServers(const std::string& resolv_conf) {
  std::ifstream file(resolv_conf, std::ios::binary);
  std::string text(kResolverFileCap, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file that did not open gives a count of 0, hence an empty text and no servers.
  text.resize(static_cast<std::size_t>(file.gcount()));

  std::vector<std::string> servers;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view rest(line);
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    if (NextWord(rest) != "nameserver") continue;
    const std::string_view address = NextWord(rest);
    if (IsAddress(address)) servers.emplace_back(address);
  }
  return servers;
}

}  // namespace tesser
