#pragma once
// The window that owns what an object shows: a host hands its own to the objects it calls (a context
// menu's owner window), and an object shows its message boxes on it. Without a window of a host, the
// desktop window takes them: it prints one line on standard error.
namespace tesser {

enum class MessageIcon { None, Error, Warning, Information, Question };

class IHostWindow {
 public:
  // A message box with one OK button, shown before the call returns.
  virtual void ShowMessage(const char* text, const char* caption, MessageIcon icon) noexcept = 0;

 protected:
  ~IHostWindow() = default;
};

// The process-wide desktop window: "caption: text" on standard error.
IHostWindow& DesktopWindow();

// The owner given, or the desktop window when there is none.
inline IHostWindow& OwnerOrDesktop(IHostWindow* owner) { return owner != nullptr ? *owner : DesktopWindow(); }

}  // namespace tesser
