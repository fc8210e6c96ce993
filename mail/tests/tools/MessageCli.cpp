// Composes and parses messages for the cross-check against python3's email package.
//   mail_message_cli compose RECIPE   writes the message described by RECIPE to stdout
//   mail_message_cli parse FILE     lists what the message in FILE holds
// Lines of RECIPE and of the listing are a key and hex-encoded values: "from NAME ADDRESS",
// "to NAME ADDRESS", "subject TEXT", "body LINE", "charset iso", "type TYPE",
// "att NAME TYPE DATA" (an empty TYPE keeps the type the name gives).
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "mail/Message.h"
#include "mail/tests/tools/Hex.h"

namespace {

using tesser::testing::FromHex;

// Never empty, so that empty values keep their place.
std::string ToHex(const std::string& bytes) { return "x" + tesser::testing::ToHex(bytes); }

std::vector<std::string> Values(std::istringstream& words) {
  std::vector<std::string> values;
  std::string word;
  while (words >> word) values.push_back(FromHex(word.substr(1)));
  return values;
}

int Compose(const char* recipePath) {
  using namespace tesser;
  TmsMessage message;
  std::ifstream recipe(recipePath);
  std::string line;
  while (std::getline(recipe, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    const std::vector<std::string> v = Values(words);
    if (key == "from" && v.size() == 2) message.Sender() = TmsMailAddress(v[0], v[1]);
    if (key == "to" && v.size() == 2) message.Recipients().Add(TmsMailAddress(v[0], v[1]));
    if (key == "subject" && v.size() == 1) message.SetSubject(v[0]);
    if (key == "body" && v.size() == 1) message.Body().push_back(v[0]);
    if (key == "charset") message.SetCharSet(csISO8859);
    if (key == "type" && v.size() == 1) message.SetContentType(v[0]);
    if (key == "att" && v.size() == 3) {
      TmsAttItem& item = message.Attachments().Add();
      item.SetFileName(v[0]);
      if (!v[1].empty()) item.SetContentType(v[1]);
      item.Data() = MemoryStream(v[2]);
    }
  }
  MemoryStream out;
  message.SaveToStream(out);
  std::cout << out.ToString();
  return 0;
}

int Parse(const char* path) {
  using namespace tesser;
  TmsMessage message;
  FileStream file(path, FileMode::OpenRead);
  message.LoadFromStream(file);
  std::cout << "from " << ToHex(message.Sender().Name()) << ' ' << ToHex(message.Sender().Address()) << '\n';
  std::cout << "subject " << ToHex(message.Subject()) << '\n';
  for (const std::string& line : message.Body()) std::cout << "body " << ToHex(line) << '\n';
  for (const TmsAttItem& item : message.Attachments())
    std::cout << "att " << ToHex(item.FileName()) << ' ' << ToHex(item.ContentType()) << ' '
              << ToHex(item.Data().ToString()) << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "compose") return Compose(argv[2]);
  if (mode == "parse") return Parse(argv[2]);
  std::cerr << "usage: mail_message_cli compose RECIPE | parse FILE\n";
  return 2;
}
