#pragma once
// Two installations made by setup-unattended, as two people have them: the sender's (alice@a.test),
// whose real tesser program stands before a mail server, and the recipient's (bob@b.test). Each made
// its own key pair; the public halves travel between them as the key header lines of mail carry them.
// Mail programs are /usr/bin/python3 scripts (smtplib) and swaks, run to their end.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/CryptoCom.h"
#include "engine/UsersFile.h"
#include "mail/Base64.h"
#include "platform/IniFile.h"
#include "platform/SharedBlock.h"
#include "platform/Stream.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/TestPeer.h"
#include "proxy/EnvelopeHelpers.h"
#include "proxy/EnvelopeSet.h"
#include "proxy/server/tests/PostfixPeer.h"

namespace tesser::testing {

inline constexpr char kAlice[] = "alice@a.test";  // the sender, behind tesser
inline constexpr char kBob[] = "bob@b.test";      // holds a key; alice has its public half
inline constexpr char kCarol[] = "carol@b.test";  // no key anywhere
inline constexpr char kDave[] = "dave@a.test";    // no key anywhere

// The lines of a text (CR LF or LF).
inline std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// What a message opened: its text, and whether the engine judged the sender authentic.
struct TOpened {
  bool ok = false;
  bool authenticated = false;
  std::string text;
  std::string error;
};

class SMTPPeerBed : public ::testing::Test {
 protected:
  struct Installation {
    std::string name;
    std::string address;
    std::filesystem::path registry;
    std::filesystem::path folder;
  };

  void SetUp() override {
    proxy_address = PrivateLoopback(9);
    smtp_port = FreePort(proxy_address);
    alice = {"alice", kAlice, dir.Path() / "alice-registry", dir.Path() / "alice"};
    bob = {"bob", kBob, dir.Path() / "bob-registry", dir.Path() / "bob"};
  }
  void TearDown() override {
    tesser.reset();
    for (const Installation* each : {&alice, &bob}) {
      Scoped scope(*each);
      ::shm_unlink(SharedBlock::ObjectName(TTesserCrypto::SharedBlockName).c_str());
    }
  }

  // Both installations, alice's tesser forwarding to forward ("host:port"), and the public keys
  // exchanged through their key header lines.
  void MakeInstallations(const std::string& forward) {
    for (const Installation* each : {&alice, &bob}) {
      Scoped scope(*each);
      std::vector<std::string> argv = {TM_SETUP_UNATTENDED_PATH,
                                       "--address",
                                       each->address,
                                       "--listen",
                                       proxy_address,
                                       "--smtp",
                                       std::to_string(smtp_port),
                                       "--pop3",
                                       std::to_string(FreePort(proxy_address)),
                                       "--imap",
                                       std::to_string(FreePort(proxy_address)),
                                       "--forward-smtp",
                                       forward,
                                       each->folder.string()};
      ASSERT_EQ(RunProgram(argv, dir / "setup.out"), 0) << FileText(dir / "setup.out");
      IniFile(each->folder / "WS.INI")
          .WriteString("ACCESS ALLOWED",
                       proxy_address.substr(0, proxy_address.rfind('.')) + ".0:255.255.255.0", "ALLOW");
    }
    const std::string alice_lines = KeyLines(alice);
    const std::string bob_lines = KeyLines(bob);
    ImportKeyLines(bob, alice_lines);
    ImportKeyLines(alice, bob_lines);
  }

  // Alice's tesser, up once its SMTP port accepts.
  void StartTesser() {
    Scoped scope(alice);
    // A quicker pulse for the program only.
    ::setenv("TESSERMAIL_PULSE_MS", "20", 1);
    tesser = std::make_unique<TestPeer>(
        TestPeerOptions{.argv = {TM_TESSER_PATH}, .address = proxy_address, .port = smtp_port});
    ::unsetenv("TESSERMAIL_PULSE_MS");
  }

