// Fuzz target: any bytes as an identifier text and as a dropped-files block. A text that parses writes back
// as the same text but for the case of its digits; a block's paths, read by index with exact and with short
// buffers, never come from past its end and make the same block again. A crash, a hang, a read past the
// block (the sanitizers) or an inconsistency is a find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/AsciiText.h"
#include "platform/DropFiles.h"
#include "platform/Guid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto guid = Guid::Parse(text)) {
    if (!SameTextAscii(guid->Text(), text) || Guid::Parse(guid->Text()) != guid) std::abort();
  }

  // The block exactly as given, so that the sanitizers see any read past its end.
  HDROP drop = GlobalAlloc(size);
  if (drop == nullptr) return 0;
  if (size > 0) std::memcpy(GlobalLock(drop), data, size);
  const std::vector<std::string> paths = DroppedPaths(drop);
  std::size_t listed = 0;
  for (std::uint32_t i = 0; i < paths.size(); ++i) {
    if (paths[i].empty() || paths[i].find('\0') != std::string::npos) std::abort();
    listed += paths[i].size() + 1;
    char one[1] = {'x'};
    if (DragQueryFile(drop, i, one, 1) != 0 || one[0] != '\0') std::abort();
    char two[2];
    if (DragQueryFile(drop, i, two, 2) != 1 || two[0] != paths[i][0]) std::abort();
  }
  if (listed > size || DragQueryFile(drop, static_cast<std::uint32_t>(paths.size()), nullptr, 0) != 0)
    std::abort();
  HDROP again = MakeDropFiles(paths);
  if (again == nullptr || DroppedPaths(again) != paths) std::abort();
  GlobalFree(again);
  GlobalFree(drop);
  return 0;
}
