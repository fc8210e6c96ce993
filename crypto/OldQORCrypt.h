#pragma once
// The older generation of the public-key component. Keys, headers, generator, combiner and cipher
// stream are the current component's, and a ciphertext of either generation decrypts with the other;
// powers come from per-base tables (crypto/OldExpo.h) kept in TableDirectory: the generator's as
// SizesName + ".PTL" ("X28.PTL"), a recipient's as its key ID + ".PTL", beside the square-and-shift
// table ("607x273x32.QOR"), so that repeated encryption to one key needs no table work. TableLoad and
// TableSave govern every one of those files; Decrypt touches none.
#include <memory>
#include <optional>
#include <string_view>

#include "crypto/CryptoErrors.h"
#include "crypto/Key.h"
#include "crypto/OldExpo.h"
#include "crypto/QORCrypt.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EQORCryptoNoExistKey, EQORCrypto);
TM_DECLARE_EXCEPTION(EQORCryptoKeyOverlap, EQORCrypto);

}  // namespace tesser

namespace tesser::oldgen {

class TQORCrypto : public TCustomQORCrypto {
 public:
  TQORCrypto();

  // result subkey 1 := (base subkey 1)^(exponent subkey 1); without a base, generator register 1 is the
  // base. Checks first, in order: a missing result or exponent, EQORCryptoNoExistKey "Attempt to
  // exponentiate, result or exponent key not specified."; exponent and result of other sizes,
  // EQORCryptoKeyMismatch "Result and exponent key mismatch."; exponent and base (without one,
  // GeneratorSizes) of other sizes, EQORCryptoKeyMismatch "Base and exponent key mismatch."; two of the
  // three one key, EQORCryptoKeyOverlap "Exponentiation base, exponent and result must be in different
  // keys". Then OnBeforeExponentiate; a base switches GeneratorSizes to its own, gives the result its
  // block size and granularity and is loaded into the generator. With a table name the base's table file
  // is the name's folder (else TableDirectory), its file-name part up to the first "." and ".PTL", read
  // and written as TableLoad and TableSave say; without one, or without any folder, no file is used.
  // OnAfterExponentiate last. Errors of the tables and their files propagate.
  void Exponentiate(TKey* result, const TKey* exponent, std::optional<std::string_view> table_name,
                    const TKey* base);
  // Every generator register holds x, then Exponentiate (result, exponent, SizesName, none).
  void MakeGeneratorPower(TKey& result, const TKey& exponent);

  TGF2NExponentiator& Exponentiator() { return *exponentiator_; }

 protected:
  void GeneratorPower(TKey& result, const TKey& exponent) override { MakeGeneratorPower(result, exponent); }
  // The table is named by key_name, or by the base key's ID when that is empty.
  void BasePower(TKey& result, const TKey& exponent, const TKey& base, std::string_view key_name) override;

 private:
  std::unique_ptr<TGF2NExponentiator> exponentiator_;
};

}  // namespace tesser::oldgen
