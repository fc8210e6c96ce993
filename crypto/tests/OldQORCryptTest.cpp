/*
 * Encrypts and decrypts with the oldgen component and the current TQORCrypto and checks that each
 * reads what the other wrote. Seal and Open run one operation over memory streams and return bytes
 * and checksum. The table tests point a sender at a temporary folder, encrypt once so that tables
 * are computed and saved, then give a fresh sender the same folder and learn from TablesBuilt
 * whether the files were used. Where outputs are compared byte by byte, ForcedRandomGen makes the
 * random exponent repeatable. The last test runs a list of failing calls and compares exception
 * type and message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "crypto/DataBits.h"
#include "crypto/OldQORCrypt.h"
#include "crypto/OldTableFile.h"
#include "crypto/QORCrypt.h"
#include "crypto/tests/CryptoTestUtil.h"
#include "crypto/tests/QORCryptTestUtil.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::CRCOf;
using testing::ExpectError;
using testing::kDefaultSizes;
using testing::kExtreme;
using testing::KeyPair;
using testing::KeyStreamSize;
using testing::kStrong;
using testing::LoadKey;
using testing::MakeKeyPair;
using testing::Pattern;
using testing::SharedRandomGen;
using testing::TempDir;

struct Output {
  Bytes bytes;
  std::uint32_t crc = 0;
};

// An empty id_text leaves the naming of the recipient's table file to the key, and the tests then
// expect it under KeyID plus ".PTL".
Output Seal(TCustomQORCrypto& crypto, const Bytes& plain, std::string_view id_text = "") {
  MemoryStream source(plain), destination;
  Output out;
  out.crc = crypto.Encrypt(destination, source, true, id_text);
  out.bytes = destination.Bytes();
  return out;
}

Output Open(TCustomQORCrypto& crypto, const Bytes& cipher) {
  MemoryStream source(cipher), destination;
  Output out;
  out.crc = crypto.Decrypt(destination, source);
  out.bytes = destination.Bytes();
  return out;
}

// Random exponents from one repeated byte, the same for every component that uses it.
TRandomGen& ForcedRandomGen() {
  // gen is constructed before seeded is evaluated, and the lambda runs once, so later callers
  // share one generator that is already seeded.
  static TRandomGen gen;
  static const bool seeded = [] {
    const Bytes seed = Pattern(30, 41);
    gen.SetSeedLength(30);
    gen.SeedData = seed;
    gen.Seed();
    // The hook overwrites the byte it is handed, so the number of bytes an earlier component drew
    // has no effect on what the next one gets.
    gen.OnOutputRequest = [](TRandomGen&, std::uint8_t& b) { b = 0x5A; };
    return true;
  }();
  (void)seeded;
  return gen;
}

// RandomGen takes a plain address, so the generator must outlive the sender. A new sender starts
// with no tables in memory: what it does not find in the folder it has to build, which is what
// TablesBuilt counts.
std::unique_ptr<oldgen::TQORCrypto> OldSender(const KeyPair& pair, const fs::path& folder,
                                              TRandomGen& random = SharedRandomGen()) {
  auto crypto = std::make_unique<oldgen::TQORCrypto>();
  crypto->SetTableDirectory(folder.string());
  crypto->RandomGen = &random;
  LoadKey(crypto->PublicKey(), pair.public_key);
  return crypto;
}

// The component is new and holds only the private key, so a correct result depends on nothing but
// the ciphertext and that key.
Output OpenWithCurrent(const KeyPair& pair, const Bytes& cipher) {
  TQORCrypto crypto;
  LoadKey(crypto.PrivateKey(), pair.private_key);
  return Open(crypto, cipher);
}

std::string KeyID(const Bytes& stored) {
  TPublicKey key;
  LoadKey(key, stored);
  return key.GetID();
}

// Name and size of every file in the folder.
std::map<std::string, std::uintmax_t> Files(const fs::path& folder) {
  std::map<std::string, std::uintmax_t> files;
  // Directory iteration has no fixed order; the map sorts by name, so whole folders can be
  // compared with ==.
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = entry.file_size();
  return files;
}

// A file that cannot be opened gives empty bytes, so a missing table shows up as a mismatch with
// the reference copy.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The 28-byte header, then the entries' bit count and words.
std::uintmax_t TableFileSize(int n, int entries) {
  // The word count rounds up: for n = 607, 606 / 32 + 1 = 19 words, so an entry takes 4 + 76 = 80
  // bytes and a file of 122 entries 28 + 9760 = 9788. Subtracting 1 first keeps a multiple of 32
  // from getting an extra word.
  return 28 + static_cast<std::uintmax_t>(entries) * (4 + 4 * static_cast<std::uintmax_t>((n - 1) / 32 + 1));
}

const TGeneratorSizes kAcrossSizes[] = {kDefaultSizes, kStrong, kExtreme};

// ---- across the generations

TEST(OldQORCrypt, CiphertextsOfEitherGenerationDecryptWithTheOther) {
  // One folder can serve all the sizes because generator table names differ by size. The default
  // and the strong sizes do share 607x273x32.QOR, so the second of them meets a square table that
  // the first one left.
  TempDir dir;
  for (TGeneratorSizes sizes : kAcrossSizes) {
    SCOPED_TRACE(static_cast<int>(sizes.Byte()));
    const KeyPair pair = MakeKeyPair(sizes, gBit, 51);
    const Bytes plain = Pattern(3000, sizes.Byte());

    auto old_sender = OldSender(pair, dir.Path());
    const Output sealed = Seal(*old_sender, plain);
    // The checksum covers the plaintext, which is why the decrypting side can arrive at the same
    // value.
    EXPECT_EQ(sealed.crc, CRCOf(plain));
    const Output opened = OpenWithCurrent(pair, sealed.bytes);
    EXPECT_EQ(opened.bytes, plain);
    EXPECT_EQ(opened.crc, sealed.crc);

    TQORCrypto current;
    current.RandomGen = &SharedRandomGen();
    LoadKey(current.PublicKey(), pair.public_key);
    const Output current_sealed = Seal(current, plain);
    oldgen::TQORCrypto old_receiver;
    old_receiver.SetTableDirectory(dir.Path().string());
    LoadKey(old_receiver.PrivateKey(), pair.private_key);
    const Output old_opened = Open(old_receiver, current_sealed.bytes);
    EXPECT_EQ(old_opened.bytes, plain);
    EXPECT_EQ(old_opened.crc, current_sealed.crc);

    // A public key made by this generation is the current one in bits 0..n-1.
    TPrivateKey private_key;
    LoadKey(private_key, pair.private_key);
    TPublicKey current_public, old_public;
    LoadKey(current_public, pair.public_key);
    oldgen::TQORCrypto maker;
    maker.SetTableDirectory(dir.Path().string());
    LoadKey(maker.PrivateKey(), pair.private_key);
    maker.MakePublicKey(maker.PublicKey(), maker.PrivateKey());
    const TSubKey& made = *maker.PublicKey().GetSubKey(1);
    // The comparison stops at BitCount() because the last word can have bits beyond the register.
    // With 607 bits in 32-bit words, that is the top bit of the nineteenth, and it need not agree
    // between the generations.
    EXPECT_TRUE(
        DataBitsEqual(made.Words().data(), current_public.GetSubKey(1)->Words().data(), made.BitCount()));
    EXPECT_EQ(maker.PublicKey().BlockSize, current_public.BlockSize);
    EXPECT_EQ(maker.PublicKey().Granularity, current_public.Granularity);
  }
}

TEST(OldQORCrypt, SameRandomBytesGiveTheCurrentGenerationsOutputAfterTheEphemeralKey) {
  TempDir dir;
  for (TGeneratorSizes sizes : kAcrossSizes) {
    SCOPED_TRACE(static_cast<int>(sizes.Byte()));
    const KeyPair pair = MakeKeyPair(sizes, gByte, 52, 2048);
    const Bytes plain = Pattern(5000, 53);

    TQORCrypto current;
    // Both senders draw from the same forced generator, so they use the same exponent and
    // everything derived from it can be compared directly.
    current.RandomGen = &ForcedRandomGen();
    LoadKey(current.PublicKey(), pair.public_key);
    const Output expected = Seal(current, plain);

    // The component's own block size and granularity give way to the key's.
    auto old_sender = OldSender(pair, dir.Path(), ForcedRandomGen());
    old_sender->SetBlockSize(256);
    old_sender->SetGranularity(gBit);
    const Output sealed = Seal(*old_sender, plain);

    const std::size_t key_size = KeyStreamSize(sizes);
    // The ciphertext starts with the ephemeral key, whose tail bits may differ, so the byte
    // comparison begins at key_size. Unequal lengths stop the test here, before the two remainders
    // are compared.
    ASSERT_EQ(sealed.bytes.size(), expected.bytes.size());
    EXPECT_EQ(Bytes(sealed.bytes.begin() + static_cast<std::ptrdiff_t>(key_size), sealed.bytes.end()),
              Bytes(expected.bytes.begin() + static_cast<std::ptrdiff_t>(key_size), expected.bytes.end()));
    EXPECT_EQ(sealed.crc, expected.crc);
    // The ephemeral keys differ at most in their tail bits.
    TKey old_ephemeral, current_ephemeral;
    MemoryStream old_stream(sealed.bytes), current_stream(expected.bytes);
    old_ephemeral.LoadFromStream(old_stream);
    current_ephemeral.LoadFromStream(current_stream);
    EXPECT_TRUE(old_ephemeral.Equals(current_ephemeral));
  }
}

// ---- table files

TEST(OldQORCrypt, FirstEncryptionWritesTheTablesAndTheSecondReadsThem) {
  // The table file sizes follow from n and w. A base table has n / w entries, rounded up: 607 and
  // 5 give 122, 1279 and 6 give 214. The square file has one entry for each of the n bits.
  struct Case {
    TGeneratorSizes sizes;
    const char* generator_file;
    const char* square_file;
    int n;
    int w;
  };
  const Case cases[] = {{kStrong, "X28.PTL", "607x273x32.QOR", 607, 5},
                        {kExtreme, "X44.PTL", "1279x418x64.QOR", 1279, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.square_file);
    TempDir dir;
    const KeyPair pair = MakeKeyPair(c.sizes, gBit, 54);
    const std::string key_file = KeyID(pair.public_key) + ".PTL";
    const Bytes plain = Pattern(700, 55);
    const std::uintmax_t base_table = TableFileSize(c.n, (c.n + c.w - 1) / c.w);

    auto first = OldSender(pair, dir.Path());
    int before = 0, after = 0;
    first->OnBeforeExponentiate = [&](TCustomQORCrypto&) { ++before; };
    first->OnAfterExponentiate = [&](TCustomQORCrypto&) { ++after; };
    const Output cold = Seal(*first, plain);
    // An encryption raises two bases to the exponent, the generator and the recipient's key, and
    // the events fire around each of them.
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);
    EXPECT_EQ(first->Exponentiator().TablesBuilt(), 3);  // two base tables, one square-and-shift table
    // Comparing the whole map also catches a file that should not be there, such as a leftover
    // temporary copy.
    const std::map<std::string, std::uintmax_t> expected = {
        {c.generator_file, base_table}, {key_file, base_table}, {c.square_file, TableFileSize(c.n, c.n)}};
    EXPECT_EQ(Files(dir.Path()), expected);

    // A new component has nothing in memory, so zero tables built means that both base tables came
    // from the files. The square table is needed only for building, so it is not counted either.
    auto second = OldSender(pair, dir.Path());
    const Output warm = Seal(*second, plain);
    EXPECT_EQ(second->Exponentiator().TablesBuilt(), 0);
    EXPECT_EQ(Files(dir.Path()), expected);
    for (const Output* out : {&cold, &warm}) EXPECT_EQ(OpenWithCurrent(pair, out->bytes).bytes, plain);

    // Decrypting touches no file, whatever the flags say.
    TempDir empty;
    oldgen::TQORCrypto receiver;
    receiver.SetTableDirectory(empty.Path().string());
    LoadKey(receiver.PrivateKey(), pair.private_key);
    EXPECT_EQ(Open(receiver, warm.bytes).bytes, plain);
    EXPECT_TRUE(Files(empty.Path()).empty());
  }
}

TEST(OldQORCrypt, TheIdTextNamesTheRecipientsTableAndMayBringItsFolder) {
  TempDir dir, elsewhere;
  const KeyPair pair = MakeKeyPair(kDefaultSizes, gByte, 56);
  auto sender = OldSender(pair, dir.Path());
  // The table name is the text up to its first dot: "alice.key.txt" becomes alice.PTL, not
  // alice.key.PTL. A folder in the text applies to the recipient's table alone, so bob.PTL goes
  // elsewhere while the generator and square tables stay in the sender's own folder.
  Seal(*sender, Pattern(10, 57), "alice.key.txt");
  Seal(*sender, Pattern(10, 57), (elsewhere.Path() / "bob.KEY").string());
  const auto files = Files(dir.Path());
  EXPECT_EQ(files.count("alice.PTL"), 1u);
  EXPECT_EQ(files.count("X22.PTL"), 1u);
  EXPECT_EQ(files.count("607x273x32.QOR"), 1u);
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(Files(elsewhere.Path()).count("bob.PTL"), 1u);
  EXPECT_EQ(Files(elsewhere.Path()).size(), 1u);
}

TEST(OldQORCrypt, WithoutTheFlagsNoFileIsTouchedAndTheOutputIsTheSame) {
  TempDir with_files, without;
  const KeyPair pair = MakeKeyPair(kStrong, gBit, 58);
  const Bytes plain = Pattern(1500, 59);
  // With the forced generator, the three senders must give identical bytes whether their tables
  // are built and saved, loaded, or built and kept in memory.
  auto cold = OldSender(pair, with_files.Path(), ForcedRandomGen());
  const Bytes first = Seal(*cold, plain).bytes;
  auto warm = OldSender(pair, with_files.Path(), ForcedRandomGen());
  EXPECT_EQ(Seal(*warm, plain).bytes, first);

  auto none = OldSender(pair, without.Path(), ForcedRandomGen());
  none->TableLoad = false;
  none->TableSave = false;
  EXPECT_EQ(Seal(*none, plain).bytes, first);
  // Making a key pair touches none either.
  none->MakePrivateKey(Pattern(50, 68));
  none->MakePublicKey(none->PublicKey(), none->PrivateKey());
  EXPECT_TRUE(Files(without.Path()).empty());
}

// One file of a warm folder spoilt; the next encryption notices, builds that table again and writes the
// file anew.
TEST(OldQORCrypt, ShortForeignOrDamagedTableFilesAreRebuilt) {
  const KeyPair pair = MakeKeyPair(kStrong, gBit, 60);
  // The second pair has the same sizes, so its table file has the same length and layout as the
  // first one's. Only the content can reveal that it belongs to another key.
  const KeyPair other = MakeKeyPair(kStrong, gBit, 61);
  const std::string key_file = KeyID(pair.public_key) + ".PTL";
  const std::string other_file = KeyID(other.public_key) + ".PTL";
  const Bytes plain = Pattern(800, 62);
  TempDir warm;
  Seal(*OldSender(pair, warm.Path()), plain);
  Seal(*OldSender(other, warm.Path()), plain);
  const Bytes key_table = ReadAll(warm.Path() / key_file);
  const Bytes square_table = ReadAll(warm.Path() / "607x273x32.QOR");

  // The entry count is the last field of the 28-byte header, stored in bytes 24 to 27 with the
  // lowest byte first.
  auto with_count = [](Bytes bytes, std::uint32_t count) {
    for (int i = 0; i < 4; ++i)
      bytes[24 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
    return bytes;
  };
  auto flipped = [](Bytes bytes, std::size_t at) {
    bytes[at] ^= 0x10;
    return bytes;
  };
  auto cut = [](const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  };
  struct Case {
    const char* what;
    std::string file;
    Bytes content;
    bool remove_key_table;  // so that a table is built from the square-and-shift table
    int tables_built;
  };
  // The count 121 is one below the 122 entries a table for 607 bits holds, while the file keeps
  // its full length. Offset 28 + 80 * 60 + 40 falls inside entry 60, and 28 + 80 * 400 + 20 inside
  // entry 400 of the square table, so header and length stay valid there. The square table cases
  // build two tables: the square table itself and the key table derived from it.
  const Case cases[] = {
      {"one entry fewer", key_file, with_count(key_table, 121), false, 1},
      {"another key's table", key_file, ReadAll(warm.Path() / other_file), false, 1},
      {"a flipped bit in an entry", key_file, flipped(key_table, 28 + 80 * 60 + 40), false, 1},
      {"truncated", key_file, cut(key_table, key_table.size() / 2), false, 1},
      {"empty", key_file, {}, false, 1},
      {"foreign bytes", key_file, Pattern(key_table.size(), 63), false, 1},
      {"a flipped bit in the square table", "607x273x32.QOR", flipped(square_table, 28 + 80 * 400 + 20), true,
       2},
      {"a truncated square table", "607x273x32.QOR", cut(square_table, 1000), true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Each case starts from its own copy of the warm folder, so damage from one case cannot reach
    // the next.
    for (const auto& [name, size] : Files(warm.Path())) fs::copy_file(warm.Path() / name, dir.Path() / name);
    if (c.remove_key_table) fs::remove(dir.Path() / key_file);
    WriteAll(dir.Path() / c.file, c.content);

    auto sender = OldSender(pair, dir.Path());
    const Output sealed = Seal(*sender, plain);
    EXPECT_EQ(sender->Exponentiator().TablesBuilt(), c.tables_built);
    EXPECT_EQ(OpenWithCurrent(pair, sealed.bytes).bytes, plain);
    // A table depends only on its base and sizes, so the rebuilt files must match the first ones
    // byte for byte, although the random exponent was different.
    EXPECT_EQ(ReadAll(dir.Path() / key_file), key_table);
    EXPECT_EQ(ReadAll(dir.Path() / "607x273x32.QOR"), square_table);

    auto again = OldSender(pair, dir.Path());
    Seal(*again, plain);
    EXPECT_EQ(again->Exponentiator().TablesBuilt(), 0);
  }
}

TEST(OldQORCrypt, TwoProcessesBuildingTheSameTablesBothSucceed) {
  TempDir dir;
  const KeyPair pair = MakeKeyPair(kExtreme, gBit, 64);
  const Bytes plain = Pattern(400, 65);
  // The outcome travels as the return value, which Wait is expected to report as 0 when the round
  // trip succeeded.
  auto body = [&] {
    auto sender = OldSender(pair, dir.Path());
    const Output sealed = Seal(*sender, plain);
    return OpenWithCurrent(pair, sealed.bytes).bytes == plain ? 0 : 1;
  };
  // Both processes are started before either is waited for, so they can find the folder empty and
  // write the same files at the same time.
  testing::ChildProcess first(body), second(body);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(Files(dir.Path()).size(), 3u);  // no temporary copy left

  auto sender = OldSender(pair, dir.Path());
  EXPECT_EQ(OpenWithCurrent(pair, Seal(*sender, plain).bytes).bytes, plain);
  EXPECT_EQ(sender->Exponentiator().TablesBuilt(), 0);
}

TEST(OldQORCrypt, ATableFolderThatCannotBeWrittenFailsBeforeAnyOutput) {
  TempDir dir;
  // The table folder is given as the path of a regular file, so no table can be created below it.
  // The tables have to be saved before the first ciphertext byte is written, which leaves
  // destination empty on failure.
  WriteAll(dir.Path() / "file", {1, 2, 3});
  const KeyPair pair = MakeKeyPair(kDefaultSizes, gByte, 66);
  auto sender = OldSender(pair, dir.Path() / "file");
  MemoryStream source(Pattern(10, 67)), destination;
  EXPECT_THROW(sender->Encrypt(destination, source, false, ""), EFOpenError);
  EXPECT_EQ(destination.Size(), 0);
}

// ---- errors

struct ErrorCase {
  const char* message;
  std::function<void()> call;
  std::function<bool(const std::exception&)> is_type;
};

// The dynamic_cast also accepts classes derived from E; the exact message comparison narrows the
// match.
template <typename E>
ErrorCase Raises(const char* message, std::function<void()> call) {
  return {message, std::move(call),
          [](const std::exception& e) { return dynamic_cast<const E*>(&e) != nullptr; }};
}

TEST(OldQORCrypt, EveryErrorOfTablesExponentiatorsAndKeys) {
  TempDir dir;
  WriteAll(dir.Path() / "file", {1, 2, 3});
  const TTrinomial size = Trinomial(gs127_97);
  TShiftReg reg(size.N, size.K);
  reg.SetToX();
  TBitArray exponent(size.N), short_exponent(89);
  // Each exponentiator lacks a different thing: no_base has nothing, no_exponent only a base,
  // mismatched an exponent of 89 bits against a register of size.N bits, and unbuilt a table. They
  // are given the address of reg, which is declared earlier and so outlives them.
  oldgen::TGF2NExponentiator no_base, no_exponent, mismatched, unbuilt;
  no_exponent.SetBase(&reg);
  mismatched.SetBase(&reg);
  mismatched.SetExponent(short_exponent);
  // A base whose square-and-shift table file cannot be written gets no table.
  unbuilt.TableDirectory = dir.Path() / "file";
  unbuilt.TableSave = true;
  // The throw leaves the base assigned but without a table. That is why the later Exponentiate
  // call reports the missing power table and not "Nothing to exponentiate".
  EXPECT_THROW(unbuilt.SetBase(&reg), EFOpenError);
  unbuilt.SetExponent(exponent);
  oldgen::TXNTable square(reg);
  oldgen::TBitArray bits(127);

  oldgen::TQORCrypto crypto;
  crypto.SetTableDirectory(dir.Path().string());
  // e and b get the same bit and so hold equal values. The overlap check is about using one key
  // object twice, not about equal contents, so the last call in this test accepts them.
  TKey r(kDefaultSizes), e(kDefaultSizes), b(kDefaultSizes), strong(kStrong), strong2(kStrong);
  e.GetSubKey(1)->SetBit(5, true);
  b.GetSubKey(1)->SetBit(5, true);
  int events = 0;
  crypto.OnBeforeExponentiate = [&](TCustomQORCrypto&) { ++events; };
  auto power = [&](TKey* rk, const TKey* ek, const TKey* bk) { crypto.Exponentiate(rk, ek, "name", bk); };
  const char* no_key = "Attempt to exponentiate, result or exponent key not specified.";
  const char* overlap = "Exponentiation base, exponent and result must be in different keys";

  const ErrorCase cases[] = {
      Raises<EPowerTableNoCreate>("Can't create TPowerTable of size 0", [] { oldgen::TPowerTable(0, 0); }),
      Raises<EPowerTableNoCreate>("Must load XNTable before using it", [&] { square.Apply(reg, reg); }),
      Raises<EExponentiatorNoTableAssigned>("No power table to compute", [&] { no_base.ComputeTable(); }),
      Raises<EExponentiatorErrorLoadingTable>("No exponentiation table file name specified",
                                              [&] { no_exponent.LoadTable(); }),
      Raises<EExponentiatorErrorSavingTable>("No exponentiation table to save", [&] { no_base.SaveTable(); }),
      Raises<EExponentiatorNoPolynomial>("Nothing to exponentiate", [&] { no_base.Exponentiate(); }),
      Raises<EExponentiatorNoExponent>("Exponent not assigned", [&] { no_exponent.Exponentiate(); }),
      Raises<EExponentiatorLengthMismatch>("Polynomial and Exponent have different lengths",
                                           [&] { mismatched.Exponentiate(); }),
      Raises<EExponentiatorNoTableAssigned>("Can't exponentiate without a power table",
                                            [&] { unbuilt.Exponentiate(); }),
      Raises<EBitArrayInvalidOperation>("Attempt to assign TBitArrays of different lengths",
                                        [&] { bits.Assign(TBitArray(128)); }),
      Raises<EQORCryptoNoExistKey>(no_key, [&] { power(nullptr, &e, &b); }),
      Raises<EQORCryptoNoExistKey>(no_key, [&] { power(&r, nullptr, &b); }),
      Raises<EQORCryptoKeyMismatch>("Result and exponent key mismatch.", [&] { power(&strong, &e, &b); }),
      Raises<EQORCryptoKeyMismatch>("Base and exponent key mismatch.", [&] { power(&r, &e, &strong); }),
      // Without a base, the exponent must have the component's sizes.
      Raises<EQORCryptoKeyMismatch>("Base and exponent key mismatch.",
                                    [&] { power(&strong, &strong2, nullptr); }),
      Raises<EQORCryptoKeyOverlap>(overlap, [&] { power(&r, &e, &r); }),
      Raises<EQORCryptoKeyOverlap>(overlap, [&] { power(&r, &r, &b); }),
      Raises<EQORCryptoKeyOverlap>(overlap, [&] { power(&r, &e, &e); }),
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.call();
      // ADD_FAILURE records the missing exception and lets the loop go on to the remaining cases.
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
      EXPECT_TRUE(c.is_type(error));
    }
  }
  // The key checks come before anything else.
  EXPECT_EQ(events, 0);
  EXPECT_EQ(Files(dir.Path()).count("name.PTL"), 0u);
  // A rejected call must also leave the component's sizes alone, even when strong keys were passed
  // to it.
  EXPECT_EQ(crypto.GeneratorSizes(), kDefaultSizes);

  // A valid call shows that the event counter and the file name do respond, so the zeros above
  // mean something.
  power(&r, &e, &b);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(Files(dir.Path()).count("name.PTL"), 1u);
}

}  // namespace
}  // namespace tesser
