/*
 * Makes and checks DSA signatures over SHA-1 digests and keeps them in text signature files.
 * SignFiles places those files beside the sources and SignJobFiles in a separate folder; both hand
 * pairs of source and target to SignInto. That method loads the key, collects its chain of
 * certifiers and signs the contents and the name of each file separately. WriteSignatureFile then
 * appends the resulting block to an existing signature file or creates a new read-only one.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "crypto/DSAHelpers.h"
#include "desktop/DesktopFileSet.h"
#include "desktop/SelectionEntries.h"
#include "desktop/SignatureFormat.h"
#include "engine/KeyDB.h"
#include "engine/SecretText.h"
#include "platform/SHA1.h"
#include "platform/UniqueFd.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Signs the digest and checks the signature with the public key at once: only a signature that verifies
// leaves this function.
bool SignDigestChecked(std::string_view private_key, std::string_view public_key, const TSHA1Digest& digest,
                       std::string& signature) {
  TDSAHandle signer = NewDSA();
  if (!signer || !DSAPrivateKeyFromText(signer, private_key)) return false;
  std::string made = SignDigest(signer.get(), digest);
  // The check uses a second DSA object loaded from the public text alone, so a public key that
  // does not match the private one is caught here too.
  TDSAHandle checker = NewDSA();
  if (made.empty() || !checker || !DSAPublicKeyFromText(checker, public_key) ||
      !VerifyDigest(checker.get(), digest, made))
    return false;
  // The caller's signature is changed only at this point, so it keeps its old value on failure.
  signature = std::move(made);
  return true;
}

bool VerifyDigestWith(std::string_view public_key, const TSHA1Digest& digest, std::string_view signature) {
  TDSAHandle checker = NewDSA();
  return !signature.empty() && checker && DSAPublicKeyFromText(checker, public_key) &&
         VerifyDigest(checker.get(), digest, signature);
}

// The error_code overload turns an unreachable path into false instead of an exception.
bool IsFile(const std::string& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

// Writes every byte or raises.
void WriteAll(int fd, const std::string& text, const std::string& path) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take fewer bytes than asked for, so the loop goes on from where it stopped. An
    // interrupted call is repeated, while a result of 0 counts as failure, since repeating it
    // could loop forever.
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw EWriteError("The signature file " + path + " could not be written");
    done += static_cast<std::size_t>(wrote);
  }
  // Makes the system report delayed write errors now, before the caller is told of success.
  if (::fsync(fd) != 0) throw EWriteError("The signature file " + path + " could not be written");
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its line end too, so a block appended later starts on a line of its own.
  for (const std::string& line : lines) text += line + kSignatureLineEnd;
  return text;
}

// Both lines are written whatever the length. A signature 5 characters longer than
// kSignatureFirstPart puts those 5 on the second line; a shorter one leaves the second value
// empty, and the size test keeps substr from throwing on it. ParseSignatureBlock joins the two
// again.
void AddSplitSignature(std::vector<std::string>& lines, const char* first_tag, const char* second_tag,
                       std::string_view signature) {
  lines.push_back(first_tag + std::string(signature.substr(0, kSignatureFirstPart)));
  lines.push_back(second_tag + std::string(signature.size() > kSignatureFirstPart
                                               ? signature.substr(kSignatureFirstPart)
                                               : ""));
}

}  // namespace

// A false result carries no error message here; SignInto supplies one.
bool TDesktopFileSet::SignBuffer(std::string_view private_key, std::string_view public_key,
                                 std::string& signature, std::span<const std::uint8_t> data) {
  try {
    return SignDigestChecked(private_key, public_key, ComputeSHA1(data), signature);
  } catch (const std::exception&) {
    return false;
  }
}

bool TDesktopFileSet::VerifyBuffer(std::span<const std::uint8_t> data, std::string_view public_key,
                                   std::string_view signature) {
  try {
    return VerifyDigestWith(public_key, ComputeSHA1(data), signature);
  } catch (const std::exception&) {
    return false;
  }
}

bool TDesktopFileSet::SignFile(const std::string& path, std::string_view private_key, std::string& signature,
                               std::string_view public_key) {
  try {
    if (!IsFile(path)) return Fail(EngineError::EmptyList, "Could not read file " + path);
    FileStream file(path, FileMode::OpenRead);
    return SignDigestChecked(private_key, public_key, engine_.DigestStream(file), signature);
  } catch (const std::exception& e) {
    return Fail(EngineError::Other, e.what());
  }
}

// A missing file, a read error and a signature that does not match all give the same false, with
// no error recorded.
bool TDesktopFileSet::VerifyFile(const std::string& path, std::string_view public_key,
                                 std::string_view signature) {
  try {
    if (!IsFile(path)) return false;
    FileStream file(path, FileMode::OpenRead);
    return VerifyDigestWith(public_key, engine_.DigestStream(file), signature);
  } catch (const std::exception&) {
    return false;
  }
}

void TDesktopFileSet::WriteSignatureBlock(std::vector<std::string>& lines,
                                          const std::vector<std::string>& chain,
                                          std::string_view name_signature,
                                          std::string_view contents_signature) {
  // The front of the chain is the signing key, and it is named for both the name signature and the
  // contents signature.
  const std::string key_id = chain.empty() ? std::string() : chain.front();
  lines.emplace_back(kSignatureMarker);
  AddSplitSignature(lines, kNameSignature1Tag, kNameSignature2Tag, name_signature);
  lines.push_back(kNameKeyTag + key_id);
  lines.push_back(kTimeTag + SignatureTimeText(Now()));
  AddSplitSignature(lines, kDataSignature1Tag, kDataSignature2Tag, contents_signature);
  lines.push_back(kDataKeyTag + key_id);
  // The signer's key comes first and its certifiers follow, the order in which VerifyKeyChain
  // looks for them. A certifier may be an own key or a recipient's, so the second export is tried
  // when the first finds nothing.
  for (const std::string& id : chain)
    if (!engine_.ExportPublicKey(lines, id)) engine_.ExportRecipientKey(lines, id);
  lines.emplace_back(kSignatureEndMarker);
}

bool TDesktopFileSet::WriteSignatureFile(const std::string& file, const std::string& signature_file,
                                         const std::vector<std::string>& chain,
                                         const std::vector<std::string>& header_lines,
                                         std::string_view name_signature,
                                         std::string_view contents_signature) {
  try {
    std::vector<std::string> block;
    // The block is complete before the file is touched, so an exception while building it leaves
    // an existing signature file as it was.
    WriteSignatureBlock(block, chain, name_signature, contents_signature);
    struct stat st {};
    // Uses lstat so that a symbolic link is seen as a link and refused, not followed to its
    // target. O_NOFOLLOW below refuses one that appears after this check.
    if (::lstat(signature_file.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) return Fail(EngineError::CannotOpenOutput, signature_file + " is not a file");
      // Lifted only for the append: the file goes back to the mode it had.
      const mode_t mode = st.st_mode & 07777;
      // A file with mode 0444 becomes 0644 for the append and returns to 0444 afterwards.
      if (::chmod(signature_file.c_str(), mode | S_IWUSR) != 0)
        return Fail(EngineError::CannotOpenOutput,
                    "The signature file " + signature_file + " cannot be written");
      // Declared before the descriptor, so on each return the file is closed first and its mode
      // put back last.
      struct RestoreMode {
        const std::string& path;
        mode_t mode;
        ~RestoreMode() { ::chmod(path.c_str(), mode); }
      } restore{signature_file, mode};
      UniqueFd fd(::open(signature_file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
      if (!fd.Valid())
        return Fail(EngineError::CannotOpenOutput,
                    "The signature file " + signature_file + " cannot be opened");
      WriteAll(fd.Get(), JoinLines(block), signature_file);
      // Closed by hand because the result matters: an error reported only at close must still make
      // the call fail.
      if (fd.Close() != 0)
        return Fail(EngineError::CannotOpenOutput,
                    "The signature file " + signature_file + " could not be written");
      return true;
    }
    // The header and file information are written only once, when the file is created; later
    // signatures add just their block.
    std::vector<std::string> lines;
    for (const std::string& header : header_lines) lines.push_back(kSignatureComment + (" " + header));
    lines.emplace_back(kFileInfoMarker);
    lines.push_back(std::string(kFilenameTag) + " " + FileName(file));
    lines.push_back(std::string(kFilesizeTag) + " " + std::to_string(fs::file_size(file)) + " bytes");
    lines.emplace_back(kInfoEndMarker);
    lines.insert(lines.end(), block.begin(), block.end());
    // O_EXCL makes the open fail if something has taken the name since the lstat, so nothing is
    // overwritten.
    UniqueFd fd(::open(signature_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.Valid())
      return Fail(EngineError::CannotOpenOutput, "The signature file " + signature_file + " cannot be made");
    WriteAll(fd.Get(), JoinLines(lines), signature_file);
    struct stat made {};
    // Starts from the mode the file really got, since the umask may have narrowed 0644. Taking
    // away 0222 turns 0644 into 0444 and 0600 into 0400.
    if (::fstat(fd.Get(), &made) != 0 || ::fchmod(fd.Get(), made.st_mode & 07777 & ~mode_t{0222}) != 0)
      return Fail(EngineError::CannotOpenOutput,
                  "The signature file " + signature_file + " cannot be made read-only");
    if (fd.Close() != 0)
      return Fail(EngineError::CannotOpenOutput,
                  "The signature file " + signature_file + " could not be written");
    return true;
  } catch (const std::exception& e) {
    return Fail(EngineError::CannotOpenOutput, e.what());
  }
}

bool TDesktopFileSet::SignFiles(const std::vector<std::string>& files,
                                std::vector<std::string>& signature_files,
                                const std::vector<std::string>& header_lines, std::string_view extension,
                                std::string_view display_line) {
  std::vector<std::pair<std::string, std::string>> targets;
  for (const std::string& file : files) targets.emplace_back(file, file + std::string(extension));
  return SignInto(targets, signature_files, header_lines, display_line);
}

// Signs the files of a job into folder and describes the results as a job of their own. If signing
// fails part way, Files holds the signatures that were made and SignatureFiles stays empty.
bool TDesktopFileSet::SignJobFiles(const TEncryptJob& job, std::string_view display_line,
                                   const std::string& folder, TEncryptJob& signatures) {
  signatures = TEncryptJob{folder, {}, {}};
  std::vector<std::pair<std::string, std::string>> targets;
  try {
    for (const TSelectionEntry& entry : SelectionEntries(job.BaseFolder, job.Files)) {
      const fs::path target = fs::path(folder) / (entry.Name + kSignatureExtension);
      // An entry name can contain subfolders, which must exist before the signature is written.
      fs::create_directories(target.parent_path());
      // Earlier signatures travel along: the copy gets the new block, the file beside the source stays.
      const std::string beside = entry.Path + kSignatureExtension;
      // A leftover target would make copy_file fail or, with nothing to copy, would get the new
      // block appended to its old contents.
      fs::remove(target);
      if (IsFile(beside)) {
        fs::copy_file(beside, target);
        // Signature files are made read-only and the copy takes over that mode. WriteSignatureFile
        // restores the mode it finds, so the copy stays writable for its owner.
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
      }
      targets.emplace_back(entry.Path, target.string());
    }
  } catch (const std::exception& e) {
    return Fail(EngineError::CannotOpenOutput, e.what());
  }
  if (!SignInto(targets, signatures.Files, SignatureHeaderLines(), display_line)) return false;
  signatures.SignatureFiles = signatures.Files;
  return true;
}

// Problems with the key, the logon or a missing source end the call before any signature is
// written. After that a failing file is skipped and the rest are still signed, with false as the
// result. New paths are appended to signature_files, which is not cleared here.
bool TDesktopFileSet::SignInto(const std::vector<std::pair<std::string, std::string>>& targets,
                               std::vector<std::string>& signature_files,
                               const std::vector<std::string>& header_lines, std::string_view display_line) {
  const std::string key_id = KeyIdOfDisplayName(display_line);
  TKeyRecord key;
  InitKeyRecord(key);
  SecretText private_key;
  std::string public_key;
  try {
    TKeysDB own;
    engine_.OpenKeysDB(own, engine_.MyKeysFile, engine_.SharedKeysFile);
    if (!own.FindKey(key_id, key))
      return Fail(EngineError::NoKey, "The key " + std::string(display_line) + " cannot be found");
    if (key.KeyType != "DSA")
      return Fail(EngineError::NoKey, "The key " + std::string(display_line) + " is not a DSA signing key");
    // Block 2 holds the private key text and block 1 the public one.
    private_key.text = own.DecryptBlock2Text(key);
    public_key = own.DecryptBlock1Text(key);
  } catch (const std::exception& e) {
    return Fail(EngineError::NoKey, e.what());
  }
  if (!engine_.EnsureLoggedOn()) return false;
  if (targets.empty()) return Fail(EngineError::EmptyList, "No files to sign");
  for (const auto& [file, signature_file] : targets)
    if (!IsFile(file)) return Fail(EngineError::EmptyList, "Could not read file " + file);
  std::vector<std::string> chain;
  // Without a chain the signature still names the signing key, with no certifiers.
  if (!GetKeyChain(key_id, chain)) chain = {key_id};

  bool ok = true;
  for (const auto& [file, signature_file] : targets) {
    // A line end in the name would become lines of the signature file.
    if (FileName(file).find_first_of("\r\n") != std::string::npos) {
      ok = Fail(EngineError::Other, "The name of the file " + file + " cannot be signed");
      continue;
    }
    std::string contents_signature;
    std::string name_signature;
    // SignFile and SignBuffer take the keys and the signature in different orders, and these are
    // all text, so a swap could compile unnoticed. The name is signed without its folder, so
    // moving the file elsewhere does not affect that signature.
    if (!SignFile(file, private_key.text, contents_signature, public_key) ||
        !SignBuffer(private_key.text, public_key, name_signature, Bytes(FileName(file)))) {
      ok = Fail(EngineError::Other, "The file " + file + " could not be signed");
      continue;
    }
    if (!WriteSignatureFile(file, signature_file, chain, header_lines, name_signature, contents_signature)) {
      ok = false;
      continue;
    }
    signature_files.push_back(signature_file);
  }
  return ok;
}

}  // namespace tesser
