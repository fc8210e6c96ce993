#pragma once
// The outgoing-mail queue's test bed: an installation in a temp folder (the registry's exePath), its
// message folder, spool files written by the spool writer, and an aiosmtpd sink that keeps each message
// as received, with its envelope beside it and refusals for marked addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mail/SMTPFile.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/TestPeer.h"
#include "platform/testing/WaitUntil.h"

namespace tesser::testing {

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The part of a spool file after its recipient block.
inline std::string SpoolMessage(const std::string& spool) {
  const std::size_t end = spool.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : spool.substr(end + 4);
}

// A sink that refuses senders holding "refused-sender", recipients holding "later" (451) or "refused"
// (550 5.7.25), and writes message N as N.eml (the data as received, dots restored) and N.env (HELO,
// sender and recipients, one a line).
inline constexpr char kSinkHandler[] = R"(import os
class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
    @classmethod
    def from_cli(cls, parser, *args):
        return cls(*args)
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if 'refused-sender' in address:
            return '550 5.7.1 sender not allowed here'
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return '250 OK'
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if 'later' in address:
            return '451 4.3.0 try again later'
        if 'refused' in address:
            return '550 5.7.25 no such user here'
        envelope.rcpt_tos.append(address)
        return '250 OK'
    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + '.env', 'w') as f:
            f.write('\n'.join([session.host_name, envelope.mail_from] + envelope.rcpt_tos) + '\n')
        with open(base + '.tmp', 'wb') as f:
            f.write(envelope.original_content)
        os.rename(base + '.tmp', base + '.eml')
        return '250 2.0.0 Message accepted'
)";

class QueueSink {
 public:
  QueueSink(const std::string& address, std::uint16_t port) : address_(address), port_(port) {
    std::filesystem::create_directories(dir_.Path() / "mail");
    std::ofstream(dir_.Path() / "queuesink.py") << kSinkHandler;
    peer_ = std::make_unique<TestPeer>(
        TestPeerOptions{.argv = {"/usr/bin/env", "PYTHONPATH=" + dir_.Path().string(), "/usr/bin/python3",
                                 "-m", "aiosmtpd", "-n", "-l", address + ":" + std::to_string(port), "-c",
                                 "queuesink.Sink", (dir_.Path() / "mail").string()},
                        .address = address,
                        .port = port});
  }
  const std::string& Address() const { return address_; }
  std::uint16_t Port() const { return port_; }

  // The messages received so far, in order.
  std::vector<std::string> Messages() const { return Files(".eml"); }
  std::vector<std::string> Envelopes() const { return Files(".env"); }
  // Waits until count messages have arrived.
  bool WaitFor(std::size_t count) const {
    return WaitUntil([&] { return Messages().size() >= count; });
  }

 private:
  std::vector<std::string> Files(const std::string& extension) const {
    std::vector<std::string> texts;
    for (int n = 1;; ++n) {
      const auto path = dir_.Path() / "mail" / (std::to_string(n) + extension);
      if (!std::filesystem::exists(path)) break;
      texts.push_back(Slurp(path));
    }
    return texts;
  }

  TempDir dir_;
  std::string address_;
  std::uint16_t port_;
  std::unique_ptr<TestPeer> peer_;
};

// Writes a spool file with the suite's spool writer: recipient block, empty line, message.
inline std::string WriteSpool(const std::filesystem::path& file, const std::vector<std::string>& recipients,
                              const std::vector<std::string>& body, TDateTime now,
                              const std::string& from = "alice@example.test") {
  TSMTPFile smtp;
  smtp.SetClock([now] { return now; });
  smtp.SetFromName("Alice Example");
  smtp.SetFromEmail(from);
  smtp.SetRcptName(recipients);
  smtp.SetHdrTo("bob@example.test");
  smtp.SetHdrSubject("Queued for later");
  smtp.BodyLines = body;
  smtp.WriteSpoolFile(file.string(), true);
  return Slurp(file);
}

// Makes the folder the program folder of the installation.
inline void PointProgramFolderAt(const std::filesystem::path& folder) {
  Registry reg(RootKey::HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(kCurrentVersionKey, true));
  reg.WriteString("exePath", folder.string());
}

}  // namespace tesser::testing
