#pragma once
// Building DNS replies byte by byte for the MX lookup's tests: header, names, answers, MX data.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesser::testing {

// QR, recursion desired, recursion available, response code 0.
inline constexpr std::uint16_t kReplyFlags = 0x8180;
// A compression pointer to the question's name, which starts right after the header.
inline const std::string kQuestionName("\xC0\x0C", 2);

inline std::string U16(std::uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

inline std::string U32(std::uint32_t value) { return U16(value >> 16) + U16(value & 0xFFFF); }

// "mx.example.test" (a trailing dot is ignored) as length-prefixed labels and a closing zero.
inline std::string WireName(std::string_view dotted) {
  if (dotted.ends_with('.')) dotted.remove_suffix(1);
  std::string wire;
  while (!dotted.empty()) {
    const std::size_t dot = dotted.find('.');
    const std::string_view label = dotted.substr(0, dot);
    wire += static_cast<char>(label.size());
    wire += label;
    dotted.remove_prefix(dot == std::string_view::npos ? dotted.size() : dot + 1);
  }
  return wire + '\0';
}

inline std::string Header(std::uint16_t id, std::uint16_t flags, std::uint16_t questions,
                          std::uint16_t answers) {
  return U16(id) + U16(flags) + U16(questions) + U16(answers) + U16(0) + U16(0);
}

inline std::string Answer(const std::string& owner, std::uint16_t type, const std::string& data) {
  return owner + U16(type) + U16(1) + U32(300) + U16(static_cast<std::uint16_t>(data.size())) + data;
}

inline std::string MXAnswer(std::uint16_t preference, std::string_view host,
                            const std::string& owner = kQuestionName) {
  return Answer(owner, 15, U16(preference) + WireName(host));
}

inline std::string CNAMEAnswer(std::string_view target) { return Answer(kQuestionName, 5, WireName(target)); }

// A reply to query: its ID and question echoed, then the answers.
inline std::string ReplyTo(std::string_view query, const std::vector<std::string>& answers,
                           std::uint16_t flags = kReplyFlags) {
  const std::uint16_t id = static_cast<std::uint16_t>((static_cast<std::uint8_t>(query[0]) << 8) |
                                                      static_cast<std::uint8_t>(query[1]));
  std::string reply = Header(id, flags, 1, static_cast<std::uint16_t>(answers.size()));
  reply += query.substr(12);
  for (const std::string& answer : answers) reply += answer;
  return reply;
}

// A query for domain as a resolver would send it, for replies built without a lookup.
inline std::string QueryFor(std::string_view domain, std::uint16_t id = 0x1234) {
  return Header(id, 0x0100, 1, 0) + WireName(domain) + U16(15) + U16(1);
}

}  // namespace tesser::testing
