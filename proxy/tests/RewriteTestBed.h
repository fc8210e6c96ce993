#pragma once
// Installations as separate programs for the rewrite of received mail: each runs in its own child
// process with its own registry root, program folder, users file, key tables and trust file, and what
// one makes reaches another as a file. A received message is rewritten in the receiving installation
// to one end of a socket pair (socket form) or into a line list (list form), and what came out is
// handed back as files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/KeyDB.h"
#include "engine/KeyTables.h"
#include "mail/Base64Lines.h"
#include "platform/Registry.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/TempDir.h"
#include "proxy/ReceivedRewrite.h"
#include "proxy/tests/EnvelopeTestBed.h"
#include "proxy/tests/TestDestinations.h"

namespace tesser::testing {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Installation {
  std::string user;
  std::string secret;
  std::string address;
  fs::path root;

  fs::path Program() const { return root / "program"; }
  fs::path Personal() const { return Program() / "personal"; }
  fs::path Messages() const { return Program() / "Messages"; }
  std::string UsersFile() const { return (Program() / "Users.INI").string(); }
  std::string Password() const { return "pw-" + user; }

  void Create() const {
    fs::create_directories(Personal());
    fs::create_directories(Program() / "shared");
    fs::create_directories(root / "registry");
    IniFile(Program() / "WS.INI").WriteString("WorkStation", "SHARE", "0");
    IniFile users(UsersFile());
    users.WriteString("USERS", user, MakeVerifier(Password(), secret));
    users.WriteString(user, "PERSONALDB", Personal().string() + "/");
    users.WriteString(user, "SHAREDDB", (Program() / "shared").string() + "/");
    users.WriteString(user, "DefaultEmail", address);
    users.WriteInteger(user, "COMPTYPE", 1);  // big messages stay big: their Base64 runs past 101 lines
  }

  // The body runs as this installation's program, logged on; its result is the child's exit code.
  int Run(const std::function<int(EnvelopeEngine&)>& body) const {
    ChildProcess child([&]() -> int {
      ::setenv("TESSERMAIL_REGISTRY", (root / "registry").c_str(), 1);
      Registry registry;
      if (!registry.OpenKey(kCurrentVersionKey, true)) return 91;
      registry.WriteString("exePath", Program().string());
      TEngineServices services;
      services.Wait = [](std::chrono::milliseconds) {};  // a key looked up again is not waited for
      EnvelopeEngine engine(services);
      std::string typed = Password();
      if (engine.Share || !engine.CheckPassword(user, typed)) return 92;
      engine.LoadUserSettings();
      engine.SetSeed(PatternBytes(40, static_cast<std::uint32_t>(user.size() * 31 + user[0])));
      return body(engine);
    });
    return child.Wait();
  }

