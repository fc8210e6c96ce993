#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "crypto/DSAHelpers.h"
#include "crypto/QORCrypt.h"
#include "engine/CryptoCom.h"
#include "engine/KeyDB.h"
#include "engine/TextForms.h"
#include "platform/SecureWipe.h"

namespace tesser {
namespace {

constexpr std::size_t kRandomBytesTaken = 60;
constexpr std::size_t kKeyMaterialBytes = 50;
constexpr int kDSABits = 512;
constexpr int kQORRandomBufferSize = 2048;
constexpr char kVersionNumber[] = " 3.1-";

struct TKeyPairMaking {
  const char* Label;
  const char* KeyType;
  TGeneratorSizes Sizes;
};

constexpr TKeyPairMaking kKinds[] = {
    {"QOR Strong", "QOR", {gs127_97, gs521_158, gs607_273}},
    {"QOR Extreme", "QOR", {gs127_97, gs521_158, gs1279_418}},
    {"DSA Signing Key", "DSA", {}},
};

constexpr const char* kGroups[] = {"UNKNOWN", "Personal", "Group", "Organisation", "Secure Channel"};

bool IsKnownClass(int key_class) {
  return key_class >= 0 && key_class < static_cast<int>(std::size(kGroups));
}

std::string JoinAddresses(const std::vector<std::string>& addresses) {
  std::string joined;
  for (const std::string& address : addresses) {
    if (!joined.empty()) joined += ',';
    joined += address;
  }
  return joined;
}

// The two blocks of a new key: the private part (block 2) and the public part (block 1). The private
// part is wiped when the pair goes.
struct TNewKeyBlocks {
  std::string KeyId;
  std::vector<std::uint8_t> Private;
  std::vector<std::uint8_t> Public;
  ~TNewKeyBlocks() { WipeBytes(Private); }
};

std::vector<std::uint8_t> SavedKey(const TKey& key) {
  MemoryStream stream;
  key.SaveToStream(stream);
  std::vector<std::uint8_t> bytes = stream.Bytes();
  WipeStream(stream);  // the stream's copy, before it is released
  return bytes;
}

TNewKeyBlocks MakeQORKeyPair(const TKeyPairMaking& kind, std::span<const std::uint8_t> material,
                             const std::string& power_table_folder) {
  TQORCrypto maker;
  maker.SetGeneratorSizes(kind.Sizes);
  maker.SetTableDirectory(power_table_folder);
  maker.SetGranularity(gBit);
  maker.SetRandomBufferSize(kQORRandomBufferSize);
  maker.MakePrivateKey(material);
  maker.MakePublicKey(maker.PublicKey(), maker.PrivateKey());
  TNewKeyBlocks blocks;
  blocks.KeyId = maker.PublicKey().GetID();
  blocks.Private = SavedKey(maker.PrivateKey());
  blocks.Public = SavedKey(maker.PublicKey());
  return blocks;
}

// False when OpenSSL could not make the pair.
bool MakeDSAKeyPair(std::span<const std::uint8_t> id_bytes, std::span<const std::uint8_t> material,
                    TNewKeyBlocks& blocks) {
  const TDSAHandle dsa = GenerateDSAKey(kDSABits, material);
  if (!dsa) return false;
  std::string private_text = DSAPrivateKeyToText(dsa.get());
  const std::string public_text = DSAPublicKeyToText(dsa.get());
  const bool made = !private_text.empty() && !public_text.empty();
  if (made) {
    blocks.KeyId = BytesToUpperHex(id_bytes);
    blocks.Private.assign(private_text.begin(), private_text.end());
    blocks.Public.assign(public_text.begin(), public_text.end());
  }
  WipeString(private_text);
  return made;
}

// The pair of the kind from the first 60 of the fresh random bytes; False when no DSA pair was made.
bool MakeKeyBlocks(const TKeyPairMaking& kind, std::span<const std::uint8_t> fresh,
                   const std::string& power_table_folder, TNewKeyBlocks& blocks) {
  std::array<std::uint8_t, kRandomBytesTaken> random{};
  std::copy_n(fresh.begin(), random.size(), random.begin());
  struct WipeOnExit {
    std::span<std::uint8_t> bytes;
    ~WipeOnExit() { WipeBytes(bytes); }
  } wipe{random};
  const auto material = std::span<const std::uint8_t>(random).first(kKeyMaterialBytes);
  if (kind.Sizes.Empty())
    return MakeDSAKeyPair(std::span<const std::uint8_t>(random).first(4), material, blocks);
  blocks = MakeQORKeyPair(kind, material, power_table_folder);
  return true;
}

}  // namespace

bool TTesserCrypto::CreateKeyPair(bool shared, int kind, std::string_view expiry,
                                  std::string_view policy_name, const std::vector<std::string>& addresses,
                                  int key_class, std::string_view display_owner,
                                  std::string_view owner_name) {
  if (kind < 0 || kind >= static_cast<int>(std::size(kKinds))) {
    LastError = "Unknown key pair kind " + std::to_string(kind);
    return false;
  }
  // A new key is never made with a class other than the one asked for.
  if (!IsKnownClass(key_class)) {
    LastError = "Unknown key class " + std::to_string(key_class);
    return false;
  }
  const TKeyPairMaking& pair_kind = kKinds[kind];
  LastError.clear();
  try {
    TNewKeyBlocks blocks;
    if (!MakeKeyBlocks(pair_kind, RandomBytes(), PowerTableFolder, blocks)) {
      LastError = "The DSA key pair could not be made";
      return false;
    }

    const std::string group = kGroups[key_class];
    const std::string display_name = std::string(display_owner) + "/" +
                                     (kind == kpDSASigning ? "DSA-" : "QOR-") + blocks.KeyId + ":" + group;
    // A fresh record: nothing of an earlier key (signature, flags) may carry over to the new one.
    FreeKeyRecord(OwnKey);
    InitKeyRecord(OwnKey);
    OwnKey.OwnerName = std::string(owner_name.substr(0, TKeyRecordWidth::OwnerName));
    OwnKey.KeyClass = static_cast<std::uint8_t>(key_class);
    OwnKey.Version = std::string(pair_kind.Label) + kVersionNumber + std::to_string(key_class);
    OwnKey.GroupName = group;
    OwnKey.KeyId = blocks.KeyId;
    OwnKey.Expires = ParseDateDMY(expiry);
    OwnKey.Addresses = JoinAddresses(addresses);
    OwnKey.Policy = std::string(policy_name);
    OwnKey.Source = shared ? 1 : 0;
    OwnKey.KeyType = pair_kind.KeyType;

    // The own key, and its public half among the recipient keys where the policy puts new ones (or
    // nowhere): one transaction over every file, so the pair is stored whole or not at all.
    std::vector<TKeyRecordWrite> writes;
    std::string low, high;
    {
      TKeysDB db;
      OpenKeysDB(db, MyKeysFile, SharedKeysFile);
      db.EncryptBlocks(OwnKey, blocks.Private, blocks.Public);
      if (!db.DecryptBlock1Letters(OwnKey, low, high)) throw EKeysDB("The new public key does not open");
      db.DeferWrites(writes);
      if (!db.WriteKey(OwnKey)) throw EKeysDB("The new key has no table to go into");
      db.Close();
    }
    AddPublicKey(display_name, low, OwnKey.KeyType, OwnKey.Addresses, OwnKey.Version, expiry, OwnKey.KeyId,
                 high, &writes);
    if (!WriteKeyRecords(writes)) {
      LastError = "The new key could not be stored";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

}  // namespace tesser
