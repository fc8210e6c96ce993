/*
 * Brings the key pairs and the public keys of previous-version INI files into the current key
 * tables. Both imports decrypt the two stored letter halves with the old password, turn them into
 * key bytes and check that the public key loads before anything of that entry is stored.
 * ImportOldKeys builds each record in OwnKey and writes it itself, while ImportOldPeople hands the
 * letter halves to AddPublicKey. Entries are stored one at a time, so an exception stops the run
 * without undoing earlier ones.
 */
#include "engine/CryptoMGR.h"
#include "engine/KeyDB.h"
#include "engine/TextForms.h"
#include "platform/AsciiText.h"
#include "platform/SecureWipe.h"

namespace tesser {
namespace {

// Joins name and key ID in a display name: "Ann" and "1234" give "Ann/QOR-1234".
constexpr char kQOR[] = "/QOR-";
constexpr char kNoPerson[] = "NONE";

struct TEntry {
  std::string Name;
  std::string Value;
};

// "name=value" lines of a section, split at the first "=".
std::vector<TEntry> Entries(const IniFile& file, std::string_view section) {
  std::vector<TEntry> entries;
  for (const std::string& line : file.ReadSectionValues(section)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // A value may itself hold "=": "a=b=c" gives the name "a" and the value "b=c".
    entries.push_back({line.substr(0, eq), line.substr(eq + 1)});
  }
  return entries;
}

// Plain key bytes, wiped when they go.
struct TKeyBytes {
  MemoryStream stream;
  // The destructor also runs when an exception leaves the import loop, so the plain key bytes are
  // wiped on that way out too.
  ~TKeyBytes() { WipeStream(stream); }
};

}  // namespace

void TTesserMGR::ImportOldKeys(const std::string& keys_file, std::string_view old_password) {
  const IniFile old(keys_file);
  const std::vector<TEntry> names = Entries(old, "KeysName");
  const std::vector<TEntry> addresses = Entries(old, "EmailKeys");
  TKeysDB db;
  OpenKeysDB(db, MyKeysFile, "");
  for (const std::string& section : old.ReadSections()) {
    // Sections with "Keys" in their name, such as "KeysName" and "EmailKeys", are index sections.
    // Every other section is taken as one key, its name being the key ID.
    if (section.find("Keys") != std::string::npos) continue;
    // The current user owns a key that no "KeysName" entry points to. The search does not stop at
    // a match, so with several the last one counts.
    std::string owner = User;
    for (const TEntry& entry : names)
      if (entry.Value == section) owner = OwnerOfDisplayName(entry.Name);
    std::string address;
    for (const TEntry& entry : addresses)
      if (entry.Value == section) address = entry.Name;

    // Every key starts afresh: nothing of the last one may carry over.
    FreeKeyRecord(OwnKey);
    InitKeyRecord(OwnKey);
    // The owner and the key ID are cut to the record's field widths, while the display name is
    // built from the uncut texts.
    OwnKey.OwnerName = owner.substr(0, TKeyRecordWidth::OwnerName);
    OwnKey.KeyClass = 1;
    OwnKey.GroupName = "Personal";
    OwnKey.KeyType = "QOR";
    OwnKey.Version = "3.0";
    OwnKey.DisplayName = owner + kQOR + section;
    OwnKey.Addresses = address;
    OwnKey.KeyId = section.substr(0, TKeyRecordWidth::KeyId);
    // A key without an expiry entry gets the first of January 2099.
    OwnKey.Expires = ParseDateDMY(old.ReadString(section, "Expires", "1/1/2099"));
    OwnKey.Policy = "Default";
    OwnKey.Source = 0;

    std::string low, high;
    TKeyBytes public_key, private_key;
    // The entry numbered 2 is passed before the one numbered 1, here and in the other calls below;
    // swapping them would swap the halves. Despite its name the function also opens the public
    // key.
    DecryptOldPrivateKey(low, high, true, old_password, old.ReadString(section, "PublicKey2", ""),
                         old.ReadString(section, "PublicKey1", ""));
    LetterPairsToStream(public_key.stream, low, high);
    DecryptOldPrivateKey(low, high, true, old_password, old.ReadString(section, "EncryptedPrivateKey2", ""),
                         old.ReadString(section, "EncryptedPrivateKey1", ""));
    LetterPairsToStream(private_key.stream, low, high);
    // At this point both strings hold the letters of the private key, which the stream now carries
    // as bytes.
    WipeString(low);
    WipeString(high);
    // IsPublicKey reads from the current position, so the freshly written stream goes back to its
    // start.
    public_key.stream.SetPosition(0);
    // The private half is only tested for being non-empty; whether the password fits is judged by
    // the public key loading.
    if (private_key.stream.Size() == 0 || !IsPublicKey(public_key.stream))
      throw EOldKeyData("The key " + section + " does not open with this password");
    // The private bytes go first and the public ones second. WriteKey then stores the same record.
    db.EncryptBlocks(OwnKey, private_key.stream.Bytes(), public_key.stream.Bytes());
    if (!db.WriteKey(OwnKey)) throw EOldKeyData("The key " + section + " could not be stored");
  }
  db.Close();
}

void TTesserMGR::ImportOldPeople(const std::string& people_file, std::string_view old_password) {
  const IniFile people(people_file);
  for (const TEntry& entry : Entries(people, "PeopleName")) {
    const std::string& address = entry.Value;
    // An entry whose value is "NONE" has no key to import.
    if (address == kNoPerson) continue;
    // "Ann Smith (ann@example.com)": the name before the address.
    const std::string base(TrimBlanks(std::string_view(entry.Name).substr(0, entry.Name.find('('))));
    // The question comes up only when a key for the address is already there. A No skips this
    // entry and the import goes on with the next.
    if (FindRecipientKey(address) && !Ui().AskYesNo("Do you wish to update " + base, "Information")) continue;

    // The address also names the section that holds the person's key data.
    const std::string key_ref = people.ReadString(address, "KeyRef", "");
    std::string low, high;
    DecryptOldPrivateKey(low, high, true, old_password, people.ReadString(address, "PublicKey2", ""),
                         people.ReadString(address, "PublicKey1", ""));
    MemoryStream key;
    LetterPairsToStream(key, low, high);
    key.SetPosition(0);
    if (!IsPublicKey(key)) throw EOldKeyData("The key of " + address + " does not open with this password");
    // The two letter halves are not neighbours in this call: low is the second argument and high
    // the last.
    AddPublicKey(base + kQOR + key_ref, low, "QOR", address, people.ReadString(address, "Version", ""),
                 people.ReadString(address, "Expires", ""), key_ref, high);
  }
}

}  // namespace tesser
