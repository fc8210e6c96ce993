#include "activex/TesserControl.h"

#include <stdlib.h>

#include <filesystem>
#include <utility>

#include "activex/ControlEngine.h"
#include "activex/ControlFiles.h"
#include "platform/Exception.h"

namespace tesser {
namespace {

std::string MakePrivateFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tesser-control-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw EFOpenError("Cannot create folder \"" + pattern + "\"");
  return pattern + "/";
}


}  // namespace

TTesserControl::TTesserControl(TControlHost host) : host_(host), tempFolder_(MakePrivateFolder()) {}

TTesserControl::~TTesserControl() {
  std::error_code ec;
  std::filesystem::remove_all(tempFolder_, ec);
}

std::vector<std::string>* TTesserControl::List(int type) {
  return const_cast<std::vector<std::string>*>(std::as_const(*this).List(type));
}

const std::vector<std::string>* TTesserControl::List(int type) const {
  switch (type) {
    case 1:
      return &to_;
    case 2:
      return &cc_;
    case 3:
      return &bcc_;
    default:
      return nullptr;
  }
}

bool TTesserControl::AddRecipient(int type, const std::string& entry) {
  std::vector<std::string>* list = List(type);
  if (!list) return false;
  list->push_back(entry);
  return true;
}

int TTesserControl::RecipientCount(int type) const {
  const std::vector<std::string>* list = List(type);
  return list ? static_cast<int>(list->size()) : 0;
}

bool TTesserControl::GetRecipient(int type, int index, std::string& entry) const {
  const std::vector<std::string>* list = List(type);
  if (!list) return true;
  if (index < 0 || static_cast<std::size_t>(index) >= list->size()) return false;
  entry = (*list)[static_cast<std::size_t>(index)];
  return true;
}

bool TTesserControl::AddAttach(const std::string& path) {
  if (!IsControlFile(path)) return false;
  attachments_.push_back(path);
  return true;
}

std::string TTesserControl::GetAttach(int index) const {
  if (index == -1) return tempFolder_;
  if (index < 0 || static_cast<std::size_t>(index) >= attachments_.size()) return "";
  return attachments_[static_cast<std::size_t>(index)];
}

void TTesserControl::ClearMessage() {
  errorMsg_.clear();
  to_.clear();
  cc_.clear();
  bcc_.clear();
  attachments_.clear();
  subject.clear();
  bodytext.clear();
  QORMessage.clear();
  authentication_.clear();
  senderName_.clear();
  senderAddr_.clear();
  dateReceived_.clear();
  dsRecipient_.clear();
  encryptCount_ = -1;
}

std::unique_ptr<TControlEngine> TTesserControl::StartEngine(bool checkInstalled) {
  auto engine = std::make_unique<TControlEngine>(host_.Ui);
  if (checkInstalled && !engine->Installed()) {
    errorMsg_ = kNotInstalled;
    return nullptr;
  }
  engine->Open();
  return engine;
}

bool TTesserControl::CheckRecipients() {
  if (!to_.empty() || !cc_.empty() || !bcc_.empty()) return true;
  errorMsg_ = kNoRecipients;
  return false;
}

bool TTesserControl::CheckSubject() {
  if (!subject.empty()) return true;
  IEngineUi& ui = host_.Ui ? *host_.Ui : HeadlessEngineUi();
  return !ui.AskYesNo(kNoSubjectQuestion, "");
}

}  // namespace tesser
