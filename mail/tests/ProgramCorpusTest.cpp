// Messages shaped as common mail programs write them read as python3's email package reads them: the
// same body text and the same attachments (names, types, sizes and bytes).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mail/ContentTypes.h"
#include "mail/MailText.h"
#include "mail/Message.h"
#include "mail/tests/TestHelpers.h"
#include "mail/tests/tools/Hex.h"
#include "platform/SHA1.h"

namespace tesser {
namespace {

const std::string kCorpus = TM_TEST_DATA_DIR "/programs/";
// Sits beside the data folder, not in it: the path goes one level up from TM_TEST_DATA_DIR.
const std::string kScript = TM_TEST_DATA_DIR "/../program_corpus.py";

// Reads in binary, so line ends arrive unchanged. A file that cannot be opened reads as an empty
// string, without an exception.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns CRLF into LF and leaves a lone CR alone. After an erase, the position points at the LF, so
// the search moves on and a pair formed by the erase is not reduced again: "a\r\r\nb" becomes
// "a\r\nb".
std::string Lf(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.erase(at, 1);
  return text;
}

// The leading "x" keeps the field visible when the bytes are empty, so a line still splits at its
// blanks, and it keeps a real name apart from the "-" of a nameless part.
std::string Hex(const std::string& bytes) { return "x" + testing::ToHex(bytes); }

// "att." or "_alt." and a number: the names the library gives parts that came without one.
bool IsGeneratedName(std::string_view name) {
  // The size check matters: with nothing after the prefix, the digit search finds no offending
  // character and a bare "att." would pass. "att.12" is a generated name, "att.1a" is not.
  for (const std::string_view prefix : {"att.", "_alt."})
    if (name.starts_with(prefix) && name.size() > prefix.size() &&
        name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos)
      return true;
  return false;
}

// The facts of one message in the form program_corpus.py prints them.
std::string Facts(const std::string& file) {
  MemoryStream input(Slurp(kCorpus + file));
  TmsMessage message;
  message.LoadFromStream(input);
  // Line breaks at the end of the body are dropped, so a difference in closing empty lines does
  // not count.
  std::string body = testing::Join(message.Body(), "\n");
  while (!body.empty() && body.back() == '\n') body.pop_back();
  std::string facts = "body " + Hex(body) + "\n";
  for (const TmsAttItem& item : message.Attachments()) {
    const std::string name = IsGeneratedName(item.FileName()) ? "-" : Hex(item.FileName());
    const std::string raw = item.Data().ToString();
    // Base64 parts are compared byte for byte. In the others, CRLF is reduced to LF first, so the
    // line ends of the message file do not count. Size and digest are both taken from the result.
    const std::string data = item.Encoding() == aeBase64 ? raw : Lf(raw);
    const TSHA1Digest digest = ComputeSHA1(data);
    const std::string sha1 = testing::ToHex(std::string(digest.begin(), digest.end()));
    facts += "att " + name + " " + LowerCase(item.ContentType()) + " " + std::to_string(data.size()) + " " +
             sha1 + "\n";
  }
  return facts;
}

// What python3 reads, by file.
std::map<std::string, std::string> PythonFacts() {
  std::map<std::string, std::string> facts;
  std::istringstream lines(testing::Python3Output(Slurp(kScript), kCorpus));
  std::string line, file;
  // Lines after a "file " line belong to that file until the next one. getline removes the line
  // end, so it is put back to match what Facts builds.
  while (std::getline(lines, line)) {
    if (line.starts_with("file ")) {
      file = line.substr(5);
      continue;
    }
    facts[file] += line + "\n";
  }
  return facts;
}

class ProgramCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed table keeps the expected types independent of the machine. The extension is looked
    // up with its dot and in the case given; an unknown one yields an empty type.
    SetContentTypeLookup([](std::string_view extension) {
      // std::less<> lets find take the string_view without building a string from it.
      static const std::map<std::string, std::string, std::less<>> table = {
          {".pdf", "application/pdf"},
          {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
          {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
          {".jpeg", "image/jpeg"},
          {".jpg", "image/jpeg"},
          {".png", "image/png"},
          {".gif", "image/gif"},
          {".csv", "text/csv"},
          {".eml", "message/rfc822"},
          {".txt", "text/plain"},
          {".htm", "text/html"}};
      const auto it = table.find(extension);
      return it == table.end() ? std::string() : it->second;
    });
  }
  // The lookup is set outside the fixture object, so it has to be taken out again or later tests
  // in the same process would still use this table.
  void TearDown() override { SetContentTypeLookup(nullptr); }
};

// The script runs once, and its output is split by file before the loop. The shape text serves the
// failure message alone.
TEST_F(ProgramCorpusTest, EachMessageReadsAsPythonReadsIt) {
  struct Case {
    const char* file;
    const char* shape;
  };
  const Case cases[] = {
      {"thunderbird-plain-8bit.eml", "plain, 8-bit UTF-8 body, folded header"},
      {"thunderbird-two-attachments.eml",
       "non-ASCII names: Q words in name=, RFC 2231 (continued) filename*"},
      {"thunderbird-forwarded.eml", "forwarded as a message/rfc822 attachment"},
      {"outlook-html-inline-image.eml", "related > alternative, Latin-1 quoted-printable, inline image"},
      {"outlook-two-attachments.eml", "base64 text parts, names as B words, one with an underscore"},
      {"apple-mail-html-inline-image.eml", "MIME-Version comment, alternative > related, inline photo"},
      {"apple-mail-forwarded.eml", "RFC 2231 name, forwarded message, boundary right after the text"},
      {"gmail-plain-base64.eml", "alternative of base64 text parts"},
      {"gmail-two-attachments.eml", "mixed > alternative, two attachments named by B words"},
      {"mutt-lf-only.eml", "LF line ends, Latin-1 8-bit body, Latin-1 RFC 2231 name"},
      {"mutt-forwarded.eml", "forwarded inline without a name, LF line ends, dot lines"},
      {"webform-oneline-base64.eml", "attachment as one base64 line, boundary lines with trailing blanks"},
  };
  const std::map<std::string, std::string> python = PythonFacts();
  for (const Case& c : cases) {
    const auto expected = python.find(c.file);
    // A file missing from the script's output ends the test here, before the iterator is
    // dereferenced.
    ASSERT_NE(expected, python.end()) << c.file;
    EXPECT_EQ(Facts(c.file), expected->second) << c.file << ": " << c.shape;
  }
}

}  // namespace
}  // namespace tesser
