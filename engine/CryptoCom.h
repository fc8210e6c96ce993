#pragma once
// TTesserCrypto: the engine every program creates once (the proxy once more per router thread). It owns
// the session (who is logged on, shared between the user's programs through the block "xpslg"), the
// user's settings and policy, the random generator and the progress record.
//
// The operations live in one file per job: CryptoCom.cpp (construction), CryptoSession.cpp (logon and
// the shared block), CryptoUserSettings.cpp (settings, options and levels), CryptoPolicy.cpp (policies)
// and CryptoSeed.cpp (seeding and random bytes). Further jobs add their declarations below and their
// own files; TTesserMGR (CryptoMGR.h) derives from this class for the manager's operations.
//
// One thread at a time uses an engine; a program that works in several threads gives each its own.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/RandomG.h"
#include "engine/EngineUi.h"
#include "engine/KeyTables.h"
#include "engine/MailEncryptor.h"
#include "engine/Policy.h"
#include "engine/ProgressUpdate.h"
#include "engine/SessionRecord.h"
#include "engine/UsersFile.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/Stream.h"

namespace tesser {

class SharedBlock;
class TKeysDB;
struct TDSAKeyImport;

// The shared block could not be opened or mapped, or a copy failed. The text ends with the errno.
TM_DECLARE_EXCEPTION(ESharedSession, Exception);

// The error codes the engine leaves for its callers' messages.
namespace EngineError {
inline constexpr std::int32_t None = 0;
inline constexpr std::int32_t EmptyList = 1;
inline constexpr std::int32_t CannotOpenOutput = 5;
inline constexpr std::int32_t NotSeeded = 6;
inline constexpr std::int32_t NoKey = 8;
inline constexpr std::int32_t NotEncrypted = 9;
inline constexpr std::int32_t LogonFailed = 11;
inline constexpr std::int32_t Other = -1;
}  // namespace EngineError

// Which build of the engine's routines runs. The control's build encrypts mail with the older public-key
// generation (power-table files in PowerTableFolder), reads key tags only as written, and writes its
// sender key header lines without a blank after the PKY3 and PKY4 tags and nothing without an own key.
enum class TEngineBuild { Standard, Control };

// Blocks the calling thread for the given time.
using TWaitFunction = std::function<void(std::chrono::milliseconds)>;
// Fills the span from the operating system's random source.
using TSystemRandomSource = std::function<void(std::span<std::uint8_t>)>;

// Returns after n x 0.864 s (n hundred-thousandths of a day), processing nothing meanwhile. An empty
// wait sleeps.
void BusyWait(int n, const TWaitFunction& wait = {});

// Drops one trailing and then one leading backslash, the leading one only from a text still longer
// than one character.
std::string StripBackslashes(std::string_view path);

// What the engine is given from outside, so that tests can script it.
struct TEngineServices {
  IEngineUi* Ui = nullptr;           // none: the headless answers of HeadlessEngineUi
  TSystemRandomSource SystemRandom;  // none: getrandom(2)
  TWaitFunction Wait;                // none: sleeps
};

class TTesserCrypto : public IMailEncryptor {
 public:
  using TNotifyEvent = std::function<void(TTesserCrypto& sender)>;
  using TNotifyMessage = std::function<void(TTesserCrypto& sender, MemoryStream& message,
                                            const std::string& recipient, bool encrypted, bool& continue_)>;
  using TNotifyPassword = std::function<void(TTesserCrypto& sender, const std::string& file_name,
                                             std::string& password, bool& try_again)>;
  using TNotifyFileExists = std::function<void(TTesserCrypto& sender, const std::string& file_name,
                                               TDateTime file_date, bool& accept)>;

  static constexpr char SharedBlockName[] = "xpslg";
  static constexpr char LogonVersion[] = "TesserMail 3.1";
  static constexpr char LogonProduct[] = "Secure mail and file encryption";
  static constexpr std::size_t RandomBufferSize = 101;
  // Seeds beyond this many bytes are cut; ApplySeed puts fresh system bytes in front of them.
  static constexpr std::size_t SystemSeedBytes = 32;

