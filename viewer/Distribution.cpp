#include "viewer/Distribution.h"

#include <filesystem>

#include "mail/SMTPFile.h"
#include "viewer/MessageFile.h"

namespace tesser {
namespace {

std::string Cut(std::string text) {
  if (text.size() > TSessionRecord::MaxText) text.resize(TSessionRecord::MaxText);
  return text;
}

// One line of the input, at most 80 bytes kept, without its line end.
std::string ReadPasswordLine(std::istream& input) {
  std::string line;
  char c = 0;
  while (input.get(c) && c != '\n') {
    if (line.size() < TSessionRecord::MaxText) line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

}  // namespace

TSessionRecord DistribSession(const std::vector<std::string>& words, std::istream& input) {
  TSessionRecord record;
  if (words.size() < 2) return record;
  std::string user;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) user += (i > 0 ? " " : "") + words[i];
  record.Name = Cut(std::move(user));
  record.Password = words.back() == kPasswordFromInput ? ReadPasswordLine(input) : Cut(words.back());
  return record;
}

std::optional<TDistribText> ReadDistribText(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  const MemoryStream file = ReadMessageFile(path);
  if (file.Bytes().size() > kMaxDistribTextSize)
    throw EFOpenError("The file \"" + path + "\" is bigger than a message text can be");
  std::vector<std::string> lines = Lines(file.ToString());
  TDistribText text;
  if (!lines.empty()) {
    text.Subject = lines.front();
    text.Body.assign(lines.begin() + 1, lines.end());
  }
  return text;
}

void SaveDistribText(const std::string& path, const TDistribText& text) {
  std::vector<std::string> lines = {text.Subject};
  lines.insert(lines.end(), text.Body.begin(), text.Body.end());
  WriteLinesToFile(lines, path);
}

}  // namespace tesser
