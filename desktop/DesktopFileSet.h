#pragma once
// TDesktopFileSet: the engine's desktop file set. It acts on the desktop program's engine (a TTesserMGR of
// the desktop flavour) the way the envelope set does, beside it: it packs a selection of files into a
// temporary Zip archive, encrypts that archive for a key or with a password into a ".twf" archive, opens
// such archives again into a temporary Zip archive, and looks up keys for the key dialogs.
//
// A ".twf" archive: "MULT" (written) or "FILE" (read only), a three-letter extension field ("ANY"), the
// eight-letter key ID or "PASSWORD", then the cipher stream from byte 15.
//
// Failure contract: the operations return False and leave the engine's ErrorCode and LastError (1 no jobs,
// no output name or a missing file; 5 the output cannot be written; 8 no such key; 9 not an encrypted
// archive; those of EnsureLoggedOn); nothing raises out of them. An archive reported as written is
// complete (written beside the target and renamed over it); on failure OutputFile is as it was. Temporary
// archives are made with exclusive create (mode 0600) and shredded when they are not handed back. Every
// operation ends with the progress idle and the close request set.
//
// Listing and extraction (Zip, CAB, uuencoded files, and ".twf" archives through their Zip) return
// False with LastError naming the first entry that failed; the entries written stay, and nothing is
// written outside the destination folder (see ExtractSink.h).
//
// DesktopFileSetZip.cpp packs, DesktopFileSetEncrypt.cpp encrypts, DesktopFileSetOpen.cpp opens,
// DesktopFileSetExtract.cpp lists and extracts, DesktopFileSetKeys.cpp looks up keys.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/ArchiveReader.h"
#include "desktop/SignatureInfo.h"
#include "desktop/SignatureReader.h"
#include "desktop/ViewerPaths.h"
#include "desktop/ZipArchive.h"
#include "engine/CryptoMGR.h"
#include "platform/Stream.h"
#include "proxy/EnvelopeSet.h"

namespace tesser {

// One selection to encrypt: the files below a base folder, and the signature files made for them.
struct TEncryptJob {
  std::string BaseFolder;
  std::vector<std::string> Files;
  std::vector<std::string> SignatureFiles;
};

// The temporary Zip archive that EncryptFiles fills job by job.
struct TSelectionZip {
  std::string Path;
  std::unique_ptr<FileStream> File;
  std::unique_ptr<TZipWriter> Writer;
  std::vector<std::string> Entries;  // the entry names added so far, in order
};

class TDesktopFileSet {
 public:
  static constexpr std::size_t kHeaderSize = 15;
  static constexpr char kMultiMarker[] = "MULT";
  static constexpr char kFileMarker[] = "FILE";
  static constexpr char kAnyExtension[] = ".ANY";
  static constexpr char kPasswordReference[] = "PASSWORD";
  // Zip entries are deflated when the user's settings compress a file of this size.
  static constexpr std::int64_t kCompressionProbeSize = 1000000;
  static constexpr int kFirstTemporaryNumber = 1000;

  explicit TDesktopFileSet(TTesserMGR& engine) : engine_(engine), envelopes_(engine) {}
  TDesktopFileSet(const TDesktopFileSet&) = delete;
  TDesktopFileSet& operator=(const TDesktopFileSet&) = delete;

  TTesserMGR& Engine() const { return engine_; }
  TEnvelopeSet& Envelopes() { return envelopes_; }

  std::string OutputFile;  // the archive EncryptFiles writes
  std::string WorkFolder;  // temporary archives; empty: the private working folder

  // --- Packing (DesktopFileSetZip.cpp) ----------------------------------------------------------------
  // Every file of every job in one temporary Zip archive, encrypted for the key of the display line or
  // with the password into OutputFile. Each file goes in once under its path below its job's base
  // folder; a file outside its base, an entry name two jobs share, or a file that cannot be read gives
  // False before anything reaches OutputFile. OutputFile may not be one of the files (code 5).
  bool EncryptFiles(const std::vector<TEncryptJob>& jobs, std::string_view key_or_password, bool by_password);
  // Adds one job's files to the temporary archive (made on the first call); after the last job the
  // archive is finished, read back, and rewound for reading. False with LastError on any fault.
  bool PrepareSelectionZip(TSelectionZip& zip, const std::vector<std::string>& files, bool more_jobs_follow,
                           const std::string& base_folder);
  // A Zip archive of the files at zip_path, written beside it and renamed into place. False, with
  // zip_path as it was, when a file is outside the base or cannot be read.
  bool ZipFiles(const std::string& zip_path, const std::vector<std::string>& files, bool keep_progress_open,
                const std::string& base_folder);

