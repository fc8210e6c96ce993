/*
 * Holds the dialog's answers and checks them without touching a widget. The index setters ignore
 * values outside their lists, so the stored indexes can be used for lookups without another check.
 * SelectKeyStrength and Confirm share UnsupportedKind, and Answers copies the current state
 * without validating it, so Confirm belongs before it.
 */
#include "engine/ui/NewPrivateKeyModel.h"

#include <utility>

namespace tesser {

namespace {

bool InRange(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

// Splits at line feeds and drops a trailing carriage return: "a\r\n\nb" gives "a" and "b". With
// "a\n" the last round starts at the text's end, finds an empty piece and skips it.
std::vector<std::string> NonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string TNewKeyAnswers::ExpiryText() const { return FormatDateTime("dd/mm/yyyy", expires); }

TNewPrivateKeyModel::TNewPrivateKeyModel(TDateTime today) : Expires(today + kDaysValid) {}

void TNewPrivateKeyModel::SetEntityTypeIndex(int index) {
  if (InRange(index, kEntityTypes.size())) entity_type_ = index;
}

// The list never becomes empty and the index returns to 0, so Policy can index it directly.
void TNewPrivateKeyModel::SetPolicies(std::vector<std::string> policies) {
  policies_ = policies.empty() ? std::vector<std::string>{kDefaultPolicy} : std::move(policies);
  policy_index_ = 0;
}

// A combo box reports -1 when nothing is selected; the previous policy then stays.
void TNewPrivateKeyModel::SetPolicyIndex(int index) {
  if (InRange(index, policies_.size())) policy_index_ = index;
}

std::string TNewPrivateKeyModel::Policy() const { return policies_[static_cast<std::size_t>(policy_index_)]; }

std::optional<TNewKeyMessage> TNewPrivateKeyModel::SelectKeyStrength(int index) {
  if (!InRange(index, kKeyStrengths.size())) return std::nullopt;
  key_strength_ = index;
  return UnsupportedKind();
}

std::optional<TNewKeyMessage> TNewPrivateKeyModel::UnsupportedKind() const {
  // Kinds 0 to 2 pass; index 3, the PGP entry, yields the message.
  if (key_strength_ < kSupportedKinds) return std::nullopt;
  return TNewKeyMessage{"The key type " +
                            std::string(kKeyStrengths[static_cast<std::size_t>(key_strength_)]) +
                            " is not supported in your version ",
                        ""};
}

void TNewPrivateKeyModel::SelectEmail(const std::string& address) {
  // A separator is added only where one is missing: "one" plus "two" becomes "one\ntwo", and
  // "one\n" gives the same.
  if (!Aliases.empty() && Aliases.back() != '\n') Aliases += '\n';
  Aliases += address;
}

void TNewPrivateKeyModel::Showing() {
  key_strength_ = 0;
  Aliases.clear();
}

std::optional<TNewKeyMessage> TNewPrivateKeyModel::Confirm() const {
  // The missing owner is reported first, so one press of OK shows one message.
  if (Entity.empty()) return TNewKeyMessage{kNoOwner, kNoOwnerTitle};
  // Confirming a kind this version cannot make would create nothing: keep the dialog open instead.
  return UnsupportedKind();
}

TNewKeyAnswers TNewPrivateKeyModel::Answers() const {
  TNewKeyAnswers answers;
  answers.owner = Entity;
  answers.key_class = KeyClass();
  answers.policy = Policy();
  answers.expires = Expires;
  answers.kind = key_strength_;
  answers.aliases = NonEmptyLines(Aliases);
  return answers;
}

}  // namespace tesser
