// A submitted message whose recipient rows (tags, types, lengths, missing values) and entry identifiers
// (the folders' and the message's) come from the input, through OnSubmit against the store in memory, with
// some of the store's calls failing as the input says. Whatever the rows, the extension answers S_OK or
// S_FALSE and the message ends in Outbox or Sent Items.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "outlookext/VellumExt.h"
#include "outlookext/testing/MemoryStore.h"

namespace {

using namespace tesser;

class TReader {
 public:
  TReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t Word() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return value;
  }
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes;
    while (count-- > 0 && at_ < size_) bytes.push_back(data_[at_++]);
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

SPropValue Prop(TReader& in) {
  const std::uint32_t tag = in.Word();
  switch (in.Byte() % 4) {
    case 0:
      return SPropValue::Long(tag, static_cast<std::int32_t>(in.Word()));
    case 1: {
      const std::vector<std::uint8_t> bytes = in.Bytes(in.Byte());
      return SPropValue::String(tag, std::string(bytes.begin(), bytes.end()));
    }
    case 2:
      return SPropValue::Binary(tag, in.Bytes(in.Byte()));
    default:
      return SPropValue::Error(tag, static_cast<HRESULT>(in.Word()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TReader in(data, size);
  const std::uint8_t failures = in.Byte();
  std::vector<EntryId> folders;
  // Each folder's identifier ends in its own number, so no two folders share one.
  for (std::uint8_t i = 0; i < 3; ++i) {
    folders.push_back(in.Bytes(in.Byte() % 33));
    folders.back().push_back(i);
  }
  const EntryId message_id = in.Bytes(in.Byte() % 33);
  SRowSet rows(in.Byte() % 17);
  for (SRow& row : rows) {
    row.lpProps.resize(in.Byte() % 9);
    for (SPropValue& prop : row.lpProps) prop = Prop(in);
  }

  testing::TMemoryStore store(folders);
  constexpr const char* kCalls[] = {"QueryRows", "GetProps",     "Store.GetProps",
                                    "OpenEntry", "CopyMessages", "SentMailId"};
  for (std::size_t i = 0; i < std::size(kCalls); ++i)
    if ((failures >> i & 1) != 0)
      store.Fail(kCalls[i], i == 0 && (failures & 0x80) != 0 ? MAPI_E_BUSY : E_FAIL);
  const EntryId message = store.AddMessage("Outbox", {}, std::move(rows), message_id);

  testing::TRecordingWindow window;
  const ComPtr<testing::TTestCallback> callback =
      testing::MakeCallback(store, &window, testing::ClientBuild(13));
  callback->SetMessage(message);
  auto library = std::make_shared<TVellumLibrary>();
  const ComPtr<IExchExt> extension = ComPtr<IExchExt>::Adopt(VellumExt::Create(library));
  ComPtr<IExchExtMessageEvents> events;
  if (!extension || Failed(extension.As(events))) std::abort();
  const HRESULT result = events->OnSubmit(callback.Get());
  const std::string folder = store.FolderOf(message);
  if (result != S_OK && result != S_FALSE) std::abort();
  if (folder != "Outbox" && folder != "Sent Items") std::abort();
  // A message the client is to send was not moved.
  if (result == S_FALSE && folder != "Outbox") std::abort();
  return 0;
}
