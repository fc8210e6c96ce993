// Invoke of the control's dispatch with whatever a host might pass: the member's identifier, the flags,
// the number of arguments and of named ones, each argument's type, value and by-reference flag, all from
// the input, against a recording ITesserOCX. Invoke must refuse what does not fit, never read past the
// arguments, and name an argument within them when it refuses one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "activex/tests/RecordingOCX.h"
#include "platform/ComPtr.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::int32_t Int() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return static_cast<std::int32_t>(value);
  }
  std::string Text() {
    std::string text;
    for (std::uint8_t n = Byte(); n > 0 && at_ < size_; --n) text += static_cast<char>(Byte());
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  Input in(data, size);
  const DISPID id = static_cast<std::int8_t>(in.Byte());
  const std::uint16_t flags = static_cast<std::uint16_t>(in.Byte() & 0x1F);
  const std::uint32_t count = in.Byte() % 6;
  const std::uint32_t named = in.Byte() % 3;

  // Storage that references point to; a deque keeps the addresses.
  std::deque<std::uint8_t> bytes;
  std::deque<std::int16_t> shorts;
  std::deque<std::int32_t> longs;
  std::deque<VARIANT_BOOL> bools;
  std::deque<std::string> texts;
  std::vector<Variant> args;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t type = in.Byte();
    const bool by_ref = type & 0x80;
    switch (type % 6) {
      case 0: args.emplace_back(); break;
      case 1:
        bytes.push_back(in.Byte());
        args.push_back(by_ref ? Variant::Ref(&bytes.back()) : Variant(bytes.back()));
        break;
      case 2:
        shorts.push_back(static_cast<std::int16_t>(in.Int()));
        args.push_back(by_ref ? Variant::Ref(&shorts.back()) : Variant(shorts.back()));
        break;
      case 3:
        longs.push_back(in.Int());
        args.push_back(by_ref ? Variant::Ref(&longs.back()) : Variant(longs.back()));
        break;
      case 4:
        bools.push_back(static_cast<VARIANT_BOOL>(static_cast<std::int16_t>(in.Int())));
        args.push_back(by_ref ? Variant::Ref(&bools.back()) : Variant(bools.back()));
        break;
      default:
        texts.push_back(in.Text());
        args.push_back(by_ref ? Variant::Ref(&texts.back()) : Variant(texts.back()));
    }
  }
  std::vector<DISPID> named_ids;
  for (std::uint32_t i = 0; i < named; ++i) named_ids.push_back(static_cast<std::int8_t>(in.Byte()));

  ComPtr<ITesserOCX> object;
  if (Failed(CreateComObject<testing::TRecordingOCX>(ITesserOCX::Iid, object.PutVoid()))) return 0;
  DISPPARAMS params{args.data(), named_ids.data(), count, named};
  Variant result;
  EXCEPINFO exception;
  std::uint32_t arg_error = 0xFFFFFFFF;
  const HRESULT invoked = object->Invoke(id, IID_NULL, 0, flags, &params, &result, &exception, &arg_error);
  const auto& calls = static_cast<testing::TRecordingOCX*>(object.Get())->calls;
  if ((invoked == DISP_E_TYPEMISMATCH || invoked == DISP_E_OVERFLOW) && arg_error >= count) std::abort();
  if (Succeeded(invoked) != (calls.size() == 1)) std::abort();
  return 0;
}
