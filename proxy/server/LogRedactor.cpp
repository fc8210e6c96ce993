#include "proxy/server/LogRedactor.h"

#include "platform/AsciiText.h"

namespace tesser {
namespace {

constexpr std::string_view kMask = "***";

enum class Secret { kNone, kArguments, kDigest, kLogin, kExchange };

Secret SecretOf(std::string_view command) {
  if (SameTextAscii(command, "PASS")) return Secret::kArguments;
  if (SameTextAscii(command, "APOP")) return Secret::kDigest;
  if (SameTextAscii(command, "LOGIN")) return Secret::kLogin;
  if (SameTextAscii(command, "AUTH") || SameTextAscii(command, "AUTHENTICATE")) return Secret::kExchange;
  return Secret::kNone;
}

// The word that starts at or after from, as the offsets [begin, end).
struct Word {
  std::size_t begin;
  std::size_t end;
};

Word NextWord(std::string_view line, std::size_t from) {
  while (from < line.size() && IsBlank(line[from])) ++from;
  std::size_t end = from;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return {from, end};
}

std::string_view Text(std::string_view line, Word word) {
  return line.substr(word.begin, word.end - word.begin);
}

bool StartsWithText(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && SameTextAscii(line.substr(0, prefix.size()), prefix);
}

}  // namespace

std::string LogRedactor::ClientLine(std::string_view line) {
  if (in_exchange_) return std::string(kMask);

  // The command is the first word, or the second after an IMAP tag.
  Word command = NextWord(line, 0);
  Secret secret = SecretOf(Text(line, command));
  bool tagged = false;
  if (secret == Secret::kNone) {
    command = NextWord(line, command.end);
    secret = SecretOf(Text(line, command));
    tagged = true;
  }
  if (secret == Secret::kNone) return std::string(line);

  const std::string_view head = line.substr(0, command.end);
  const std::string_view arguments = TrimBlanks(line.substr(command.end));
  if (secret == Secret::kExchange ||
      (secret == Secret::kLogin && arguments.find('{') != std::string_view::npos)) {
    // A literal's text comes on the lines that follow, and may itself hold line breaks.
    in_exchange_ = true;
    exchange_tagged_ = tagged;
  }
  if (arguments.empty()) return std::string(line);
  if (secret == Secret::kDigest) {
    const Word user = NextWord(arguments, 0);
    if (!TrimBlanks(arguments.substr(user.end)).empty())
      return std::string(head) + " " + std::string(Text(arguments, user)) + " " + std::string(kMask);
  }
  return std::string(head) + " " + std::string(kMask);
}

std::string LogRedactor::ServerLine(std::string_view line) {
  if (in_exchange_) {
    const bool continuation =
        StartsWithText(line, "334") || (StartsWithText(line, "+") && !StartsWithText(line, "+OK"));
    // Untagged IMAP data may come before the tagged reply that ends the command.
    const bool untagged = exchange_tagged_ && StartsWithText(line, "*");
    if (!continuation && !untagged) in_exchange_ = false;
  }
  return std::string(line);
}

}  // namespace tesser
