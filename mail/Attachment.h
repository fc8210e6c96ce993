#pragma once
// Attachments: one item with its decoded data, and the owned list of them.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/Stream.h"

namespace tesser {

// Transfer encodings an attachment is written with.
enum TAttEncoding : std::uint8_t { aeSevenBit = 0, aeBase64 = 1, aeQuotedPrintable = 2 };

// The names the composer writes after "Content-Transfer-Encoding: ".
const char* AttEncodingName(std::uint8_t encoding);

class TmsAttItem {
 public:
  MemoryStream& Data() { return data_; }
  const MemoryStream& Data() const { return data_; }

  const std::string& FileName() const { return fileName_; }
  // Stores the name (cut to 255); a non-empty name also sets ContentType from its extension and the
  // Encoding: quoted-printable for text/plain, text/rtf and text/html, 7 bit for message/rfc822,
  // base64 for everything else.
  void SetFileName(std::string_view fileName);

  const std::string& ContentType() const { return contentType_; }
  void SetContentType(std::string_view contentType);

  std::uint8_t Encoding() const { return encoding_; }
  void SetEncoding(std::uint8_t encoding) { encoding_ = encoding; }

  // Copies data, type, encoding and the file name as it is (no derivation).
  void Assign(const TmsAttItem& source);

 private:
  MemoryStream data_;
  std::string fileName_;
  std::string contentType_;
  std::uint8_t encoding_ = aeSevenBit;
};

// An owned list of attachments; references stay valid while items are added.
class TmsAttList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // std::out_of_range for an index outside 0..Count()-1.
  TmsAttItem& Items(int index) { return items_.at(static_cast<std::size_t>(index)); }
  const TmsAttItem& Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  TmsAttItem& Add() { return items_.emplace_back(); }
  TmsAttItem& Add(TmsAttItem item) { return items_.emplace_back(std::move(item)); }
  void Clear() { items_.clear(); }
  void Assign(const TmsAttList& source);

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::deque<TmsAttItem> items_;
};

// The name an attachment from mail may have on disk: the part after the last "/" or "\", without
// control characters; "", "." and ".." become "att." + index.
std::string SafeAttachmentFileName(std::string_view fileName, int index);

}  // namespace tesser
