#pragma once
// TTesserMGR: the engine of the manager, the set-up program and the desktop program. Beside what every
// engine does it lists keys, addresses, users, policies and trust entries for their windows, makes own
// keys through the new-key dialog, reads and deletes single keys, keeps the users file, synchronises a
// key file with a remote copy and imports the key files of the previous program version.
//
// The listings fill lists the engine owns: each call clears and refills its list and returns it, so a
// caller holding the list sees the new contents. The lists sort without regard to case.
//
// The operations live in one file per job: CryptoMGR.cpp (construction, work box), CryptoMGRKeyLists.cpp
// (key listings), CryptoMGRKeys.cpp (single keys and new keys), CryptoMGRUsers.cpp (users, policies and
// trust data), CryptoMGRSync.cpp (remote key files) and CryptoMGROldFiles.cpp (previous-version files).
#include <string>
#include <string_view>
#include <vector>

#include "crypto/GetRand.h"
#include "engine/CryptoCom.h"

namespace tesser {

// An entry of a previous-version file whose key data does not open: a wrong password or a damaged file.
TM_DECLARE_EXCEPTION(EOldKeyData, Exception);

// Which program's listings the engine serves: the desktop program lists the recipient keys of both
// tables and has GetAllOwnKeys for its signing and archive choices.
enum class TMgrFlavour { Manager, Desktop };

class TTesserMGR : public TTesserCrypto {
 public:
  using TStringList = std::vector<std::string>;

  // Task names and access masks of the guarded operations.
  static constexpr char kTaskSharedPublicKeys[] = "Get Shared Public Keys";
  static constexpr char kTaskMyPrivateKeys[] = "Get My Private Keys";
  static constexpr char kTaskSharedPrivateKeys[] = "Get Shared Private Keys";
  static constexpr char kTaskAllPrivateKeys[] = "Get All Prvate Keys";
  static constexpr char kTaskCreatePrivateKey[] = "Create New Private key";
  static constexpr std::int32_t kMaskSharedPublicKeys = 2;
  static constexpr std::int32_t kMaskMyPrivateKeys = 1;
  static constexpr std::int32_t kMaskSharedPrivateKeys = 2;
  static constexpr std::int32_t kMaskAllPrivateKeys = 3;
  static constexpr std::int32_t kMaskCreatePrivateKey = 4;

  // The entry of GetUsers that stands for the [Default] section; the blank sorts it first.
  static constexpr char kDefaultUserEntry[] = " Default";

  // Seeds the engine with the gatherer's first output. The timer and the cursor must outlive the engine.
  TTesserMGR(IPulseTimer& timer, ICursorPosition& cursor, TMgrFlavour flavour = TMgrFlavour::Manager,
             TEngineServices services = {});
  ~TTesserMGR() override;

  TMgrFlavour Flavour() const { return flavour_; }
  TGatherEntropy& Gatherer() { return gatherer_; }

  // --- Key listings: display names (CryptoMGRKeyLists.cpp) ------------------------------------------
  // Personal recipient keys; in the desktop flavour shared ones too.
  const TStringList& GetRecipientKeys();
  // Shared recipient keys; nullptr when the user may not see them.
  const TStringList* GetSharedPublicKeys();
  const TStringList& GetMyPrivateKeys();
  const TStringList& GetSharedPrivateKeys();
  // The DSA keys of the own and the recipient tables, personal and shared.
  const TStringList& GetSigningKeys();
  // Every own key, personal and shared (the desktop program's listing).
  const TStringList& GetAllOwnKeys();
  // The addresses of the personal own keys, and of the shared ones too when asked.
  TStringList GetOwnAddresses(bool shared);
  // The distinct owners of the own keys the user may see: personal ones with level bit 1, shared ones
  // with level bit 2. No message when neither.
  TStringList GetOwnKeyOwners();

