/*
 * Supplies the labels, registry reads and text splitting that the detection of mail programs
 * shares. The functions keep no state, and the two registry readers turn a registry exception into
 * an empty value, so one bad entry need not stop a detection run.
 */
#include "manager/MailClientRecord.h"

namespace tesser {

TMailClientRecord NewClientRecord() {
  TMailClientRecord record;
  record.IsClient = true;
  return record;
}

std::string_view DetectTypeLabel(std::uint8_t detect_type) {
  switch (detect_type) {
    case kDetectNetscapeNavigator:
      return "Netscape Navigator";
    case kDetectExchange:
      return "Microsoft Exchange Client";
    case kDetectEudora:
    case kDetectEudoraPersonality:
      return "Eudora";
    case kDetectCommunicator:
      return "Netscape Communicator";
    case kDetectInternetMail:
      return "MS Internet Mail";
    case kDetectTurnPike:
      return "TurnPike Mail Client";
    default:
      return "";
  }
}

std::string PegasusLabel(std::string_view name, bool registered_folder) {
  return std::string(registered_folder ? "Pegasus Mail Client + (" : "Pegasus Mail Client (") +
         std::string(name) + ")";
}

std::string OutlookLabel(std::string_view account_name, std::string_view key_name, bool msn) {
  const std::string name(account_name.empty() ? key_name : account_name);
  // The MSN form wins even when there is an account name; the name in brackets is still the
  // account's, or the key's without one.
  if (msn) return "MSN POP3 Outlook Client (" + name + ")";
  if (!account_name.empty()) return "MS Outlook Express/Outlook 98 Client (" + name + ")";
  return "Microsoft Outlook Client (" + name + ")";
}

std::string_view CalypsoFamilyLabel(int kind) {
  return kind == 2 ? "Letterbox Mail Client" : "MCS Dallas Calypso ";
}

std::string TrimRegPath(std::string_view path) {
  // The trailing backslash goes first, so a lone "\" becomes empty, while "\\" keeps one because
  // the second step needs more than one character.
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.size() > 1 && path.front() == '\\') path.remove_prefix(1);
  return std::string(path);
}

std::string SafeReadRegString(const Registry& registry, std::string_view name) {
  try {
    // Only registry exceptions are absorbed; others pass through to the caller.
    return registry.ReadString(name);
  } catch (const ERegistryException&) {
    return "";
  }
}

std::int32_t SafeReadRegInteger(const Registry& registry, std::string_view name) {
  try {
    // A missing value is answered without an exception; the handler is left for values of another
    // type and failed reads.
    if (!registry.ValueExists(name)) return 0;
    return registry.ReadInteger(name);
  } catch (const ERegistryException&) {
    return 0;
  }
}

std::string HostOf(std::string_view text) {
  const std::size_t colon = text.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(text.substr(0, colon));
}

std::string PortOf(std::string_view text) {
  // The split is at the first colon, so "a:b:c" gives "b:c" here and "a" from HostOf. Without a
  // colon both return an empty text, not the whole input.
  const std::size_t colon = text.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(text.substr(colon + 1));
}

}  // namespace tesser