  // --- The cipher streams (DesktopFileSetEncrypt.cpp); both raise on failure -------------------------
  // Header and the older component's cipher stream for the key (recipient tables, else own tables);
  // nothing is written when the key is missing or its public part does not load.
  void EncryptStreamForKey(Stream& source, Stream& dest, std::string_view extension, std::string_view marker,
                           std::string_view key_id);
  // Header and the sealed container under SHA1Hex(password), R the first 20 RandomBytes.
  void EncryptStreamWithPassword(Stream& source, Stream& dest, std::string_view extension,
                                 std::string_view marker, std::string_view password);

  // --- Opening (DesktopFileSetOpen.cpp) ---------------------------------------------------------------
  // Checks the header and opens a "MULT" archive into a temporary Zip archive: zip_path and entries are
  // set only when that succeeded. A "FILE" archive is recognised but cannot be opened (False).
  bool DecryptFile(const std::string& path, std::vector<std::string>& entries, std::string& zip_path);
  bool OpenMultiArchive(Stream& archive, const std::string& path, std::vector<std::string>& entries,
                        std::string& zip_path);
  bool OpenCompressedArchive(Stream& archive, const std::string& path);
  // The password branch: OnPassword is asked with the archive's name; a cleared TryAgain is a cancel
  // ("User Abort Decryption"), no OnPassword is "password required".
  bool DecryptWithPassword(Stream& source, Stream& dest, const std::string& file_name);

  // --- Listing and extraction (DesktopFileSetExtract.cpp) ---------------------------------------------
  // Bytes one extraction may write in all; 0: the smaller of 4 GiB and nine tenths of the destination's
  // free space (DefaultExtractCap). Set it to let a larger extraction through.
  std::uint64_t ExtractByteCap = 0;
  // Every entry of an archive of kind vkZip, vkArj, vkArc, vkCab or vkUue. False (LastError) when it cannot
  // be read; an ARJ or ARC archive with a broken header is also False, its entries before that header kept.
  bool ListArchive(TViewerItemKind kind, const std::string& path, std::vector<TArchiveEntry>& entries);
  // One run with every entry, or one run per entry of entries (stored names, matched exactly), into
  // destination; restore_folders keeps the stored folders, else the file name alone. An existing file
  // is replaced only when OnFileExists accepts. Zip entries ask OnPassword with their names.
  bool ExtractZip(const std::vector<std::string>& entries, const std::string& archive_path, bool all_entries,
                  bool restore_folders, const std::string& destination);
  bool ExtractCab(const std::vector<std::string>& entries, const std::string& archive_path, bool all_entries,
                  bool restore_folders, const std::string& destination);
  bool ExtractUue(const std::vector<std::string>& entries, const std::string& archive_path, bool all_entries,
                  bool restore_folders, const std::string& destination);
  bool ExtractArj(const std::vector<std::string>& entries, const std::string& archive_path, bool all_entries,
                  bool restore_folders, const std::string& destination);
  bool ExtractArc(const std::vector<std::string>& entries, const std::string& archive_path, bool all_entries,
                  bool restore_folders, const std::string& destination);
  // ExtractZip of the ".twf" archive's decrypted copy at zip_path, or, when that file is gone, of a
  // fresh one that DecryptFile makes of archive_path (left in the working folder like the first).
  bool ExtractEncryptedArchive(const std::vector<std::string>& entries, const std::string& zip_path,
                               bool all_entries, bool restore_folders, const std::string& destination,
                               const std::string& archive_path);

  // --- Keys (DesktopFileSetKeys.cpp) ------------------------------------------------------------------
  // The key is in the recipient tables.
  bool KeyExists(std::string_view key_id);
  // Clears the list; which 2 or 3 adds the recipient tables' display lines, then 1 or 3 the own tables'.
  // Type bits are those of kDesktopKeyTypeList. Always True.
  bool ListKeysByType(int type_mask, std::vector<std::string>& list, int which);

