/*
 * Drives TMimeDecode2 over in-memory streams and checks which events fire, in what order and at
 * which byte offset. A recorder hooks the decoder's callbacks, notes each event with the current
 * line offset and picks an output stream when a part's header ends. The expected offsets come from
 * line numbers, so one table serves both CRLF and LF input. Further tests cover the choice of
 * boundary, the two line decoders called directly, and a generated stream whose long line must
 * arrive in capped pieces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "manager/MimeDecode2.h"
#include "platform/Stream.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

std::string WithLineEnds(std::string text, const std::string& line_end) {
  if (line_end == "\n") return text;
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Every event with the line offset it came at, and each part's header values at its header's end.
struct TRecorder {
  Strings events;
  Strings parts;
  MemoryStream output;

  // The handlers capture this recorder by pointer, so it has to stay alive and in place while the
  // decoder runs.
  explicit TRecorder(TMimeDecode2& decoder) {
    const auto note = [this](const char* name) {
      // The offset is read when the event fires, not when the handler is installed; only the name
      // is fixed beforehand.
      return
          [this, name](TMimeDecode2& d) { events.push_back(name + ("@" + std::to_string(d.LineOffset()))); };
    };
    decoder.OnHeaderBegin = note("HeaderBegin");
    decoder.OnHeaderLine = note("HeaderLine");
    decoder.OnHeaderEnd = note("HeaderEnd");
    decoder.OnPartHeaderBegin = note("PartHeaderBegin");
    decoder.OnPartHeaderLine = note("PartHeaderLine");
    decoder.OnPartHeaderEnd = [this](TMimeDecode2& d) {
      events.push_back("PartHeaderEnd@" + std::to_string(d.LineOffset()));
      parts.push_back(std::to_string(d.PartIndex()) + "|" + d.PartType() + "|" + d.PartNameParam() + "|" +
                      d.PartCharsetParam() + "|" + d.PartTransferEncoding() + "|" + d.PartDispositionType() +
                      "|" + d.PartFileNameParam());
      // Only a part with a file name has its decoded bytes stored. Null is passed for the others,
      // so in the multipart test the output ends up with the three bytes of a.bin and none of the
      // text part.
      d.SetOutputStream(d.PartFileNameParam().empty() ? nullptr : &output);
    };
    decoder.OnPartBegin = note("PartBegin");
    decoder.OnPartLine = [this](TMimeDecode2& d, const char* data, std::size_t length) {
      events.push_back("PartLine@" + std::to_string(d.LineOffset()) + ":" + std::string(data, length));
    };
    decoder.OnPartEnd = note("PartEnd");
  }
};

// Where each line of the input begins.
std::vector<std::size_t> LineStarts(const std::string& input) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < input.size(); ++i)
    if (input[i] == '\n') starts.push_back(i + 1);
  return starts;
}

TEST(MimeDecode2Test, MultipartMessageFiresItsEventsInOrderWithTheLinesOffsets) {
  const std::string text =
      "From: Ann <ann@example.org>\n"                          // 0
      "To: bob@example.org\n"                                  // 1
      "Subject: Hello\n"                                       // 2
      "\tworld\n"                                              // 3
      "Date: Mon, 1 Jan 2001 10:00:00 +0000\n"                 // 4
      "MIME-Version: 1.0 (ours)\n"                             // 5
      "Content-Type: Multipart/Mixed; Boundary=\"b1\"\n"       // 6
      "\n"                                                     // 7
      "preamble\n"                                             // 8
      "--b1\n"                                                 // 9
      "Content-Type: text/plain; charset=\"us-ascii\"\n"       // 10
      "Content-Transfer-Encoding: Quoted-Printable\n"          // 11
      "\n"                                                     // 12
      "caf=E9 =3d=\n"                                          // 13
      "--b1\n"                                                 // 14
      "Content-Type: application/octet-stream;\n"              // 15
      " name=\"a.bin\"\n"                                      // 16
      "Content-Transfer-Encoding: BASE64\n"                    // 17
      "Content-Disposition: attachment; filename=\"a.bin\"\n"  // 18
      "\n"                                                     // 19
      "AAEC\n"                                                 // 20
      "--b1--\n"                                               // 21
      "epilogue\n";                                            // 22
  const struct {
    const char* event;
    int line;
    std::string data;
  } expected[] = {
      {"HeaderBegin", 0, ""},
      {"HeaderLine", 0, ""},
      {"HeaderLine", 1, ""},
      {"HeaderLine", 2, ""},
      {"HeaderLine", 4, ""},
      {"HeaderLine", 5, ""},
      {"HeaderLine", 6, ""},
      {"HeaderEnd", 7, ""},
      {"PartBegin", 7, ""},
      {"PartLine", 8, "preamble"},
      {"PartEnd", 9, ""},
      {"PartHeaderBegin", 10, ""},
      {"PartHeaderLine", 10, ""},
      {"PartHeaderLine", 11, ""},
      {"PartHeaderEnd", 12, ""},
      {"PartBegin", 13, ""},
      {"PartLine", 13, "caf\xE9 ="},
      {"PartEnd", 14, ""},
      {"PartHeaderBegin", 15, ""},
      {"PartHeaderLine", 15, ""},
      {"PartHeaderLine", 17, ""},
      {"PartHeaderLine", 18, ""},
      {"PartHeaderEnd", 19, ""},
      {"PartBegin", 20, ""},
      {"PartLine", 20, std::string("\0\1\2", 3)},
      {"PartEnd", 21, ""},
      // After the closing boundary the epilogue is read as a part header that never ends.
      {"PartHeaderBegin", 22, ""},
      {"PartHeaderLine", 22, ""},
  };
  for (const std::string line_end : {"\r\n", "\n"}) {
    // The trace shows 2 for CRLF and 1 for LF, which tells a reader of a failure which pass it
    // came from.
    SCOPED_TRACE(line_end.size());
    const std::string input = WithLineEnds(text, line_end);
    const std::vector<std::size_t> starts = LineStarts(input);
    TMimeDecode2 decoder;
    TRecorder recorder(decoder);
    MemoryStream stream(input);
    decoder.DecodeStream(stream);

    Strings wanted;
    // A row becomes "name@offset"; only PartLine adds a colon and the decoded data, as the
    // recorder does.
    for (const auto& e : expected)
      wanted.push_back(std::string(e.event) + "@" + std::to_string(starts[e.line]) +
                       (std::string_view(e.event) == "PartLine" ? ":" + e.data : ""));
    EXPECT_EQ(recorder.events, wanted);
    // The preamble has no header of its own and therefore no entry. The types and transfer
    // encodings come out in lower case, although the input writes "Quoted-Printable" and "BASE64".
    EXPECT_EQ(recorder.parts, (Strings{"1|text/plain||us-ascii|quoted-printable||",
                                       "2|application/octet-stream|a.bin||base64|attachment|a.bin"}));
    EXPECT_EQ(recorder.output.ToString(), std::string("\0\1\2", 3));
    EXPECT_EQ(decoder.HdrFrom(), "Ann <ann@example.org>");
    EXPECT_EQ(decoder.HdrTo(), "bob@example.org");
    // The folded line's end became blanks.
    EXPECT_EQ(decoder.HdrSubject(), "Hello" + std::string(line_end.size(), ' ') + "\tworld");
    EXPECT_EQ(decoder.HdrDate(), "Mon, 1 Jan 2001 10:00:00 +0000");
    // The comment "(ours)" and the blank before it are not part of the value.
    EXPECT_EQ(decoder.HdrMimeVersion(), "1.0");
    EXPECT_EQ(decoder.HdrContentType(), "multipart/mixed");
    EXPECT_EQ(decoder.BoundaryLine(), "--b1");
    // The epilogue opened a third part header, so the index is one above the number of real parts.
    EXPECT_EQ(decoder.PartIndex(), 3);
    EXPECT_EQ(decoder.LineOffset(), static_cast<std::int64_t>(input.size()));
  }
}

TEST(MimeDecode2Test, SingleBodyEndsAtTheEndOfTheInput) {
  const std::string input = "Subject: one\r\n\r\nfirst\r\nlast without a line end";
  TMimeDecode2 decoder;
  TRecorder recorder(decoder);
  MemoryStream stream(input);
  decoder.DecodeStream(stream);
  EXPECT_EQ(recorder.events,
            (Strings{"HeaderBegin@0", "HeaderLine@0", "HeaderEnd@14", "PartBegin@16", "PartLine@16:first",
                     "PartLine@23:last without a line end", "PartEnd@" + std::to_string(input.size())}));
  EXPECT_EQ(decoder.BoundaryLine(), "");
  EXPECT_EQ(decoder.PartIndex(), 0);
}

TEST(MimeDecode2Test, OnlyTheMixedTypeWithItsBoundaryFirstHasParts) {
  // A boundary line is "--" followed by the parameter's value. An empty result means that the
  // message is not split: the type is not multipart/mixed, another parameter comes before the
  // boundary, or the boundary is empty. Inside quotes, ";" and "=" belong to the value.
  const struct {
    const char* content_type;
    const char* boundary_line;
  } cases[] = {
      {"multipart/mixed; boundary=plain", "--plain"},
      {"multipart/mixed;boundary=\"quoted; with = signs\"", "--quoted; with = signs"},
      {"MULTIPART/MIXED; BOUNDARY=\"upper\"", "--upper"},
      {"multipart/alternative; boundary=alt", ""},
      {"multipart/mixed; charset=x; boundary=second", ""},
      {"multipart/mixed; boundary=\"\"", ""},
      {"text/plain", ""},
  };
  for (const auto& c : cases) {
    TMimeDecode2 decoder;
    MemoryStream stream("Content-Type: " + std::string(c.content_type) + "\r\n\r\nbody\r\n");
    decoder.DecodeStream(stream);
    EXPECT_EQ(decoder.BoundaryLine(), c.boundary_line) << c.content_type;
  }
}

TEST(MimeDecode2Test, TransferDecodingsFollowTheirOwnRules) {
  // Both decoders get the same line. In base64 "=" flushes the bits gathered so far: "QQ=" gives
  // 12 bits and thus one byte, "A", and "QUJD" after it gives "ABC". A single letter before "="
  // holds only 6 bits and gives nothing, so "a=ZZ=4" yields just the "e" from "ZZ". In
  // quoted-printable an "=" without two hex digits after it stays as it is, unless it ends the
  // line.
  const struct {
    const char* line;
    std::string base64;
    std::string quoted_printable;
  } cases[] = {
      {"QUJD", "ABC", "QUJD"},
      {"QUI=", "AB", "QUI"},  // a lone "=" at the end is a soft line break
      {"QQ==", "A", "QQ="},
      {"QQ=QUJD", "AABC", "QQ=QUJD"},  // "=" ends a group early; decoding goes on after it
      {"QU JD", "A", "QU JD"},         // base64 stops at a blank
      {"QU*JD", "ABC", "QU*JD"},
      {"=3D=3d=c3=A9", "\xDC\xDDs\x03", "==\xC3\xA9"},
      {"a=ZZ=4", "e", "a=ZZ=4"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string base64, quoted;
    DecodeBase64Line2(c.line, base64);
    DecodeQuotedPrintableLine2(c.line, quoted);
    EXPECT_EQ(base64, c.base64) << c.line;
    EXPECT_EQ(quoted, c.quoted_printable) << c.line;
  }
}

// Bytes made as they are read: a header, one long line of "a", and a short last line.
class TLongLineStream : public Stream {
 public:
  TLongLineStream(std::size_t long_line, const std::string& line_end)
      : head_("Subject: long\r\n\r\n"), tail_(line_end + "end" + line_end), long_(long_line) {}

  // Bytes are computed from the position, so the 50 million byte line never has to exist in
  // memory. A count of 0 is returned once everything has been read.
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t size = static_cast<std::size_t>(Size());
    // The position never passes the size, so this unsigned subtraction cannot wrap around.
    count = std::min(count, size - position_);
    auto* out = static_cast<char*>(buffer);
    for (std::size_t i = 0; i < count; ++i, ++position_) {
      if (position_ < head_.size())
        out[i] = head_[position_];
      else if (position_ < head_.size() + long_)
        out[i] = 'a';
      else
        out[i] = tail_[position_ - head_.size() - long_];
    }
    return count;
  }
  std::size_t Write(const void*, std::size_t) override { return 0; }
  // The position is not moved, so this stream only suits a reader that goes straight through from
  // start to end.
  std::int64_t Seek(std::int64_t offset, SeekOrigin) override { return offset; }
  std::int64_t Size() const override {
    return static_cast<std::int64_t>(head_.size() + long_ + tail_.size());
  }
  void SetSize(std::int64_t) override {}

 private:
  std::string head_, tail_;
  std::size_t long_;
  std::size_t position_ = 0;
};

TEST(MimeDecode2Test, LinesLongerThanTheCapArriveInPiecesWithExactOffsets) {
  constexpr std::size_t cap = TMimeDecode2::kMaxLine;
  // The first rows sit around the cap: a line of exactly the cap stays whole, and one more byte
  // makes a second piece of length 1. The last row lists no pieces; for it only the cap, the
  // offsets and the buffer size are checked.
  const struct {
    std::size_t length;
    std::vector<std::size_t> pieces;
  } cases[] = {
      {cap - 1, {cap - 1}},   {cap, {cap}}, {cap + 1, {cap, 1}}, {3 * cap + 5, {cap, cap, cap, 5}},
      {50 * 1000 * 1000, {}},
  };
  for (const auto& c : cases) {
    for (const std::string line_end : {"\r\n", "\n"}) {
      SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(line_end.size()));
      TLongLineStream stream(c.length, line_end);
      TMimeDecode2 decoder;
      std::vector<std::size_t> lengths;
      std::vector<std::int64_t> offsets;
      decoder.OnPartLine = [&](TMimeDecode2& d, const char* data, std::size_t length) {
        lengths.push_back(length);
        offsets.push_back(d.LineOffset());
        EXPECT_LE(length, cap);
        // The closing line "end" is 3 bytes long and must not be tested for "a"; the limit also
        // passes over the single-byte piece.
        if (length > 3) {
          EXPECT_EQ(std::string_view(data, length).find_first_not_of('a'), std::string_view::npos);
        }
      };
      decoder.DecodeStream(stream);
      // The two bytes above the cap leave room for a CRLF.
      EXPECT_LE(decoder.PeakBufferSize(), cap + 2);
      ASSERT_GE(lengths.size(), 2u);
      EXPECT_EQ(lengths.back(), 3u);  // "end"
      std::int64_t offset = 17;       // after the header
      // No line end lies between the pieces of one line, so each begins exactly where the one
      // before it stopped. The loop leaves out the last entry, "end".
      for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
        EXPECT_EQ(offsets[i], offset) << i;
        offset += static_cast<std::int64_t>(lengths[i]);
      }
      // The long line's own line end is counted only here, between its last piece and "end".
      EXPECT_EQ(offsets.back(), offset + static_cast<std::int64_t>(line_end.size()));
      if (!c.pieces.empty()) {
        // Takes "end" off, so that just the pieces of the long line are compared.
        lengths.pop_back();
        EXPECT_EQ(lengths, c.pieces);
      }
    }
  }
}

}  // namespace
}  // namespace tesser
