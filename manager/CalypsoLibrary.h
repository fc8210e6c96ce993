#pragma once
// The mailbox library of a Calypso-family mail program (platform/CalypsoMailbox.h), loaded by name from
// the program's folder as its App Paths entry names it, and the mailbox kinds: 1 Calypso ("*.box"),
// 2 the Letterbox client ("*.e2k"). Nothing here raises: a library that cannot be loaded or lacks an
// entry point is simply not there.
#include <optional>
#include <string>
#include <string_view>

#include "manager/ClientContext.h"
#include "platform/CalypsoMailbox.h"

namespace tesser {

inline constexpr int kCalypsoKind = 1;
inline constexpr int kLetterboxKind = 2;

// The probe password, which opens no mailbox that has a password of its own.
inline constexpr char kCalypsoProbePassword[] = "PROBEx3qWm8Z";
inline constexpr char kCalypsoLabel[] = "MCS Dallas Calypso ";
inline constexpr char kLetterboxLabel[] = "Letterbox Mail Client";

// 2 for a mailbox path whose extension is ".e2k" (any case), 1 otherwise.
int CalypsoKindOf(std::string_view mailbox_path);
std::string_view CalypsoLabelOf(int kind);

// The Windows folder of the program that HKEY_LOCAL_MACHINE's App Paths entry of the kind names, ""
// when there is none or the hive cannot be read.
std::string CalypsoFamilyFolder(int kind);

class TCalypsoLibrary {
 public:
  // "MailDB32.dll" from the kind's folder; for kind 1 "Calyxx.dll" through the loader's search path
  // when that fails or lacks CalyXXOpen. Nothing is loaded without a folder. Loaded() tells whether a library
  // with all four entries is there.
  TCalypsoLibrary(const TClientContext& context, int kind);
  ~TCalypsoLibrary();
  TCalypsoLibrary(const TCalypsoLibrary&) = delete;
  TCalypsoLibrary& operator=(const TCalypsoLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }

  CALYXX_STATUS Open(const std::string& path, const std::string& password, CALYXX_HANDLE& mailbox) const;
  CALYXX_STATUS AcctEnum(CALYXX_HANDLE mailbox, std::int32_t& cursor, CalyXXAccount& account) const;
  CALYXX_STATUS AcctWrite(CALYXX_HANDLE mailbox, std::int32_t cursor, const CalyXXAccount& account) const;
  CALYXX_STATUS Close(CALYXX_HANDLE mailbox) const;

 private:
  void Release();

  void* handle_ = nullptr;
  LPCALYXXOPEN open_ = nullptr;
  LPCALYXXACCTENUM enum_ = nullptr;
  LPCALYXXACCTWRITE write_ = nullptr;
  LPCALYXXCLOSE close_ = nullptr;
};

// An open mailbox, closed when it goes.
class TCalypsoMailbox {
 public:
  TCalypsoMailbox(const TCalypsoLibrary& library, CALYXX_HANDLE handle)
      : library_(library), handle_(handle) {}
  ~TCalypsoMailbox() { library_.Close(handle_); }
  TCalypsoMailbox(const TCalypsoMailbox&) = delete;
  TCalypsoMailbox& operator=(const TCalypsoMailbox&) = delete;
  CALYXX_HANDLE Handle() const { return handle_; }

 private:
  const TCalypsoLibrary& library_;
  CALYXX_HANDLE handle_;
};

}  // namespace tesser
