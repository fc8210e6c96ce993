// The control's encryption of a composition into files, with the engine's progress window.
#include <filesystem>
#include <string>

#include "engine/CryptoCom.h"
#include "mail/SMTPFile.h"

namespace tesser {
namespace {

constexpr char kSingleFile[] = "Message.QOR";

// One recipient gives folder + "Message.QOR"; two give "Temp.QOR[0]" and "Temp.QOR[1]". No
// separator is added, so folder has to end with its own.
std::string RecipientFileName(const std::string& folder, std::size_t count, std::size_t k) {
  if (count < 2) return folder + kSingleFile;
  return folder + "Temp.QOR[" + std::to_string(k) + "]";
}

void SaveStream(MemoryStream& stream, const std::string& path) {
  FileStream file(path, FileMode::Create);
  stream.SetPosition(0);
  file.CopyFrom(stream, 0);
  file.Flush();
}

}  // namespace

bool TSMTPFile::EncryptToFiles(TTesserCrypto& engine, const std::string& folder) {
  outputFileName_.clear();
  lastError_.clear();
  // The engine belongs to the caller, so its handler is kept here and put back below; the one set
  // meanwhile captures this object.
  const TTesserCrypto::TNotifyEvent earlier = engine.OnProgress;
  engine.OnProgress = [this](TTesserCrypto&) { ShowCryptoProgress(); };
  progressEngine_ = &engine;
  bool result = false;
  try {
    MemoryStream composed;
    MemoryStream prepared;
    TSHA1Digest digest{};
    if (!PrepareEnvelopes(engine, composed, prepared, digest)) {
      lastError_ = engine.LastError.empty() ? "The message could not be prepared for encryption" : engine.LastError;
    } else {
      result = true;
      // The loop runs over a copy, so the count and indexes that make up the file names stay fixed
      // while progress handlers run.
      const std::vector<std::string> recipients = rcptName_;
      for (std::size_t k = 0; k < recipients.size(); ++k) {
        const std::string name = RecipientFileName(folder, recipients.size(), k);
        std::error_code ignored;
        std::filesystem::remove(name, ignored);  // an earlier envelope never stands for this one
        MemoryStream encrypted;
        // Each recipient's envelope is made from the same prepared text, which the round before
        // has already read.
        prepared.SetPosition(0);
        if (engine.EncryptMail(prepared, encrypted, digest, fromEmail_, fromName_, recipients[k])) {
          SaveStream(encrypted, name);
          outputFileName_ = name;
        } else {
          // A failure does not end the loop: later recipients still get their files, the result
          // stays false, and lastError_ keeps the latest failure.
          lastError_ = engine.LastError;
          result = false;
        }
      }
    }
  } catch (const std::exception& e) {
    lastError_ = e.what();
    result = false;
  }
  engine.RequestProgressClose();
  engine.OnProgress = earlier;
  progressEngine_ = nullptr;
  progressForm_.reset();
  return result;
}

void TSMTPFile::ShowCryptoProgress() {
  // Does nothing outside EncryptToFiles, which sets the pointer only while it runs.
  if (!progressEngine_) return;
  UpdateCryptoForm(progressEngine_->Progress, progressEngine_->ShowProgress, progressForm_, progressViews_);
}

}  // namespace tesser
