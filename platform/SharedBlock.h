#pragma once
// A small block of memory shared by the suite's programs of one user (the logon record that lets one
// logon serve every program). It is POSIX shared memory named
// "/" + $TESSERMAIL_SHM_PREFIX + name + "." + euid, mode 0600 and owned by the user: an object that
// another user could have made or can read is refused, since the block carries a password form.
//
// Every holder keeps a shared flock on the object for as long as it is open. An opener that finds no
// other holder zeroes the block (it may be left over from holders that crashed) and counts as its
// creator; the last holder to close zeroes it and removes the name. Read and Write copy the whole
// block under a lock, so no reader ever sees half a write.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "platform/Exception.h"

namespace tesser {

class ESharedBlockError : public Exception {
 public:
  enum class Step { Open, Map, Copy };
  ESharedBlockError(Step step, int error_number, const std::string& message)
      : Exception(message), step_(step), errno_(error_number) {}
  // Open covers creating, opening, checking, locking and sizing the object; Map is mapping it; Copy
  // is a Read or Write.
  Step FailedStep() const { return step_; }
  int ErrorNumber() const { return errno_; }

 private:
  Step step_;
  int errno_;
};

class SharedBlock {
 public:
  // Raises ESharedBlockError.
  SharedBlock(const std::string& name, std::size_t size);
  ~SharedBlock();
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  // The object's name for shm_open, with its leading "/".
  static std::string ObjectName(const std::string& name);

  // True when this opener found no other holder and so started from a zeroed block.
  bool Created() const { return created_; }
  std::size_t Size() const { return size_; }

  // Copies the whole block out of or into the buffer, which must be Size() bytes.
  void Read(std::span<std::uint8_t> out);
  void Write(std::span<const std::uint8_t> in);

 private:
  void Open();
  void LockRange(short type);

  std::string object_name_;
  std::size_t size_;
  int fd_ = -1;
  void* view_ = nullptr;
  bool created_ = false;
  std::mutex copy_mutex_;  // threads sharing this object share one lock owner, so they need their own
};

}  // namespace tesser
