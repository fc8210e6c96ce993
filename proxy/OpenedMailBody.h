#pragma once
// The opened plaintext of a "MAIL" message, taken as the cipher writes it: the prepared message (a "SPIS"
// container or the message itself) and then, when the sender added one, the 58-byte trust stamp. The
// message goes on to the output as it comes, a container expanded on the way, so that no whole copy is
// held; the last 58 bytes wait until the end shows whether they are the stamp, and the tags that name the
// sender are looked for in passing.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SpisStream.h"
#include "engine/TrustStamp.h"
#include "platform/Stream.h"

namespace tesser {

// The sender named by the first "PKYI:", else the first "From: ", else the first "REPLY-TO: " of a
// message read in pieces: the rest of that line within 150 characters and, when it holds "<", what
// follows up to ">", without surrounding blanks.
class TSenderScan {
 public:
  void Feed(std::span<const std::uint8_t> bytes);
  std::optional<std::string> Sender() const;

 private:
  static constexpr std::size_t TextLength = 150;
  static constexpr std::array<std::string_view, 3> Tags = {"PKYI:", "From: ", "REPLY-TO: "};

  struct Found {
    bool found = false;
    std::string text;  // up to TextLength bytes after the tag
  };
  // The last bytes seen: one fewer than the longest tag ("REPLY-TO: ").
  static constexpr std::size_t Carry = 9;
  std::array<Found, Tags.size()> found_{};
  char carry_[Carry]{};
  std::size_t carry_size_ = 0;
};

// A write-only stream: Write takes the plaintext in order, Finish ends it. Reads, seeks other than asking
// the position, and size changes raise EStreamError.
class TOpenedMailBody : public Stream {
 public:
  // max_opened bounds an expanded container, as SpisExpand does.
  TOpenedMailBody(Stream& output, std::size_t max_opened);

  // Called when the message shows itself to be a container, before it is expanded.
  std::function<void()> OnContainer;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(taken_); }
  void SetSize(std::int64_t size) override;

  // The end of the plaintext: the stamp when its last 58 bytes are one (both markers in place), else they
  // belong to the message. ESpisContainer for a container that is not whole or not sound; a fault that
  // showed while writing (output beyond the stated size, say) is raised here too, and the rest of the
  // container was not written.
  std::optional<std::array<std::uint8_t, TrustStampSize>> Finish();

  // After Finish.
  bool Compressed() const { return expander_.has_value(); }
  // The container's size and its expanded size, for a compressed message.
  std::uint64_t ContainerSize() const { return expander_ ? expander_->Consumed() : 0; }
  std::uint64_t OpenedSize() const { return opened_; }
  std::optional<std::string> Sender() const { return scan_.Sender(); }

 private:
  // Bytes that are known to be the message, not the stamp.
  void Body(std::span<const std::uint8_t> bytes);
  void Emit(std::span<const std::uint8_t> bytes);
  void Decide();

  // The output with the sender scan in passing.
  class Tee : public Stream {
   public:
    explicit Tee(TOpenedMailBody& body) : body_(body) {}
    std::size_t Read(void*, std::size_t) override { throw EStreamError("Stream read error"); }
    std::size_t Write(const void* buffer, std::size_t count) override {
      body_.Emit({static_cast<const std::uint8_t*>(buffer), count});
      return count;
    }
    std::int64_t Seek(std::int64_t, SeekOrigin) override { throw EStreamError("Stream seek error"); }
    std::int64_t Size() const override { return 0; }
    void SetSize(std::int64_t) override { throw EStreamError("Stream size error"); }

   private:
    TOpenedMailBody& body_;
  };

  Stream& output_;
  std::size_t max_opened_;
  Tee tee_{*this};
  TSenderScan scan_;
  std::vector<std::uint8_t> held_;  // the last bytes, up to a stamp's length
  std::vector<std::uint8_t> head_;  // the first bytes of the message, until "SPIS" is told apart
  bool decided_ = false;
  std::optional<TSpisExpander> expander_;
  std::exception_ptr failure_;
  std::uint64_t taken_ = 0;
  std::uint64_t opened_ = 0;
};

}  // namespace tesser