  // The installation's own key header lines, as its outgoing mail carries them.
  std::string KeyLines(const Installation& who) {
    std::string lines;
    WithEngine(who, [&](TTesserCrypto& engine) {
      TEnvelopeSet set(engine);
      MemoryStream stream;
      EXPECT_TRUE(set.AppendSenderKeyHeaders(stream, who.address)) << engine.LastError;
      lines = stream.ToString();
    });
    return lines;
  }
  // Takes in the key header lines found in text (a whole message or the lines alone).
  void ImportKeyLines(const Installation& who, const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : TextLines(text))
      if (line.rfind("KELD-QOR-", 0) == 0) lines.push_back(line);
    ASSERT_FALSE(lines.empty()) << text;
    WithEngine(who, [&](TTesserCrypto& engine) {
      EXPECT_TRUE(engine.ImportKeyBlock(lines, false)) << engine.LastError;
    });
  }

  // Opens the "Message.QOR" attachment of an envelope (CR LF or LF lines) in the installation.
  TOpened Open(const Installation& who, const std::string& envelope) {
    TOpened result;
    const std::size_t name = envelope.find("Message.QOR");
    std::size_t start = envelope.find("\r\n\r\n", name);
    std::size_t skip = 4;
    const std::size_t lf = envelope.find("\n\n", name);
    if (lf < start) start = lf, skip = 2;
    if (name == std::string::npos || start == std::string::npos) {
      result.error = "no attachment";
      return result;
    }
    MemoryStream sealed;
    DecodeBase64Block(envelope, start + skip, sealed);
    sealed.SetPosition(0);
    WithEngine(who, [&](TTesserCrypto& engine) {
      engine.OnAuthenticated = [&result](TTesserCrypto&) { result.authenticated = true; };
      TEnvelopeSet set(engine);
      MemoryStream opened;
      result.ok = set.AuthenticateMessage(sealed, opened);
      result.text = opened.ToString();
      result.error = engine.LastError;
      engine.OnAuthenticated = nullptr;
    });
    return result;
  }

  // Runs a Python script (smtplib and friends) with the proxy's address and port as its arguments;
  // its exit status, its output in output.
  int Python(const std::string& name, const std::string& script, std::string& output,
             const std::vector<std::string>& extra = {}) {
    const std::string path = dir / (name + ".py");
    std::ofstream(path, std::ios::binary) << script;
    std::vector<std::string> argv = {"/usr/bin/python3", path, proxy_address, std::to_string(smtp_port)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const std::string out = dir / (name + ".out");
    const int status = RunProgram(argv, out);
    output = FileText(out);
    return status;
  }

  TempDir dir;
  std::string proxy_address;
  std::uint16_t smtp_port = 0;
  Installation alice, bob;
  std::unique_ptr<TestPeer> tesser;

 private:
  // The registry and shared block of one installation, for this scope.
  class Scoped {
   public:
    explicit Scoped(const Installation& who) {
      for (const char* name : {"TESSERMAIL_REGISTRY", "TESSERMAIL_SHM_PREFIX"}) {
        const char* value = std::getenv(name);
        saved_.push_back({name, value != nullptr, value ? value : ""});
      }
      ::setenv("TESSERMAIL_REGISTRY", who.registry.c_str(), 1);
      ::setenv("TESSERMAIL_SHM_PREFIX",
               ("tmpeer-" + std::to_string(::getpid()) + "-" + who.name + "-").c_str(), 1);
    }
    ~Scoped() {
      for (const Saved& each : saved_) {
        if (each.set)
          ::setenv(each.name.c_str(), each.value.c_str(), 1);
        else
          ::unsetenv(each.name.c_str());
      }
    }

   private:
    struct Saved {
      std::string name;
      bool set = false;
      std::string value;
    };
    std::vector<Saved> saved_;
  };

  void WithEngine(const Installation& who, const std::function<void(TTesserCrypto&)>& work) {
    Scoped scope(who);
    TTesserCrypto engine;
    engine.SetSeed(std::vector<std::uint8_t>(40, 0x5A));
    std::string password = kEmptyPassword;
    ASSERT_TRUE(engine.CheckPassword("Administrator", password)) << engine.LastError;
    engine.LoadUserSettings();
    work(engine);
  }
};

}  // namespace tesser::testing