  // The spool files of the message folder, by name.
  std::vector<std::pair<std::string, std::string>> Spooled() const {
    std::vector<std::pair<std::string, std::string>> files;
    if (!fs::exists(Messages())) return files;
    for (const auto& entry : fs::directory_iterator(Messages()))
      files.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
    std::sort(files.begin(), files.end());
    return files;
  }
  void ClearMessages() const { fs::remove_all(Messages()); }
};

// What a rewrite gave.
struct RewriteResult {
  std::string outcome;  // the status word, "Stopped", or the list form's "1" / "0"
  std::string output;   // the bytes at the other end of the socket pair, or the list's text
  std::string auth_report;
  std::string key_report;
  std::string last_error;
  int progress_calls = 0;
  std::vector<std::string> log;
};

// How the receiving program is set for a rewrite.
struct RewriteRun {
  bool list_form = false;
  bool auth_text_attachment = true;
  bool throw_in_progress = false;  // the decoding's progress callback raises
  int hang_up_at_critical = 0;     // the reading side hangs up as engine work n begins
};

// The open progress line of the POP3 router, with one keep-alive, before the rewrite ends it.
inline constexpr char kProgressLine[] = "Received: Decryption Progressx";

// 2 January 2027, 03:04:05; every draw the largest it may be.
inline TEnvelopeSources FixedSources() {
  return {[] { return EncodeDate(2027, 1, 2) + EncodeTime(3, 4, 5, 0); },
          [](std::uint32_t bound) { return bound - 1; }};
}

class RewriteTestBed : public ::testing::Test {
 protected:
  // The message rewritten in the installation's program.
  RewriteResult Rewrite(const Installation& at, const std::string& message, const RewriteRun& run = {}) {
    const fs::path result = folder().Path() / ("rewrite-" + at.user);
    fs::remove_all(result);
    fs::create_directories(result);
    WriteFile(result / "message", message);
    EXPECT_EQ(at.Run([&](EnvelopeEngine& engine) {
      int progress_calls = 0;
      TRewriteSettings settings;
      settings.AuthTextAttachment = run.auth_text_attachment;
      settings.Sources = FixedSources();
      settings.Progress = [&](Stream&) {
        ++progress_calls;
        if (run.throw_in_progress) throw std::runtime_error("injected fault");
      };
      const std::string text = ReadFile(result / "message");
      std::vector<std::string> log;
      if (run.list_form) {
        std::vector<std::string> list;
        const int decrypted = RewriteReceivedMessage(engine, list, text, settings);
        WriteFile(result / "outcome", std::to_string(decrypted));
        WriteFile(result / "output", ListText(list));
      } else {
        SocketPairDestination destination;
        destination.SendAhead(kProgressLine);
        if (run.hang_up_at_critical > 0)
          destination.on_begin_critical = [&](int n) {
            if (n == run.hang_up_at_critical) destination.HangUp();
          };
        const TRewriteOutcome outcome = RewriteReceivedMessage(engine, destination, text, settings);
        WriteFile(result / "outcome",
                  outcome == TRewriteOutcome::Stopped ? "Stopped" : std::string(RewriteStatusWord(outcome)));
        WriteFile(result / "output", destination.Finish());
        log = destination.log;
      }
      std::string log_text;
      for (const std::string& line : log) log_text += line + "\n";
      WriteFile(result / "log", log_text);
      WriteFile(result / "auth", engine.AuthReport);
      WriteFile(result / "keys", engine.KeyReport);
      WriteFile(result / "error", engine.LastError);
      WriteFile(result / "progress", std::to_string(progress_calls));
      return 0;
    }),
              0);
    RewriteResult got;
    got.outcome = ReadFile(result / "outcome");
    got.output = ReadFile(result / "output");
    got.auth_report = ReadFile(result / "auth");
    got.key_report = ReadFile(result / "keys");
    got.last_error = ReadFile(result / "error");
    got.progress_calls = std::stoi("0" + ReadFile(result / "progress"));
    std::istringstream log(ReadFile(result / "log"));
    for (std::string line; std::getline(log, line);) got.log.push_back(line);
    return got;
  }

  static TempDir& folder() {
    static TempDir dir;
    return dir;
  }
};

// The Base64 lines of an encrypted message as the SMTP router writes them, 60 characters each.
inline std::string Base64Body(const std::string& bytes) {
  MemoryStream stream(bytes);
  std::string text;
  std::string line;
  for (bool more = !bytes.empty(); more;) {
    more = ReadBase64StreamLine(stream, line);
    text += line + "\r\n";
  }
  return text;
}

// An envelope around an encrypted message, as the sending proxy writes it.
inline std::string Envelope(const std::string& encrypted, const std::string& to, const std::string& from,
                            const std::string& subject) {
  StringDestination head;
  const std::string boundary =
      WriteEnvelopeHeader(head, to, from, "TesserMail 3.0 Encrypted Envelope", subject, FixedSources());
  return head.bytes + Base64Body(encrypted) + "\r\n--" + boundary + "\r\n";
}

// What the receiving mail server adds in front of a message it stores.
inline std::string Stored(const std::string& message, const std::string& to) {
  return "Return-Path: <sender@site0.example>\r\nReceived: from mx.site0.example by pop.site1.example;\r\n"
         "  Sat, 2 Jan 2027 03:04:00 +0000\r\nDelivered-To: " +
         to + "\r\n" + message;
}

// The message as a POP3 server answers RETR: status line, data with the dot rule, end marker.
inline std::string Pop3Answer(const std::string& message) {
  return "+OK " + std::to_string(message.size()) + " octets\r\n" + message + ".\r\n";
}

}  // namespace tesser::testing
