#pragma once
// The small text routines of the envelope writers and of the rewrite of received mail, also used by the
// proxy's routers and queue: header values, envelope addresses, the Base64 block of an envelope, and
// the line lists in which the IMAP router's rewrite is built. None of them raises on any input.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Stream.h"

namespace tesser {

// Told the decoded bytes so far, after every DecodeProgressLines-th line of a Base64 block.
using TDecodeProgress = std::function<void(Stream& decoded)>;
inline constexpr std::size_t DecodeProgressLines = 101;

// A message split at its first empty line: the header lines before it and the body after it. A text
// without an empty line is all header (the body is then empty).
struct TMailSplit {
  std::string_view Head;  // without the line end of its last line
  std::string_view Body;
  bool HasBody = false;  // an empty line was found
};
TMailSplit SplitAtEmptyLine(std::string_view text);

// The lines of a text; line ends are CR LF, a lone CR or a lone LF. A last line end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text);

// The value of the first header line of text (its lines up to the first empty one) that begins with
// key, ignoring case: the rest of that line, trimmed. "" when no such line exists. "To:" is never
// found inside "Reply-To:" or "Delivered-To:".
std::string GetHeaderValue(std::string_view text, std::string_view key);

// The address of a command line or header value: the text after "RCPT TO:" or "MAIL FROM:" (either
// case) when it holds one, then without what precedes the first "<", a source route up to its ":",
// and anything from ">" on; trimmed.
std::string ExtractEnvelopeAddress(std::string_view text);

// The text trimmed, without any double quotes.
std::string RemoveQuotes(std::string_view text);

// Appends at most max_length characters of text as further lines of the list: each line break of the
// text (CR LF, CR or LF) starts a new entry, a final one adds no empty entry. So the list's text (see
// ListText) grows by the appended text.
void AppendTextToList(std::vector<std::string>& list, std::string_view text, std::size_t max_length);
// The text a line list stands for: every line followed by CR LF.
std::string ListText(const std::vector<std::string>& list);

// Decodes the Base64 block that starts at position (RFC 2045 alphabet, "=" fill) into output: line by
// line, skipping any character outside the alphabet, until an empty line (a line of nothing but
// blanks), a line that begins "--" (a MIME boundary) or the end of the text. Calls progress (when set)
// after every DecodeProgressLines-th line. Returns the offset where decoding stopped: the start of the
// line that ended it, or text.size(). Raises only what output or progress raise.
std::size_t DecodeBase64Block(std::string_view text, std::size_t position, Stream& output,
                              const TDecodeProgress& progress = {});

}  // namespace tesser
