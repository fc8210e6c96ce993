/*
 * Keeps a name and address cut to field length, splits a written address into those two parts, and
 * lets an installed editor change them. Edit gives the editor the current values and takes its
 * result back only after Execute returns true. The editor factory is one program-wide object,
 * guarded by a mutex.
 */
#include "mail/MailAddress.h"

#include <mutex>

#include "mail/MailText.h"
#include "platform/Exception.h"

namespace tesser {
namespace {
std::mutex g_editorMutex;
AddressEditorFactory g_editorFactory;
}  // namespace

void TmsMailAddress::SetName(std::string_view name) { name_ = CutToField(name); }

void TmsMailAddress::SetAddress(std::string_view address) { address_ = CutToField(address); }

void TmsMailAddress::Clear() {
  name_.clear();
  address_.clear();
}

void SetAddressEditorFactory(AddressEditorFactory factory) {
  std::lock_guard lock(g_editorMutex);
  g_editorFactory = std::move(factory);
}

bool TmsMailAddress::Edit() {
  AddressEditorFactory factory;
  {
    // Copied under the lock but called after its release, so an open modal editor does not block
    // SetAddressEditorFactory.
    std::lock_guard lock(g_editorMutex);
    factory = g_editorFactory;
  }
  if (!factory) return false;
  const std::unique_ptr<TMailAddressEditor> editor = factory();
  if (!editor) return false;
  editor->SetAddress(*this);
  if (!editor->Execute()) return false;
  Assign(editor->Address());
  return true;
}

void ParseMailAddress(std::string_view text, TmsMailAddress& address) {
  const std::size_t open = text.find('<');
  if (open != std::string_view::npos) {
    const std::size_t close = text.find('>', open + 1);
    // Thrown before either setter runs, so a failed parse leaves the address unchanged.
    if (close == std::string_view::npos) throw Exception("Unable to parse email address");
    address.SetAddress(UnquoteText(text.substr(open + 1, close - open - 1)));
    std::string rest(text.substr(0, open));
    rest.append(text.substr(close + 1));
    address.SetName(UnquoteText(rest));
    return;
  }
  const std::size_t paren = text.find('(');
  if (paren != std::string_view::npos) {
    address.SetAddress(UnquoteText(text.substr(0, paren)));
    // The name ends before the text's last character (the closing parenthesis); "box (" has none.
    const std::size_t nameEnd = text.size() - 1;
    // For "box (Al)" paren is 4 and nameEnd 7, so two characters from offset 5 are taken: "Al".
    address.SetName(nameEnd > paren + 1 ? UnquoteText(text.substr(paren + 1, nameEnd - paren - 1)) : "");
    return;
  }
  address.SetAddress(text);
  address.SetName("");
}

}  // namespace tesser
