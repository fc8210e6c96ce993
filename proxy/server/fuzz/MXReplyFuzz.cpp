// Fuzz target: any bytes as a DNS reply to an MX query: the header, the question, the answers with their
// compressed names, and the sort of what they yield; then every offset read as a name on its own. The
// readers' own errors are normal outcomes; a crash, a hang, a read past the datagram, another exception
// or undefined behaviour is a find.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "proxy/server/MxRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  MemoryStream reply(std::string_view(reinterpret_cast<const char*>(data), size));
  TMXList list;
  try {
    ReadMXReply(reply, list);
  } catch (const Exception&) {
  }
  for (std::size_t i = 0; i < list.RecordCount(); ++i) list.Items(i);

  for (std::size_t offset = 0; offset < size; ++offset) {
    reply.SetPosition(static_cast<std::int64_t>(offset));
    try {
      ReadDomainName(reply);
    } catch (const Exception&) {
    }
  }
  return 0;
}
