#pragma once
// Breaks a text into parts at a separator of any length and joins parts again. Never raises.
#include <string>
#include <vector>

namespace tesser {

class TBrkApart {
 public:
  const std::string& BaseString() const { return base_string_; }
  void SetBaseString(std::string text) { base_string_ = std::move(text); }
  const std::string& BreakString() const { return break_string_; }
  void SetBreakString(std::string separator) { break_string_ = std::move(separator); }
  // Whether empty parts are kept; false at first.
  bool AllowEmptyString() const { return allow_empty_string_; }
  void SetAllowEmptyString(bool allow) { allow_empty_string_ = allow; }
  std::vector<std::string>& StringList() { return string_list_; }
  const std::vector<std::string>& StringList() const { return string_list_; }
  void SetStringList(const std::vector<std::string>& list) { string_list_ = list; }

  // StringList := the parts of BaseString. An empty separator is never found: the whole text is one part.
  void BreakApart();
  // BaseString := the parts joined by the separator. The first part is always taken, even when empty;
  // later empty parts only with AllowEmptyString.
  void JoinParts();

 private:
  std::string base_string_;
  std::string break_string_;
  bool allow_empty_string_ = false;
  std::vector<std::string> string_list_;
};

}  // namespace tesser
