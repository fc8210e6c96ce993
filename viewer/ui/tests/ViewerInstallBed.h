#pragma once
// Two installations of the unattended set-up, made once per test program: Alice's (alice@a.test) and
// Bob's (bob@b.test), each with its own key pair. Alice holds Bob's public key, as the key header lines
// of his mail brought it; Bob does not hold hers. Each installation has its own registry and shared
// logon block; Scoped names one of them for the code that runs while it lives.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/CryptoCom.h"
#include "engine/UsersFile.h"
#include "mail/Message.h"
#include "platform/SharedBlock.h"
#include "platform/Stream.h"
#include "platform/testing/EnvScope.h"
#include "platform/testing/TempDir.h"
#include "proxy/EnvelopeSet.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser::testing {

inline constexpr char kAliceAddress[] = "alice@a.test";
inline constexpr char kBobAddress[] = "bob@b.test";

struct TViewerInstallation {
  std::string name;
  std::string address;
  std::filesystem::path registry;
  std::filesystem::path folder;
};

// The registry and shared block of one installation while it lives.
class ScopedInstallation {
 public:
  explicit ScopedInstallation(const TViewerInstallation& who) {
    env_.Set("TESSERMAIL_REGISTRY", who.registry.string());
    env_.Set("TESSERMAIL_SHM_PREFIX", "tmview-" + std::to_string(::getpid()) + "-" + who.name + "-");
  }

 private:
  EnvScope env_;
};

class ViewerInstallBed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<TempDir>();
    alice_ = {"alice", kAliceAddress, root_->Path() / "alice-registry", root_->Path() / "alice"};
    bob_ = {"bob", kBobAddress, root_->Path() / "bob-registry", root_->Path() / "bob"};
    for (const TViewerInstallation* each : {&alice_, &bob_}) {
      ScopedInstallation scope(*each);
      const std::string out = *root_ / (each->name + "-setup.out");
      ASSERT_EQ(RunProgram({TM_SETUP_UNATTENDED_PATH, "--address", each->address, each->folder.string()}, out), 0)
          << FileText(out);
    }
    // Alice holds Bob's key, from the key header lines his mail carries.
    std::string bob_lines;
    WithEngine(bob_, [&](TTesserCrypto& engine, TEnvelopeSet& set) {
      MemoryStream stream;
      EXPECT_TRUE(set.AppendSenderKeyHeaders(stream, kBobAddress)) << engine.LastError;
      bob_lines = stream.ToString();
    });
    WithEngine(alice_, [&](TTesserCrypto& engine, TEnvelopeSet&) {
      EXPECT_TRUE(engine.ImportKeyBlock(KeyLines(bob_lines), false)) << engine.LastError;
    });
  }
  static void TearDownTestSuite() {
    for (const TViewerInstallation* each : {&alice_, &bob_}) {
      ScopedInstallation scope(*each);
      ::shm_unlink(SharedBlock::ObjectName(TTesserCrypto::SharedBlockName).c_str());
    }
    root_.reset();
  }

  static std::vector<std::string> KeyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("KELD-QOR-", 0) == 0) lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }

  // An engine of the installation, logged on as its Administrator, with its envelope set.
  static void WithEngine(const TViewerInstallation& who,
                         const std::function<void(TTesserCrypto&, TEnvelopeSet&)>& work) {
    ScopedInstallation scope(who);
    TTesserCrypto engine;
    engine.SetSeed(std::vector<std::uint8_t>(40, 0x5A));
    std::string password = kEmptyPassword;
    ASSERT_TRUE(engine.CheckPassword("Administrator", password)) << engine.LastError;
    engine.LoadUserSettings();
    TEnvelopeSet set(engine);
    work(engine, set);
  }

  // The message text with extra header lines (each ended by CR LF) put before the blank line.
  static std::string WithHeaderLines(const std::string& message, const std::string& lines) {
    const std::size_t end = message.find("\r\n\r\n");
    return message.substr(0, end + 2) + lines + message.substr(end + 2);
  }

  // Alice's envelope of the plaintext for the recipient (Bob unless named), as a ".QOR" file.
  std::string SealedFile(const std::string& name, const std::string& plaintext,
                         const std::string& recipient = kBobAddress) {
    const std::string path = dir / name;
    WithEngine(alice_, [&](TTesserCrypto& engine, TEnvelopeSet& set) {
      MemoryStream message(plaintext);
      MemoryStream envelope;
      ASSERT_TRUE(set.EncryptEnvelope(message, envelope, {recipient}, kAliceAddress, "")) << engine.LastError;
      std::ofstream(path, std::ios::binary) << envelope.ToString();
    });
    return path;
  }

  // Alice's own key header lines.
  static std::string AliceKeyLines() {
    std::string lines;
    WithEngine(alice_, [&](TTesserCrypto& engine, TEnvelopeSet& set) {
      MemoryStream stream;
      EXPECT_TRUE(set.AppendSenderKeyHeaders(stream, kAliceAddress)) << engine.LastError;
      lines = stream.ToString();
    });
    return lines;
  }

  TempDir dir;
  static std::unique_ptr<TempDir> root_;
  static TViewerInstallation alice_;
  static TViewerInstallation bob_;
};

inline std::unique_ptr<TempDir> ViewerInstallBed::root_;
inline TViewerInstallation ViewerInstallBed::alice_;
inline TViewerInstallation ViewerInstallBed::bob_;

}  // namespace tesser::testing
