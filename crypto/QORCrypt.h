#pragma once
// Public-key encryption of streams in GF(2^n) with generator x. A private key is a secret exponent p and
// its public key is x^p. Encrypt draws a random exponent e, writes x^e and keys the mixture generator
// from (x^p)^e; Decrypt recomputes the same element as (x^e)^p. The combiner encrypts the data, whose
// CRC-32 both sides return.
//
// Cipher stream: the ephemeral key (sizes of the component, block size 0, granularity gBit, subkey 1 =
// x^e, subkeys 2 and 3 zero), a ciphertext header, then the data, exactly as long as the plaintext.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "crypto/Combiner.h"
#include "crypto/CryptoErrors.h"
#include "crypto/Key.h"
#include "crypto/MixGen.h"
#include "crypto/MouseCap.h"
#include "crypto/QORHeadr.h"
#include "crypto/RandomG.h"
#include "crypto/TrueRand.h"
#include "platform/Stream.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EQORCryptoNoRandomBits, EQORCrypto);
TM_DECLARE_EXCEPTION(EQORCryptoEmptyKey, EQORCrypto);
TM_DECLARE_EXCEPTION(EQORCryptoInvalidGeneratorSizes, EQORCrypto);
// The keys of one power must have the same sizes, so that every word buffer holds the same n bits.
TM_DECLARE_EXCEPTION(EQORCryptoKeyMismatch, EQORCrypto);

// The state and the road of encryption and decryption. How the powers are computed is left to the
// generation that derives from it.
class TCustomQORCrypto {
 public:
  using TNotifyEvent = std::function<void(TCustomQORCrypto& sender)>;
  using TNeedRandomBitsEvent = std::function<void(TCustomQORCrypto& sender, int bits)>;
  using TCiphertextHeaderEvent = std::function<void(TCustomQORCrypto& sender, TCiphertextHeader& header)>;

  static constexpr std::int32_t DefaultBlockSize = 2048;
  static constexpr TGeneratorSizes DefaultGeneratorSizes{gs89_51, gs127_97, gs607_273};
  static constexpr TGranularity DefaultGranularity = gByte;
  static constexpr int DefaultRandomBufferSize = 8192;
  static constexpr int MinRandomBufferSize = 32;
  // A bit queue is a bit array and holds no more.
  static constexpr int MaxRandomBufferSize = TBitArray::MaxBits;
  static constexpr int PrivateKeyHashSteps = 1'000'000;
  static constexpr std::size_t MaxPrivateKeyStreamBytes = 512;

  TCustomQORCrypto();
  virtual ~TCustomQORCrypto();
  TCustomQORCrypto(const TCustomQORCrypto&) = delete;
  TCustomQORCrypto& operator=(const TCustomQORCrypto&) = delete;

  // Recorded in new private keys. Encrypt and Decrypt use the block size of the key they work with. A
  // value the combiner refuses raises ECombiner and changes nothing.
  std::int32_t BlockSize() const { return block_size_; }
  void SetBlockSize(std::int32_t value);
  // Recorded in new private keys; Encrypt and Decrypt use the key's.
  TGranularity Granularity() const { return granularity_; }
  void SetGranularity(TGranularity value);
  // Sizes of the keys and the generator; exactly three members, else EQORCryptoInvalidGeneratorSizes.
  // A different set rebuilds generator, combiner and all three keys; the current set changes nothing.
  TGeneratorSizes GeneratorSizes() const { return generator_sizes_; }
  void SetGeneratorSizes(TGeneratorSizes sizes);
  // Capacity in bits of the random source the component makes for itself. Taken (as 32..8192) only
  // while the component holds no source; ignored afterwards.
  int RandomBufferSize() const { return random_buffer_size_; }
  void SetRandomBufferSize(int value);
  // Where the older generation keeps its table files; "/" separates ("\" is read as one) and ends a
  // folder. Empty means no folder. By default the running program's folder.
  const std::string& TableDirectory() const { return table_directory_; }
  void SetTableDirectory(std::string_view directory);
  // Table files of the older generation may be read and written. Decrypt turns both off while it
  // computes its power.
  bool TableLoad = true;
  bool TableSave = true;
  // When set (not owned), random exponents take their bits from it; otherwise from the random source.
  TRandomGen* RandomGen = nullptr;

  // Asked for the bits the random source lacks; when empty, NeedRandomBits is asked instead.
  TNeedRandomBitsEvent OnNeedRandomBits;
  // Fired by Encrypt before the data pass and after every block of either data pass.
  TNotifyEvent OnProgress;
  // May read or change the header before Encrypt writes it, or after Decrypt read it.
  TCiphertextHeaderEvent OnWriteCiphertextHeader;
  TCiphertextHeaderEvent OnReadCiphertextHeader;
  // Declared for callers of both generations; only the older one fires them.
  TNotifyEvent OnBeforeExponentiate;
  TNotifyEvent OnAfterExponentiate;
  // Lets pending window messages run between the steps of Encrypt. Empty by default.
  std::function<void()> ProcessMessages;

