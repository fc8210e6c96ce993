/*
 * Splits plaintext that arrives in pieces of any size into the message and a possible trailing
 * stamp. Write holds back a tail and hands the rest to Body, which gathers four bytes so that
 * Decide can choose between plain copying and the expander. Both routes end in Emit, the
 * expander's through tee_, so scan, output and count see the same bytes. Finish comes last: it
 * settles the tail and raises a fault that was only stored until then.
 */
#include "proxy/OpenedMailBody.h"

#include <algorithm>
#include <cstring>

namespace tesser {

// ---- TSenderScan

void TSenderScan::Feed(std::span<const std::uint8_t> bytes) {
  const std::string_view chunk(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Texts of tags found earlier go on into these bytes.
  for (Found& f : found_)
    if (f.found && f.text.size() < TextLength) f.text += chunk.substr(0, TextLength - f.text.size());

  // A tag that begins in the bytes kept from before and ends in these.
  char joined[2 * Carry];
  std::memcpy(joined, carry_, carry_size_);
  const std::size_t head = std::min(chunk.size(), Carry);
  std::memcpy(joined + carry_size_, chunk.data(), head);
  const std::string_view boundary(joined, carry_size_ + head);
  for (std::size_t i = 0; i < Tags.size(); ++i) {
    Found& f = found_[i];
    if (f.found) continue;
    const std::string_view tag = Tags[i];
    std::size_t end = std::string_view::npos;
    // Only a match across the join counts here; one wholly inside the new bytes is left to the
    // search below. With "xxxFrom" carried (7 bytes) and ": a" new, at is 3 and 3 + 6 = 9 exceeds
    // 7, so end is 2 and the text starts at "a".
    if (const std::size_t at = boundary.find(tag);
        at != std::string_view::npos && at < carry_size_ && at + tag.size() > carry_size_)
      end = at + tag.size() - carry_size_;
    else if (const std::size_t in = chunk.find(tag); in != std::string_view::npos)
      end = in + tag.size();
    if (end == std::string_view::npos) continue;
    f.found = true;
    f.text = std::string(chunk.substr(end, TextLength));
  }
  // Keep the last Carry bytes seen.
  const std::string_view last = chunk.size() >= Carry ? chunk.substr(chunk.size() - Carry) : boundary;
  // After a chunk shorter than Carry the tail comes from the joined bytes, so a tag spread over
  // several tiny chunks is still found.
  const std::size_t keep = std::min(last.size(), Carry);
  std::memmove(carry_, last.data() + last.size() - keep, keep);
  carry_size_ = keep;
}

std::optional<std::string> TSenderScan::Sender() const {
  for (const Found& f : found_) {
    if (!f.found) continue;
    std::string_view text = f.text;
    text = text.substr(0, text.find_first_of("\r\n"));
    if (const std::size_t open = text.find('<'); open != std::string_view::npos) {
      text.remove_prefix(open + 1);
      // Without a closing ">" the find gives npos and the whole rest is kept.
      text = text.substr(0, text.find('>'));
    }
    const std::size_t first = text.find_first_not_of(" \t");
    // A tag with only blanks after it answers with an empty name and ends the search; nullopt
    // means that no tag was seen.
    if (first == std::string_view::npos) return std::string();
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
  }
  return std::nullopt;
}

// ---- TOpenedMailBody

TOpenedMailBody::TOpenedMailBody(Stream& output, std::size_t max_opened)
    : output_(output), max_opened_(max_opened) {
  held_.reserve(2 * TrustStampSize);
}

std::size_t TOpenedMailBody::Read(void*, std::size_t) { throw EStreamError("Stream read error"); }

std::int64_t TOpenedMailBody::Seek(std::int64_t offset, SeekOrigin origin) {
  if (offset != 0 || origin != SeekOrigin::Current) throw EStreamError("Stream seek error");
  return static_cast<std::int64_t>(taken_);
}

void TOpenedMailBody::SetSize(std::int64_t) { throw EStreamError("Stream size error"); }

std::size_t TOpenedMailBody::Write(const void* buffer, std::size_t count) {
  const std::span<const std::uint8_t> data(static_cast<const std::uint8_t*>(buffer), count);
  taken_ += count;
  // All but the last 58 bytes seen are the message.
  const std::size_t total = held_.size() + count;
  if (total <= TrustStampSize) {
    held_.insert(held_.end(), data.begin(), data.end());
    return count;
  }
  // With 58 bytes held and 100 new ones, release is 100: the 58 held go out first, then 42 of the
  // new, and the last 58 are held.
  const std::size_t release = total - TrustStampSize;
  const std::size_t from_held = std::min(release, held_.size());
  Body(std::span(held_).first(from_held));
  Body(data.first(release - from_held));
  // Erased only now, because Body was given a view into held_.
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(from_held));
  held_.insert(held_.end(), data.begin() + static_cast<std::ptrdiff_t>(release - from_held), data.end());
  return count;
}

void TOpenedMailBody::Body(std::span<const std::uint8_t> bytes) {
  if (!decided_) {
    const std::size_t part = std::min(bytes.size(), 4 - head_.size());
    head_.insert(head_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(part));
    bytes = bytes.subspan(part);
    if (head_.size() < 4) return;
    Decide();
  }
  if (bytes.empty() || failure_) return;
  if (!expander_) return Emit(bytes);
  // The cipher goes on to the end; the fault waits for Finish.
  try {
    expander_->Feed(bytes);  // what follows a container is no part of the message
  } catch (const ESpisContainer&) {
    // Other exceptions, such as one raised by the output, are not held back and leave Write at
    // once.
    failure_ = std::current_exception();
  }
}

void TOpenedMailBody::Decide() {
  decided_ = true;
  if (BeginsWithSpis(head_)) {
    expander_.emplace(tee_, max_opened_);
    if (OnContainer) OnContainer();
    try {
      expander_->Feed(head_);
    } catch (const ESpisContainer&) {
      failure_ = std::current_exception();
    }
  } else {
    Emit(head_);
  }
}

void TOpenedMailBody::Emit(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  scan_.Feed(bytes);
  output_.WriteBuffer(bytes);
  opened_ += bytes.size();
}

std::optional<std::array<std::uint8_t, TrustStampSize>> TOpenedMailBody::Finish() {
  std::optional<std::array<std::uint8_t, TrustStampSize>> stamp;
  // Both markers: a message without a stamp that happens to hold "T3" there keeps its last bytes.
  if (held_.size() == TrustStampSize && held_[0] == 'T' && held_[1] == '3' && held_[55] == '3' &&
      held_[56] == 'T') {
    stamp.emplace();
    std::copy(held_.begin(), held_.end(), stamp->begin());
  } else {
    Body(held_);
  }
  held_.clear();
  // A message under four bytes never filled head_, so the choice is made here and its few bytes
  // are still written.
  if (!decided_) Decide();
  if (failure_) std::rethrow_exception(failure_);
  if (expander_) expander_->Finish();
  return stamp;
}

}  // namespace tesser
