#pragma once
// TSessionRecord: who is logged on, as the programs hand it to the engine and as the shared block
// "xpslg" carries it between programs. Its 172-byte form is fixed, little-endian:
//   0   length byte and up to 80 bytes of the user name
//   81  length byte and up to 80 bytes of the password (after a logon, the form that passed)
//   162 two bytes of padding, zero
//   164 logon time, an 8-byte IEEE double (TDateTime)
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/DateTime.h"

namespace tesser {

struct TSessionRecord {
  static constexpr std::size_t Size = 172;
  static constexpr std::size_t MaxText = 80;
  static constexpr std::size_t NameOffset = 0;
  static constexpr std::size_t PasswordOffset = 81;
  static constexpr std::size_t PaddingOffset = 162;
  static constexpr std::size_t TimeOffset = 164;

  std::string Name;
  std::string Password;
  TDateTime Time = 0;

  TSessionRecord() = default;
  TSessionRecord(std::string name, std::string password, TDateTime time = 0)
      : Name(std::move(name)), Password(std::move(password)), Time(time) {}
  TSessionRecord(const TSessionRecord&) = default;
  TSessionRecord& operator=(const TSessionRecord&) = default;
  TSessionRecord(TSessionRecord&&) = default;
  TSessionRecord& operator=(TSessionRecord&&) = default;
  // The password form opens every key block of the user, so it does not outlive the record.
  ~TSessionRecord();

  // Name and password emptied (the password overwritten), time 0.
  void Clear();

  // Name and password cut to 80 bytes at a UTF-8 boundary.
  std::array<std::uint8_t, Size> ToBytes() const;
  // Length bytes over 80 are read as 80.
  static TSessionRecord FromBytes(std::span<const std::uint8_t, Size> bytes);

  bool operator==(const TSessionRecord&) const = default;
};

}  // namespace tesser
