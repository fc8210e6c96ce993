#pragma once
// One mail account of a mail program on this machine, as detection finds it and re-routing stores it,
// with the small helpers the detectors share. Texts are fixed-width fields: a longer value is cut on
// assignment, never inside a UTF-8 sequence. Nothing here raises but as noted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Registry.h"
#include "platform/TextWidth.h"

namespace tesser {

// A text of at most Width bytes.
template <std::size_t Width>
class TWidthText {
 public:
  static constexpr std::size_t kWidth = Width;

  TWidthText() = default;
  explicit TWidthText(std::string_view text) : text_(CutToWidth(text, Width)) {}
  TWidthText& operator=(std::string_view text) {
    text_ = CutToWidth(text, Width);
    return *this;
  }

  const std::string& str() const { return text_; }
  operator std::string_view() const { return text_; }
  bool empty() const { return text_.empty(); }

  friend bool operator==(const TWidthText& a, const TWidthText& b) { return a.text_ == b.text_; }
  friend bool operator==(const TWidthText& a, std::string_view b) { return a.text_ == b; }

 private:
  std::string text_;
};

// Detection types: which kind of mail program a record describes.
inline constexpr std::uint8_t kDetectNetscapeNavigator = 1;
inline constexpr std::uint8_t kDetectExchange = 2;
inline constexpr std::uint8_t kDetectEudora = 3;
inline constexpr std::uint8_t kDetectPegasus = 4;
inline constexpr std::uint8_t kDetectCommunicator = 5;
inline constexpr std::uint8_t kDetectInternetMail = 6;
inline constexpr std::uint8_t kDetectEudoraPersonality = 7;
inline constexpr std::uint8_t kDetectOutlookExpress = 8;
inline constexpr std::uint8_t kDetectCalypso = 9;
inline constexpr std::uint8_t kDetectTurnPike = 10;
// The server record of a network installation, written by set-up.
inline constexpr std::uint8_t kDetectNetworkServer = 99;

// What the New fields hold for a server that has no local alias yet.
inline constexpr char kNotMapped[] = "Not Mapped";
// What the detectors put in a server field they found nothing for.
inline constexpr char kMissingServer[] = "ERROR";

struct TMailClientRecord {
  std::uint8_t DetectType = 0;
  bool IsClient = false;    // false: the server record of a network installation
  TWidthText<254> INIFile;  // settings file, registry key below HKEY_CURRENT_USER, or mailbox file
  TWidthText<80> Software;
  TWidthText<60> Name;
  TWidthText<120> Reply_Add;
  TWidthText<80> OrgPOP3;
  TWidthText<10> OrgPOP3Port;
  TWidthText<80> OrgSMTP;
  TWidthText<10> OrgSMTPPort;
  TWidthText<80> OrgIMAP;
  TWidthText<10> OrgIMAPPort;
  TWidthText<80> NewPOP3;  // "" without OrgPOP3, kNotMapped, or the local alias
  TWidthText<80> NewSMTP;
  TWidthText<80> NewIMAP;
  TWidthText<90> Persona;  // Eudora personality, TurnPike user file or Calypso-family mailbox password
  std::int32_t SubClient = 0;
  bool Active = false;  // re-routed to the proxy
};

// An empty record of a mail program on this machine (IsClient set).
TMailClientRecord NewClientRecord();

// The fixed Software label of a detection type ("Netscape Navigator" for 1, ...); "" for the types whose
// label names the account (4, 8, 9) and for unknown ones.
std::string_view DetectTypeLabel(std::uint8_t detect_type);
// "Pegasus Mail Client (" + name + ")", or "Pegasus Mail Client + (" + name + ")" for the registered
// folder's file.
std::string PegasusLabel(std::string_view name, bool registered_folder);
// Outlook Express with an account name, else Outlook under the key's last name; MSN for an MSN address.
std::string OutlookLabel(std::string_view account_name, std::string_view key_name, bool msn);
// Kind 1: Calypso ("MCS Dallas Calypso " with its blank); kind 2: the Letterbox client.
std::string_view CalypsoFamilyLabel(int kind);

// Drops one trailing "\" and then one leading "\" (the leading one only when more than one character
// is left).
std::string TrimRegPath(std::string_view path);
// The value of the open key as text, "" when it is missing or not a string.
std::string SafeReadRegString(const Registry& registry, std::string_view name);
// The value of the open key as an integer, 0 when it is missing or not an integer.
std::int32_t SafeReadRegInteger(const Registry& registry, std::string_view name);

// The text before the first ":"; "" without one.
std::string HostOf(std::string_view text);
// The text after the first ":"; "" without one.
std::string PortOf(std::string_view text);

}  // namespace tesser
