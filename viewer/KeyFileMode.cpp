#include "viewer/KeyFileMode.h"

#include "manager/KeyFileImport.h"

namespace tesser {

std::string NoKeysInFileText(const std::string& path) { return "The key file " + path + " holds no key."; }

std::string LoadTWKFile(TTesserCrypto& engine, TSessionRecord& record, const std::string& path) {
  std::string message;
  bool nothing = false;
  if (engine.OpenSession(record)) {
    const TKeyFileImport result = ImportKeyFile(engine, path, true);
    message = result.Message;
    nothing = result.Read && result.Message.empty();
  }
  std::string report = std::move(engine.KeyReport);
  engine.KeyReport.clear();
  if (!message.empty()) report += message;
  if (report.empty() && nothing) report = NoKeysInFileText(path);
  return report;
}

}  // namespace tesser
