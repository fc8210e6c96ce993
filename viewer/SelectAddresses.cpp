/*
 * Keeps the state of the address window and changes it on user actions, while the view draws it
 * and the message service asks questions. Populate fills the book from its file or from a search;
 * selected or typed entries are then copied into the recipient lists, and SaveBook writes the book
 * back. Loaded and harvested entries pass through a TAddressList, which sorts them and drops
 * duplicates before SetBook. Most operations end with Changed, so the form redraws from finished
 * state.
 */
#include "viewer/SelectAddresses.h"

#include <sys/stat.h>

#include <fstream>
#include <utility>

#include "mail/SMTPFile.h"
#include "platform/AsciiText.h"
#include "platform/Exception.h"

namespace tesser {
namespace {

namespace text = select_addresses_text;

// The length test comes first so that a shorter entry cannot match on its own truncated text.
bool StartsWithText(std::string_view entry, std::string_view typed) {
  return entry.size() >= typed.size() && SameTextAscii(entry.substr(0, typed.size()), typed);
}

// Replaces the entries and clears the selection, keeping one flag per item as the index loops
// elsewhere require.
void SetItems(TAddressListBox& box, std::vector<std::string> items) {
  box.items = std::move(items);
  box.selected.assign(box.items.size(), false);
}

}  // namespace

TSelectAddresses::TSelectAddresses(IViewerMessages& messages, ISelectAddressesView& view, std::string book_path)
    : messages_(messages), view_(view), book_path_(std::move(book_path)), caption_(text::kCaption) {}

// Leaves book_path_ empty, which makes HasBookFile false, so Populate leaves these entries alone
// and SaveBook writes nothing.
TSelectAddresses::TSelectAddresses(IViewerMessages& messages, ISelectAddressesView& view,
                                   std::vector<std::string> entries)
    : messages_(messages), view_(view), caption_(text::kCaption) {
  SetBook(TAddressList(entries.begin(), entries.end()));
}

TAddressListBox& TSelectAddresses::Box(TAddressListId id) {
  switch (id) {
    case TAddressListId::To:
      return to_;
    case TAddressListId::CC:
      return cc_;
    case TAddressListId::BCC:
      return bcc_;
    case TAddressListId::Book:
      break;
  }
  return book_;
}

const TAddressListBox& TSelectAddresses::List(TAddressListId id) const {
  // The cast only lets both versions share one lookup; Box changes nothing and the result is const
  // again.
  return const_cast<TSelectAddresses*>(this)->Box(id);
}

void TSelectAddresses::SetBook(const TAddressList& entries) {
  SetItems(book_, std::vector<std::string>(entries.begin(), entries.end()));
}

bool TSelectAddresses::LoadBook() {
  std::ifstream in(book_path_, std::ios::binary);
  struct stat st {};
  // Opening a directory for reading can succeed on some systems, so the file type is tested as
  // well.
  if (!in || ::stat(book_path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    book_unreadable_ = true;
    messages_.ShowError("Cannot read the address book " + book_path_);
    SetBook({});
    return false;
  }
  TAddressList entries;
  std::string line;
  while (std::getline(in, line)) {
    // Cuts at the first CR, so files with CR LF line ends load without it; with no CR, find gives
    // npos and the whole line stays.
    const std::string_view entry = TrimBlanks(std::string_view(line).substr(0, line.find('\r')));
    if (!entry.empty()) entries.emplace(entry);
  }
  book_unreadable_ = false;
  SetBook(entries);
  return true;
}

void TSelectAddresses::Populate() {
  modal_result_ = TModalResult::None;
  if (!HasBookFile()) return;
  struct stat st {};
  // lstat does not follow links, so a dangling link counts as an existing book: LoadBook then
  // reports it and blocks saving, instead of a search being offered.
  if (::lstat(book_path_.c_str(), &st) == 0) {
    LoadBook();
    Changed();
    return;
  }
  SetBook({});
  if (!messages_.AskYesNo(text::kEmptyBookQuestion)) {
    Changed();
    return;
  }
  // The window must be visible and redrawn before Harvest, which does not return until the search
  // ends. The book found here is not written yet; that happens at the next SaveBook, for instance
  // on closing.
  visible_ = true;
  caption_ = text::kLoadingCaption;
  Changed();
  TAddressList found;
  Harvest(found);
  SetBook(found);
  caption_ = text::kSelectCaption;
  visible_ = false;
  Changed();
}

// Runs the search, redrawing and letting window events through on every status report. An
// Exception is shown and ends here, so callers go on with whatever found holds and can restore
// their window state.
void TSelectAddresses::Harvest(TAddressList& found) {
  try {
    HarvestAddresses(
        [this](const std::string& status) {
          progress_ = status;
          Changed();
          view_.ProcessMessages();
        },
        finder_, found);
  } catch (const Exception& e) {
    progress_.clear();
    messages_.ShowError(e.what());
  }
}

void TSelectAddresses::SetRecipients(std::vector<std::string> to, std::vector<std::string> cc,
                                     std::vector<std::string> bcc) {
  SetItems(to_, std::move(to));
  SetItems(cc_, std::move(cc));
  SetItems(bcc_, std::move(bcc));
  Changed();
}

// Copies the entries: the book keeps its items and selection, and an address already in the target
// is added again. Items and flags grow together.
void TSelectAddresses::AddAddrs(TAddressListId target) {
  if (target == TAddressListId::Book) return;
  TAddressListBox& list = Box(target);
  for (std::size_t i = 0; i < book_.items.size(); ++i)
    if (book_.selected[i]) {
      list.items.push_back(book_.items[i]);
      list.selected.push_back(false);
    }
  if (!typed_.empty()) {
    list.items.push_back(typed_);
    list.selected.push_back(false);
    typed_.clear();
  }
  Changed();
}

void TSelectAddresses::DeleteSelected(TAddressListId id) {
  TAddressListBox& box = Box(id);
  // Going backwards, an erase shifts only entries already visited, so no index is skipped.
  for (std::size_t i = box.items.size(); i-- > 0;)
    if (box.selected[i]) {
      box.items.erase(box.items.begin() + static_cast<std::ptrdiff_t>(i));
      box.selected.erase(box.selected.begin() + static_cast<std::ptrdiff_t>(i));
    }
  Changed();
}

void TSelectAddresses::SetSelected(TAddressListId id, const std::vector<bool>& selected) {
  TAddressListBox& box = Box(id);
  // Missing flags count as unselected and surplus ones are ignored, so the flag count stays equal
  // to the item count.
  for (std::size_t i = 0; i < box.selected.size(); ++i) box.selected[i] = i < selected.size() && selected[i];
}

void TSelectAddresses::SetSelectAddr(const std::string& typed) {
  typed_ = typed;
  book_multi_ = false;
  book_.selected.assign(book_.items.size(), false);
  if (!typed.empty())
    for (std::size_t i = book_.items.size(); i-- > 0;)
      if (StartsWithText(book_.items[i], typed)) {
        book_.selected[i] = true;
        break;
      }
  Changed();
}

void TSelectAddresses::BookMousePress() {
  if (book_multi_) return;
  book_multi_ = true;
  Changed();
}

void TSelectAddresses::RemoveFromList() {
  DeleteSelected(TAddressListId::Book);
  SaveBook();
}

void TSelectAddresses::GetAddresses() {
  // Starting from the present book makes the search or scan add to it instead of replacing it.
  TAddressList found(book_.items.begin(), book_.items.end());
  if (messages_.AskYesNo(text::kSearchQuestion)) {
    // Harvest lets window events run, so the window is shown as disabled until the search is over.
    enabled_ = false;
    Changed();
    Harvest(found);
    enabled_ = true;
  } else if (const std::optional<std::string> file = view_.ChooseFile(text::kOpenFileTitle, text::kOpenFileFilter)) {
    if (!ScanFileForAddresses(*file, found, false)) messages_.ShowError("Cannot read the file " + *file);
  }
  SetBook(found);
  Changed();
  SaveBook();
}

void TSelectAddresses::Ok() { Close(TModalResult::Ok); }
void TSelectAddresses::Cancel() { Close(TModalResult::Cancel); }

// The result stands even when saving fails, and it is set before Changed so that the form can see
// it.
void TSelectAddresses::Close(TModalResult result) {
  modal_result_ = result;
  SaveBook();
  Changed();
}

bool TSelectAddresses::SaveBook() {
  if (!HasBookFile()) return true;
  // LoadBook has already shown the error, so this refuses silently; writing now would replace the
  // unreadable file with a book that lacks its entries.
  if (book_unreadable_) return false;
  try {
    WriteLinesToFile(book_.items, book_path_);
    return true;
  } catch (const Exception& e) {
    messages_.ShowError("Cannot save the address book " + book_path_ + "\r\n" + e.what());
    return false;
  }
}

}  // namespace tesser
