// Fuzz target: any bytes as a received "MAIL" message: its head (marker, recipient text, "QOR" and the
// key reference) read from the start, and the trust stamp as the opener finds it at the end. A head cut
// short raises EMailHeader; a crash, a hang or another exception is a find.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/MailHeader.h"
#include "platform/Stream.h"
#include "proxy/AuthRecord.h"
#include "proxy/MailHeadReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  MemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  try {
    ReadMailHead(stream);
  } catch (const EMailHeader&) {
  }
  if (size >= TrustStampSize) {
    TAuthRecord record;
    ReadTrustStamp(
        std::span<const std::uint8_t, TrustStampSize>(data + size - TrustStampSize, TrustStampSize), record);
    CompareTrustStamps(record);
    AuthReportText(CompareTrustStamps(record), FieldText(record.SenderKeyId));
  }
  return 0;
}
