// Key-table operations as the engine runs them: each opens and closes its own connections. A lookup
// of a recipient's key (alias, then row) and a write (one transaction over both files, synced).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/KeyTables.h"

namespace {

class KeyFolder {
 public:
  explicit KeyFolder(int keys) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tm-keytables-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    file_ = (folder_ / "MYKEYS.DAT").string();
    tesser::CreateKeyTables(file_);
    // The set-up in one transaction: a synced transaction per key would take minutes for the larger sets.
    std::vector<tesser::TKeyRecordWrite> writes;
    writes.reserve(static_cast<std::size_t>(keys));
    for (int i = 0; i < keys; ++i) writes.push_back({file_, Key(i), true});
    if (!tesser::WriteKeyRecords(writes))
      throw std::runtime_error("the benchmark's keys could not be written");
  }
  ~KeyFolder() { std::filesystem::remove_all(folder_); }

  static tesser::TKeyRecord Key(int i) {
    tesser::TKeyRecord r;
    tesser::InitKeyRecord(r);
    r.KeyId = std::to_string(10000000 + i);
    r.KeyType = "QOR";
    r.OwnerName = "Owner";
    r.Addresses = "user" + std::to_string(i) + "@example.com";
    r.Block1Len = 320;
    return r;
  }
  const std::string& File() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::string file_;
};

void BM_FindRecipientKey(benchmark::State& state) {
  KeyFolder keys(static_cast<int>(state.range(0)));
  tesser::TKeyRecord record;
  tesser::InitKeyRecord(record);
  int i = 0;
  for (auto _ : state) {
    const std::string id = tesser::FindKeyIdByURL(
        keys.File(), "user" + std::to_string(i++ % state.range(0)) + "@example.com", "QOR");
    benchmark::DoNotOptimize(tesser::ReadKeyRecord(keys.File(), id, record));
  }
}
BENCHMARK(BM_FindRecipientKey)->Arg(100)->Arg(2000);

void BM_WriteKey(benchmark::State& state) {
  KeyFolder keys(100);
  int i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(tesser::WriteKeyRecord(keys.File(), KeyFolder::Key(i++ % 100), true));
}
BENCHMARK(BM_WriteKey);

}  // namespace
