/*
 * Finds mail accounts kept in INI files and switches their servers. DetectTurnPike fills a base
 * record from each connection file and copies it for every numbered user file beside it, so the
 * users of one installation share INIFile and the original servers. SetTurnPike and
 * RestoreTurnPike both write through WriteServers into that shared file, so a change made for one
 * account holds for all users of the installation.
 */
#include "manager/TurnPikeClient.h"

#include <optional>
#include <string>

#include "manager/FileClientFiles.h"
#include "platform/IniFile.h"

namespace tesser {
namespace {

constexpr char kWinsock[] = "MAIL WINSOCK";
constexpr char kMailbox[] = "DESKMAIL Mailbox";
constexpr int kMaxUsers = 999;  // three digits

// "Name <user@host>" gives "user@host".
std::string ReplyAddress(std::string text) {
  // The text up to "<" goes first, then everything from ">" on. An address without brackets comes
  // back unchanged.
  if (const std::size_t open = text.find('<'); open != std::string::npos) text.erase(0, open + 1);
  if (const std::size_t close = text.find('>'); close != std::string::npos) text.erase(close);
  return text;
}

void WriteServers(TClientContext& context, const TMailClientRecord& record, const std::string& pop3,
                  const std::string& smtp) {
  const std::optional<std::string> host = ExistingHostFile(context, record.INIFile);
  if (!host) return;
  IniFile ini(*host);
  if (!ini.SectionExists(kWinsock)) return;
  // An empty value leaves its entry as it is, so either server can be changed alone.
  if (!pop3.empty()) ini.WriteString(kWinsock, "Server", pop3);
  if (!smtp.empty()) ini.WriteString(kWinsock, "Gateway", smtp);
}

}  // namespace

void DetectTurnPike(TClientContext& context) {
  for (const std::string& file : FindSettingsFiles(context, "Connect.ini")) {
    // Declared outside the try block because the user loop below copies it.
    TMailClientRecord base = NewClientRecord();
    try {
      const std::optional<std::string> host = ExistingHostFile(context, file);
      if (!host) continue;
      const IniFile ini(*host);
      if (ini.ReadString(kWinsock, "Incoming", kMissingServer) != "POP3") continue;
      // The name is kept as it was found, not as the host path; WriteServers resolves it again.
      base.INIFile = file;
      base.DetectType = kDetectTurnPike;
      base.Software = DetectTypeLabel(kDetectTurnPike);
      base.OrgPOP3 = ini.ReadString(kWinsock, "Server", kMissingServer);
      base.OrgSMTP = ini.ReadString(kWinsock, "Gateway", kMissingServer);
    } catch (const std::exception&) {
      continue;
    }
    const std::string folder = WinFolderOf(file);
    for (int n = 1; n <= kMaxUsers; ++n) {
      std::string user = std::to_string(n);
      // 7 becomes "007". The count is unsigned, so a limit above 999 would make 3 - user.size()
      // wrap around.
      user.insert(0, 3 - user.size(), '0');
      const std::string user_file = folder + "\\User" + user + "\\Turnpike.ini";
      const std::optional<std::string> user_host = ExistingHostFile(context, user_file);
      // The first missing number ends the search: with User001 and User003 only the first is
      // reported.
      if (!user_host) break;
      try {
        const IniFile ini(*user_host);
        TMailClientRecord record = base;
        // INIFile is the same for all users of the installation; Persona tells their records
        // apart.
        record.Persona = user_file;
        record.Name = ini.ReadString(kMailbox, "UserName", "No Name");
        record.Reply_Add = ReplyAddress(ini.ReadString(kMailbox, "ReplyTo", ""));
        // Added last, so a file that raises midway leaves no half-filled record in the list.
        context.ClientList().push_back(std::move(record));
      } catch (const std::exception&) {
        // A user file that does not parse gives no record; the next user may still be sound.
      }
    }
  }
}

void SetTurnPike(TClientContext& context, TMailClientRecord& record, int) {
  WriteServers(context, record, ValueToPut(record.NewPOP3), ValueToPut(record.NewSMTP));
}

void RestoreTurnPike(TClientContext& context, TMailClientRecord& record) {
  WriteServers(context, record, record.OrgPOP3.str(), record.OrgSMTP.str());
}

}  // namespace tesser