  // The keys, all of GeneratorSizes. Loading a key of other sizes into PrivateKey or PublicKey switches
  // GeneratorSizes; the loaded key survives and the other two start empty. The objects themselves stay,
  // so references to them remain valid.
  TPrivateKey& PrivateKey() { return private_key_; }
  const TPrivateKey& PrivateKey() const { return private_key_; }
  TPublicKey& PublicKey() { return public_key_; }
  const TPublicKey& PublicKey() const { return public_key_; }
  // The random exponent of the last Encrypt, in subkey 1.
  const TKey& RandomKey() const { return random_key_; }
  TS3MixtureGenerator& Generator() { return *generator_; }
  TCombiner& Combiner() { return *combiner_; }

  // The random source; one of RandomBufferSize bits is made when the component holds none.
  TMouseRandomSource& GetRandomSource();
  // Hands the source over to the component; nullptr drops the current one.
  void SetRandomSource(std::unique_ptr<TMouseRandomSource> source);

  // New generator, combiner (BlockSize, Granularity) and keys of GeneratorSizes.
  void Reinitialize();
  // "X" and the size-set byte in decimal: "X22" for the default sizes.
  std::string SizesName() const;
  // n of the largest member of GeneratorSizes.
  int LargestRegisterLength() const;
  // Every generator register holds x.
  void ResetGeneratorRegisters();

  // RandomKey from 2L random input bits, L the length of its subkey 1 (or bits, when 0 < bits < L).
  void MakeRandomExponent(int bits);
  // Subkey 1 of the key multiplied by x^steps, the words as the register steps leave them.
  void HashPrivateKey(TKey& key, int steps);
  // PrivateKey from the bytes, hashed, with BlockSize and Granularity.
  void MakePrivateKey(std::span<const std::uint8_t> buffer);
  // MakePrivateKey from at most 512 bytes of the stream.
  void MakePrivateKeyFromStream(Stream& stream);
  // Public subkey 1 := x^(private subkey 1); block size and granularity copied; the other subkeys stay.
  void MakePublicKey(TKey& public_key, const TKey& private_key);

  // Encrypts the source from its position to its end to PublicKey; returns the plaintext's CRC-32. The
  // recipient key's ID goes into the header when asked for. The public key is checked before anything is
  // written or drawn.
  std::uint32_t Encrypt(Stream& destination, Stream& source, bool include_id, std::string_view id_text);
  // Decrypts a cipher stream from the source's position with PrivateKey; returns the CRC-32 of what it
  // wrote, which the caller compares with the one it stored.
  std::uint32_t Decrypt(Stream& destination, Stream& source);

  // Asked for random bits when no OnNeedRandomBits handler is set. Here: EQORCryptoNoRandomBits.
  virtual void NeedRandomBits(int bits);

 protected:
  // result subkey 1 := x^(exponent subkey 1); the keys have the same sizes.
  virtual void GeneratorPower(TKey& result, const TKey& exponent) = 0;
  // result subkey 1 := (base subkey 1)^(exponent subkey 1); the keys have the same sizes and the base is
  // not zero. Encrypt names the recipient key (its ID text argument); Decrypt passes nothing.
  virtual void BasePower(TKey& result, const TKey& exponent, const TKey& base, std::string_view key_name) = 0;

 private:
  void CreateGenerator();
  void CreateKeys();
  void PrivateKeyChanged(TPrPubKey& key);
  void PublicKeyChanged(TPrPubKey& key);
  void KeyChanged(TPrPubKey& slot, const TPrPubKey& key);
  // The combiner takes the block size and granularity of the key in use.
  void UseKeyCipher(const TKey& key);
  void KeyGenerator(const TKey& shared);
  void Pump();

  std::int32_t block_size_ = DefaultBlockSize;
  TGranularity granularity_ = DefaultGranularity;
  TGeneratorSizes generator_sizes_ = DefaultGeneratorSizes;
  int random_buffer_size_ = DefaultRandomBufferSize;
  std::string table_directory_;

  TPrivateKey private_key_;
  TPublicKey public_key_;
  TKey random_key_;
  std::unique_ptr<TS3MixtureGenerator> generator_;
  std::unique_ptr<TCombiner> combiner_;  // draws from generator_, so it goes first
  std::unique_ptr<TMouseRandomSource> random_source_;
};

// The current generation: powers by the in-memory tables of TExpo, and a mouse capture form when the
// random source runs short.
class TQORCrypto : public TCustomQORCrypto {
 public:
  // Makes the form that NeedRandomBits runs. Without one, NeedRandomBits raises as the base does.
  TMouseCaptureFactory MouseCaptureFactory;

  // Runs a capture form for (bits - 1) div 8 + 1 moves with the random source hooked to its control; the
  // source's control, full event and active state are restored afterwards, also when the form fails.
  void NeedRandomBits(int bits) override;

 protected:
  void GeneratorPower(TKey& result, const TKey& exponent) override;
  void BasePower(TKey& result, const TKey& exponent, const TKey& base, std::string_view key_name) override;
};

}  // namespace tesser
