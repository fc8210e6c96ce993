#pragma once
// Writes a TmsMessage as RFC 822/MIME text (or as plain text with uuencoded attachments for meUU).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Stream.h"

namespace tesser {

class TmsMessage;
class TmsAttItem;
class TmsAddressList;

class TmsMessageEncoder {
 public:
  // Draws a number below bound; the default is seeded by the operating system.
  using RandomSource = std::function<unsigned(unsigned bound)>;

  // Prepares the body: a body line "." becomes ".." in the message itself; lines of 256 characters or
  // more, or the ISO-8859 character set, make the body quoted-printable.
  explicit TmsMessageEncoder(TmsMessage& message);

  // Writes the whole message from position 0 of target and cuts anything after it.
  void EncodeMessage(Stream& target);

  // Eight digits 0 to 8.
  std::string MakeBoundary();
  void SetRandomSource(RandomSource random) { random_ = std::move(random); }

 private:
  void WriteLine(std::string_view line);
  void Flush();
  void WriteHeaders();
  void WriteAddressLines(std::string_view label, const TmsAddressList& list);
  void WriteTextTypeLines();
  void WritePlainBody();
  void WriteSingleAttachmentBody();
  void WriteHtmlRtfBody();
  void WriteMultipartBody(bool alternative);
  void WriteUUBody();
  void WriteAttachmentData(const TmsAttItem& item);
  void WriteSeparator(std::string_view boundary);

  TmsMessage& message_;
  Stream* target_ = nullptr;
  std::string pending_;             // written lines not yet handed to the stream
  std::vector<std::string> lines_;  // the prepared body
  bool longLines_ = false;
  RandomSource random_;
};

}  // namespace tesser