  // Reads the registry, WS.INI and the users file; neither logs on nor seeds.
  explicit TTesserCrypto(TEngineServices services = {});
  // Leaves the shared block's contents as they are: the logon outlives the program.
  virtual ~TTesserCrypto();
  TTesserCrypto(const TTesserCrypto&) = delete;
  TTesserCrypto& operator=(const TTesserCrypto&) = delete;

  // --- Events and display settings -------------------------------------------------------------------
  TNotifyEvent OnProgress;
  bool ShowProgress = false;
  std::string Title;
  TNotifyEvent OnAuthenticated;
  TNotifyEvent OnNotAuthenticated;
  TNotifyMessage OnMessageEncrypted;
  TNotifyEvent OnOpenSession;
  TNotifyEvent OnCloseSession;
  TNotifyPassword OnPassword;
  TNotifyFileExists OnFileExists;

  // --- Public state, read by the programs --------------------------------------------------------------
  TEngineBuild Build = TEngineBuild::Standard;
  bool Share = false;  // WS.INI [WorkStation] SHARE
  bool LoggedOn = false;
  std::string User;      // current or last user; DefaultUser at creation
  TUserOptions Options;  // the logged-on user's
  std::string MessageFolder;
  std::string LastError;
  // The user's files (LoadUserSettings).
  std::string MyKeysFile;      // personal own keys
  std::string RecipientsFile;  // personal recipient keys
  std::string UsersFile;
  std::string TrustFile;             // personal trust file
  std::string SharedRecipientsFile;  // shared recipient keys
  std::string SharedKeysFile;        // shared own keys
  std::string SharedTrustFile;
  std::string EscrowDirFile;
  std::string EscrowKeyFile;
  std::int32_t UserLevel = 0;  // the access byte
  std::string PolicyName;
  std::string DefaultEmail;
  std::int32_t CipherDone = 0;
  std::int32_t CipherTotal = 0;
  TRandomGen RandomGen;
  std::string PowerTableFolder;
  std::string MessageText1;  // filled by decryption
  std::string MessageText2;
  TKeyRecord RecipientKey;  // working records of key operations
  TKeyRecord OwnKey;
  std::string KeyReport;  // what key import found, one line each ended by CR LF; readers clear it
  std::int32_t AuthenticationState = 0;  // 3 = authenticated
  std::int32_t ErrorCode = EngineError::None;
  std::string SettingsFile;  // WS.INI
  TPolicy Policy;
  std::int32_t NewKeyFlag = 0;
  std::string NewKeyTitle;
  std::string NewKeyHeader;
  TProgressUpdate Progress;

  // The secret that seals the user's key blocks, and the password form that passed the check. Both are
  // wiped at CloseSession and destruction.
  const std::string& DatabaseSecret() const { return database_secret_; }
  const std::string& PasswordForm() const { return password_form_; }

  // --- Session (CryptoSession.cpp) ------------------------------------------------------------------
  // Logs a user on from the record (already logged on, the record's own password, the shared block,
  // an empty password, or the logon dialog) and fills the record; on failure clears it.
  bool OpenSession(TSessionRecord& record);
  // Logs off, clears the record and, while sharing, the shared block.
  void CloseSession(TSessionRecord& record);
  // Checks a password against the user's verifier. On success the engine is logged on as that user and
  // password is replaced by the form that passed (its 40-character SHA-1 hex).
  bool CheckPassword(const std::string& name, std::string& password);
  // True at once when logged on; else the logon dialog until a valid password or cancel.
  bool ShowLogonDialog();
  // The check before every encryption: the logon dialog, then the seed. Error code 11 or 6 on failure.
  bool EnsureLoggedOn();
  // The new verifier, or "" when the old password does not open the given one. Keeps the secret.
  std::string ChangePassword(std::string_view verifier, std::string_view old_password,
                             std::string_view new_password);
  // The shared block: opened at first use and held for the engine's life.
  void OpenSharedSession();
  void ReadSharedSession(TSessionRecord& record);
  void WriteSharedSession(const TSessionRecord& record);
  // Users file [GroupFiles] EscrowKeyFile and EscrowDirFile, and this engine's copies of them.
  void SetGroupFiles(std::string_view escrow_key_file, std::string_view escrow_dir_file);

