/*
 * Decodes a mail message from a stream in one pass, reporting headers and body lines through
 * events and writing body data to an output stream if one is set. DecodeStream cuts the input into
 * physical lines, HandlePhysicalLine joins folded header lines, and the state picks the handler.
 * An empty line ends the message header and leads to SingleBody, or to Preamble when a boundary
 * was found; from there boundary lines lead to PartHeader, and an empty line to PartBody. Memory
 * stays bounded because over-long lines are passed on in pieces.
 */
#include "manager/MimeDecode2.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/AsciiText.h"

namespace tesser {
namespace {

// The buffer holds a line of the cap with its CR LF; past that a line is handed on in pieces.
constexpr std::size_t kMaxBuffer = TMimeDecode2::kMaxLine + 2;

// The value is a view into the line that was split, so it must not outlive that line.
struct THeaderField {
  std::string name;  // lower case
  std::string_view value;
};

bool SplitHeader(std::string_view line, THeaderField& field) {
  // Only the first colon separates, so a value such as a time may hold more of them. A line
  // without one is no field.
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  field.name = LowerAscii(TrimBlanks(line.substr(0, colon)));
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  field.value = value;
  return true;
}

// "text/plain; charset=x" gives "text/plain".
std::string FirstToken(std::string_view value) {
  value = TrimBlanks(value);
  const std::size_t end = value.find_first_of("; \t");
  return LowerAscii(value.substr(0, end));
}

using TParameters = std::vector<std::pair<std::string, std::string>>;

// The parameters after the first token, names in lower case, one pair of quotes taken off a value.
TParameters Parameters(std::string_view value) {
  TParameters parameters;
  // Everything before the first ";" is the main value and is skipped. For 'a/b; name="x;y";
  // charset=z' the result is name with "x;y" and charset with "z".
  std::size_t i = value.find(';');
  if (i == std::string_view::npos) return parameters;
  const std::size_t n = value.size();
  while (i < n) {
    while (i < n && (value[i] == ';' || IsBlank(value[i]))) ++i;
    if (i >= n) break;
    const std::size_t name_start = i;
    while (i < n && value[i] != '=' && value[i] != ';') ++i;
    std::string name = LowerAscii(TrimBlanks(value.substr(name_start, i - name_start)));
    std::string text;
    // A name without "=" is kept with an empty text.
    if (i < n && value[i] == '=') {
      ++i;
      while (i < n && IsBlank(value[i])) ++i;
      if (i < n && value[i] == '"') {
        for (++i; i < n && value[i] != '"'; ++i) {
          // A backslash inside quotes makes the next character literal, so an escaped quote does
          // not end the value.
          if (value[i] == '\\' && i + 1 < n) ++i;
          text += value[i];
        }
        while (i < n && value[i] != ';') ++i;
      } else {
        const std::size_t start = i;
        while (i < n && value[i] != ';') ++i;
        text = TrimBlanks(value.substr(start, i - start));
      }
    }
    parameters.emplace_back(std::move(name), std::move(text));
  }
  return parameters;
}

// The first of several equal names wins. A missing parameter and an empty one look the same to the
// caller.
std::string Parameter(const TParameters& parameters, std::string_view name) {
  for (const auto& [key, text] : parameters)
    if (key == name) return text;
  return {};
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// The event is copied before it runs, so its handler may set the events again.
void TMimeDecode2::Fire(const TNotifyEvent& event) {
  if (!event) return;
  const TNotifyEvent run = event;
  run(*this);
}

// Appends to out and starts with no bits held, so each line is decoded on its own and a group of
// four never spans two lines.
void DecodeBase64Line2(std::string_view line, std::string& out) {
  std::uint32_t bits = 0;
  int count = 0;
  const auto flush = [&] {
    // Two characters hold 12 bits, of which the upper 8 are a byte: "TQ" is 19 * 64 + 16 = 1232,
    // and 1232 >> 4 is 77, "M". Three hold 18 bits and give two bytes. A single leftover character
    // has only 6 bits and is dropped.
    if (count == 2) {
      out += static_cast<char>((bits >> 4) & 0xFF);
    } else if (count == 3) {
      out += static_cast<char>((bits >> 10) & 0xFF);
      out += static_cast<char>((bits >> 2) & 0xFF);
    }
    bits = 0;
    count = 0;
  };
  for (const char c : line) {
    if (IsBlank(c)) break;
    if (c == '=') {
      // Padding closes the group; a second "=" finds nothing pending and adds nothing. Characters
      // after it begin a new group.
      flush();
      continue;
    }
    const int value = Base64Value(c);
    // Characters outside the alphabet are skipped without disturbing the group.
    if (value < 0) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  // Writes out a last group that came without padding: "TWE" still gives "Ma".
  flush();
}

void DecodeQuotedPrintableLine2(std::string_view line, std::string& out) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c != '=') {
      out += c;
      continue;
    }
    if (i + 1 == line.size()) break;  // a soft line break
    // Both digits must lie within the line. "=3D" gives 3 * 16 + 13 = 61, which is "="; in "=ZZ"
    // the "=" is kept as it is and the letters follow as plain text.
    if (i + 2 < line.size() && HexDigitValue(line[i + 1]) >= 0 && HexDigitValue(line[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(line[i + 1]) * 16 + HexDigitValue(line[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
}

void TMimeDecode2::DecodeFile(const std::string& path) {
  FileStream input(path, FileMode::OpenRead);
  DecodeStream(input);
}

// Clears what an earlier run left behind, so one decoder can take several messages. Events and the
// output stream stay set. The held terminator needs no reset, as it is assigned whenever a line is
// held.
void TMimeDecode2::Reset() {
  state_ = State::MessageHeader;
  header_begun_ = false;
  part_begun_ = false;
  held_line_.clear();
  held_offset_ = 0;
  holding_ = false;
  hdr_from_.clear();
  hdr_to_.clear();
  hdr_subject_.clear();
  hdr_date_.clear();
  hdr_content_type_.clear();
  hdr_mime_version_.clear();
  boundary_line_.clear();
  part_index_ = 0;
  ClearPartFields();
  line_offset_ = 0;
  peak_buffer_size_ = 0;
}

void TMimeDecode2::ClearPartFields() {
  part_type_.clear();
  part_transfer_encoding_.clear();
  part_disposition_type_.clear();
  part_name_param_.clear();
  part_charset_param_.clear();
  part_file_name_param_.clear();
}

// The bytes from begin to end are read but not yet handed on, and base + begin is the input offset
// of the first of them. Each round hands on a line, cuts a piece off a long one, or reads more.
void TMimeDecode2::DecodeStream(Stream& input) {
  Reset();
  std::vector<char> buffer(kFirstBufferSize);
  peak_buffer_size_ = buffer.size();
  std::size_t begin = 0;  // the first byte not handed on
  std::size_t scan = 0;   // where the search for a line end goes on
  std::size_t end = 0;
  std::int64_t base = 0;  // the input offset of buffer[0]
  bool at_end = false;
  for (;;) {
    const void* found = scan < end ? std::memchr(buffer.data() + scan, '\n', end - scan) : nullptr;
    if (found) {
      const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - buffer.data());
      std::size_t length = lf - begin;
      std::size_t terminator = 1;
      // The CR belongs to the line end only directly before the LF. The terminator's size, 1 or 2,
      // is passed along for joining folded headers.
      if (length > 0 && buffer[lf - 1] == '\r') {
        --length;
        terminator = 2;
      }
      // Possible when the LF came just past the cap. The first piece goes out with terminator 0,
      // and the remainder is found again as a line of its own.
      if (length > kMaxLine) {
        HandlePhysicalLine({buffer.data() + begin, kMaxLine}, 0, base + static_cast<std::int64_t>(begin));
        begin = scan = begin + kMaxLine;
        continue;
      }
      HandlePhysicalLine({buffer.data() + begin, length}, terminator,
                         base + static_cast<std::int64_t>(begin));
      begin = scan = lf + 1;
      continue;
    }
    // Bytes already searched are not searched again after the next read.
    scan = end;
    // A piece is cut only once two bytes beyond the cap are there, since those could still be the
    // CR LF of a line of exactly kMaxLine. At the end of input nothing can follow, so one byte
    // over is enough.
    if (end - begin >= kMaxBuffer || (at_end && end - begin > kMaxLine)) {
      HandlePhysicalLine({buffer.data() + begin, kMaxLine}, 0, base + static_cast<std::int64_t>(begin));
      begin = scan = begin + kMaxLine;
      continue;
    }
    if (at_end) break;
    if (end == buffer.size()) {
      if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        // Moving the data to the front raises base by the same amount as begin falls, so reported
        // offsets stay true.
        base += static_cast<std::int64_t>(begin);
        end -= begin;
        scan -= begin;
        begin = 0;
      }
      // Grow geometrically while the partial line fills more than three quarters of the buffer.
      if (end > buffer.size() / 4 * 3 && buffer.size() < kMaxBuffer) {
        buffer.resize(std::min(buffer.size() * 2, kMaxBuffer));
        peak_buffer_size_ = std::max(peak_buffer_size_, buffer.size());
      }
    }
    // There is always room here: a full buffer was moved down, enlarged or had a piece taken off.
    // A read of zero bytes would otherwise pass for the end of input.
    const std::size_t got = input.Read(buffer.data() + end, buffer.size() - end);
    if (got == 0) at_end = true;
    end += got;
  }
  if (begin < end)
    HandlePhysicalLine({buffer.data() + begin, end - begin}, 0, base + static_cast<std::int64_t>(begin));
  // The last header line may still be held, waiting for a continuation that cannot come any more.
  FlushHeaderLine();
  line_offset_ = base + static_cast<std::int64_t>(end);
  // A single body has no boundary line to end it, so its end event comes here. A part of a
  // multipart message gets its own from BodyLine.
  if (state_ == State::SingleBody) FirePartEnd();
}

// A header line is held until the next line shows whether it goes on, so header events run one
// line behind the input. Body lines pass straight through.
void TMimeDecode2::HandlePhysicalLine(std::string_view line, std::size_t terminator, std::int64_t offset) {
  if (state_ != State::MessageHeader && state_ != State::PartHeader) {
    line_offset_ = offset;
    BodyLine(line);
    return;
  }
  // A line beginning with a blank continues the one before; its line end becomes blanks.
  if (holding_ && !line.empty() && IsBlank(line.front()) &&
      held_line_.size() + held_terminator_ + line.size() <= kMaxLine) {
    // One blank for each byte of the line end keeps the joined line as long as its bytes in the
    // input: "a" CR LF " b" becomes "a", two blanks and " b". A continuation that would exceed
    // kMaxLine is treated as a new line instead.
    held_line_.append(held_terminator_, ' ');
    held_line_.append(line);
    held_terminator_ = terminator;
    return;
  }
  FlushHeaderLine();
  // An empty line ends the header and cannot be continued, so it is handled at once, after the
  // held line before it.
  if (line.empty()) {
    line_offset_ = offset;
    HandleLine(line);
    return;
  }
  held_line_.assign(line);
  held_offset_ = offset;
  held_terminator_ = terminator;
  holding_ = true;
}

void TMimeDecode2::FlushHeaderLine() {
  if (!holding_) return;
  holding_ = false;
  // The offset reported is where the held line began, not where its last continuation stood.
  line_offset_ = held_offset_;
  HandleLine(held_line_);
}

void TMimeDecode2::HandleLine(std::string_view line) {
  if (state_ == State::MessageHeader)
    MessageHeaderLine(line);
  else
    PartHeaderLine(line);
}

void TMimeDecode2::MessageHeaderLine(std::string_view line) {
  if (!header_begun_) {
    header_begun_ = true;
    FireHeaderBegin();
  }
  if (line.empty()) {
    FireHeaderEnd();
    // With a boundary, the text before the first part is announced at once, even if it turns out
    // empty. A single body is announced by BodyLine at its first line.
    if (!boundary_line_.empty()) {
      FirePartBegin();
      state_ = State::Preamble;
    } else {
      part_begun_ = false;
      state_ = State::SingleBody;
    }
    return;
  }
  THeaderField field;
  if (SplitHeader(line, field)) {
    if (field.name == "content-type") {
      hdr_content_type_ = FirstToken(field.value);
      // A later Content-Type replaces an earlier one, so a boundary from the earlier line must not
      // survive.
      boundary_line_.clear();
      const TParameters parameters = Parameters(field.value);
      // Only multipart/mixed with a non-empty boundary as its very first parameter is split into
      // parts; everything else is passed on as a single body.
      if (hdr_content_type_ == "multipart/mixed" && !parameters.empty() &&
          parameters.front().first == "boundary" && !parameters.front().second.empty())
        boundary_line_ = "--" + parameters.front().second;
    } else if (field.name == "mime-version") {
      hdr_mime_version_ = FirstToken(field.value);
    } else if (field.name == "from") {
      hdr_from_ = field.value;
    } else if (field.name == "to") {
      hdr_to_ = field.value;
    } else if (field.name == "subject") {
      hdr_subject_ = field.value;
    } else if (field.name == "date") {
      hdr_date_ = field.value;
    }
  }
  // Fired after the fields are stored, so a handler already sees this line's value. Lines that are
  // no known field are reported too.
  FireHeaderLine();
}

void TMimeDecode2::PartHeaderLine(std::string_view line) {
  if (!header_begun_) {
    header_begun_ = true;
    // Parts count from 1; during the preamble the index is still 0.
    ++part_index_;
    FirePartHeaderBegin();
  }
  if (line.empty()) {
    FirePartHeaderEnd();
    part_begun_ = false;
    state_ = State::PartBody;
    return;
  }
  THeaderField field;
  if (SplitHeader(line, field)) {
    if (field.name == "content-type") {
      part_type_ = FirstToken(field.value);
      const TParameters parameters = Parameters(field.value);
      part_name_param_ = Parameter(parameters, "name");
      part_charset_param_ = Parameter(parameters, "charset");
    } else if (field.name == "content-transfer-encoding") {
      part_transfer_encoding_ = FirstToken(field.value);
    } else if (field.name == "content-disposition") {
      part_disposition_type_ = FirstToken(field.value);
      // The name from Content-Type and the file name from here are kept apart; neither overwrites
      // the other.
      part_file_name_param_ = Parameter(Parameters(field.value), "filename");
    }
  }
  FirePartHeaderLine();
}

void TMimeDecode2::BodyLine(std::string_view line) {
  // The preamble ends only at the exact boundary line. Within a part a matching beginning is
  // enough, so the closing form with "--" after it ends the part as well.
  const bool boundary = state_ == State::Preamble   ? line == boundary_line_
                        : state_ == State::PartBody ? line.starts_with(boundary_line_)
                                                    : false;
  if (boundary) {
    // The end event runs before the fields are cleared, so its handler can still read the type and
    // file name of the finished part. Clearing then keeps them from leaking into a next part that
    // lacks those headers.
    FirePartEnd();
    ClearPartFields();
    header_begun_ = false;
    state_ = State::PartHeader;
    return;
  }
  // The begin event waits for the first body line, when the part's headers are complete. The
  // preamble had its event at the end of the message header.
  if (state_ != State::Preamble && !part_begun_) {
    part_begun_ = true;
    FirePartBegin();
  }
  // The encoding was stored in lower case without parameters, so plain comparison works. Only
  // parts are decoded; a preamble or single body goes out as it came.
  if (state_ == State::PartBody && part_transfer_encoding_ == "base64") {
    decoded_.clear();
    DecodeBase64Line2(line, decoded_);
    PartData(decoded_.data(), decoded_.size());
  } else if (state_ == State::PartBody && part_transfer_encoding_ == "quoted-printable") {
    decoded_.clear();
    DecodeQuotedPrintableLine2(line, decoded_);
    PartData(decoded_.data(), decoded_.size());
  } else {
    PartData(line.data(), line.size());
  }
}

void TMimeDecode2::PartData(const char* data, std::size_t length) {
  FirePartLine(data, length);
  // The event sees empty lines too, while the stream gets only actual data. Line ends are not part
  // of either.
  if (output_stream_ && length > 0) output_stream_->WriteBuffer(data, length);
}

void TMimeDecode2::FireHeaderBegin() { Fire(OnHeaderBegin); }
void TMimeDecode2::FireHeaderLine() { Fire(OnHeaderLine); }
void TMimeDecode2::FireHeaderEnd() { Fire(OnHeaderEnd); }
void TMimeDecode2::FirePartHeaderBegin() { Fire(OnPartHeaderBegin); }
void TMimeDecode2::FirePartHeaderLine() { Fire(OnPartHeaderLine); }
void TMimeDecode2::FirePartHeaderEnd() { Fire(OnPartHeaderEnd); }
void TMimeDecode2::FirePartBegin() { Fire(OnPartBegin); }
void TMimeDecode2::FirePartEnd() { Fire(OnPartEnd); }

void TMimeDecode2::FirePartLine(const char* data, std::size_t length) {
  if (OnPartLine) OnPartLine(*this, data, length);
}

}  // namespace tesser
