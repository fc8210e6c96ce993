/*
 * Decrypts an encrypted archive into a temporary file. DecryptFile checks the file and picks an
 * opener by its 4-byte marker; the opener reads on from that stream position, taking 3 bytes it
 * ignores and an 8-byte key reference, after which the encrypted data begins. The reference
 * decides between DecryptWithPassword and the private key route. Only OpenMultiArchive can
 * succeed, handing over the path of the zip and its entry names.
 */
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "desktop/DesktopFileSet.h"
#include "desktop/TemporaryFiles.h"
#include "desktop/Wiper.h"
#include "engine/QORSec.h"
#include "engine/TextForms.h"
#include "platform/SecureWipe.h"

namespace tesser {
namespace {

// The marker, the 3 ignored bytes and the key reference take 4 + 3 + 8 = 15 bytes, so 16 leaves at
// least one byte of encrypted data.
constexpr std::int64_t kMinArchiveSize = 16;
constexpr char kUserAbort[] = "User Abort Decryption";
constexpr char kPasswordRequired[] = "password required";
constexpr char kCannotDecrypt[] =
    "The QOR Encrypted Data can not be decrypted. The data may be corrupt or have been altered in transit.";
constexpr char kNotAZip[] =
    "The decrypted archive is not a Zip archive: the password or the archive is wrong.";
constexpr char kOlderKind[] =
    "This archive was made by an older version of the program whose file lists cannot be read.";

// A temporary file that is shredded unless it is handed over.
struct ShredUnlessKept {
  // Held by reference, so the guard must be declared after the file it watches and is then
  // destroyed before it.
  TTemporaryFile& file;
  bool keep = false;
  ~ShredUnlessKept() {
    // The stream is closed before the path is shredded, and also when the file is kept.
    file.File.reset();
    if (!keep && !file.Path.empty()) ShredFiles({file.Path}, 1);
  }
};

std::string ReadText(Stream& in, std::size_t count) {
  std::string text(count, '\0');
  in.ReadBuffer(text.data(), count);
  return text;
}

}  // namespace

// The outputs entries and zip_path are written only when OpenMultiArchive succeeds; on failure
// they keep what the caller had in them.
bool TDesktopFileSet::DecryptFile(const std::string& path, std::vector<std::string>& entries,
                                  std::string& zip_path) {
  engine_.BeginOperation();
  engine_.Progress.CloseRequest = 0;
  engine_.FireProgress();
  bool ok = false;
  try {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      ok = Fail(EngineError::EmptyList, "File not found: " + path);
    } else if (engine_.EnsureLoggedOn()) {
      FileStream in(path, FileMode::OpenRead);
      if (in.Size() < kMinArchiveSize) {
        engine_.LastError = "The file is too short to be an encrypted archive: " + path;
      } else {
        const std::string marker = ReadText(in, 4);
        if (marker == kFileMarker)
          ok = OpenCompressedArchive(in, path);
        else if (marker == kMultiMarker)
          ok = OpenMultiArchive(in, path, entries, zip_path);
        else
          ok = Fail(EngineError::NotEncrypted, "Not an encrypted archive: " + path);
      }
    }
  } catch (const std::exception& e) {
    ok = Fail(EngineError::Other, e.what());
  }
  // Cleared here as well because an exception leaves an opener before its own reset.
  engine_.Progress.Encrypting = 0;
  EndOperation();
  return ok;
}