  // --- Signatures (DesktopFileSetSign.cpp signs and writes, DesktopFileSetSignRead.cpp reads the ".twx"
  // of SignatureFormat.h, DesktopFileSetSignKeys.cpp follows key chains) ------------------------------
  // Signs each file with the own DSA key of the display line into file + extension (a new signature
  // file, or one more block appended to the one there); signature_files gets each file written. False
  // with code 8 when the key is not an own key, code 1 (nothing signed) when a file is missing or none is
  // given, and nothing signed when the logon check fails or the key is not a DSA key. A file that cannot
  // be signed or written gives False; the others are still signed.
  bool SignFiles(const std::vector<std::string>& files, std::vector<std::string>& signature_files,
                 const std::vector<std::string>& header_lines, std::string_view extension,
                 std::string_view display_line);
  // Signs every file of the job into signature files below folder, each at its entry name + ".twx"
  // (a signature file already beside the source is copied there first), and sets signatures to a job
  // of those files based at folder, so that they enter an archive beside their files.
  bool SignJobFiles(const TEncryptJob& job, std::string_view display_line, const std::string& folder,
                    TEncryptJob& signatures);
  // The contents signature of a file, digested in blocks.
  bool SignFile(const std::string& path, std::string_view private_key, std::string& signature,
                std::string_view public_key);
  // The signature of the data's digest, checked with the public key before it is given back.
  static bool SignBuffer(std::string_view private_key, std::string_view public_key, std::string& signature,
                         std::span<const std::uint8_t> data);
  static bool VerifyBuffer(std::span<const std::uint8_t> data, std::string_view public_key,
                           std::string_view signature);
  // VerifyBuffer of a file's contents, digested in blocks; False also when it cannot be read.
  bool VerifyFile(const std::string& path, std::string_view public_key, std::string_view signature);
  // Appends one signature block to signature_file, made with its info block when the file is new. The
  // file is left without write permission; one that existed gets its mode back. False with LastError.
  bool WriteSignatureFile(const std::string& file, const std::string& signature_file,
                          const std::vector<std::string>& chain, const std::vector<std::string>& header_lines,
                          std::string_view name_signature, std::string_view contents_signature);
  // The lines of one signature block, from "DSA-SIGNATURE" to "SIGNATURE-END", signed by chain's first key
  // now; each key of the chain exported from the own tables, else the recipient tables.
  void WriteSignatureBlock(std::vector<std::string>& lines, const std::vector<std::string>& chain,
                           std::string_view name_signature, std::string_view contents_signature);
  // The next block of the file: 1 an info block, 2 a signature block, 0 anything else or the end. Comment
  // lines are not kept. Raises ESignatureFile past the reader's caps.
  static int ReadSignatureBlock(TSignatureLineReader& file, std::vector<std::string>& lines);
  // The key blocks, the signing time and the values [name signature, name key, contents signature,
  // contents key] of a signature block. False without a contents signature or key, or with a time that is
  // not a number. Raises ESignatureFile past the caps on key blocks.
  static bool ParseSignatureBlock(const std::vector<std::string>& lines,
                                  std::vector<TKeyBlockLines>& key_blocks, TDateTime& time,
                                  std::vector<std::string>& values);
  // The key's ID followed by its certifiers' IDs for as long as each certifier is found and its
  // certification verifies, up to a self-certified root. False when the key itself is not found.
  bool GetKeyChain(std::string_view key_id, std::vector<std::string>& key_ids);
  // The index of the first key block whose certification does not verify with its certifier's block (or
  // that has too few lines or no certifier among the blocks); -1 when every block verifies.
  static int VerifyKeyChain(const std::vector<TKeyBlockLines>& key_blocks);
  // The key from the own tables, else from the recipient tables.
  bool FindKeyAnywhere(std::string_view key_id, TKeyRecord& record);

 private:
  // The folder of temporary archives, ending in "/".
  std::string TemporaryFolder() const;
  // The public key (block 1) of the key: recipient tables first, then own tables. False when absent.
  bool LoadPublicKeyBlock(std::string_view key_id, MemoryStream& block);
  bool FindKeyAnywhere(std::string_view key_id);
  // Signs each (file, signature file) pair with the own DSA key of the display line: SignFiles's steps.
  bool SignInto(const std::vector<std::pair<std::string, std::string>>& targets,
                std::vector<std::string>& signature_files, const std::vector<std::string>& header_lines,
                std::string_view display_line);
  // The body of EncryptFiles; the caller shreds the temporary archive and ends the progress.
  bool EncryptSelection(const std::vector<TEncryptJob>& jobs, std::string_view key_or_password,
                        bool by_password, TSelectionZip& zip);
  void StartZipProgress();
  TZipMethod AnnounceMethod();
  bool Fail(std::int32_t code, std::string text);
  // Steps shared by the extraction family.
  bool ExtractWith(TArchiveReader& reader, const std::vector<std::string>& entries, bool all_entries,
                   bool restore_folders, const std::string& destination);
  void EndOperation();

  TTesserMGR& engine_;
  TEnvelopeSet envelopes_;
};

}  // namespace tesser
