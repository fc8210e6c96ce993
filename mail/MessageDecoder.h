#pragma once
// Reads RFC 822/MIME text into a TmsMessage: plain text, uuencoded blocks, a single-part attachment,
// multipart/mixed, multipart/alternative and one alternative nested inside mixed. A parse error never
// loses the input: the message then explains it in its body and carries the whole input as
// "original.eml".
#include <string>
#include <vector>

#include "mail/Headers.h"
#include "mail/LineStream.h"
#include "platform/Stream.h"

namespace tesser {

class TmsMessage;
class TmsAttItem;

class TmsMessageDecoder {
 public:
  // Copies the whole input, from its beginning.
  explicit TmsMessageDecoder(Stream& input);

  // Fills message (without clearing it first). Errors in the top-level header block, such as an
  // unreadable From address, reach the caller; every later failure ends in the error fallback.
  void DecodeMessage(TmsMessage& message);

  // Clears lines and adds the lines up to the first empty line or the end of the input.
  void ReadHeaderBlock(TmsHeaders& lines);

 private:
  void HandleHeaders();
  void DecodeMime();
  void DecodeMultipart();
  void DecodeSinglePartAttachment();
  void DecodeTextBody();
  void DecodePlainMessage();
  void ErrorFallback(const std::string& text);

  // Reads the data lines of a part up to a line beginning with the separator (or the end of the input)
  // and returns that line.
  std::string ReadPartData(TmsAttItem& item, int encoding, bool uuencoded);
  void SkipTo(const std::string& separator, bool exact, int missingError);
  void AddAttachment(TmsAttItem item);
  std::string NextLine() { return lines_.NextLine(); }
  bool EndReached() const { return lines_.EndReached(); }

  TLineStream lines_;
  TmsHeaders topHeaders_;
  TmsHeaders partHeaders_;
  TmsMessage* message_ = nullptr;
  std::string separator_;
  std::string outerSeparator_;
  bool nestedAlternative_ = false;
  bool topAlternative_ = false;
  int recipientsBefore_ = 0;
  int ccBefore_ = 0;
};

}  // namespace tesser