bool TDesktopFileSet::OpenMultiArchive(Stream& archive, const std::string& path,
                                       std::vector<std::string>& entries, std::string& zip_path) {
  ReadText(archive, 3);
  const std::string key_ref = ReadText(archive, 8);
  engine_.Progress.EncryptionText = "Decrypting file " + path + " ...";
  engine_.Progress.Encrypting = 1;
  engine_.Progress.Compressing = 0;
  engine_.Progress.EncryptionPercent = 0;
  engine_.FireProgress();

  TTemporaryFile zip = CreateTemporaryArchive(TemporaryFolder(), kFirstTemporaryNumber);
  ShredUnlessKept guard{zip};
  const bool opened = key_ref == kPasswordReference
                          ? DecryptWithPassword(archive, *zip.File, path)
                          : envelopes_.DecryptWithPrivateKey(archive, *zip.File, key_ref);
  engine_.Progress.Encrypting = 0;
  engine_.Progress.State = 0;
  engine_.FireProgress();
  if (!opened) return false;
  std::vector<std::string> names;
  try {
    zip.File->Flush();
    // Listing the zip doubles as the check on the decryption: output that is no zip raises
    // EZipError and is shredded by the guard.
    names = ListZipEntries(*zip.File);
  } catch (const EZipError&) {
    return Fail(EngineError::Other, kNotAZip);
  }
  // From here the caller owns the file at zip_path, and the guard no longer removes it.
  guard.keep = true;
  zip.File.reset();
  zip_path = zip.Path;
  entries = std::move(names);
  return true;
}

bool TDesktopFileSet::OpenCompressedArchive(Stream& archive, const std::string& path) {
  ReadText(archive, 3);
  const std::string key_ref = ReadText(archive, 8);
  engine_.Progress.EncryptionText = "Decrypting file ...";
  engine_.Progress.Encrypting = 1;
  engine_.FireProgress();
  // The plaintext goes to a private file, never whole into memory, and is shredded: its multi-file
  // format is not one this program reads.
  TTemporaryFile plain = CreateTemporaryArchive(TemporaryFolder(), kFirstTemporaryNumber);
  ShredUnlessKept guard{plain};
  const bool opened = key_ref == kPasswordReference
                          ? DecryptWithPassword(archive, *plain.File, path)
                          : envelopes_.DecryptWithPrivateKey(archive, *plain.File, key_ref);
  engine_.Progress.Encrypting = 0;
  // A failed decryption keeps its own error; the message about the older kind is for data that did
  // decrypt.
  if (!opened) return false;
  return Fail(EngineError::Other, kOlderKind);
}

// Asks for the password once and leaves dest rewound to its start, ready for reading the
// plaintext.
bool TDesktopFileSet::DecryptWithPassword(Stream& source, Stream& dest, const std::string& file_name) {
  if (!engine_.OnPassword) return Fail(engine_.ErrorCode, kPasswordRequired);
  std::string password;
  std::string pass_phrase;
  std::array<std::uint8_t, TSecretKey::RandomSize> random{};
  // Wipes the secrets on each way out, including an abort by the user or an exception. It is
  // declared after the buffers it refers to, so it runs while they still exist.
  struct Wipe {
    std::string& a;
    std::string& b;
    std::array<std::uint8_t, TSecretKey::RandomSize>& r;
    ~Wipe() {
      WipeString(a);
      WipeString(b);
      WipeBytes(r);
    }
  } wipe{password, pass_phrase, random};

  bool try_again = true;
  engine_.OnPassword(engine_, file_name, password, try_again);
  if (!try_again) return Fail(engine_.ErrorCode, kUserAbort);
  try {
    engine_.Progress.EncryptionPercent = 50;
    // The pass phrase is the hex text of the password's SHA-1 digest, not the password itself, so
    // the encrypting side has to derive it in the same way.
    pass_phrase = SHA1Hex(password);
    const auto fresh = engine_.RandomBytes();
    // Takes only the first RandomSize bytes, so RandomBytes must deliver at least that many.
    std::copy_n(fresh.begin(), random.size(), random.begin());
    TSecretKey seal;
    seal.SetRandomBytes(random);
    seal.Decrypt(dest, source, source.Position(), pass_phrase);
    dest.SetPosition(0);
    engine_.Progress.EncryptionPercent = 100;
    return true;
  } catch (const std::exception&) {
    return Fail(engine_.ErrorCode, kCannotDecrypt);
  }
}

}  // namespace tesser