  // --- User settings (CryptoUserSettings.cpp) -------------------------------------------------------
  // Folders and paths, policy, e-mail, level and options of the current user.
  void LoadUserSettings();
  TUserOptions LoadUserOptions(std::string_view user) const;
  void SaveUserOptions(std::string_view user, const TUserOptions& options);
  bool CompressionEnabled(std::int64_t size) const;
  // True when the level has a bit of the mask; else a message names the task, unless it is empty.
  bool CheckAccess(std::string_view task, std::int32_t mask);
  // The protected USERLEVEL value: "%.3d" of the level followed by the user name, sealed.
  std::string ScrambleUserLevel(std::string_view plain);
  std::string UnscrambleUserLevel(std::string_view letters) const;
  // 255 for "Administrator"; else the user's USERLEVEL when it opens to exactly three digits of a
  // level up to 255 followed by the user's name; else 1.
  std::int32_t ReadUserLevel(std::string_view user) const;

  // --- Previous-version key blocks (CryptoOldBlock.cpp) ---------------------------------------------
  // Opens a block of the previous version, given and returned in the split letter form (the high
  // letters come first, as that version passed them). The pass phrase is the password's SHA1Hex when
  // hash is set. A block of fewer than 20 bytes opens to nothing; letters of unequal length raise
  // ETextForm. A wrong password opens to other letters: the seal has no check.
  void DecryptOldPrivateKey(std::string& low, std::string& high, bool hash, std::string_view password,
                            std::string_view high_letters, std::string_view low_letters) const;

  // --- Policies (CryptoPolicy.cpp) ------------------------------------------------------------------
  // "" means "Default". False, with the policy untouched, when [Policies] does not name it.
  bool LoadPolicy(TPolicy& policy, std::string_view name) const;
  // True when the policy was new to [Policies]. Raises EIniFileException, writing nothing, for a name
  // the users file cannot hold both as a key and in a section name.
  bool SavePolicy(const TPolicy& policy, std::string_view name);
  // Loads the policy of the user's own QOR key for the address, personal before shared, and returns
  // that side's trust file; "" and the policy unchanged when the user has no such key.
  std::string PolicyForAddress(std::string_view address);

  // --- Key text blocks, import and export; certification; trust stamps ---------------------------------
  // Own tables: MyKeysFile and SharedKeysFile; recipient tables: RecipientsFile and SharedRecipientsFile.
  // Reading looks in the personal table first; storing goes by the record's source byte.
  // (CryptoKeyStore.cpp)
  // The key of the display name's key ID; False, with the record untouched, when it is not stored or
  // the tables cannot be read (LastError then says why).
  bool ReadOwnKey(std::string_view display_name, TKeyRecord& record);
  // As ReadOwnKey from the recipient tables; a key found is also left in RecipientKey.
  bool ReadRecipientKey(std::string_view display_name, TKeyRecord& record);
  bool StoreOwnKey(const TKeyRecord& record);
  bool StoreRecipientKey(const TKeyRecord& record);

