/*
 * Encrypts and decrypts streams with keys the component holds. Encrypt draws an exponent, writes
 * its generator power and a header, and keys the generator from a power of the recipient's key;
 * Decrypt reads both back and reaches the same element with the private key. Two virtual methods
 * compute the powers, and TQORCrypto implements them with TExpo. Generator, combiner and keys
 * follow one set of sizes, so a change rebuilds them together, whether it comes from the caller, a
 * loaded key or a ciphertext.
 */
#include "crypto/QORCrypt.h"

#include <algorithm>
#include <array>

#include "crypto/DataBits.h"
#include "crypto/ShiftReg.h"
#include "crypto/expo.h"
#include "platform/ProgramFolder.h"

namespace tesser {
namespace {

void RequireThreeMembers(TGeneratorSizes sizes) {
  // Bit 7 names no member and must not pass as one of three.
  if (CountGeneratorSizes(sizes) != 3 || sizes.Byte() >= 0x80)
    throw EQORCryptoInvalidGeneratorSizes("Must specify exactly 3 subgenerators.");
}

// Subkey 1 of a key with sizes must not be zero in bits 0..n-1: zero raised to any power stays zero, and
// x^0 is 1, so the generator would be keyed with a constant.
void RequireNonZeroElement(const TKey& key) {
  const TSubKey& element = *key.GetSubKey(1);
  if (DataBitsZero(element.Words().data(), element.BitCount()))
    throw EKeyInvalidBitsZero("Subkey must not have all zero bits.");
}

}  // namespace

TCustomQORCrypto::TCustomQORCrypto() {
  SetTableDirectory(ExecutableFolder());
  private_key_.OnChange = [this](TPrPubKey& key) { PrivateKeyChanged(key); };
  public_key_.OnChange = [this](TPrPubKey& key) { PublicKeyChanged(key); };
  Reinitialize();
}

TCustomQORCrypto::~TCustomQORCrypto() = default;

// ---- settings

void TCustomQORCrypto::SetBlockSize(std::int32_t value) {
  // The combiner goes first: when it refuses the value by an exception, block_size_ keeps the old
  // one.
  combiner_->SetBufferSize(value);
  block_size_ = value;
}

void TCustomQORCrypto::SetGranularity(TGranularity value) {
  granularity_ = value;
  combiner_->Granularity = value;
}

void TCustomQORCrypto::SetGeneratorSizes(TGeneratorSizes sizes) {
  RequireThreeMembers(sizes);
  // Returning here matters for more than speed: Reinitialize would empty the keys already loaded.
  if (sizes == generator_sizes_) return;
  generator_sizes_ = sizes;
  Reinitialize();
}

void TCustomQORCrypto::SetRandomBufferSize(int value) {
  if (random_source_) return;
  random_buffer_size_ = std::clamp(value, MinRandomBufferSize, MaxRandomBufferSize);
}

void TCustomQORCrypto::SetTableDirectory(std::string_view directory) {
  std::string text(directory);
  // "tables\old" becomes "tables/old/"; an empty text stays empty and does not turn into the root
  // folder.
  std::replace(text.begin(), text.end(), '\\', '/');
  if (!text.empty() && text.back() != '/') text += '/';
  table_directory_ = std::move(text);
}

std::string TCustomQORCrypto::SizesName() const { return "X" + std::to_string(generator_sizes_.Byte()); }

int TCustomQORCrypto::LargestRegisterLength() const {
  const std::vector<TGeneratorSize> members = MembersLargestFirst(generator_sizes_);
  return members.empty() ? 0 : Trinomial(members.front()).N;
}

TMouseRandomSource& TCustomQORCrypto::GetRandomSource() {
  // Made on first use, so the buffer size can still be set until then.
  if (!random_source_) random_source_ = std::make_unique<TMouseRandomSource>(random_buffer_size_);
  return *random_source_;
}

void TCustomQORCrypto::SetRandomSource(std::unique_ptr<TMouseRandomSource> source) {
  random_source_ = std::move(source);
}

// ---- generator, combiner and keys

void TCustomQORCrypto::Reinitialize() {
  // The combiner draws from the generator, so it is dropped before CreateGenerator destroys the
  // old one.
  combiner_.reset();
  CreateGenerator();
  combiner_ = std::make_unique<TCombiner>(*generator_);
  combiner_->SetBufferSize(block_size_);
  combiner_->Granularity = granularity_;
  // OnProgress is looked up at each call, so a handler assigned after this point is reached too.
  combiner_->OnProgress = [this](TCombiner&) {
    if (OnProgress) OnProgress(*this);
  };
  CreateKeys();
}

void TCustomQORCrypto::CreateGenerator() {
  generator_.reset();
  generator_ = std::make_unique<TS3MixtureGenerator>(3, generator_sizes_);
}

void TCustomQORCrypto::CreateKeys() {
  // Renewed in place: callers keep references to the keys across a change of sizes.
  for (TKey* key : {static_cast<TKey*>(&private_key_), static_cast<TKey*>(&public_key_), &random_key_}) {
    key->SetSizes(generator_sizes_);
    key->BlockSize = 0;
    key->Granularity = gBit;
  }
}

void TCustomQORCrypto::PrivateKeyChanged(TPrPubKey& key) { KeyChanged(private_key_, key); }

void TCustomQORCrypto::PublicKeyChanged(TPrPubKey& key) { KeyChanged(public_key_, key); }

// Makes the component follow a key that arrived with other sizes. A set without exactly three
// members makes SetGeneratorSizes throw before it changes anything; the slot then keeps the odd
// sizes, which is why other methods compare them again.
void TCustomQORCrypto::KeyChanged(TPrPubKey& slot, const TPrPubKey& key) {
  if (key.Sizes() == generator_sizes_) return;
  // The key is the slot itself, and the switch of sizes empties the slot, so its content is saved
  // first and put back afterwards.
  const TKey loaded(key);
  SetGeneratorSizes(loaded.Sizes());
  slot.Assign(loaded);
}

void TCustomQORCrypto::ResetGeneratorRegisters() {
  for (int i = 1; i <= generator_->RegisterCount(); ++i) generator_->Register(i).SetToX();
}

void TCustomQORCrypto::UseKeyCipher(const TKey& key) {
  combiner_->SetBufferSize(key.BlockSize);
  combiner_->Granularity = key.Granularity;
}

// Both directions key the generator here, after their last power, because computing a power may
// itself overwrite the registers.
void TCustomQORCrypto::KeyGenerator(const TKey& shared) {
  generator_->LoadKey(shared);
  generator_->Reseed();
}

void TCustomQORCrypto::Pump() {
  if (ProcessMessages) ProcessMessages();
}

// ---- keys

void TCustomQORCrypto::MakeRandomExponent(int bits) {
  int length = random_key_.GetSubKey(1)->BitCount();
  if (bits > 0 && bits <= length) length = bits;
  // An exponent bit consumes one or two input bits, so twice the length is enough even when each
  // one takes two.
  const int input_bits = 2 * length;
  TSeeByteBitArray input(input_bits);

  if (RandomGen != nullptr) {
    // Whole bytes are drawn: 1214 bits need bytes 0 to 151, and the last one is used only in part.
    for (int j = 0; j <= (input_bits - 1) / 8; ++j) input.SetByte(j, RandomGen->RandomByte());
  } else {
    TMouseRandomSource& source = GetRandomSource();
    // Only the shortfall is requested; bits already collected count towards the need.
    const int held = source.GetBitsAvailable();
    if (held < input_bits) {
      if (OnNeedRandomBits)
        OnNeedRandomBits(*this, input_bits - held);
      else
        NeedRandomBits(input_bits - held);
    }
    // A handler may have replaced the source.
    TMouseRandomSource& filled = GetRandomSource();
    // Neither a handler nor a form has to deliver everything asked for, so the amount is checked
    // again before extraction.
    if (filled.GetBitsAvailable() < input_bits)
      throw EQORCryptoNoRandomBits("Unable to acquire sufficient random input to create random key.");
    // The oldest bits first; they leave the queue, so no later exponent sees them again.
    for (int i = 0; i < input_bits; i += TCustomBitQueue::MaxExtractBits) {
      const int count = std::min(TCustomBitQueue::MaxExtractBits, input_bits - i);
      const std::uint32_t value = filled.Extract(count);
      for (int t = 0; t < count; ++t) input.SetBit(i + t, (value >> t) & 1u);
    }
  }

  // A 1 passes the bit after it into the exponent, a 0 gives a 0 bit.
  TBitArray exponent(length);
  // Input 1 1 0 1 0 yields the bits 1, 0, 0: the pair 11 gives 1, the single 0 gives 0, the pair
  // 10 gives 0. Before output bit j, i is at most 2j, so i + 1 stays inside the input.
  for (int i = 0, j = 0; j < length; ++j) {
    if (input.GetBit(i)) {
      exponent.SetBit(j, input.GetBit(i + 1));
      i += 2;
    } else {
      exponent.SetBit(j, false);
      i += 1;
    }
  }
  random_key_.MakeFromBits(exponent, length);
}

void TCustomQORCrypto::HashPrivateKey(TKey& key, int steps) {
  // The register comes from the key's own largest member, so the key need not have the component's
  // sizes.
  const TTrinomial size = KeyLargestSize(key);
  TShiftReg reg(size.N, size.K);
  TSubKey& element = *key.GetSubKey(1);
  reg.LoadState(element);
  reg.Step(steps);
  element.Assign(reg.State());
}

void TCustomQORCrypto::MakePrivateKey(std::span<const std::uint8_t> buffer) {
  if (buffer.empty()) throw EQORCryptoEmptyKey("Zero bytes available for private key.");
  // A failed load may have left the slot with other sizes; a new key has the component's.
  if (private_key_.Sizes() != generator_sizes_) private_key_.SetSizes(generator_sizes_);
  // At most N - 2 bits reach the key, so bytes beyond what a bit array holds change nothing.
  const auto used = buffer.first(std::min<std::size_t>(buffer.size(), TBitArray::MaxBits / 8));
  private_key_.MakeFromBytes(used, static_cast<int>(used.size() * 8));
  HashPrivateKey(private_key_, PrivateKeyHashSteps);
  private_key_.BlockSize = block_size_;
  private_key_.Granularity = granularity_;
}

void TCustomQORCrypto::MakePrivateKeyFromStream(Stream& stream) {
  std::array<std::uint8_t, MaxPrivateKeyStreamBytes> bytes{};
  std::size_t got = 0;
  try {
    // A stream may return fewer bytes than asked, so reading goes on until the buffer is full or a
    // read gives nothing.
    while (got < bytes.size()) {
      const std::size_t read = stream.Read(bytes.data() + got, bytes.size() - got);
      if (read == 0) break;
      got += read;
    }
  } catch (const std::exception&) {
    // A read error discards what had arrived, so a partly read stream does not become a key and
    // fails like an empty one.
    got = 0;
  }
  if (got == 0) throw EQORCryptoEmptyKey("Unable to read from stream.");
  MakePrivateKey(std::span(bytes.data(), got));
}

void TCustomQORCrypto::MakePublicKey(TKey& public_key, const TKey& private_key) {
  // Two keys without any sizes would pass the comparison, hence the separate test for an empty
  // set.
  if (public_key.Sizes() != private_key.Sizes() || private_key.Sizes().Empty())
    throw EQORCryptoKeyMismatch("Result and exponent key mismatch.");
  RequireNonZeroElement(private_key);
  GeneratorPower(public_key, private_key);
  public_key.BlockSize = private_key.BlockSize;
  public_key.Granularity = private_key.Granularity;
}

// ---- encryption

std::uint32_t TCustomQORCrypto::Encrypt(Stream& destination, Stream& source, bool include_id,
                                        std::string_view id_text) {
  // The public key may come from mail: refuse what cannot serve before anything is drawn or written.
  if (public_key_.Sizes() != generator_sizes_) throw EQORCryptoKeyMismatch("Base and exponent key mismatch.");
  RequireNonZeroElement(public_key_);
  // A block size the combiner refuses raises here, while no random bits are spent and no output
  // exists.
  UseKeyCipher(public_key_);

  MakeRandomExponent(LargestRegisterLength());
  Pump();
  ResetGeneratorRegisters();

  {
    TKey ephemeral(generator_sizes_);
    GeneratorPower(ephemeral, random_key_);
    Pump();
    // Goes out first, because Decrypt takes the sizes of everything else from this key.
    ephemeral.SaveToStream(destination);
  }

  TCiphertextHeader header;
  if (include_id) header.KeyID = public_key_.GetID();
  // Runs between filling in the ID and saving, so the handler sees the ID and can still change or
  // remove it.
  if (OnWriteCiphertextHeader) OnWriteCiphertextHeader(*this, header);
  header.SaveToStream(destination);

  TKey shared(generator_sizes_);
  // With small exponents p = 3 and e = 5 this side computes (x^3)^5 = x^15, and Decrypt computes
  // (x^5)^3 = x^15.
  BasePower(shared, random_key_, public_key_, id_text);
  Pump();
  KeyGenerator(shared);

  // Again: a handler above may have rebuilt the combiner.
  UseKeyCipher(public_key_);
  if (OnProgress) OnProgress(*this);
  return combiner_->EncryptStream(destination, source);
}

std::uint32_t TCustomQORCrypto::Decrypt(Stream& destination, Stream& source) {
  // Checked before anything is read.
  UseKeyCipher(private_key_);

  TKey ephemeral;
  ephemeral.LoadFromStream(source);
  // Both checks stand before SetGeneratorSizes, so a refused ciphertext does not make the
  // component rebuild its keys.
  RequireThreeMembers(ephemeral.Sizes());
  // A hostile ciphertext could otherwise key the generator with a constant.
  RequireNonZeroElement(ephemeral);
  // A different set rebuilds the combiner and renews the private key, so the key's cipher settings
  // are applied once more below.
  SetGeneratorSizes(ephemeral.Sizes());
  UseKeyCipher(private_key_);

  TCiphertextHeader header;
  header.LoadFromStream(source);
  if (OnReadCiphertextHeader) OnReadCiphertextHeader(*this, header);

  // The slot may hold other sizes after a failed load, and the header handler could have touched
  // the key as well.
  if (private_key_.Sizes() != generator_sizes_)
    throw EQORCryptoKeyMismatch("Base and exponent key mismatch.");
  TKey shared(generator_sizes_);
  // The base is a fresh element drawn for one ciphertext, so a table file for it would not serve
  // later calls. Both flags get the caller's values back on success and on an exception alike.
  const bool table_load = TableLoad;
  const bool table_save = TableSave;
  TableLoad = false;
  TableSave = false;
  try {
    BasePower(shared, private_key_, ephemeral, {});
  } catch (...) {
    TableLoad = table_load;
    TableSave = table_save;
    throw;
  }
  TableLoad = table_load;
  TableSave = table_save;
  KeyGenerator(shared);

  return combiner_->DecryptStream(destination, source);
}

void TCustomQORCrypto::NeedRandomBits(int) {
  throw EQORCryptoNoRandomBits("No event handler assigned for OnNeedRandomBits event.");
}

// ---- the current generation

void TQORCrypto::GeneratorPower(TKey& result, const TKey& exponent) {
  const TTrinomial size = KeyLargestSize(exponent);
  // The keys share one set of sizes, so the exponent's n and k hold for the result's words too.
  TExpo::ExponentiateGenerator(size.N, size.K, exponent.GetSubKey(1)->Words().data(),
                               result.GetSubKey(1)->Words().data());
}

// The name of the base goes unused, since these powers keep no table files.
void TQORCrypto::BasePower(TKey& result, const TKey& exponent, const TKey& base, std::string_view) {
  const TTrinomial size = KeyLargestSize(exponent);
  TExpo::Exponentiate(size.N, size.K, exponent.GetSubKey(1)->Words().data(),
                      base.GetSubKey(1)->Words().data(), result.GetSubKey(1)->Words().data());
}

// Borrows the random source for a capture form and gives it back as it was. MakeRandomExponent
// counts the bits afterwards, so a form that ends early shows up there as an exception.
void TQORCrypto::NeedRandomBits(int bits) {
  std::unique_ptr<IMouseCaptureForm> form = MouseCaptureFactory ? MouseCaptureFactory() : nullptr;
  if (!form) return TCustomQORCrypto::NeedRandomBits(bits);

  TMouseRandomSource& source = GetRandomSource();
  IMouseMoveControl* const control = source.Control();
  const TCustomBitQueue::TNotifyEvent on_full = source.OnFull;
  const bool active = source.Active();
  auto restore = [&] {
    source.SetControl(control);
    source.OnFull = on_full;
    source.SetActive(active);
  };

  try {
    // The source is inactive while its control and event are exchanged.
    source.SetActive(false);
    source.SetControl(&form->Control());
    // A full queue ends the form early. The handler refers to the local form, so it has to be
    // replaced before this method returns, which restore does on both ways out.
    source.OnFull = [&form](TCustomBitQueue&) { form->Close(); };
    source.SetActive(true);
    // Bits are rounded up to groups of eight: 8 bits ask for 1 move, 9 for 2, and 1214 for 152.
    form->Execute((bits - 1) / 8 + 1);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace tesser
