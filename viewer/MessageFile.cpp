#include "viewer/MessageFile.h"

#include <fstream>

#include "mail/DotStuffing.h"

namespace tesser {

MemoryStream ReadMessageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + path + "\"");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw EFOpenError("Cannot read file \"" + path + "\"");
  if (static_cast<std::uint64_t>(size) > kMaxMessageFileSize)
    throw EFOpenError("The file \"" + path + "\" is bigger than a message can be");
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
    throw EFOpenError("Cannot read file \"" + path + "\"");
  return MemoryStream(std::move(bytes));
}

std::string MessageTextOf(const std::string& plaintext) {
  constexpr std::string_view kEnd = "\r\n.\r\n";
  if (plaintext.size() >= kEnd.size() && plaintext.compare(plaintext.size() - kEnd.size(), kEnd.size(), kEnd) == 0)
    return UnstuffSmtpData(plaintext);
  return plaintext;
}

}  // namespace tesser
