#pragma once
// TSelectAddresses: the address window without its widgets. The user picks To, CC and BCC recipients
// from the viewer's address book or types them; the book can be filled by the harvester (Getaddrs.h).
// The book lives in addlist.txt in the program folder, one address per line, sorted and kept once
// ignoring ASCII case; it is written whole and renamed into place. A window made over a given list of
// entries (the mail provider's address book) has no file and saves nothing.
//
// The form (viewer/ui/SelectAddressesForm.h) shows the state below, hands every user action to the
// matching operation and redraws when told; questions go through the viewer's message service.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "manager/FileFind.h"
#include "viewer/Getaddrs.h"
#include "viewer/ViewerMessages.h"

namespace tesser {

inline constexpr char kAddressBookFileName[] = "addlist.txt";

// The list boxes of the window: the book and the three recipient lists.
enum class TAddressListId { Book, To, CC, BCC };

struct TAddressListBox {
  std::vector<std::string> items;
  std::vector<bool> selected;  // one flag per item
};

// What the window asks of its form.
class ISelectAddressesView {
 public:
  virtual ~ISelectAddressesView() = default;
  // The state changed: draw it again.
  virtual void StateChanged() = 0;
  // Lets the window system run during a long search.
  virtual void ProcessMessages() {}
  // The open dialog; nullopt when the user cancels it.
  virtual std::optional<std::string> ChooseFile(const std::string& title, const std::string& filter) = 0;
};

class TSelectAddresses {
 public:
  enum class TModalResult { None, Ok, Cancel };

  // The book in book_path (kAddressBookFileName in the program folder for the viewer).
  TSelectAddresses(IViewerMessages& messages, ISelectAddressesView& view, std::string book_path);
  // Over fixed entries, with no file behind them.
  TSelectAddresses(IViewerMessages& messages, ISelectAddressesView& view, std::vector<std::string> entries);

  // The harvester's finder; tests give it a drive table.
  TFileFind& FileFind1() { return finder_; }
  bool HasBookFile() const { return !book_path_.empty(); }
  const std::string& BookPath() const { return book_path_; }

  // --- State the form shows ---------------------------------------------------------------------------
  const std::string& Caption() const { return caption_; }
  const std::string& Progress() const { return progress_; }
  const std::string& SelectAddr() const { return typed_; }
  bool Visible() const { return visible_; }
  bool Enabled() const { return enabled_; }
  // Multiple selection in the book (after a mouse press in it), else single selection.
  bool BookMultiSelect() const { return book_multi_; }
  const TAddressListBox& List(TAddressListId id) const;
  TModalResult ModalResult() const { return modal_result_; }

  // --- Operations -------------------------------------------------------------------------------------
  // The window is about to be shown modally: no result yet.
  void BeginModal() { modal_result_ = TModalResult::None; }
  // Loads the book from its file; without the file asks whether to search the computer (No: an empty
  // book; Yes: the window shows while the harvester fills the book).
  void Populate();
  // Empties the three recipient lists and fills them with the given entries.
  void SetRecipients(std::vector<std::string> to, std::vector<std::string> cc, std::vector<std::string> bcc);
  // "TO: >", "CC:>", "BCC:>": the selected book entries and a non-empty typed text join the target list;
  // the typed text is emptied.
  void AddAddrs(TAddressListId target);
  // The Delete key in a list box: its selected entries go.
  void DeleteSelected(TAddressListId id);
  // The user selected or unselected entries of a list box.
  void SetSelected(TAddressListId id, const std::vector<bool>& selected);
  // Typing in the name field: single selection, and the last book entry beginning with the text
  // (ignoring case) selected; none for an empty text.
  void SetSelectAddr(const std::string& text);
  // A mouse press in the book.
  void BookMousePress();
  // "Remove From List": the selected book entries go and the book is saved.
  void RemoveFromList();
  // "Get Addresses": the computer is searched, or one chosen file scanned, and what is found joins the
  // book, which is saved.
  void GetAddresses();
  // "OK" and "Cancel": the window closes with that result; the book is saved either way.
  void Ok();
  void Cancel();

  // Writes the book to its file; an error naming the file when that fails. False then.
  bool SaveBook();

 private:
  TAddressListBox& Box(TAddressListId id);
  // Loads the file; false (with an error shown) when it exists but cannot be read.
  bool LoadBook();
  void SetBook(const TAddressList& entries);
  void Close(TModalResult result);
  void Harvest(TAddressList& found);
  void Changed() { view_.StateChanged(); }

  IViewerMessages& messages_;
  ISelectAddressesView& view_;
  std::string book_path_;
  TFileFind finder_;
  std::string caption_;
  std::string progress_;
  std::string typed_;
  bool visible_ = false;
  bool enabled_ = true;
  bool book_multi_ = true;
  TAddressListBox book_;
  TAddressListBox to_;
  TAddressListBox cc_;
  TAddressListBox bcc_;
  TModalResult modal_result_ = TModalResult::None;
  // A book file that could not be read is never written over.
  bool book_unreadable_ = false;
};

// The texts of the window.
namespace select_addresses_text {
inline constexpr char kCaption[] = "TesserMail Addresses";
inline constexpr char kLoadingCaption[] = "Loading Email Addresses";
inline constexpr char kSelectCaption[] = "Select who you wish to send your Message to:";
inline constexpr char kEmptyBookQuestion[] =
    "There are no Email Addresses in the TesserMail Mail Viewer Address book!\r\n"
    "Do you want to search the computer for Email Addresses";
inline constexpr char kSearchQuestion[] = "Do you want to search the computer for Email Addresses";
inline constexpr char kOpenFileTitle[] = "Open File to extract Email Addresses";
inline constexpr char kOpenFileFilter[] = "Any File|*.*";
}  // namespace select_addresses_text

}  // namespace tesser
