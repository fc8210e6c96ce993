/*
 * Each record starts as 2790 zero bytes, and the setters write at absolute offsets and return the
 * builder, so calls chain. Later writes overwrite earlier ones where they overlap. Qor and Dsa
 * return a filled builder by value, which a test can alter further before it reads Bytes().
 * Offsets are not checked, so a caller keeps each write inside the 2790 bytes.
 */
#pragma once
// Builds previous-version key records byte by byte, for the parser and migration tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tesser::testing {

class OldRecordBuilder {
 public:
  OldRecordBuilder() : bytes_(2790, 0) {}

  // One length byte, then the text: "Alice" at 0 puts 5 in byte 0 and the letters in bytes 1 to 5.
  // The length must fit a byte, so 255 is the longest text.
  OldRecordBuilder& ShortString(std::size_t offset, const std::string& text) {
    bytes_[offset] = static_cast<std::uint8_t>(text.size());
    return Raw(offset + 1, text);
  }
  OldRecordBuilder& Raw(std::size_t offset, const std::string& text) {
    std::memcpy(bytes_.data() + offset, text.data(), text.size());
    return *this;
  }
  OldRecordBuilder& Byte(std::size_t offset, std::uint8_t value) {
    bytes_[offset] = value;
    return *this;
  }
  OldRecordBuilder& Int32(std::size_t offset, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    // Lowest byte first on every host: 404 (0x194) is stored as 94 01 00 00.
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return *this;
  }
  OldRecordBuilder& Block(std::size_t offset, std::size_t length_field,
                          const std::vector<std::uint8_t>& block) {
    std::memcpy(bytes_.data() + offset, block.data(), block.size());
    return Int32(length_field, static_cast<std::int32_t>(block.size()));
  }

  // A QOR key with both blocks and two addresses.
  static OldRecordBuilder Qor(const std::string& key_id, const std::vector<std::uint8_t>& b1,
                              const std::vector<std::uint8_t>& b2) {
    OldRecordBuilder b;
    b.ShortString(0, "Alice").Byte(130, 2).ShortString(131, "Alice/" + key_id + ":Version 3.0");
    // Each block has 404 bytes before its length field: 212 to 615, then the length at 616; 620 to
    // 1023, then the length at 1024.
    b.Block(212, 616, b1).Block(620, 1024, b2);
    b.ShortString(1844, key_id)
        .ShortString(1874, "Version 3.0-2")
        .Raw(1915, "alice@example.com,al@example.com");
    b.Byte(2357, 1).Byte(2360, 1).Byte(2362, 0);
    b.ShortString(2404, "Signer")
        .ShortString(2505, "Corporate")
        .ShortString(2627, "SIG")
        .ShortString(2768, "0badf00d");
    return b;
  }

  // A DSA key whose plain key text stands at 1028.
  static OldRecordBuilder Dsa(const std::string& key_id, const std::string& key_text) {
    OldRecordBuilder b;
    // The key text has no length byte; only the zero fill after it marks its end.
    b.ShortString(0, "Bob").ShortString(131, "Bob DSA-" + key_id).Raw(1028, key_text);
    b.ShortString(1844, key_id).ShortString(1874, "DSA 1").Byte(2789, 1);
    return b;
  }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace tesser::testing
