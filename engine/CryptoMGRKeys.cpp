/*
 * Finds, opens and deletes single keys and makes new own key pairs. A lookup in one chosen table
 * opens the database with an empty name in place of the other, so a key of the same ID there
 * cannot answer. Recipient keys are also tested on reading, through IsPublicKey for QOR keys. A
 * new key runs from the access check through the person's answers in a dialog to CreateKeyPair,
 * with the lists for the dialog gathered first.
 */
#include "crypto/Key.h"
#include "engine/CryptoMGR.h"
#include "engine/KeyDB.h"
#include "platform/AsciiText.h"

namespace tesser {
namespace {

bool Holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The key's addresses as typed, one a line; blank lines go.
std::vector<std::string> AliasLines(const std::vector<std::string>& lines) {
  std::vector<std::string> aliases;
  for (const std::string& line : lines)
    if (const std::string_view alias = TrimBlanks(line); !alias.empty()) aliases.emplace_back(alias);
  return aliases;
}

}  // namespace

// Loading is the test: any standard exception from it means the bytes are no public key. Reading
// starts at the stream's current position, so a caller that has just filled a stream must rewind
// it where needed.
bool TTesserMGR::IsPublicKey(Stream& block) {
  try {
    // The Strong sizes; a stored key of other sizes loads with its own.
    TPublicKey key({gs127_97, gs521_158, gs607_273});
    key.LoadFromStream(block);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TTesserMGR::KeyReferenceOf(std::string_view display_name) {
  return KeyIdOfDisplayName(display_name);
}

bool TTesserMGR::GetRecipientKey(std::string_view key_id, bool shared, TKeyRecord& record) {
  TKeysDB db;
  OpenKeysDB(db, shared ? "" : RecipientsFile, shared ? SharedRecipientsFile : "");
  if (!db.FindKey(key_id, record)) return false;
  // DSA keys are returned as found, without the opening test below.
  if (Holds(record.Version, "DSA")) return true;
  MemoryStream block;
  // The order matters: DecryptBlock1 fills the block that IsPublicKey then reads, and a failed
  // decryption skips the load. Keys without "QOR" in their version need only decrypt.
  const bool valid = db.DecryptBlock1(record, block) && (!Holds(record.Version, "QOR") || IsPublicKey(block));
  if (!valid) {
    // Only the caller's record gets the new expiry; nothing is written to the table here. The
    // result is still True, because the key was found, so callers must look at Expires as well.
    record.Expires = Now();
    Ui().MessageBox("The Public Key Data for Key reference " + std::string(key_id) +
                        " is not valid or has expired.\r\nMessage sent to this email address can not be "
                        "encrypted.",
                    "", TMsgButtons::OK);
  }
  return true;
}

bool TTesserMGR::GetOwnKey(std::string_view key_id, bool shared, TKeyRecord& record) {
  TKeysDB db;
  OpenKeysDB(db, shared ? "" : MyKeysFile, shared ? SharedKeysFile : "");
  return db.FindKey(key_id, record);
}

bool TTesserMGR::GetOwnKeyText(const TKeyRecord& record, std::string& low, std::string& high) {
  TKeysDB db;
  OpenKeysDB(db, "", "");  // only the pass phrase is needed
  if (record.KeyType == "QOR") return db.DecryptBlock1Letters(record, low, high);
  try {
    low = db.DecryptBlock1Text(record);
    high.clear();
    // For types other than QOR an exception while opening ends as False with its text in
    // LastError.
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

bool TTesserMGR::DeleteRecipientKey(std::string_view display_name) {
  TKeysDB db;
  OpenKeysDB(db, RecipientsFile, SharedRecipientsFile);
  TKeyRecord record;
  // FindKey fills the record that DeleteKey works on, so the deletion runs only after a successful
  // lookup.
  return db.FindKey(KeyIdOfDisplayName(display_name), record) && db.DeleteKey(record);
}

bool TTesserMGR::CreateNewPrivateKey(bool shared) {
  if (!CheckAccess(kTaskCreatePrivateKey, kMaskCreatePrivateKey)) return false;
  TNewKeyPrompt prompt;
  {
    // The inner block ends this database object's life before the dialog opens and before
    // CreateKeyPair runs.
    TKeysDB db;
    OpenKeysDB(db, MyKeysFile, SharedKeysFile);
    // Exactly one of the two flags is true, so the dialog offers the addresses of the chosen side
    // alone.
    db.ListAddresses(!shared, shared, prompt.Addresses);
  }
  prompt.Owners = GetOwnKeyOwners();
  prompt.Policies = GetPolicies();
  const std::optional<TNewKeyAnswer> answer = Ui().PromptNewKey(prompt);
  if (!answer) return false;
  // The guard needs a name: an unnamed one would be freed at the end of this statement, and the
  // window would go before the key is made.
  const TWorkBoxGuard work_box = ShowWorkBox("Please Wait..", "Creating New Private Key");
  // The dialog's entity index is raised by one, so the first choice, 0, is passed as 1.
  return CreateKeyPair(shared, answer->KeyTypeIndex, FormatDateTime("dd/mm/yyyy", answer->Expires),
                       answer->Policy, AliasLines(answer->Aliases), answer->EntityIndex + 1, answer->Owner,
                       answer->Owner);
}

}  // namespace tesser
