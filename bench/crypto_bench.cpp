// The cryptosystem's costs: keystream throughput of the combiner beside OpenSSL's AES-256-GCM and
// ChaCha20-Poly1305 on the same buffer, the time of one exponentiation, and public-key encryption and
// decryption of whole streams, the older generation's encryption with its table files beside.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "crypto/Combiner.h"
#include "crypto/OldQORCrypt.h"
#include "crypto/QORCrypt.h"
#include "crypto/expo.h"

namespace {

using tesser::TGeneratorSize;
using Words = std::vector<std::uint32_t>;

// Enough 32-bit words to hold n bits, rounded up: 607 gives 606 / 32 + 1 = 19 words, 1279 gives
// 40. The spare high bits of the last word are random too, not cleared: one bit in each of these
// two cases.
Words RandomWords(std::mt19937& rng, int n) {
  Words w(static_cast<std::size_t>((n - 1) / 32 + 1));
  for (auto& x : w) x = static_cast<std::uint32_t>(rng());
  return w;
}

// Finds the trinomial by its degree, so a benchmark's Arg can be the plain exponent size. A degree
// outside the table gives {0, 0}, and the callers use the result unchecked, so each Arg has to be
// the N of some generator size.
tesser::TTrinomial SizeOf(int n) {
  for (int m = 0; m < tesser::GeneratorSizeCount; ++m)
    if (tesser::Trinomial(static_cast<TGeneratorSize>(m)).N == n)
      return tesser::Trinomial(static_cast<TGeneratorSize>(m));
  return {0, 0};
}

// Key, generator and combiner are set up once, before the loop, so only EncryptBuffer is timed.
// Nothing reloads the key between iterations; the same combiner carries on from one pass over the
// buffer to the next.
void BM_Keystream(benchmark::State& state, tesser::TGranularity granularity, std::int32_t block_size) {
  const tesser::TGeneratorSizes sizes{tesser::gs127_97, tesser::gs521_158, tesser::gs607_273};
  std::mt19937 rng(1);
  tesser::TKey key(sizes);
  // Subkeys are numbered from 1 up to and including SubkeyCount. The temporary word vector lives
  // until the end of the statement, so its pointer holds good for the whole LoadWords call.
  for (int i = 1; i <= key.SubkeyCount(); ++i)
    key.GetSubKey(i)->LoadWords(RandomWords(rng, key.GetSubKey(i)->BitCount()).data());
  tesser::TS3MixtureGenerator generator(3, sizes);
  generator.LoadKey(key);
  tesser::TCombiner combiner(generator);
  combiner.SetBufferSize(block_size);
  combiner.Granularity = granularity;
  std::vector<std::uint8_t> buffer(1 << 20);
  for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());
  for (auto _ : state) benchmark::DoNotOptimize(combiner.EncryptBuffer(buffer));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(buffer.size()));
}

// The peers: an authenticated cipher through EVP over the same 1 MiB, a fresh IV each time.
void BM_EVP(benchmark::State& state, const EVP_CIPHER* (*cipher)()) {
  std::mt19937 rng(1);
  std::vector<std::uint8_t> buffer(1 << 20), out(buffer.size() + 64);
  for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());
  // The 32-byte key, 12-byte IV and 16-byte tag fit both ciphers measured here, so one body serves
  // the two.
  unsigned char key[32], iv[12] = {}, tag[16];
  for (auto& b : key) b = static_cast<unsigned char>(rng());
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  std::uint64_t counter = 0;
  for (auto _ : state) {
    ++counter;
    // The counter fills the first 8 bytes of the IV and the last 4 stay zero. It goes up before
    // use, so the first iteration runs with 1 and no IV comes back under the same key.
    std::copy_n(reinterpret_cast<const unsigned char*>(&counter), sizeof counter, iv);
    int length = 0, final_length = 0;
    // Passing cipher and key again each time puts the key setup inside the measurement along with
    // the encryption. The order is fixed by EVP: the tag can be fetched only after the final call,
    // and the || chain stops at the first step that fails.
    if (EVP_EncryptInit_ex(context, cipher(), nullptr, key, iv) != 1 ||
        EVP_EncryptUpdate(context, out.data(), &length, buffer.data(), static_cast<int>(buffer.size())) !=
            1 ||
        EVP_EncryptFinal_ex(context, out.data() + length, &final_length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, sizeof tag, tag) != 1)
      state.SkipWithError("EVP failed");
    benchmark::DoNotOptimize(tag);
  }
  EVP_CIPHER_CTX_free(context);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(buffer.size()));
}

