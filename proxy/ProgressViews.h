#pragma once
// The two small progress windows a program shows while a router (or its own engine) works: the
// cryptography window (compression and encryption, from the engine's progress record) and the
// communication window (transfer of a message). Declared here without widgets or sockets; the Qt programs
// implement them, a headless program has none, and tests record what they were told.
#include <memory>
#include <string_view>

namespace tesser {

class ICryptoProgressView {
 public:
  virtual ~ICryptoProgressView() = default;
  virtual void SetCaption(std::string_view caption) = 0;
  // working: the "working" picture shows and the "done" one hides; the reverse when not.
  virtual void SetCompression(bool working, std::string_view text, int percent) = 0;
  virtual void SetEncryption(bool working, std::string_view text, int percent) = 0;
  virtual void Show() = 0;
};

class ICommProgressView {
 public:
  virtual ~ICommProgressView() = default;
  // The first label (an empty text keeps it), and the gauge: hidden when percent is below 0, else shown
  // at percent.
  virtual void SetProgress(std::string_view label, int percent) = 0;
  // The second label ("Time Ellapsed ...").
  virtual void SetElapsed(std::string_view text) = 0;
  virtual void Show() = 0;
};

// Makes the windows; freeing one releases it. Only called on the program's main thread.
class IProgressViewFactory {
 public:
  virtual ~IProgressViewFactory() = default;
  virtual std::unique_ptr<ICryptoProgressView> CreateCryptoView() = 0;
  virtual std::unique_ptr<ICommProgressView> CreateCommView() = 0;
};

}  // namespace tesser
