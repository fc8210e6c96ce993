#pragma once
// One mail address, a list of them, and the parsing of an address text.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tesser {

class TmsMailAddress {
 public:
  TmsMailAddress() = default;
  TmsMailAddress(std::string_view name, std::string_view address) {
    SetName(name);
    SetAddress(address);
  }

  // Both hold at most 255 characters; longer texts are cut.
  const std::string& Name() const { return name_; }
  void SetName(std::string_view name);
  const std::string& Address() const { return address_; }
  void SetAddress(std::string_view address);

  void Assign(const TmsMailAddress& source) { *this = source; }
  void Clear();

  // Lets the user edit the address in the editor the program installed; true when it was accepted
  // (the address then holds the edited values), false on cancel or without an editor.
  bool Edit();

  bool operator==(const TmsMailAddress&) const = default;

 private:
  std::string name_;
  std::string address_;
};

// The address editor a program with a user interface provides (a modal dialog).
class TMailAddressEditor {
 public:
  virtual ~TMailAddressEditor() = default;
  virtual void SetAddress(const TmsMailAddress& address) = 0;
  // Shows the editor modally; true when the user accepted.
  virtual bool Execute() = 0;
  virtual const TmsMailAddress& Address() const = 0;
};

using AddressEditorFactory = std::function<std::unique_ptr<TMailAddressEditor>()>;
// Installs the factory Edit uses (an empty function removes it).
void SetAddressEditorFactory(AddressEditorFactory factory);

// An owned list of addresses; references stay valid while items are added.
class TmsAddressList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // std::out_of_range for an index outside 0..Count()-1.
  TmsMailAddress& Items(int index) { return items_.at(static_cast<std::size_t>(index)); }
  const TmsMailAddress& Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  TmsMailAddress& Add(TmsMailAddress address = {}) { return items_.emplace_back(std::move(address)); }
  void Clear() { items_.clear(); }
  // Keeps the first count addresses.
  void Truncate(int count) {
    if (count >= 0 && static_cast<std::size_t>(count) < items_.size())
      items_.resize(static_cast<std::size_t>(count));
  }
  void Assign(const TmsAddressList& source) { items_ = source.items_; }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::deque<TmsMailAddress> items_;
};

// Fills address from "Name <address>", "address (Name)" or a bare address; names and addresses are
// unquoted. A "<" without a following ">" raises "Unable to parse email address".
void ParseMailAddress(std::string_view text, TmsMailAddress& address);

}  // namespace tesser
