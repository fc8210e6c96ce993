#pragma once
// A logged-on manager engine with the key pages' file choices scripted, for the key page tests.
#include <deque>
#include <optional>
#include <string>

#include "engine/KeyDB.h"
#include "engine/tests/MgrTestBed.h"
#include "manager/tests/KeyStoreBed.h"
#include "manager/ui/KeyFileDialogs.h"

namespace tesser::testing {

// Answers queued per kind; an empty queue answers Cancel. The remote file choice records what it was
// offered.
class ScriptedKeyFileDialogs : public IKeyFileDialogs {
 public:
  std::optional<std::string> SaveKeyFile() override { return Next(save); }
  std::optional<std::string> OpenKeyFile() override { return Next(open); }
  std::optional<std::string> OpenDSAKeyFile() override { return Next(open_dsa); }
  std::optional<std::string> OpenBulkFile() override { return Next(bulk); }
  std::optional<std::string> ChooseRemoteFile(const std::string& start, const std::string& name) override {
    remote_offered.push_back({start, name});
    return Next(remote);
  }

  static std::optional<std::string> Next(std::deque<std::string>& queue) {
    if (queue.empty()) return std::nullopt;
    std::string answer = queue.front();
    queue.pop_front();
    return answer;
  }

  std::deque<std::string> save, open, open_dsa, bulk, remote;
  std::vector<std::pair<std::string, std::string>> remote_offered;
};

class KeyPagesBed : public MgrTestBed {
 protected:
  void SetUp() override {
    MgrTestBed::SetUp();
    mgr = LogOn("Alice", 255);
    mgr->SetSeed(std::vector<std::uint8_t>(32, 11));
  }

  TKeyRecord Store(bool own_table, TKeyRecord record, std::span<const std::uint8_t> private_part,
                   std::span<const std::uint8_t> public_part) {
    return StoreSealedKey(*mgr, own_table, std::move(record), private_part, public_part);
  }
  // A QOR key of the fixture's Strong pair.
  TKeyRecord StoreStrong(bool own_table, const std::string& owner, const std::string& addresses,
                         const FixtureQORKey& key = StrongKey()) {
    return Store(own_table, NewRecord(key.id, "QOR", owner, addresses, 0), key.private_stream,
                 key.public_stream);
  }

  std::unique_ptr<TTesserMGR> mgr;
  TSessionRecord session;
  ScriptedKeyFileDialogs dialogs;
};

}  // namespace tesser::testing
