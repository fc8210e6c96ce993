#pragma once
// What the receiving side learns from a message's trust stamp and how it judges it: the authentication
// record, the comparison of stamp and trust entry, and the report texts shown to the user.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/TrustStamp.h"

namespace tesser {

struct TAuthRecord {
  std::array<char, 8> SenderKeyId{};              // from the received stamp
  std::array<char, 8> RecipientKeyId{};           // from the received stamp
  std::array<std::uint8_t, 21> ReceivedDigest{};  // 20 bytes and a zero
  std::array<char, 15> ReceivedCode{};            // trust code, 14 characters and a zero
  std::array<std::uint8_t, 21> MessageDigest{};   // SHA-1 of the opened message, and a zero
  std::array<char, 15> StoredCode{};              // from the trust file, else the received code
  std::string SenderAddress;                      // up to 255 characters
  std::string RecipientAddress;                   // up to 255 characters
  std::uint8_t EntryMissing = 0;                  // 1: the trust file held no entry for the pair
  std::array<char, 3> StartMarker{};              // "T3" and a zero
  std::array<char, 3> EndMarker{};                // "3T" and a zero
};

// The characters of a fixed-width field up to its first zero.
template <std::size_t N>
std::string FieldText(const std::array<char, N>& field) {
  std::size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field.data(), length);
}

// Copies the stamp's key IDs, digest, code and markers into the record; its other fields stay.
void ReadTrustStamp(std::span<const std::uint8_t, TrustStampSize> stamp, TAuthRecord& record);

// 255 when the markers are not "T3" and "3T"; else 2 when the received digest equals the message digest,
// plus 1 when the received code equals the stored code.
std::uint8_t CompareTrustStamps(const TAuthRecord& record);

// The authentication report before a message has been judged.
inline constexpr char kUnjudgedAuthReport[] = "Encrypted Message.\r\nUnable to authenticate message";

// The report for an authentication result and the sender's address.
std::string AuthReportText(std::uint8_t result, std::string_view sender);

}  // namespace tesser
