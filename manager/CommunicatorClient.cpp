/*
 * Builds account records from the prefs.js files found and rewrites the server lines in those
 * files for the aliases or back. Reading and rewriting share MapLines: detection collects values
 * from the lines and drops the resulting text, while RewritePrefs keeps it. Setting and restoring
 * differ by one flag, which decides whether the record's New or Org servers go in. The whole new
 * text is built in memory first and is handed over for writing when it differs from the current
 * one.
 */
#include "manager/CommunicatorClient.h"

#include <optional>
#include <string>

#include "manager/FileClientFiles.h"
#include "platform/SettingsFile.h"

namespace tesser {
namespace {

// The closing quote after the name is part of the match, so a longer preference name that merely
// starts the same way is not taken for this one.
constexpr std::string_view kSmtpPref = "user_pref(\"network.hosts.smtp_server\"";
constexpr std::string_view kPop3Pref = "user_pref(\"network.hosts.pop_server\"";
constexpr std::string_view kImapPref = "user_pref(\"network.hosts.imap_servers\"";
constexpr std::string_view kSentPref = "user_pref(\"mail.imap_sentmail_path\"";
constexpr std::string_view kReplyPref = "user_pref(\"mail.identity.reply_to\"";
constexpr std::string_view kNamePref = "user_pref(\"mail.identity.username\"";
constexpr std::string_view kEmailPref = "user_pref(\"mail.identity.useremail\"";
// Left open after the dot, unlike the others, because the server's name follows and is part of the
// preference name.
constexpr std::string_view kImapServerPref = "user_pref(\"mail.imap.server.";

bool Contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

// Calls each(line) for every line without its line end, and gives the text back with each line
// replaced by what each returns, line ends as they were.
template <class Each>
std::string MapLines(std::string_view text, Each each) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t body_end = end == std::string_view::npos ? text.size() : end;
    // Moves the CR out of the line and into its end, which is copied unchanged below. In "a\r\nb"
    // the LF is at 2, so the body ends at 1 and the next line starts at 3. The test against start
    // keeps an empty line from looking at the character before it.
    if (body_end > start && text[body_end - 1] == '\r') --body_end;
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    out += each(text.substr(start, body_end - start));
    out += text.substr(body_end, next - body_end);
    start = next;
  }
  return out;
}

// The servers one direction puts in.
struct TPrefsValues {
  std::string smtp, pop3, imap;
  std::string imap_from;  // the IMAP server name that mail.imap.server. lines hold now
  bool reroute;
};

// The first matching preference decides, and the whole line is rebuilt, so other text on it is
// dropped. An empty server value leaves the line as it is rather than writing an empty server.
std::string RewriteLine(std::string_view line, const TPrefsValues& v) {
  if (Contains(line, kSmtpPref))
    return v.smtp.empty() ? std::string(line)
                          : "user_pref(\"network.hosts.smtp_server\", \"" + v.smtp + "\");";
  if (Contains(line, kPop3Pref))
    return v.pop3.empty() ? std::string(line)
                          : "user_pref(\"network.hosts.pop_server\", \"" + v.pop3 + "\");";
  if (Contains(line, kImapPref)) {
    if (v.imap.empty()) return std::string(line);
    // The program's own form, which has no semicolon on re-routing.
    return "user_pref(\"network.hosts.imap_servers\", \"" + v.imap + (v.reroute ? "\")" : "\");");
  }
  if (Contains(line, kSentPref))
    return v.imap.empty() ? std::string(line)
                          : "user_pref(\"mail.imap_sentmail_path\", \"IMAP://" + v.imap + "\")";
  if (!v.imap.empty() && !v.imap_from.empty()) {
    // Only the server's own preferences: its name must end where the next name part begins.
    const std::string from = std::string(kImapServerPref) + v.imap_from + ".";
    // The last character of the searched text, the dot, is kept as the start of the remainder.
    // With "old" replaced by "new", mail.imap.server.old.userName becomes
    // mail.imap.server.new.userName, while mail.imap.server.older.userName does not match.
    if (const std::size_t at = line.find(from); at != std::string_view::npos)
      return std::string(line.substr(0, at)) + std::string(kImapServerPref) + v.imap +
             std::string(line.substr(at + from.size() - 1));
  }
  return std::string(line);
}

}  // namespace