  // --- Single keys (CryptoMGRKeys.cpp) ----------------------------------------------------------------
  // The key ID inside a display name.
  static std::string KeyReferenceOf(std::string_view display_name);
  // A recipient key from the chosen table only; False when it is not there. A key that is not DSA must
  // open, and a QOR key must load as a public key: one that does not comes back with its expiry set to
  // now, and the person is told that mail to it cannot be encrypted.
  bool GetRecipientKey(std::string_view key_id, bool shared, TKeyRecord& record);
  // An own key from the chosen table only; False when it is not there.
  bool GetOwnKey(std::string_view key_id, bool shared, TKeyRecord& record);
  // Block 1 of an own key: the split letter form for a QOR key, else its text in low with high empty.
  bool GetOwnKeyText(const TKeyRecord& record, std::string& low, std::string& high);
  // Deletes a recipient key and its aliases from the table it came from.
  bool DeleteRecipientKey(std::string_view display_name);
  // Asks for the new key's description and makes it into the chosen side's own table. False when the
  // user may not create keys, cancels, or the key cannot be made.
  bool CreateNewPrivateKey(bool shared);

  // --- Users, policies and trust data (CryptoMGRUsers.cpp) ------------------------------------------
  // Level bit 0x20: every user and " Default"; else bit 0x10: the current user; else none.
  const TStringList& GetUsers();
  // Level bit 0x40: the policy names; else none.
  const TStringList& GetPolicies();
  // The sections of the personal or the shared trust file.
  const TStringList& GetTrustSections();
  const TStringList& GetSharedTrustSections();
  // The entries of a section of the personal (which 0) or the shared (which 1) trust file.
  const TStringList& GetTrustEntries(int which, std::string_view section);
  // A user's folders, policy, address and level, with the defaults of the engine's own reading.
  TUserRec ReadUser(std::string_view name);
  // Stores the folders, the policy and the address, and the level of any user but "Administrator".
  // " Default" writes the [Default] section. False for a name that is not a user's, or a level beyond
  // 0 to 255.
  bool WriteUser(const TUserRec& user);
  // Writes the user's password verifier, carrying the engine's database secret (an engine without one
  // makes the password's SHA-1 hex the secret). An empty password is stored as the one a logon
  // without a typed password tries.
  bool AddUser(const TUserRec& user, std::string_view password);
  // Removes the user's settings and verifier.
  bool DeleteUser(std::string_view name);
  // Replaces the user's stored verifier by one for the new password, keeping the secret. False, with
  // nothing written, when the old password does not open it or the name is no user's.
  bool ChangeUserPassword(std::string_view name, std::string_view old_password,
                          std::string_view new_password);

  // --- Remote key files (CryptoMGRSync.cpp) -----------------------------------------------------------
  // Exchanges the keys of a local key file with a remote one protected by its own password: each side
  // gets the keys it lacks or holds older, sealed under its own pass phrase. A remote file is made, with
  // the "SYNC" file that records its password, when missing. False, with nothing changed, when the
  // password does not fit the remote file.
  bool SyncRemoteDatabase(const std::string& local_file, const std::string& remote_file,
                          std::string_view password);

  // --- Previous-version files (CryptoMGROldFiles.cpp) -------------------------------------------------
  // Takes the key pairs of an old keys file into the personal own table. An entry that fails ends the
  // import with its exception; the keys taken before it stay.
  void ImportOldKeys(const std::string& keys_file, std::string_view old_password);
  // Takes the public keys of an old people file into the recipient tables, asking before it replaces
  // a key the person already has. An entry that fails ends the import with its exception.
  void ImportOldPeople(const std::string& people_file, std::string_view old_password);

  // The please-wait window; it goes when the guard is freed.
  TWorkBoxGuard ShowWorkBox(std::string_view caption, std::string_view text);

 private:
  // True when the bytes from the stream's position load as a public key.
  static bool IsPublicKey(Stream& block);
  // Clears the list, fills it with the keys of the mask from the chosen tables, sorted.
  const TStringList& ListOwnKeys(TStringList& list, int type_mask, bool personal, bool shared);
  const TStringList& ListRecipientKeys(TStringList& list, int type_mask, bool personal, bool shared);

  TMgrFlavour flavour_;
  TStringList key_list_;
  TStringList user_list_;
  TStringList policy_list_;
  TStringList trust_section_list_;
  TStringList trust_entry_list_;
  TGatherEntropy gatherer_;
};

}  // namespace tesser
