#pragma once
// Reads RFC 822/MIME text into a TmsMessage: plain text, uuencoded blocks, a single-part attachment, and
// multiparts nested to any depth up to kMaxMultipartDepth (mixed, alternative, related and the like).
// In a multipart the first text/plain part that is no attachment is the body (the first such
// text/html part when there is none), in any transfer encoding; every other part is an attachment.
// Mail in SMTP transmission form reads with its lines as written. A parse error never loses the input:
// the message then explains it in its body and carries the whole input as "original.eml".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/Headers.h"
#include "mail/LineStream.h"
#include "platform/Stream.h"

namespace tesser {

class TmsMessage;
class TmsAttItem;

class TmsMessageDecoder {
 public:
  // Multiparts nested deeper than this are kept whole, as one attachment of their own.
  static constexpr std::size_t kMaxMultipartDepth = 32;
  // The largest input read when the caller names no cap of its own.
  static constexpr std::size_t kDefaultMaxInput = std::size_t{128} << 20;

  // Copies the whole input, from its beginning. An input larger than max_input raises EMessageTooLarge
  // ("Message of N bytes is larger than the limit of M bytes") before anything is copied. Decoding holds
  // about twice the input besides the input itself: the copy and the message made from it.
  explicit TmsMessageDecoder(Stream& input, std::size_t max_input = kDefaultMaxInput);

  // Fills message (without clearing it first). A failure inside the top-level header block, such as
  // an unreadable address, does not stop the message: the address keeps its text. Every failure of
  // the content ends in the error fallback; nothing of the input is lost.
  void DecodeMessage(TmsMessage& message);

  // Clears lines and adds the lines up to the first empty line or the end of the input.
  void ReadHeaderBlock(TmsHeaders& lines);

 private:
  struct Level;
  struct Leaf;
  struct Boundary {
    std::size_t level;  // index into the open levels
    bool closing;       // "--" after the separator
  };

  void HandleHeaders();
  void DecodeMime();
  void DecodeMultipart();
  void DecodeSinglePartAttachment();
  void DecodeTextBody();
  void DecodePlainMessage();
  void ErrorFallback(const std::string& text);

  // The open level whose separator (or closing line) the line is, innermost first.
  static std::optional<Boundary> BoundaryOf(std::string_view line, const std::vector<Level>& levels);
  // Skips to the first separator of the innermost level.
  void OpenLevel(const std::vector<Level>& levels);
  // The header block of a part; a boundary line ends it and is read again as the next line.
  void ReadPartHeaders(const std::vector<Level>& levels);
  // Reads and decodes one part's data up to a boundary line of any open level or the end of the input.
  std::optional<Boundary> ReadLeaf(const std::vector<Level>& levels, Leaf& leaf);
  // Closes the levels the boundary ends and moves to the next part; false when the multipart is done.
  bool MoveToNextPart(std::vector<Level>& levels, std::optional<Boundary> boundary);
  // Takes the body out of the leaves and adds the others as attachments.
  void TakeLeaves(std::vector<Leaf>& leaves);

  std::string NextLine();
  // The top-level header lines, as the message keeps them.
  const TmsHeaders& TopHeaders() const;
  bool EndReached() const { return lines_.EndReached() && !held_; }

  TLineStream lines_;
  std::optional<std::string> held_;  // a line read ahead, handed out next
  TmsHeaders partHeaders_;
  TmsMessage* message_ = nullptr;
  int recipientsBefore_ = 0;
  int ccBefore_ = 0;
};

}  // namespace tesser
