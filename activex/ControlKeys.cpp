// The control's key files: importing the public keys of one, and writing the user's own.
#include <filesystem>

#include "activex/ControlEngine.h"
#include "activex/ControlFiles.h"
#include "activex/TesserControl.h"
#include "engine/KeyBlock.h"

namespace tesser {
bool TTesserControl::CreateMessages() {
  if (QORMessage.empty()) return false;
  if (!IsControlFile(QORMessage)) QORMessage = tempFolder_ + QORMessage;
  if (!IsControlFile(QORMessage)) return false;
  const auto engine = StartEngine(false);
  if (!engine->SessionOpen) return false;
  const auto lines = ReadKeyFileLines(QORMessage);
  if (!lines) return false;
  for (const TKeyFileBlock& block : KeyFileBlocks(*lines).Blocks) {
    if (block.Kind == TKeyBlockKind::QOR)
      engine->Engine.ImportKeyBlock(block.Lines, true);
    else if (block.DSA)
      engine->Engine.ImportDSAKey(*block.DSA);
  }
  return false;
}

std::string TTesserControl::GetMessage(int number) {
  const std::string numbered = tempFolder_ + "Temp.QOR[" + std::to_string(number) + "]";
  if (encryptCount_ < number || !IsControlFile(numbered)) return "";
  const std::string message = tempFolder_ + kMessageFile;
  std::error_code ec;
  std::filesystem::remove(message, ec);
  std::filesystem::copy_file(numbered, message, std::filesystem::copy_options::overwrite_existing);
  QORMessage = message;
  return message;
}

std::string TTesserControl::GetTWKeys() {
  const auto engine = StartEngine(true);
  if (!engine) return "";
  MemoryStream stream;
  engine->Envelopes.AppendSenderKeyHeaders(stream,
                                           senderAddr_.empty() ? engine->Engine.DefaultEmail : senderAddr_);
  if (stream.Size() == 0) return "";
  const std::string path = tempFolder_ + kOwnKeysFile;
  FileStream file(path, FileMode::Create);
  stream.SetPosition(0);
  file.CopyFrom(stream, 0);
  return path;
}

}  // namespace tesser
