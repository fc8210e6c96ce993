#include "viewer/KeyFileMode.h"

#include "manager/KeyFileImport.h"

namespace tesser {

std::string LoadTWKFile(TTesserCrypto& engine, TSessionRecord& record, const std::string& path) {
  std::string message;
  if (engine.OpenSession(record)) message = ImportKeyFile(engine, path, true).Message;
  std::string report = std::move(engine.KeyReport);
  engine.KeyReport.clear();
  if (!message.empty()) report += message;
  return report;
}

}  // namespace tesser
