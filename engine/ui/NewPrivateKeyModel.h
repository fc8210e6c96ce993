#pragma once
// What the new-private-key dialog holds and checks, without the widgets: the owner, the kind of owner,
// the policy, the expiry, the key kind and the key's addresses.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

namespace tesser {

// The answers that key creation takes.
struct TNewKeyAnswers {
  std::string owner;
  int key_class = 1;  // 1 Person .. 4 Secure Channel
  std::string policy;
  TDateTime expires = 0;
  int kind = 0;  // 0 STRONG, 1 EXTREME, 2 DSA
  std::vector<std::string> aliases;

  // The expiry as key creation stores it: "dd/mm/yyyy".
  std::string ExpiryText() const;
};

// A message the dialog must show before it goes on.
struct TNewKeyMessage {
  std::string text;
  std::string title;  // empty: the application's title
};

class TNewPrivateKeyModel {
 public:
  static constexpr std::array<std::string_view, 4> kEntityTypes = {"Person", "Work Group", "Organisation",
                                                                   "Secure Channel"};
  static constexpr std::array<std::string_view, 5> kKeyStrengths = {
      "STRONG (QOR 607bit Key) Recommended", "EXTREME (QOR 1279 bit Key)", "DSA Key (512 Signing Key)",
      "PGP Key Pair (communicate with PGP based users)",
      "SMIME 512bit Key (communicate with SMIME based users)"};
  static constexpr int kSupportedKinds = 3;
  static constexpr int kDaysValid = 365;
  static constexpr char kDefaultPolicy[] = "Default";
  static constexpr char kNoOwner[] = "You must enter who the key belongs to:";
  static constexpr char kNoOwnerTitle[] = "Create Key Error";

  // today: the date the expiry counts from.
  explicit TNewPrivateKeyModel(TDateTime today);

  // Known owners offered for the owner; the owner text itself may be anything typed.
  std::vector<std::string> Owners;
  std::string Entity;

  int EntityTypeIndex() const { return entity_type_; }
  void SetEntityTypeIndex(int index);
  int KeyClass() const { return entity_type_ + 1; }

  // An empty list keeps the one policy every installation has, "Default". The first entry is selected.
  void SetPolicies(std::vector<std::string> policies);
  const std::vector<std::string>& Policies() const { return policies_; }
  void SetPolicyIndex(int index);
  int PolicyIndex() const { return policy_index_; }
  std::string Policy() const;

  TDateTime Expires = 0;

  int KeyStrengthIndex() const { return key_strength_; }
  // Selects the entry; for a kind this version cannot make, the message to show (the selection stays).
  std::optional<TNewKeyMessage> SelectKeyStrength(int index);

  // Known addresses offered for adding.
  std::vector<std::string> Addresses;
  // The addresses of the key, one per line, as typed.
  std::string Aliases;
  // Appends the address as a new line of Aliases.
  void SelectEmail(const std::string& address);

  // The dialog is being shown: the first key kind, no addresses.
  void Showing();

  // OK was pressed: the message to show and keep the dialog open, or nothing when it may close.
  std::optional<TNewKeyMessage> Confirm() const;

  // The answers; the aliases without empty lines.
  TNewKeyAnswers Answers() const;

 private:
  std::optional<TNewKeyMessage> UnsupportedKind() const;

  int entity_type_ = 0;
  std::vector<std::string> policies_{kDefaultPolicy};
  int policy_index_ = 0;
  int key_strength_ = 0;
};

}  // namespace tesser
