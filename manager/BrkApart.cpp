/*
 * Splits the base text into the part list and builds it back, with one flag deciding about empty
 * parts in both directions.
 */
#include "manager/BrkApart.h"

#include <string_view>

namespace tesser {

void TBrkApart::BreakApart() {
  string_list_.clear();
  std::string_view rest = base_string_;
  while (true) {
    const std::size_t at = break_string_.empty() ? std::string_view::npos : rest.find(break_string_);
    // With no separator left, at is npos and this takes the whole rest. "a;;b" gives "a", "" and
    // "b", or just "a" and "b" without empty parts.
    const std::string_view part = rest.substr(0, at);
    if (!part.empty() || allow_empty_string_) string_list_.emplace_back(part);
    if (at == std::string_view::npos) return;
    rest.remove_prefix(at + break_string_.size());
  }
}

void TBrkApart::JoinParts() {
  base_string_.clear();
  if (string_list_.empty()) return;
  base_string_ = string_list_.front();
  for (std::size_t i = 1; i < string_list_.size(); ++i) {
    if (string_list_[i].empty() && !allow_empty_string_) continue;
    base_string_ += break_string_;
    base_string_ += string_list_[i];
  }
}

}  // namespace tesser
