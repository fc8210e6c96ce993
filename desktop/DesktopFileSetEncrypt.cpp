/*
 * Packs the selected files into a temporary Zip archive and encrypts that into OutputFile, for a
 * key or with a password. EncryptFiles owns the temporary archive and its cleanup, while
 * EncryptSelection does the work in a fixed order: key, logon, entry names, output file, packing,
 * cipher. Both cipher routines write the same 15-byte header first and differ in what follows it.
 * Key lookups go through the engine's RecipientKey record, which each search is given to fill, and
 * progress is reported through the engine's counters.
 */
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <limits>
#include <set>

#include "crypto/OldQORCrypt.h"
#include "desktop/DesktopFileSet.h"
#include "desktop/SelectionEntries.h"
#include "desktop/TemporaryFiles.h"
#include "desktop/Wiper.h"
#include "engine/KeyDB.h"
#include "engine/QORSec.h"
#include "engine/TextForms.h"
#include "platform/SecureWipe.h"

namespace tesser {
namespace {

constexpr std::int32_t kArchiveBlockSize = 256;
constexpr std::size_t kKeyReferenceSize = 8;

// Marker (4), extension field (3, blank-padded), key reference (8).
std::string ArchiveHeader(std::string_view marker, std::string_view extension, std::string_view key_ref) {
  // The three fields must come to exactly 15 bytes, 4 + 3 + 8, because the cipher stream starts
  // right behind them. A key ID of any other length raises here, before the caller has written
  // anything.
  if (marker.size() < 4 || key_ref.size() != kKeyReferenceSize)
    throw EKeysDB("The key ID " + std::string(key_ref) + " does not fit an encrypted archive");
  // Drops the leading dot and fits the rest to three characters: ".ANY" gives "ANY", ".C" gives
  // "C" and two blanks, and an empty extension gives three blanks.
  std::string field(extension.substr(std::min<std::size_t>(1, extension.size()), 3));
  field.resize(3, ' ');
  return std::string(marker.substr(0, 4)) + field + std::string(key_ref);
}

// The engine's progress total is 32 bits wide, so a 3 GiB source counts as 2147483647. This
// affects the progress figures, not the data encrypted.
std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// Device and inode together identify a file, so two different paths or hard links to one file
// compare equal.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// True means more than a matching entry: the public block must also have been decrypted. The block
// itself is discarded, and EncryptStreamForKey loads it again when it is needed.
bool TDesktopFileSet::FindKeyAnywhere(std::string_view key_id) {
  MemoryStream block;
  return LoadPublicKeyBlock(key_id, block);
}

bool TDesktopFileSet::LoadPublicKeyBlock(std::string_view key_id, MemoryStream& block) {
  TKeysDB recipients;
  engine_.OpenKeysDB(recipients, engine_.RecipientsFile, engine_.SharedRecipientsFile);
  // A key found here settles the result. If its block does not decrypt, the answer is False and
  // the own tables are not tried.
  if (recipients.FindKey(key_id, engine_.RecipientKey))
    return recipients.DecryptBlock1(engine_.RecipientKey, block);
  recipients.Close();
  // An own key is encrypted to from its own record, whether or not the policy copied it to the recipients.
  TKeysDB own;
  engine_.OpenKeysDB(own, engine_.MyKeysFile, engine_.SharedKeysFile);
  return own.FindKey(key_id, engine_.RecipientKey) && own.DecryptBlock1(engine_.RecipientKey, block);
}

void TDesktopFileSet::EncryptStreamForKey(Stream& source, Stream& dest, std::string_view extension,
                                          std::string_view marker, std::string_view key_id) {
  const std::string header = ArchiveHeader(marker, extension, key_id);
  MemoryStream block;
  // The header is built and the key loaded before dest is touched, so a bad ID or missing key
  // leaves dest unwritten.
  if (!LoadPublicKeyBlock(key_id, block)) throw EKeysDB("Key Load Error " + std::string(key_id));
  oldgen::TQORCrypto crypto;
  crypto.OnProgress = [this](TCustomQORCrypto&) { engine_.CipherProgress(); };
  crypto.OnBeforeExponentiate = [this](TCustomQORCrypto&) { engine_.BeforeExponentiate(); };
  crypto.OnAfterExponentiate = [this](TCustomQORCrypto&) { engine_.AfterExponentiate(); };
  crypto.SetTableDirectory(engine_.PowerTableFolder);
  crypto.SetBlockSize(kArchiveBlockSize);
  crypto.SetGranularity(gBit);
  crypto.PublicKey().LoadFromStream(block);

  dest.SetPosition(0);
  dest.WriteBuffer(header.data(), header.size());
  engine_.CipherDone = 0;
  engine_.Progress.EncryptionPercent = 0;
  engine_.CipherTotal = ClampToInt32(source.Size());
  crypto.RandomGen = &engine_.RandomGen;
  crypto.Encrypt(dest, source, false, "");
  // Sets the count to the full total so that the last progress call reports completion, whatever
  // the cipher's own steps added up to.
  engine_.CipherDone = engine_.CipherTotal;
  engine_.CipherProgress();
}

void TDesktopFileSet::EncryptStreamWithPassword(Stream& source, Stream& dest, std::string_view extension,
                                                std::string_view marker, std::string_view password) {
  const std::string header = ArchiveHeader(marker, extension, kPasswordReference);
  std::string pass_phrase = SHA1Hex(password);
  std::array<std::uint8_t, TSecretKey::RandomSize> random{};
  // Wipes the pass phrase and the random bytes on every way out, including an exception from
  // Encrypt. It holds references, so it must be declared after both buffers in order to be
  // destroyed before them.
  struct Wipe {
    std::string& phrase;
    std::array<std::uint8_t, TSecretKey::RandomSize>& r;
    ~Wipe() {
      WipeString(phrase);
      WipeBytes(r);
    }
  } wipe{pass_phrase, random};
  const auto fresh = engine_.RandomBytes();
  std::copy_n(fresh.begin(), random.size(), random.begin());
  dest.SetPosition(0);
  dest.WriteBuffer(header.data(), header.size());
  TSecretKey seal;
  seal.SetRandomBytes(random);
  seal.Encrypt(dest, source, pass_phrase);
}

bool TDesktopFileSet::EncryptFiles(const std::vector<TEncryptJob>& jobs, std::string_view key_or_password,
                                   bool by_password) {
  engine_.BeginOperation();
  // Declared outside the try block so that the path and handles survive an exception and the
  // cleanup below can reach them.
  TSelectionZip zip;
  bool ok = false;
  try {
    ok = EncryptSelection(jobs, key_or_password, by_password, zip);
  } catch (const EStreamError& e) {
    ok = Fail(EngineError::CannotOpenOutput, e.what());
  } catch (const std::exception& e) {
    ok = Fail(EngineError::Other, e.what());
  }
  // The writer goes before the file it was made with, and both are closed before shredding. An
  // empty Path means that no temporary archive was made.
  zip.Writer.reset();
  zip.File.reset();
  if (!zip.Path.empty()) ShredFiles({zip.Path}, 1);
  engine_.Progress.Compressing = 0;
  engine_.Progress.Encrypting = 0;
  EndOperation();
  return ok;
}

bool TDesktopFileSet::EncryptSelection(const std::vector<TEncryptJob>& jobs, std::string_view key_or_password,
                                       bool by_password, TSelectionZip& zip) {
  if (!by_password) {
    const std::string key_id = KeyIdOfDisplayName(key_or_password);
    // Checked before the logon and any packing, so an unusable key ends the run early with code 8.
    if (!FindKeyAnywhere(key_id))
      return Fail(EngineError::NoKey, "The key " + std::string(key_or_password) + " cannot be used");
  }
  if (!engine_.EnsureLoggedOn()) return false;
  if (jobs.empty() || OutputFile.empty()) return Fail(EngineError::EmptyList, "No files or no archive name");

  // Every entry name is known, and unique, before anything is written.
  std::set<std::string> names;
  std::vector<std::string> sources;
  for (const TEncryptJob& job : jobs) {
    for (const TSelectionEntry& entry : SelectionEntries(job.BaseFolder, job.Files)) {
      // Names are shared across jobs: "/a/x.txt" based at "/a" and "/b/x.txt" based at "/b" would
      // both be stored as "x.txt", and the second insert fails.
      if (!names.insert(entry.Name).second)
        return Fail(EngineError::Other, "Two selected files would both be stored as " + entry.Name);
      sources.push_back(entry.Path);
    }
  }
  struct stat target {};
  // When stat fails, there is no existing target to compare with. Otherwise every source is
  // compared by identity rather than by path, since replacing the target would overwrite one of
  // the user's own files.
  if (::stat(OutputFile.c_str(), &target) == 0) {
    for (const std::string& source : sources) {
      struct stat st {};
      if (::stat(source.c_str(), &st) == 0 && SameFile(st, target))
        return Fail(EngineError::CannotOpenOutput,
                    "The archive " + OutputFile + " is one of the files to encrypt");
    }
  }
  std::unique_ptr<TReplacingFile> out;
  try {
    // Opened before packing so that an unwritable destination is reported before the long work
    // starts.
    out = std::make_unique<TReplacingFile>(OutputFile);
  } catch (const EStreamError& e) {
    return Fail(EngineError::CannotOpenOutput, e.what());
  }

  // The flag is true for all jobs but the last; with three jobs it runs true, true, false. The
  // final call finishes the archive, so the cipher must not read it earlier.
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (!PrepareSelectionZip(zip, jobs[i].Files, i + 1 < jobs.size(), jobs[i].BaseFolder)) return false;

  zip.File->SetPosition(0);
  engine_.Progress.Encrypting = 1;
  engine_.Progress.Compressing = 0;
  if (by_password) {
    engine_.Progress.EncryptionText = "Encrypting File " + OutputFile + " ...";
    // The password cipher is given no progress callback here, so the display moves from 50
    // straight to 100.
    engine_.Progress.EncryptionPercent = 50;
    engine_.FireProgress();
    EncryptStreamWithPassword(*zip.File, out->File(), kAnyExtension, kMultiMarker, key_or_password);
    engine_.Progress.EncryptionPercent = 100;
    engine_.FireProgress();
  } else {
    engine_.Progress.EncryptionText =
        "Encrypting File " + OutputFile + " for " + std::string(key_or_password) + " ...";
    engine_.Progress.EncryptionPercent = 0;
    engine_.FireProgress();
    EncryptStreamForKey(*zip.File, out->File(), kAnyExtension, kMultiMarker,
                        KeyIdOfDisplayName(key_or_password));
  }
  // Only now does the new archive take the target's name. Any return or exception above leaves the
  // previous OutputFile in place.
  out->Commit();
  return true;
}

}  // namespace tesser
