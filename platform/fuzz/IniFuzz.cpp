// Fuzz target: any bytes as an INI file. Parsing either refuses with the settings-file error or gives
// a document whose text reads back to the same text. A crash, a hang, another exception or text that
// changes on a second round is a find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/IniDocument.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string once;
  try {
    IniDocument document = IniDocument::Parse(text, "fuzz.ini");
    for (const std::string& section : document.SectionNames()) document.Entries(section);
    document.Set("Fuzz", "key", "value");  // as a write would, after whatever the file holds
    once = document.Text();
  } catch (const ESettingsFileError&) {
    return 0;
  }
  const IniDocument again = IniDocument::Parse(once, "fuzz.ini");
  if (again.Text() != once || again.Value("Fuzz", "key") != "value") std::abort();
  return 0;
}
