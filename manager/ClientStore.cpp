/*
 * Stores mail account records in WS.INI, one numbered section each, and reads them back. Numbers
 * run from 1 without gaps, because the readers count upwards and stop at the first section whose
 * Software is empty; a gap would hide the records behind it. Aliases are not stored with the
 * record: loading derives them from the loopback map by server and port. SaveClientList rewrites
 * the whole run of sections and removes the surplus ones.
 */
#include "manager/ClientStore.h"

#include <algorithm>
#include <utility>

#include "manager/LoopbackMap.h"
#include "platform/IniFile.h"
#include "platform/PathNames.h"

namespace tesser {
namespace {

constexpr std::string_view kSectionPrefix = "UNINSTALL";

IniFile WsIni(std::string_view folder) { return IniFile(ResolveExisting(folder, "WS.INI")); }

// The marker for a missing server is turned into an empty text on both saving and loading. The
// result may be a view into the argument, so it must be copied before the argument goes.
std::string_view StoredServer(std::string_view server) { return server == kMissingServer ? "" : server; }

int CompareIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const char x = lower(a[i]);
    const char y = lower(b[i]);
    // Compared as unsigned so that bytes above 127 sort after ASCII whatever the sign of char.
    // Only A to Z are folded.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  // With an equal beginning the shorter text comes first: "ann" before "Anna".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The texts of a record in the order they are stored.
std::vector<std::pair<std::string_view, std::string_view>> StoredTexts(const TMailClientRecord& r) {
  return {{"Software", r.Software},       {"INIFile", r.INIFile},         {"Name", r.Name},
          {"Reply_Add", r.Reply_Add},     {"OrgPOP3", r.OrgPOP3},         {"OrgPOP3Port", r.OrgPOP3Port},
          {"OrgIMAP", r.OrgIMAP},         {"OrgIMAPPort", r.OrgIMAPPort}, {"OrgSMTP", r.OrgSMTP},
          {"OrgSMTPPort", r.OrgSMTPPort}, {"Persona", r.Persona}};
}

void CheckStorable(const TMailClientRecord& record) {
  for (const auto& [name, value] : StoredTexts(record)) {
    // The explicit length 3 keeps the zero in the search set; without it the view would end before
    // the zero. A line break would split the value over two lines of the file.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
      throw EClientRecord("The " + std::string(name) + " of the mail account \"" + record.Software.str() +
                          "\" holds a line break or a zero and cannot be stored");
  }
}

// The number of a section "UNINSTALL" + n spelt as this unit writes it; 0 for any other section.
// Numbers too long to count are taken as larger than any list.
long long SectionNumber(std::string_view section) {
  // "UNINSTALL12" gives 12, while "UNINSTALL", "UNINSTALL012" and "UNINSTALLx" give 0. The size
  // test also guarantees that digits is not empty when its front is read.
  if (section.size() <= kSectionPrefix.size() ||
      CompareIgnoringCase(section.substr(0, kSectionPrefix.size()), kSectionPrefix) != 0)
    return 0;
  const std::string_view digits = section.substr(kSectionPrefix.size());
  if (digits.front() == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  // Twelve digits reach at most 999,999,999,999, so the value returned for longer ones exceeds
  // them all, and stoll never meets a number it would raise on.
  if (digits.size() > 12) return 1'000'000'000'000;
  return std::stoll(std::string(digits));
}

}  // namespace

std::string ClientSectionName(int n) { return std::string(kSectionPrefix) + std::to_string(n); }

bool SaveClientRecord(std::string_view folder, TMailClientRecord& record, int n) {
  // SMTP belongs to both pairs, so a record whose SMTP server is not mapped out is stored whatever
  // the other two are. A refusal comes before the record or the file is changed.
  if ((IsMappedOut(folder, record.OrgPOP3, record.OrgPOP3Port) &&
       IsMappedOut(folder, record.OrgSMTP, record.OrgSMTPPort)) ||
      (IsMappedOut(folder, record.OrgSMTP, record.OrgSMTPPort) &&
       IsMappedOut(folder, record.OrgIMAP, record.OrgIMAPPort)))
    return false;
  // Checked before the first write, since a raise between writes would leave a half-written
  // section.
  CheckStorable(record);
  record.OrgPOP3 = StoredServer(record.OrgPOP3);
  record.OrgSMTP = StoredServer(record.OrgSMTP);
  record.OrgIMAP = StoredServer(record.OrgIMAP);
  // Changes the caller's record too. With OrgPOP3 "mail.example" and no SMTP server, both are
  // stored as "mail.example"; the SMTP port is left as it is.
  if (record.OrgSMTP.empty()) record.OrgSMTP = record.OrgPOP3.str();

  IniFile ini = WsIni(folder);
  const std::string section = ClientSectionName(n);
  for (const auto& [name, value] : StoredTexts(record)) ini.WriteString(section, name, value);
  ini.WriteInteger(section, "DetectType", record.DetectType);
  ini.WriteInteger(section, "SubClient", record.SubClient);
  ini.WriteBool(section, "Active", record.Active);
  ini.WriteBool(section, "IsClient", record.IsClient);
  return true;
}

bool LoadClientRecord(std::string_view folder, TMailClientRecord& record, int n) {
  const IniFile ini = WsIni(folder);
  const std::string section = ClientSectionName(n);
  const auto text = [&](std::string_view name) { return ini.ReadString(section, name, ""); };
  // The fields are overwritten even when the section does not exist, so a record reused in a loop
  // carries no text over from the previous number.
  record.Software = text("Software");
  record.INIFile = text("INIFile");
  record.Name = text("Name");
  record.Reply_Add = text("Reply_Add");
  record.OrgPOP3 = StoredServer(text("OrgPOP3"));
  record.OrgPOP3Port = text("OrgPOP3Port");
  record.OrgIMAP = StoredServer(text("OrgIMAP"));
  record.OrgIMAPPort = text("OrgIMAPPort");
  record.OrgSMTP = StoredServer(text("OrgSMTP"));
  record.OrgSMTPPort = text("OrgSMTPPort");
  record.Persona = text("Persona");
  const std::int32_t detect_type = ini.ReadInteger(section, "DetectType", 0);
  // DetectType is one byte: without this test 256 would be cast to 0. The text fields have already
  // been replaced when this raises.
  if (detect_type < 0 || detect_type > 255)
    throw EClientRecord("The mail account " + section + " has the unknown program type " +
                        std::to_string(detect_type));
  record.DetectType = static_cast<std::uint8_t>(detect_type);
  record.SubClient = ini.ReadInteger(section, "SubClient", 0);
  record.Active = ini.ReadBool(section, "Active", true);
  record.IsClient = ini.ReadBool(section, "IsClient", true);

  // A protocol without a server gets an empty alias and no lookup in the map.
  const auto derive = [&](const auto& server, const auto& port, TMailProtocol protocol) {
    return server.empty() ? std::string() : LookupInMap(folder, server, port, protocol);
  };
  record.NewPOP3 = derive(record.OrgPOP3, record.OrgPOP3Port, TMailProtocol::POP3);
  record.NewSMTP = derive(record.OrgSMTP, record.OrgSMTPPort, TMailProtocol::SMTP);
  record.NewIMAP = derive(record.OrgIMAP, record.OrgIMAPPort, TMailProtocol::IMAP);
  return !record.Software.empty();
}

void LoadActiveClients(TClientContext& context) {
  std::vector<TMailClientRecord> active;
  TMailClientRecord record = NewClientRecord();
  // Inactive records are passed over but do not end the loop. Positions in the list therefore
  // differ from record numbers: with record 1 inactive, record 2 lands at index 0.
  for (int n = 1; LoadClientRecord(context.Folder(), record, n); ++n)
    if (record.Active) active.push_back(record);
  // Replaced only after the loop, so a load that raises leaves the previous list in place.
  context.ClientList() = std::move(active);
}

void CollectReplyAddresses(const TClientContext& context, std::vector<std::string>& list) {
  for (const TMailClientRecord& record : context.ClientList())
    if (!record.Reply_Add.empty()) list.push_back(record.Reply_Add.str());
  const auto less = [](const std::string& a, const std::string& b) { return CompareIgnoringCase(a, b) < 0; };
  // Sorts the addresses already in the list along with the new ones. Equal ones must be neighbours
  // for unique to drop them, and the stable sort makes the spelling that came first the one kept.
  std::stable_sort(list.begin(), list.end(), less);
  const auto same = [](const std::string& a, const std::string& b) { return CompareIgnoringCase(a, b) == 0; };
  list.erase(std::unique(list.begin(), list.end(), same), list.end());
}

// Replaces the stored client accounts with the list but keeps stored records whose IsClient is
// false, placing them first. These are read into memory before any write, because the new
// numbering overwrites their sections.
void SaveClientList(std::string_view folder, const std::vector<TMailClientRecord>& list) {
  std::vector<TMailClientRecord> records;
  {
    const IniFile ini = WsIni(folder);
    TMailClientRecord stored = NewClientRecord();
    for (int n = 1; !ini.ReadString(ClientSectionName(n), "Software", "").empty(); ++n) {
      if (ini.ReadBool(ClientSectionName(n), "IsClient", true)) continue;
      LoadClientRecord(folder, stored, n);
      records.push_back(stored);
    }
  }
  records.insert(records.end(), list.begin(), list.end());
  // The whole list is checked up front, because a raise at a later record would leave old and new
  // sections mixed.
  for (const TMailClientRecord& record : records) CheckStorable(record);

  int written = 0;
  for (TMailClientRecord& record : records)
    if (SaveClientRecord(folder, record, written + 1)) ++written;

  IniFile ini = WsIni(folder);
  // With five old sections and three written, numbers 4 and 5 are erased. Sections of other names
  // count as 0, which is never above written, so they stay.
  for (const std::string& section : ini.ReadSections())
    if (SectionNumber(section) > written) ini.EraseSection(section);
}

}  // namespace tesser
