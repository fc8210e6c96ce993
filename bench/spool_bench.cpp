// Spool files with a large attachment: composition (base64 lines) and the write to disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mail/SMTPFile.h"

namespace {

void BM_SpoolFileWithAttachment(benchmark::State& state) {
  // mkdtemp writes the real name over the X's in this same string, so the later paths are built
  // only after it succeeds.
  std::string folder = (std::filesystem::temp_directory_path() / "tesser-bench-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string attachment = folder + "/data.bin";
  // The stream is a temporary, closed at the end of the statement, so the attachment is on disk
  // before the loop reads it.
  std::ofstream(attachment, std::ios::binary) << std::string(static_cast<std::size_t>(state.range(0)), 'x');
  tesser::TSMTPFile smtp;
  smtp.SetRcptName({"bob@example.net"});
  smtp.SetFromEmail("sender@example.com");
  smtp.SetHdrTo("bob@example.net");
  smtp.SetHdrSubject("Figures");
  smtp.BodyLines = {"Hello Bob,", "the figures are attached."};
  smtp.SetEmailFiles({attachment});
  for (auto _ : state) smtp.WriteSpoolFile(folder + "/out.msg", true);
  // The rate counts the attachment's raw bytes, 1,048,576 an iteration, not the longer base64
  // text.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_SpoolFileWithAttachment)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
