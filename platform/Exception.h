#pragma once
// Root of every exception the suite raises: a message text, as the original's base exception class.
#include <exception>
#include <string>
#include <utility>

namespace tesser {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

}  // namespace tesser

// Declares an exception class that only adds a place in the tree.
#define TM_DECLARE_EXCEPTION(Name, Parent) \
  class Name : public Parent {             \
   public:                                 \
    using Parent::Parent;                  \
  }
