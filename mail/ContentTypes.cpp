/*
 * Finds a file's media type by looking its extension up in a replaceable function. The function is
 * shared by the whole program under g_mutex, and the system table is read on the first lookup that
 * finds none set.
 */
#include "mail/ContentTypes.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "mail/MailText.h"

namespace tesser {
namespace {

constexpr char kSystemTable[] = "/etc/mime.types";
constexpr char kDefaultType[] = "application/octet-stream";

std::mutex g_mutex;
ContentTypeLookup g_lookup;

ContentTypeLookup CurrentLookup() {
  std::lock_guard lock(g_mutex);
  if (!g_lookup) g_lookup = MimeTypesFileLookup(kSystemTable);
  // Returns a copy, so the lookup itself runs after the lock is released.
  return g_lookup;
}

}  // namespace

ContentTypeLookup MimeTypesFileLookup(const std::string& path) {
  auto table = std::make_shared<std::unordered_map<std::string, std::string>>();
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string type, extension;
    if (!(words >> type)) continue;
    while (words >> extension) table->emplace("." + LowerCase(extension), type);
  }
  // The captured pointer keeps the table alive and lets copies of the function share it.
  return [table](std::string_view extension) {
    const auto it = table->find(std::string(extension));
    return it == table->end() ? std::string() : it->second;
  };
}

void SetContentTypeLookup(ContentTypeLookup lookup) {
  std::lock_guard lock(g_mutex);
  g_lookup = std::move(lookup);
}

std::string ContentTypeOfFile(std::string_view fileName) {
  const std::string_view name = FileNamePart(fileName);
  // The last dot counts: "a.tar.gz" is looked up as ".gz".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kDefaultType;
  const std::string type = CurrentLookup()(LowerCase(name.substr(dot)));
  return type.empty() ? kDefaultType : type;
}

}  // namespace tesser