void BM_ExponentiateGenerator(benchmark::State& state) {
  // The exponent comes from a fixed seed, so every run raises to the same power; the result needs
  // as many words as the exponent.
  const tesser::TTrinomial t = SizeOf(static_cast<int>(state.range(0)));
  std::mt19937 rng(2);
  const Words e = RandomWords(rng, t.N);
  Words r(e.size());
  for (auto _ : state) {
    tesser::TExpo::ExponentiateGenerator(t.N, t.K, e.data(), r.data());
    benchmark::DoNotOptimize(r.data());
  }
}

// The function measured is a template argument, so both ways of exponentiating share this body.
// With the fixed seed they also get the same exponent and base for a given degree, which makes
// their times comparable.
template <auto Exponentiate>
void BM_GeneralPower(benchmark::State& state) {
  const tesser::TTrinomial t = SizeOf(static_cast<int>(state.range(0)));
  std::mt19937 rng(3);
  const Words e = RandomWords(rng, t.N), b = RandomWords(rng, t.N);
  Words r(e.size());
  for (auto _ : state) {
    Exponentiate(t.N, t.K, e.data(), b.data(), r.data());
    benchmark::DoNotOptimize(r.data());
  }
}

// Carry-less multiplication in polynomial form.
void BM_Exponentiate(benchmark::State& state) { BM_GeneralPower<tesser::TExpo::Exponentiate>(state); }
// The register multiplier and tables it is checked against.
void BM_ExponentiateByRegister(benchmark::State& state) {
  BM_GeneralPower<tesser::TExpo::ExponentiateByRegister>(state);
}

// Keys as the engine makes them: block size 2048, gBit; the sender's generator seeded once.
struct PublicKeySetup {
  // One generator fills the plain text first and the seed after it, so the seed, and the keys made
  // from it, depend on length as well as on sizes. Setups with equal arguments start from the same
  // bytes.
  explicit PublicKeySetup(tesser::TGeneratorSizes sizes, std::size_t length) : plain(length) {
    std::mt19937 rng(4);
    for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
    seed.resize(150);
    for (auto& b : seed) b = static_cast<std::uint8_t>(rng());
    random.SetSeedLength(150);
    random.SeedData = seed;
    random.Seed();

    tesser::TQORCrypto maker;
    maker.SetGeneratorSizes(sizes);
    maker.SetBlockSize(2048);
    maker.SetGranularity(tesser::gBit);
    maker.MakePrivateKey(std::span(seed).first(50));
    // The public key is worked out from the private one, so MakePrivateKey has to come first.
    maker.MakePublicKey(maker.PublicKey(), maker.PrivateKey());
    maker.PrivateKey().SaveToStream(private_key);
    maker.PublicKey().SaveToStream(public_key);
  }

  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> seed;
  // Lent by pointer to the object that encrypts, so the setup must outlive it; the benchmarks
  // declare the setup first for that reason.
  tesser::TRandomGen random;
  tesser::MemoryStream private_key;
  tesser::MemoryStream public_key;
};

// Rewinds before loading, so the key is read from its start wherever saving it left the position.
void LoadKey(tesser::TPrPubKey& key, tesser::MemoryStream& stream) {
  stream.SetPosition(0);
  key.LoadFromStream(stream);
}

void BM_Encrypt(benchmark::State& state, tesser::TGeneratorSizes sizes, std::size_t length) {
  PublicKeySetup setup(sizes, length);
  tesser::TQORCrypto crypto;
  crypto.RandomGen = &setup.random;
  LoadKey(crypto.PublicKey(), setup.public_key);
  tesser::MemoryStream source(setup.plain);
  tesser::MemoryStream destination;
  for (auto _ : state) {
    // Without the rewind a second iteration would find the source already read, and without Clear
    // the output of earlier runs would remain in the destination.
    source.SetPosition(0);
    destination.Clear();
    benchmark::DoNotOptimize(crypto.Encrypt(destination, source, true, ""));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(length));
}

void BM_Decrypt(benchmark::State& state, tesser::TGeneratorSizes sizes, std::size_t length) {
  PublicKeySetup setup(sizes, length);
  tesser::MemoryStream cipher;
  {
    // The sender and its source live only in this block; the timed part keeps just the cipher
    // stream, and its own object is given the private key alone.
    tesser::TQORCrypto sender;
    sender.RandomGen = &setup.random;
    LoadKey(sender.PublicKey(), setup.public_key);
    tesser::MemoryStream source(setup.plain);
    sender.Encrypt(cipher, source, true, "");
  }
  tesser::TQORCrypto crypto;
  LoadKey(crypto.PrivateKey(), setup.private_key);
  tesser::MemoryStream destination;
  for (auto _ : state) {
    cipher.SetPosition(0);
    destination.Clear();
    benchmark::DoNotOptimize(crypto.Decrypt(destination, cipher));
  }
  // Throughput counts plain bytes, not the length of the cipher stream, so it can be set beside
  // the figure for encryption.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(length));
}

