#pragma once
// TPolicy: a named mail policy, kept in the users file as one section of keys. The proxy and the
// manager give the values their meaning; the engine only loads, stores and picks them.
#include <cstdint>
#include <string>
#include <string_view>

namespace tesser {

class IniFile;

struct TPolicy {
  std::int32_t NewRecipAction = 0;  // where new recipients' keys go: 0 personal, 1 shared, 2 both
  std::string NewRecipMessage;
  std::int32_t IncomeMessage = 0;
  std::int32_t EncRules = 0;
  std::int32_t SendRules = 0;
  std::int32_t WhichKey = 0;
  std::int32_t WhenKey = 0;
  std::string DefinedKey;
  std::string ReceiveFailRejectTo;
  std::string DecryptFailRejectTo;
  std::int32_t DecryptFailReject = 0;
  std::int32_t ReceiveFailReject = 0;
  std::string SendRejectTo;
  std::int32_t SendReject = 0;
  std::int32_t OutReceipts = 0;
  std::int32_t InReceipts = 0;
  bool AddWarning = false;
  std::string WarningPlain;
  std::string WarningHTML;

  bool operator==(const TPolicy&) const = default;
};

// Every field from the section, missing keys giving the defaults above.
TPolicy ReadPolicySection(const IniFile& file, std::string_view section);
// Every field into the section.
void WritePolicySection(IniFile& file, std::string_view section, const TPolicy& policy);

}  // namespace tesser
