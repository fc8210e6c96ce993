/*
 * Raises keys to powers through a single long-lived exponentiator that can keep its tables in
 * files. Generator powers and powers of a recipient's key both end in Exponentiate, which
 * validates the keys, puts the base into generator register 1, picks the table file and copies the
 * resulting bits into the result key. The exponentiator reads its base from that register, not
 * from the caller's key, so the generator has to be loaded before SetBase.
 */
#include "crypto/OldQORCrypt.h"

#include <string>

#include "platform/PathNames.h"

namespace tesser::oldgen {

TQORCrypto::TQORCrypto() : exponentiator_(std::make_unique<TGF2NExponentiator>()) {}

void TQORCrypto::Exponentiate(TKey* result, const TKey* exponent, std::optional<std::string_view> table_name,
                              const TKey* base) {
  if (!result || !exponent)
    throw EQORCryptoNoExistKey("Attempt to exponentiate, result or exponent key not specified.");
  if (exponent->Sizes() != result->Sizes()) throw EQORCryptoKeyMismatch("Result and exponent key mismatch.");
  if (exponent->Sizes() != (base ? base->Sizes() : GeneratorSizes()))
    throw EQORCryptoKeyMismatch("Base and exponent key mismatch.");
  if (result == exponent || (base && (base == result || base == exponent)))
    throw EQORCryptoKeyOverlap("Exponentiation base, exponent and result must be in different keys");

  if (OnBeforeExponentiate) OnBeforeExponentiate(*this);

  // A switch of sizes renews the component's own keys; a base or exponent among them (a slot left with
  // other sizes by a failed load) is copied first.
  std::optional<TKey> base_copy, exponent_copy;
  if (base) {
    if (base->Sizes() != GeneratorSizes()) {
      base = &base_copy.emplace(*base);
      exponent = &exponent_copy.emplace(*exponent);
    }
    // Must come before LoadKey: a switch of sizes replaces the generator object, and a base loaded
    // earlier would go with it.
    SetGeneratorSizes(base->Sizes());
    result->BlockSize = base->BlockSize;
    result->Granularity = base->Granularity;
    Generator().LoadKey(*base);
  }

  TGF2NExponentiator& power = *exponentiator_;
  power.TableDirectory = TableDirectory();
  // The exponentiator outlives the call, so the file and flags of the previous base are cleared
  // first.
  power.TableFileName.clear();
  power.TableLoad = false;
  power.TableSave = false;
  if (table_name) {
    const std::string name = FromStoredPath(*table_name);
    const std::size_t slash = name.rfind('/');
    // "keys/ab.cd" gives the folder "keys/" and the name "ab", hence "keys/ab.PTL"; "X22" has no
    // slash and lands in TableDirectory as "X22.PTL".
    const std::string folder = slash == std::string::npos ? TableDirectory() : name.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string base_name = file.substr(0, file.find('.'));
    // Never a file in whatever folder the process happens to run in.
    if (!folder.empty() && !base_name.empty()) {
      power.TableFileName = folder + base_name + ".PTL";
      power.TableLoad = TableLoad;
      power.TableSave = TableSave;
    }
  }

  power.SetExponent(*exponent->GetSubKey(1));
  power.SetBase(&Generator().Register(1));
  power.Exponentiate();
  result->GetSubKey(1)->Assign(power.Result()->Bits());

  if (OnAfterExponentiate) OnAfterExponentiate(*this);
}

void TQORCrypto::MakeGeneratorPower(TKey& result, const TKey& exponent) {
  // Without a base Exponentiate uses whatever register 1 holds, so it has to hold x by then.
  ResetGeneratorRegisters();
  Exponentiate(&result, &exponent, SizesName(), nullptr);
}

void TQORCrypto::BasePower(TKey& result, const TKey& exponent, const TKey& base, std::string_view key_name) {
  const std::string name = key_name.empty() ? base.GetID() : std::string(key_name);
  Exponentiate(&result, &exponent, name, &base);
}

}  // namespace tesser::oldgen
