/*
 * Loads and stores a mail policy as the keys of one ini section. Both directions walk the same
 * field table with a small visitor: Reader assigns each field from the file, Writer hands each
 * field to it, and the field's type picks the integer, text or boolean overload. A new field needs
 * a member in TPolicy and one row in the table.
 */
#include "engine/Policy.h"

#include "platform/IniFile.h"

namespace tesser {
namespace {

// One table of (key, field) pairs serves reading and writing, so the two can never drift apart.
template <class Policy, class Visit>
void ForEachField(Policy& p, const Visit& visit) {
  // The strings are the keys in stored files, so renaming one makes its existing values read as
  // missing.
  visit("NewRecipAction", p.NewRecipAction);
  visit("NewRecipMessage", p.NewRecipMessage);
  visit("IncomeMessage", p.IncomeMessage);
  visit("EncRules", p.EncRules);
  visit("SendRules", p.SendRules);
  visit("WhichKey", p.WhichKey);
  visit("WhenKey", p.WhenKey);
  visit("DefinedKey", p.DefinedKey);
  visit("ReceiveFailRejectTo", p.ReceiveFailRejectTo);
  visit("DecryptFailRejectTo", p.DecryptFailRejectTo);
  visit("DecryptFailReject", p.DecryptFailReject);
  visit("ReceiveFailReject", p.ReceiveFailReject);
  visit("SendRejectTo", p.SendRejectTo);
  visit("SendReject", p.SendReject);
  visit("OutReceipts", p.OutReceipts);
  visit("InReceipts", p.InReceipts);
  visit("AddWarning", p.AddWarning);
  visit("WarningPlain", p.WarningPlain);
  visit("WarningHTML", p.WarningHTML);
}

// A missing key assigns the fallback given here instead of leaving the member alone, so these
// values have to stay equal to the initialisers in TPolicy.
struct Reader {
  const IniFile& file;
  std::string_view section;
  void operator()(const char* key, std::int32_t& value) const { value = file.ReadInteger(section, key, 0); }
  void operator()(const char* key, std::string& value) const { value = file.ReadString(section, key, ""); }
  void operator()(const char* key, bool& value) const { value = file.ReadBool(section, key, false); }
};

struct Writer {
  IniFile& file;
  std::string_view section;
  void operator()(const char* key, std::int32_t value) const { file.WriteInteger(section, key, value); }
  void operator()(const char* key, const std::string& value) const { file.WriteString(section, key, value); }
  // Without this overload a bool would promote to the integer one and be written through
  // WriteInteger.
  void operator()(const char* key, bool value) const { file.WriteBool(section, key, value); }
};

}  // namespace

TPolicy ReadPolicySection(const IniFile& file, std::string_view section) {
  TPolicy policy;
  ForEachField(policy, Reader{file, section});
  return policy;
}

void WritePolicySection(IniFile& file, std::string_view section, const TPolicy& policy) {
  ForEachField(policy, Writer{file, section});
}

}  // namespace tesser
