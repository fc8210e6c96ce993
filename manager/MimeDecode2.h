#pragma once
// TMimeDecode2: a line-oriented decoder of a "multipart/mixed" message for the content scanner. It hands
// on the header, each part's header and each part's lines, decoded by their transfer encoding, through
// nine events fired by nine overridable operations. Lines are capped at kMaxLine bytes: a longer one is
// handed on in pieces of the cap, each with its own offset, so memory stays bounded whatever the input.
//
// DecodeFile raises EFOpenError when the file cannot be opened; both calls pass on the stream's read
// errors and whatever an event handler raises. Nothing else in the input is an error.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Stream.h"

namespace tesser {

class TMimeDecode2 {
 public:
  using TNotifyEvent = std::function<void(TMimeDecode2& sender)>;
  using TLineEvent = std::function<void(TMimeDecode2& sender, const char* data, std::size_t length)>;

  static constexpr std::size_t kFirstBufferSize = 2048;
  static constexpr std::size_t kMaxLine = std::size_t{1} << 20;

  TMimeDecode2() = default;
  virtual ~TMimeDecode2() = default;
  TMimeDecode2(const TMimeDecode2&) = delete;
  TMimeDecode2& operator=(const TMimeDecode2&) = delete;

  void DecodeFile(const std::string& path);
  void DecodeStream(Stream& input);

  // The events, in the order they are published; an unset one is skipped.
  TNotifyEvent OnHeaderBegin;
  TNotifyEvent OnHeaderLine;
  TNotifyEvent OnHeaderEnd;
  TNotifyEvent OnPartHeaderBegin;
  TNotifyEvent OnPartHeaderLine;
  TNotifyEvent OnPartHeaderEnd;
  TNotifyEvent OnPartBegin;
  TLineEvent OnPartLine;
  TNotifyEvent OnPartEnd;

  // The message header's values: the text after the name's colon and blanks; the content type and MIME
  // version as their first token in lower case.
  const std::string& HdrFrom() const { return hdr_from_; }
  const std::string& HdrTo() const { return hdr_to_; }
  const std::string& HdrSubject() const { return hdr_subject_; }
  const std::string& HdrDate() const { return hdr_date_; }
  const std::string& HdrContentType() const { return hdr_content_type_; }
  const std::string& HdrMimeVersion() const { return hdr_mime_version_; }
  // "--" + the boundary of a "multipart/mixed" message; empty for a single body.
  const std::string& BoundaryLine() const { return boundary_line_; }

  // The part being decoded: its number from 1, and its header's values (types in lower case).
  int PartIndex() const { return part_index_; }
  const std::string& PartType() const { return part_type_; }
  const std::string& PartTransferEncoding() const { return part_transfer_encoding_; }
  const std::string& PartDispositionType() const { return part_disposition_type_; }
  const std::string& PartNameParam() const { return part_name_param_; }
  const std::string& PartCharsetParam() const { return part_charset_param_; }
  const std::string& PartFileNameParam() const { return part_file_name_param_; }

  // Decoded part data is also written here while it is set (not owned).
  Stream* OutputStream() const { return output_stream_; }
  void SetOutputStream(Stream* stream) { output_stream_ = stream; }

  // The input offset of the line being handled; the input's size once the input has ended.
  std::int64_t LineOffset() const { return line_offset_; }
  // The most the line buffer held at once in the last decode: never above kMaxLine.
  std::size_t PeakBufferSize() const { return peak_buffer_size_; }

 protected:
  virtual void FireHeaderBegin();
  virtual void FireHeaderLine();
  virtual void FireHeaderEnd();
  virtual void FirePartHeaderBegin();
  virtual void FirePartHeaderLine();
  virtual void FirePartHeaderEnd();
  virtual void FirePartBegin();
  virtual void FirePartLine(const char* data, std::size_t length);
  virtual void FirePartEnd();

 private:
  enum class State { MessageHeader, SingleBody, Preamble, PartHeader, PartBody };

  void Reset();
  // Each physical line, without its terminator, and where it begins.
  void HandlePhysicalLine(std::string_view line, std::size_t terminator, std::int64_t offset);
  // Header lines after unfolding.
  void HandleLine(std::string_view line);
  void FlushHeaderLine();
  void MessageHeaderLine(std::string_view line);
  void PartHeaderLine(std::string_view line);
  void BodyLine(std::string_view line);
  void PartData(const char* data, std::size_t length);
  void ClearPartFields();
  void Fire(const TNotifyEvent& event);

  State state_ = State::MessageHeader;
  bool header_begun_ = false;
  bool part_begun_ = false;
  // A header line waiting to learn whether the next line continues it.
  std::string held_line_;
  std::int64_t held_offset_ = 0;
  std::size_t held_terminator_ = 0;
  bool holding_ = false;
  std::string decoded_;

  std::string hdr_from_, hdr_to_, hdr_subject_, hdr_date_, hdr_content_type_, hdr_mime_version_;
  std::string boundary_line_;
  int part_index_ = 0;
  std::string part_type_, part_transfer_encoding_, part_disposition_type_;
  std::string part_name_param_, part_charset_param_, part_file_name_param_;
  Stream* output_stream_ = nullptr;
  std::int64_t line_offset_ = 0;
  std::size_t peak_buffer_size_ = 0;
};

// The transfer decodings of the decoder, one line at a time (appended to out). Base64 takes groups of four
// characters until the line's end or a blank, "=" ending a group early, and skips other characters;
// quoted-printable turns "=" and two hex digits of either case into one byte and drops a lone "=" at the
// line's end.
void DecodeBase64Line2(std::string_view line, std::string& out);
void DecodeQuotedPrintableLine2(std::string_view line, std::string& out);

}  // namespace tesser
