// Throughput of reading and writing messages: a multipart message with a text body, a base64 and a
// quoted-printable attachment, parsed and composed again.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "mail/Message.h"

namespace {

// Both benchmarks build the same message in memory through Sample before their timed loops, so
// generating the attachments is not measured. One loop then saves that message again and again,
// the other loads its composed form. The fixed seed gives the same bytes in every run.
std::string Bytes(std::size_t size) {
  std::mt19937 rng(1);
  std::string b(size, '\0');
  for (char& c : b) c = static_cast<char>(rng());
  return b;
}

// Stops at the first whole line that reaches size, so the result can run over: 65536 asked gives
// 1093 lines of 60 bytes, 65580 in all.
std::string Text(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "Some words of a text attachment, with = signs and \xE9 bytes.\r\n";
  return text;
}

// Fills the caller's message and returns the same object, so a call to SaveToStream can be chained
// to it.
tesser::TmsMessage& Sample(tesser::TmsMessage& message, std::size_t size) {
  message.Sender() = tesser::TmsMailAddress("Jo", "jo@x");
  message.Recipients().Add(tesser::TmsMailAddress("Al", "al@y"));
  message.SetSubject("Benchmark");
  message.SetBody({"Hello,", "the files.", ""});
  tesser::TmsAttItem& binary = message.Attachments().Add();
  binary.SetFileName("data.bin");
  binary.SetEncoding(tesser::aeBase64);
  binary.Data() = tesser::MemoryStream(Bytes(size));
  tesser::TmsAttItem& text = message.Attachments().Add();
  text.SetFileName("notes.txt");
  text.SetEncoding(tesser::aeQuotedPrintable);
  text.Data() = tesser::MemoryStream(Text(size));
  return message;
}

void BM_ComposeMessage(benchmark::State& state) {
  tesser::TmsMessage message;
  Sample(message, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // A new stream for each pass, so output does not pile up across iterations.
    tesser::MemoryStream out;
    message.SaveToStream(out);
    benchmark::DoNotOptimize(out.Size());
  }
  // Counts the two attachments before encoding, not the longer composed output; the text's overrun
  // is left out.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * state.range(0));
}

void BM_ParseMessage(benchmark::State& state) {
  tesser::TmsMessage message;
  tesser::MemoryStream composed;
  Sample(message, static_cast<std::size_t>(state.range(0))).SaveToStream(composed);
  for (auto _ : state) {
    // Each pass loads into an empty message.
    tesser::TmsMessage read;
    read.LoadFromStream(composed);
    benchmark::DoNotOptimize(read.Attachments().Count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * state.range(0));
}

BENCHMARK(BM_ComposeMessage)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(BM_ParseMessage)->Arg(64 << 10)->Arg(4 << 20);

}  // namespace