std::string PrefsLineValue(std::string_view line) {
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) return {};
  const std::size_t open = line.find('"', comma + 1);
  if (open == std::string_view::npos) return {};
  const std::size_t close = line.find('"', open + 1);
  // Without a closing quote the count is npos, which takes the rest of the line. With quotes at 5
  // and 10 the count is 4, the characters between them.
  return std::string(line.substr(open + 1, close == std::string_view::npos ? close : close - open - 1));
}

// The IMAP name to look for is the one from the opposite side: OrgIMAP when rerouting, NewIMAP's
// value when restoring. If either IMAP name is empty, the mail.imap.server lines stay as they are.
std::string RewritePrefs(std::string_view text, const TMailClientRecord& record, bool reroute) {
  TPrefsValues values;
  if (reroute) {
    values = {ValueToPut(record.NewSMTP), ValueToPut(record.NewPOP3), ValueToPut(record.NewIMAP),
              record.OrgIMAP.str(), true};
  } else {
    values = {record.OrgSMTP.str(), record.OrgPOP3.str(), record.OrgIMAP.str(), ValueToPut(record.NewIMAP),
              false};
  }
  return MapLines(text, [&](std::string_view line) { return RewriteLine(line, values); });
}

void DetectCommunicator(TClientContext& context) {
  for (const std::string& file : FindSettingsFiles(context, "prefs.js")) {
    TMailClientRecord record = NewClientRecord();
    record.INIFile = file;
    record.DetectType = kDetectCommunicator;
    record.Software = DetectTypeLabel(kDetectCommunicator);
    std::optional<std::string> text;
    try {
      if (const std::optional<std::string> host = ExistingHostFile(context, file))
        text = ReadSettingsFile(*host);
    } catch (const std::exception&) {
      // The program is there even when its settings cannot be read: the record says so.
    }
    // Held back until the whole file is read, since the reply address may stand after the e-mail
    // address and is preferred to it.
    std::string email;
    if (text) {
      // Run for its side effects; the text it returns is ignored. When a preference occurs more
      // than once, the last line wins.
      MapLines(*text, [&](std::string_view line) {
        if (Contains(line, kSmtpPref)) record.OrgSMTP = PrefsLineValue(line);
        if (Contains(line, kPop3Pref)) record.OrgPOP3 = PrefsLineValue(line);
        if (Contains(line, kImapPref)) record.OrgIMAP = PrefsLineValue(line);
        if (Contains(line, kReplyPref)) record.Reply_Add = PrefsLineValue(line);
        if (Contains(line, kNamePref)) record.Name = PrefsLineValue(line);
        if (Contains(line, kEmailPref)) email = PrefsLineValue(line);
        return std::string();
      });
    }
    if (record.Reply_Add.empty()) record.Reply_Add = email;
    context.ClientList().push_back(std::move(record));
  }
}

namespace {

void Rewrite(TClientContext& context, const TMailClientRecord& record, bool reroute) {
  const std::optional<std::string> host = ExistingHostFile(context, record.INIFile);
  if (!host) return;
  UpdateSettingsFile(*host, [&](const std::string& current) -> std::optional<std::string> {
    // No value means no new text to store; this covers an empty file, and the test below covers
    // one that already holds the wanted lines.
    if (current.empty()) return std::nullopt;
    std::string text = RewritePrefs(current, record, reroute);
    if (text == current) return std::nullopt;
    return text;
  });
}

}  // namespace

// The record is only read here, and its number plays no part, because the file is found through
// INIFile.
void SetCommunicator(TClientContext& context, TMailClientRecord& record, int) {
  Rewrite(context, record, true);
}

void RestoreCommunicator(TClientContext& context, TMailClientRecord& record) {
  Rewrite(context, record, false);
}

}  // namespace tesser