  // (CryptoKeyText.cpp) Import stores recipient keys where the policy's NewRecipAction says: 0 the
  // personal table, 1 the shared one, 2 both, anything else nowhere. It never replaces the material of
  // a stored key with other material, and takes key IDs only of 1 to 20 letters, digits and "-".
  // Appends the block of one of the user's own keys; False when it is not stored, is neither a QOR nor
  // a DSA key, or its block 1 does not open. The key is left in OwnKey.
  bool ExportPublicKey(std::vector<std::string>& list, std::string_view key_id);
  // As ExportPublicKey for a stored recipient key, left in RecipientKey.
  bool ExportRecipientKey(std::vector<std::string>& list, std::string_view key_id);
  // Reads the lines of one QOR block or one set of key header lines: a recipient key, with the
  // certification it carries, or a returned certification of an own key (XID1, XDSA and XREF). A block
  // whose letters do not load as the key PKYR names, or with a malformed key ID, is refused: False and
  // a line in KeyReport. Incomplete blocks are passed over. False also when an exception escapes.
  // trusted (the sender was authenticated) is not read: the guards above hold for every sender. Tags are
  // found in any case; the control's build finds them only as written.
  bool ImportKeyBlock(std::span<const std::string> lines, bool trusted);
  // Stores one public key in the recipient tables, logging it as new or existing and setting the
  // new-key fields. True when it was stored. Raises on database errors.
  bool AddPublicKey(std::string_view name, std::string_view low, std::string_view key_type,
                    std::string_view addresses, std::string_view version, std::string_view expiry,
                    std::string_view key_id, std::string_view high);
  // The same, its writes added to pending instead of made (see TKeysDB::DeferWrites).
  bool AddPublicKey(std::string_view name, std::string_view low, std::string_view key_type,
                    std::string_view addresses, std::string_view version, std::string_view expiry,
                    std::string_view key_id, std::string_view high, std::vector<TKeyRecordWrite>* pending);
  // Stores one DSA public key, checking its certification (a key certified by itself is a root key).
  // False when a key ID is malformed (a line in KeyReport) or an exception escapes (LastError).
  bool ImportDSAKey(const TDSAKeyImport& key);

  // (CryptoCertify.cpp)
  // Signs the key with the certifier's DSA private key (its block 2) and records the certification in
  // the key; the caller stores it. False, with the key unchanged, when there is nothing to sign with.
  bool CertifyKey(TKeyRecord& key, const TKeyRecord& certifier);
  // The key's certification checked with the certifier's DSA public key (its block 1).
  bool VerifyKeySignature(const TKeyRecord& key, const TKeyRecord& certifier);
  // Records a certification on a stored recipient key, logging what it found, and stores the key as
  // NewRecipAction says. Nothing happens when the key is not stored. Both raise on database errors.
  void VerifyKeyCertification(std::string_view key_id, std::string_view signature,
                              std::string_view certifier_id);
  // The same for an own key, written back to its own table; only a valid signature is logged.
  void VerifyOwnKeyCertification(std::string_view key_id, std::string_view signature,
                                 std::string_view certifier_id);

  // (CryptoTrust.cpp) A trust entry of SHRTRUST.INI (shared) or TRUST.INI, opened with the database
  // secret: 0 and the value (at most 20 characters), or 1 and the value untouched when there is none.
  int ReadTrustEntry(bool shared, std::string& value, std::string_view section, std::string_view key);

  // --- Seeding and random bytes (CryptoSeed.cpp) ----------------------------------------------------
  // Remembers the seed (150 bytes at most) and applies it at once.
  void SetSeed(std::span<const std::uint8_t> seed);
  // When a seed is pending, reseeds the generator from fresh system bytes and the remembered seed.
  void ApplySeed();
  bool SeedPending() const { return seed_pending_; }
  bool SeedGiven() const { return !seed_.empty(); }
  // Refills the buffer: bytes 0 to 99 from the generator, byte 100 zero. Raises ERGNotSeeded before
  // the first seed.
  std::span<const std::uint8_t, RandomBufferSize> RandomBytes();

  // --- Key pairs, compression and "MAIL" encryption -------------------------------------------------
  // CryptoKeyPair.cpp (key pairs), CryptoPrepare.cpp (digest and compression), CryptoMail.cpp ("MAIL"
  // encryption), CryptoKeyLookup.cpp (key look-ups) and CryptoProgress.cpp (the progress record).
  using TMessageDigest = TSHA1Digest;  // of a message before compression
  enum TKeyPairKind : int { kpQORStrong = 0, kpQORExtreme = 1, kpDSASigning = 2 };

