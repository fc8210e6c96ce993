#pragma once
// Sources of true random bits: a bit queue that something outside the program fills. TMouseRandomSource
// takes the low bits of mouse positions from a control it hooks.
#include <cstdint>
#include <functional>

#include "crypto/BitQueue.h"

namespace tesser {

// Keyboard and mouse-button modifiers of a mouse event, as the user interface reports them.
using TShiftState = std::uint32_t;

class IMouseMoveControl;
using TMouseMoveEvent = std::function<void(IMouseMoveControl& sender, TShiftState shift, int x, int y)>;

// A control whose mouse-move handler can be read and replaced. The user interface implements it.
class IMouseMoveControl {
 public:
  virtual ~IMouseMoveControl() = default;
  virtual TMouseMoveEvent MouseMoveHandler() const = 0;
  virtual void SetMouseMoveHandler(TMouseMoveEvent handler) = 0;
};

class TRandomSource : public TCustomBitQueue {
 public:
  using TCustomBitQueue::TCustomBitQueue;

  int GetBitsAvailable() const { return Count(); }
  bool Active() const { return active_; }
  virtual void SetActive(bool active) = 0;

 protected:
  bool active_ = false;
};

class TMouseRandomSource : public TRandomSource {
 public:
  using TRandomSource::TRandomSource;
  // Gives the hooked control its own handler back.
  ~TMouseRandomSource() override;
  TMouseRandomSource(const TMouseRandomSource&) = delete;
  TMouseRandomSource& operator=(const TMouseRandomSource&) = delete;

  // Never overflows: the oldest bits that would not fit are dropped first.
  void Insert(std::uint32_t value, int n) override;
  void InsertDWord(std::uint32_t value) override;

  // Four low bits of X, then four low bits of Y.
  virtual void AddSample(TShiftState shift, int x, int y);
  void SetActive(bool active) override { active_ = active; }
  // Unhooks the current control (restoring its handler) and hooks the new one; nullptr only unhooks.
  // The control must outlive the hook.
  virtual void SetControl(IMouseMoveControl* control);
  IMouseMoveControl* Control() const { return control_; }

 private:
  void MakeRoom(int n);
  void MouseMove(IMouseMoveControl& sender, TShiftState shift, int x, int y);

  IMouseMoveControl* control_ = nullptr;
  TMouseMoveEvent previous_handler_;
};

}  // namespace tesser