// The older generation's Encrypt with its table files: cold starts every run in an empty table folder
// (three tables built and written), warm finds the files of the run before.
void BM_OldEncrypt(benchmark::State& state, tesser::TGeneratorSizes sizes, std::size_t length, bool warm) {
  PublicKeySetup setup(sizes, length);
  // mkdtemp writes the real name over the X's in place, so from here on folder holds the path of
  // the new folder.
  std::string folder = (std::filesystem::temp_directory_path() / "tm-old-tables-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  tesser::oldgen::TQORCrypto crypto;
  crypto.SetTableDirectory(folder);
  crypto.RandomGen = &setup.random;
  LoadKey(crypto.PublicKey(), setup.public_key);
  tesser::MemoryStream source(setup.plain);
  tesser::MemoryStream destination;
  // An untimed run to fill the table folder. It also uses up the source and fills the destination,
  // which the loop puts right before each Encrypt.
  if (warm) crypto.Encrypt(destination, source, true, "");
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      // Empties the folder but keeps it, as the crypto object still points there. The clock is
      // stopped, so the deleting is not counted.
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove(entry.path());
      state.ResumeTiming();
    }
    source.SetPosition(0);
    destination.Clear();
    benchmark::DoNotOptimize(crypto.Encrypt(destination, source, true, ""));
  }
  std::filesystem::remove_all(folder);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(length));
}

const tesser::TGeneratorSizes kStrong{tesser::gs127_97, tesser::gs521_158, tesser::gs607_273};
// Differs from kStrong in the last generator only.
const tesser::TGeneratorSizes kExtreme{tesser::gs127_97, tesser::gs521_158, tesser::gs1279_418};
constexpr std::size_t k1KB = 1024;
constexpr std::size_t k1MB = 1024 * 1024;

}  // namespace

// Block size 2048 as new keys have it; 256 as "MAIL" messages use, with a new swap table every chunk.
BENCHMARK_CAPTURE(BM_Keystream, gBit, tesser::gBit, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystream, gByte, tesser::gByte, 2048)->Unit(benchmark::kMillisecond);
// At 256 the 1 MiB buffer makes 4096 chunks against 512 at 2048, so work done once a chunk weighs
// eight times as much.
BENCHMARK_CAPTURE(BM_Keystream, gBit_block256, tesser::gBit, 256)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EVP, AES_256_GCM, EVP_aes_256_gcm)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EVP, ChaCha20_Poly1305, EVP_chacha20_poly1305)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExponentiateGenerator)->Arg(607)->Arg(1279)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exponentiate)->Arg(607)->Arg(1279)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExponentiateByRegister)->Arg(607)->Arg(1279)->Unit(benchmark::kMillisecond);
// The names keep their slashes unspaced.
// clang-format off
BENCHMARK_CAPTURE(BM_Encrypt, Strong/1KB, kStrong, k1KB)->Unit(benchmark::kMillisecond);
// The same sizes with 1024 times the data: beside the 1 KB run it shows how much of the time is
// spent once a message and how much grows with length.
BENCHMARK_CAPTURE(BM_Encrypt, Strong/1MB, kStrong, k1MB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OldEncrypt, Strong/1KB/cold, kStrong, k1KB, false)->Unit(benchmark::kMillisecond);
// Set against the cold run, this shows what building and writing the tables costs.
BENCHMARK_CAPTURE(BM_OldEncrypt, Strong/1KB/warm, kStrong, k1KB, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decrypt, Strong/1KB, kStrong, k1KB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decrypt, Strong/1MB, kStrong, k1MB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encrypt, Extreme/1KB, kExtreme, k1KB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encrypt, Extreme/1MB, kExtreme, k1MB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OldEncrypt, Extreme/1KB/cold, kExtreme, k1KB, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OldEncrypt, Extreme/1KB/warm, kExtreme, k1KB, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decrypt, Extreme/1KB, kExtreme, k1KB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decrypt, Extreme/1MB, kExtreme, k1MB)->Unit(benchmark::kMillisecond);
// clang-format on