  // Makes a key pair of the kind from fresh random bytes, stores both blocks in the own table (shared or
  // personal) and the public key among the recipient keys as the policy says. False, with a last error,
  // for any other kind, a key class outside 0..4, or when anything fails; a failure stores nothing in the
  // own table.
  bool CreateKeyPair(bool shared, int kind, std::string_view expiry, std::string_view policy_name,
                     const std::vector<std::string>& addresses, int key_class, std::string_view display_owner,
                     std::string_view owner_name);
  // Error code 0; the progress title from Title when that is set; progress state 1.
  void BeginOperation();
  // With prepare: the logon check (error code 11 or 6), the digest of the message and the message
  // compressed (or stored) into prepared, which is emptied first. Without: only the compression status
  // of a message prepared earlier. The message itself is not changed.
  bool PrepareMail(Stream& message, Stream& prepared, bool prepare, TMessageDigest& digest) override;
  // The source from its start as "SPIS" container when the user's settings compress it, else unchanged
  // (a message that itself begins "SPIS" is stored in a container, so that it cannot pass for one).
  // Writes at out's position; compression status in the progress record.
  void CompressStream(Stream& out, Stream& source);
  // Encrypts the prepared message and the trust stamp of the two keys into out as a "MAIL" message for
  // the recipient. False with the last error ending " Encrypt MAIL FAILED" when it cannot; prepared is
  // left as it was. The sender name is not used.
  bool EncryptMail(Stream& prepared, MemoryStream& out, const TMessageDigest& digest, std::string_view sender,
                   std::string_view sender_name, std::string_view recipient) override;
  // After a successful EncryptMail: the show-subject flag of the recipient's key record that was used.
  bool RecipientShowsSubject() const override { return RecipientKey.ShowSubject; }
  // The work of EncryptMail. A key not found at once is looked up three more times, with waits between.
  // The control's build encrypts with the older generation, its power tables in PowerTableFolder.
  bool EncryptForRecipient(const TMessageDigest& digest, Stream& prepared, std::string_view recipient,
                           std::string_view sender, MemoryStream& out);
  // The QOR key of the address (first 80 characters, then its domain) from the recipient tables into
  // RecipientKey; False, with RecipientKey untouched, when there is none.
  bool FindRecipientKey(std::string_view address);
  // Divides the addresses, in order, into those whose recipient key (FindRecipientKey, the address cut
  // to 255 characters) may encrypt and all others. Both lists are emptied first.
  void SplitRecipientsByKey(const std::vector<std::string>& addresses, std::vector<std::string>& with_key,
                            std::vector<std::string>& without_key);
  // The ID of the user's own QOR key for the address (then its domain); "" when there is none.
  std::string OwnKeyIdForAddress(std::string_view address);
  // SHA-1 of the whole stream; its position is kept.
  TMessageDigest DigestStream(Stream& stream);
  // Opens and closes the recipient tables and then the own tables, which creates missing files.
  void OptimizeDatabases();
  // OnProgress, when ShowProgress is set and a handler is assigned.
  void FireProgress();
  // Asks the host to close its progress window: sets the close request and reports progress once.
  void RequestProgressClose();
  // Progress hooks of the compression and the cipher.
  void CompressProgress(int percent);
  void BeforeExponentiate();
  void AfterExponentiate();
  // Only while ShowProgress is set: CipherDone grows by one cipher block (2048 bytes) and the encryption
  // percent runs from 50 to 100 with it.
  void CipherProgress();

  // --- For the operation sets that act on an engine (the envelope set) --------------------------------
  // The person in front of this engine.
  IEngineUi& Ui() const { return *ui_; }
  // Opens a key database object on the given files under the user's secret; each seal takes fresh R
  // from RandomBytes.
  void OpenKeysDB(TKeysDB& db, const std::string& personal_path, const std::string& shared_path);

 protected:
  IniFile UsersIni() const { return IniFile(UsersFile); }
  IniFile SettingsIni() const { return IniFile(SettingsFile); }
  const TEngineServices& Services() const { return services_; }

 private:
  void FillRecord(TSessionRecord& record) const;
  // Forgets the user and wipes the secret and the password form.
  void ForgetLogon();

  TEngineServices services_;
  IEngineUi* ui_;
  std::string database_secret_;
  std::string password_form_;
  std::unique_ptr<SharedBlock> shared_block_;
  std::vector<std::uint8_t> seed_;
  bool seed_pending_ = true;
  std::array<std::uint8_t, RandomBufferSize> random_buffer_{};
};

}  // namespace tesser
