#pragma once
// Small helpers shared by the mail tests.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mail/ContentTypes.h"
#include "mail/Message.h"
#include "mail/QuotedPrintable.h"
#include "platform/Stream.h"
#include "platform/testing/TempDir.h"

namespace tesser::testing {

// A fixed extension table, so results do not depend on the machine's /etc/mime.types.
class FixedContentTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetContentTypeLookup([](std::string_view extension) {
      static const std::map<std::string, std::string, std::less<>> table = {
          {".txt", "text/plain"},     {".htm", "text/html"}, {".rtf", "text/rtf"},
          {".eml", "message/rfc822"}, {".gif", "image/gif"}, {".pdf", ""}};
      const auto it = table.find(extension);
      return it == table.end() ? std::string() : it->second;
    });
  }
  void TearDown() override { SetContentTypeLookup(nullptr); }
};

// The result of run, or "error: " + the text of what it raised.
inline std::string Outcome(const std::function<std::string()>& run) {
  try {
    return run();
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

inline std::string Join(const std::vector<std::string>& lines, std::string_view separator = "|") {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += separator;
    text += lines[i];
  }
  return text;
}

inline std::vector<std::string> QPEncode(std::string_view text) {
  MemoryStream stream(text);
  std::vector<std::string> lines;
  TQuotedPrintable(stream, lines).Encode();
  return lines;
}

inline std::string QPDecode(std::vector<std::string> lines) {
  MemoryStream stream;
  TQuotedPrintable(stream, lines).Decode();
  return stream.ToString();
}

// Lines joined with CR LF, each ending with one.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

inline void Load(TmsMessage& message, std::string_view text) {
  MemoryStream stream(text);
  message.LoadFromStream(stream);
}

inline std::string Save(TmsMessage& message) {
  MemoryStream stream;
  message.SaveToStream(stream);
  return stream.ToString();
}

// Data with CR LF shown as "~", for short expectations.
inline std::string Shown(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.replace(at, 2, "~");
  return text;
}

// What a decoded message holds, one fact a line: body lines, flags, then each attachment as
// name, type, encoding and data.
inline std::string Describe(const TmsMessage& message) {
  std::string text = "body=" + Join(message.Body());
  if (message.Encoding() == meUU) text += " uu";
  if (message.CharSet() == csISO8859) text += " iso";
  for (const TmsAttItem& item : message.Attachments())
    text += "\natt=" + item.FileName() + " " + item.ContentType() + " " + std::to_string(item.Encoding()) +
            " " + Shown(item.Data().ToString());
  return text;
}

// What Debian's python3 prints running the script with one argument; a failed run fails the test.
inline std::string Python3Output(const std::string& script, const std::string& argument) {
  TempDir dir;
  const std::string script_path = dir / "script.py";
  std::ofstream(script_path) << script;
  FILE* pipe = ::popen(("/usr/bin/python3 " + script_path + " '" + argument + "'").c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "python3 did not start";
    return {};
  }
  std::string output;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  EXPECT_EQ(::pclose(pipe), 0) << output;
  return output;
}

}  // namespace tesser::testing
