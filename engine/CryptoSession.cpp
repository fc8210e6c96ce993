/*
 * Runs the logon, from the password check to the session shared between programs. A caller's
 * record, the shared block, the empty password and the dialog all lead to CheckPassword, which
 * raises LoggedOn and sets the user, the password form and the database secret together.
 * LoadUserSettings has to come after it, since it reads the section of User. Session records carry
 * the password form, not the typed password, and this is what lets a later logon start from the
 * shared block. EnsureLoggedOn also demands a random seed.
 */
#include <algorithm>

#include "engine/CryptoCom.h"
#include "engine/PasswordVerifier.h"
#include "engine/SecretText.h"
#include "engine/TextForms.h"
#include "platform/AsciiText.h"
#include "platform/SecureWipe.h"
#include "platform/SharedBlock.h"
#include "platform/TextWidth.h"

namespace tesser {
namespace {

constexpr char kWorkStation[] = "WorkStation";

std::size_t IndexOfUser(const std::vector<std::string>& users, std::string_view user) {
  // No match gives 0, so the dialog opens on the first user.
  const auto found = std::find_if(users.begin(), users.end(),
                                  [&](const std::string& entry) { return SameTextAscii(entry, user); });
  return found == users.end() ? 0 : static_cast<std::size_t>(found - users.begin());
}

}  // namespace

// On success password is overwritten with its form; on failure it is unchanged, and only LoggedOn
// has been lowered.
bool TTesserCrypto::CheckPassword(const std::string& name, std::string& password) {
  LoggedOn = false;
  if (name.empty()) return false;
  const std::string verifier = UsersIni().ReadString(kUsersSection, name, "ERROR");

  SecretText form, secret;
  bool match = false;
  // A record that already carries the form (as the shared block does) opens the verifier directly.
  if (password.size() == kPasswordFormLength) {
    form.text = password;
    match = OpenVerifier(verifier, form.text, secret.text);
  }
  // A typed password may happen to have the form's length, so a failed direct try still goes on to
  // hashing.
  if (!match) {
    form.text = SHA1Hex(password);
    match = OpenVerifier(verifier, form.text, secret.text);
  }
  if (!match) return false;

  LoggedOn = true;
  User = name;
  WipeString(password);
  password = form.text;
  password_form_ = form.text;
  // Wiped before the new value lands, since assignment alone may free the old buffer with its
  // contents.
  WipeString(database_secret_);
  database_secret_ = secret.text;
  return true;
}

// Password receives the form, so CheckPassword can open the verifier from this record without
// hashing.
void TTesserCrypto::FillRecord(TSessionRecord& record) const {
  record.Name = CutToWidth(User, TSessionRecord::MaxText);
  WipeString(record.Password);
  record.Password = password_form_;
  record.Time = Now();
}

// Tries in turn an existing logon, the caller's own credentials, the shared record or the empty
// password, and last the dialog. The first two return early, without writing the shared block or
// calling OnOpenSession.
bool TTesserCrypto::OpenSession(TSessionRecord& record) {
  if (LoggedOn) {
    FillRecord(record);
    return true;
  }

  // The caller's own name and password: a quiet logon that tells no other program.
  if (!record.Name.empty() && !record.Password.empty()) {
    // CheckPassword rewrites its argument, so it gets a copy that is separate from the record.
    SecretText password{record.Password};
    if (CheckPassword(record.Name, password.text)) {
      FillRecord(record);
      LoadUserSettings();
      return true;
    }
  }

  // Replaces the whole record, including a caller's name and password that have just failed.
  if (Share) ReadSharedSession(record);

  const IniFile users = UsersIni();
  const auto known = [&](std::string_view name) {
    return users.ReadString(kUsersSection, name, "NONE") != "NONE";
  };
  // A listed record name replaces User; an unlisted one is dropped, and User serves as the
  // fallback further down.
  if (!record.Name.empty()) {
    if (known(record.Name))
      User = record.Name;
    else
      record.Name.clear();
  } else if (!known(User)) {
    User.clear();
  }

  bool success = false;
  if (!record.Name.empty() && !record.Password.empty()) {
    SecretText password{record.Password};
    success = CheckPassword(record.Name, password.text);
  } else {
    if (record.Name.empty()) record.Name = User;
    // An unknown user's password is never tried: only the empty one, unless the caller asks for the dialog.
    if (record.Password != kRaisePanel) {
      WipeString(record.Password);
      record.Password = kEmptyPassword;
    }
    SecretText password{record.Password};
    success = CheckPassword(record.Name, password.text);
    if (!success) {
      record.Name = User;
      success = ShowLogonDialog();
    }
  }
  if (!success) {
    record.Clear();
    return false;
  }

  // The dialog may have logged on someone else, so the record is filled from the logon itself.
  FillRecord(record);
  if (Share) WriteSharedSession(record);
  LoadUserSettings();
  if (UserLevel > 0) {
    try {
      SettingsIni().WriteString(kWorkStation, "DefaultUser", User);
    } catch (const ESettingsFileError& e) {
      // Only a convenience for the next logon; the logon itself stands.
      LastError = e.Message();
    }
  }
  if (OnOpenSession) OnOpenSession(*this);
  return true;
}

// With Share set, the cleared record also overwrites the shared block, so no password form stays
// there for other programs.
void TTesserCrypto::CloseSession(TSessionRecord& record) {
  // Makes the next ApplySeed seed the generator anew.
  seed_pending_ = true;
  LoggedOn = false;
  record.Clear();
  UserLevel = 0;
  PolicyName.clear();
  ForgetLogon();
  if (Share) WriteSharedSession(record);
  if (OnCloseSession) OnCloseSession(*this);
}

// Returns at once when logged on; otherwise asks until a password is right or the user cancels.
bool TTesserCrypto::ShowLogonDialog() {
  if (LoggedOn) return true;
  const std::vector<std::string> users = UsersIni().ReadSection(kUsersSection);
  bool success = false;
  if (users.empty()) {
    Ui().MessageBox("No Users Set up, please run the Control Panel", "Fatal Error", TMsgButtons::OK);
  } else {
    TLogonPrompt prompt;
    prompt.Users = users;
    prompt.Selected = IndexOfUser(users, User);
    prompt.Version = LogonVersion;
    prompt.Product = LogonProduct;
    for (;;) {
      TLogonAnswer answer = Ui().PromptLogon(prompt);
      if (!answer.Ok) break;
      SecretText password{answer.Password.empty() ? std::string(kEmptyPassword) : answer.Password};
      WipeString(answer.Password);
      success = CheckPassword(answer.User, password.text);
      if (success) break;
      Ui().MessageBox("The password you entered was incorrect", "Password Error", TMsgButtons::OK);
      prompt.Selected = IndexOfUser(users, answer.User);
    }
  }
  Ui().HideApplicationWindow();
  return success;
}

bool TTesserCrypto::EnsureLoggedOn() {
  bool result = ShowLogonDialog();
  if (result) {
    LoadUserSettings();
  } else {
    ErrorCode = EngineError::LogonFailed;
  }
  // A missing seed fails the call even after a good logon, and NotSeeded then replaces
  // LogonFailed.
  if (!SeedGiven()) {
    ErrorCode = EngineError::NotSeeded;
    return false;
  }
  ApplySeed();
  return result;
}

// Returns the resealed verifier, or "" if the old password does not open the given one; storing it
// is left to the caller.
std::string TTesserCrypto::ChangePassword(std::string_view verifier, std::string_view old_password,
                                          std::string_view new_password) {
  SecretText old_form{SHA1Hex(old_password)}, secret;
  // A verifier without a secret has the old form as its secret; the new one must carry it on, or every
  // key block sealed under it would be lost.
  if (!OpenVerifier(verifier, old_form.text, secret.text)) return "";
  SecretText new_form{SHA1Hex(new_password)};
  return SealVerifier(new_form.text, secret.text, RandomBytes());
}

void TTesserCrypto::OpenSharedSession() {
  if (shared_block_) return;
  try {
    // If this throws, the pointer stays empty and the next call tries again.
    shared_block_ = std::make_unique<SharedBlock>(SharedBlockName, TSessionRecord::Size);
  } catch (const ESharedBlockError& e) {
    const bool mapping = e.FailedStep() == ESharedBlockError::Step::Map;
    throw ESharedSession(std::string(mapping ? "Unable to map view of file, Error: "
                                             : "Unable to create file mapping, Error: ") +
                         std::to_string(e.ErrorNumber()));
  }
}

void TTesserCrypto::ReadSharedSession(TSessionRecord& record) {
  OpenSharedSession();
  std::array<std::uint8_t, TSessionRecord::Size> bytes{};
  try {
    shared_block_->Read(bytes);
  } catch (const ESharedBlockError& e) {
    throw ESharedSession(e.Message());
  }
  record = TSessionRecord::FromBytes(bytes);
  WipeBytes(bytes);
}

void TTesserCrypto::WriteSharedSession(const TSessionRecord& record) {
  OpenSharedSession();
  auto bytes = record.ToBytes();
  try {
    shared_block_->Write(bytes);
  } catch (const ESharedBlockError& e) {
    // Wiped here as well, because the throw skips the wipe below.
    WipeBytes(bytes);
    throw ESharedSession(e.Message());
  }
  WipeBytes(bytes);
}

void TTesserCrypto::SetGroupFiles(std::string_view escrow_key_file, std::string_view escrow_dir_file) {
  IniFile users = UsersIni();
  // The file is written before the fields, so a write that throws leaves the paths in use as they
  // were.
  users.WriteString(kGroupFilesSection, "EscrowKeyFile", escrow_key_file);
  users.WriteString(kGroupFilesSection, "EscrowDirFile", escrow_dir_file);
  EscrowKeyFile = escrow_key_file;
  EscrowDirFile = escrow_dir_file;
}

}  // namespace tesser
