/*
 * Keeps named policies in the users file in two steps: an entry under [Policies] gives a section
 * name, and that section holds the policy. PolicyForAddress goes from an address to its own key,
 * and loads the policy named there as the current one.
 */
#include "engine/CryptoCom.h"
#include "engine/KeyDB.h"
#include "platform/AsciiText.h"

namespace tesser {
namespace {

constexpr char kNoPolicy[] = "NONE";
constexpr char kDefaultPolicy[] = "Default";
// Policy "Sales" gets the section "Sales*PolicyData", apart from a section named plain "Sales".
constexpr char kPolicySectionSuffix[] = "*PolicyData";

// A policy is a key of [Policies] and a section of its own: a name the users file cannot hold as both
// must stop us before the first write, or [Policies] would keep an entry that names no section.
void CheckPolicyName(std::string_view name) {
  const std::string_view trimmed = TrimBlanks(name);
  // The explicit length 5 keeps the zero byte in the set; a plain literal would end before it.
  const bool key_ok = !trimmed.empty() && trimmed.front() != '[' && trimmed.front() != ';' &&
                      trimmed.find_first_of(std::string_view("=]\r\n\0", 5)) == std::string_view::npos;
  if (!key_ok)
    throw EIniFileException("The policy name \"" + std::string(name) +
                            "\" can not be stored: it may not be empty, hold \"=\" or \"]\", nor start "
                            "with \"[\" or \";\"");
}

}  // namespace

// An empty name means the default policy; on false, policy is left as it was.
bool TTesserCrypto::LoadPolicy(TPolicy& policy, std::string_view name) const {
  const IniFile users = UsersIni();
  const std::string section =
      users.ReadString(kPoliciesSection, name.empty() ? kDefaultPolicy : name, kNoPolicy);
  if (section == kNoPolicy) return false;
  policy = ReadPolicySection(users, section);
  return true;
}

// True means a new entry was made; a known name keeps the section its entry already gives.
bool TTesserCrypto::SavePolicy(const TPolicy& policy, std::string_view name) {
  CheckPolicyName(name);
  IniFile users = UsersIni();
  std::string section = users.ReadString(kPoliciesSection, name, kNoPolicy);
  const bool is_new = section == kNoPolicy;
  if (is_new) {
    section = std::string(name) + kPolicySectionSuffix;
    users.WriteString(kPoliciesSection, name, section);
  }
  WritePolicySection(users, section, policy);
  return is_new;
}

// Returns the trust file that goes with the key file holding the address's key, the personal one
// tried before the shared. Without such a key it returns "" and Policy stays as it was.
std::string TTesserCrypto::PolicyForAddress(std::string_view address) {
  const auto own_key = [&](const std::string& key_file, TKeyRecord& record) {
    TKeysDB db;
    OpenKeysDB(db, key_file, "");
    const std::string key_id = db.FindKeyIdByAddress(address, "QOR", true);
    const bool found = !key_id.empty() && db.FindKey(key_id, record);
    db.Close();
    return found;
  };
  TKeyRecord key;
  std::string trust_file;
  if (own_key(MyKeysFile, key))
    trust_file = TrustFile;
  else if (own_key(SharedKeysFile, key))
    trust_file = SharedTrustFile;
  else
    return "";
  LoadPolicy(Policy, key.Policy);
  return trust_file;
}

}  // namespace tesser
