#pragma once
// Readers of the command texts set-up writes, built from the rules that the programs reading them follow,
// so that a test sees what a launcher or a shell would run.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tesser::testing {

// A Windows command line split as the C run-time splits it: blanks separate, double quotes group, 2n
// backslashes before a quote give n and the quote groups, 2n+1 give n and a literal quote, other
// backslashes are themselves.
inline std::vector<std::string> SplitWindowsCommand(const std::string& line) {
  std::vector<std::string> argv;
  std::string word;
  bool in_word = false, quoted = false;
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c == '\\') {
      std::size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      if (i < line.size() && line[i] == '"') {
        word.append(n / 2, '\\');
        if (n % 2 == 1) {
          word += '"';
          ++i;
        }
      } else {
        word.append(n, '\\');
      }
      in_word = true;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) argv.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
    ++i;
  }
  if (in_word) argv.push_back(word);
  return argv;
}

// The value of a key in a desktop entry's [Desktop Entry] group, raw; "" when missing.
inline std::string EntryValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

// An Exec value as a launcher runs it for one picked file: the string escapes (\s \n \t \r \\) undone
// first, then words split at blanks outside double quotes, where \" \` \$ \\ stand for the character;
// %% is a percent sign and %f the file.
inline std::vector<std::string> LaunchedArgv(const std::string& exec, const std::string& file) {
  std::string text;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '\\' || i + 1 == exec.size()) {
      text += exec[i];
      continue;
    }
    switch (const char next = exec[++i]) {
      case 's':
        text += ' ';
        break;
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case '\\':
        text += '\\';
        break;
      default:
        text += '\\', text += next;  // for the next level
    }
  }
  std::vector<std::string> argv;
  std::string word;
  bool in_word = false, quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '\\' && i + 1 < text.size() &&
        std::string("\"`$\\").find(text[i + 1]) != std::string::npos) {
      word += text[++i];
    } else if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) argv.push_back(word);
      word.clear();
      in_word = false;
    } else if (c == '%' && i + 1 < text.size()) {
      const char code = text[++i];
      if (code == '%') word += '%';
      if (code == 'f') word += file;
      in_word = true;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) argv.push_back(word);
  return argv;
}

}  // namespace tesser::testing
