// The pages' enter and exit handlers and their buttons.
#include <algorithm>

#include "manager/ClientContext.h"
#include "manager/ClientStore.h"
#include "manager/DetectAllClients.h"
#include "manager/DriveList.h"
#include "manager/MailClientRecord.h"
#include "platform/AsciiText.h"
#include "setup/RtfText.h"
#include "setup/SetupController.h"
#include "setup/SetupFolders.h"

namespace tesser {

// Does the work of the wizard's pages as they are entered, left and clicked: Enter and Exit pick a
// page's handler, and the handlers pass their results on through model_ and a few private fields.
// The drives settled on Page28 are searched on Page7, the reply addresses found there fill the
// list on Page11, and leaving Page12 turns the answers into the summary. Handlers steer the walk
// with Activate, pass_on_ and move_allowed_. Page2 may branch to OverWrite, whose two buttons
// choose between migrating and a new installation.
void TSetupController::Enter(TPage page) {
  switch (page) {
    case TPage::Page2: TabSheet2Enter(); break;
    case TPage::Page28: TabSheet28Enter(); break;
    case TPage::Page7: TabSheet7Enter(); break;
    case TPage::Page8: TabSheet8Enter(); break;
    case TPage::Page11: TabSheet11Enter(); break;
    case TPage::Page12: TabSheet12Enter(); break;
    case TPage::OverWrite: TabSheetOVERWriteEnter(); break;
    case TPage::Page15: TabSheet15Enter(); break;
    case TPage::Page16: TabSheet16Enter(); break;
    case TPage::Page19: TabSheet19Enter(); break;
    default: EnterNetworkPage(page); break;
  }
}

// The cases differ from those of Enter: Page7, Page8 and OverWrite, for instance, have enter work
// only, so leaving them reaches ExitNetworkPage. A page given an exit handler needs its own case
// here, or that handler is not run by Exit.
void TSetupController::Exit(TPage page) {
  switch (page) {
    case TPage::Page1: TabSheet1Exit(); break;
    case TPage::Page25: TabSheet25Exit(); break;
    case TPage::Page2: TabSheet2Exit(); break;
    case TPage::Page5: TabSheet5Exit(); break;
    case TPage::Page6: TabSheet6Exit(); break;
    case TPage::Page6a: TabSheet6aExit(); break;
    case TPage::Page28: TabSheet28Exit(); break;
    case TPage::Page9: TabSheet9Exit(); break;
    case TPage::Page10: TabSheet10Exit(); break;
    case TPage::Page11: TabSheet11Exit(); break;
    case TPage::Page12: TabSheet12Exit(); break;
    default: ExitNetworkPage(page); break;
  }
}

void TSetupController::TabSheet1Exit() { model_.PrevEnabled = true; }

void TSetupController::TabSheet25Exit() { model_.PrevEnabled = true; }

void TSetupController::TabSheet2Enter() {
  std::string text;
  // The file name is appended as it stands, so SetupFolder must already end with a separator. When
  // the read fails, the licence text in the model stays as it was.
  if (ReadRtfFile(env_.SetupFolder + "License.rtf", text)) model_.License = text;
  model_.NextCaption = "&Accept";
}

void TSetupController::TabSheet2Exit() {
  model_.NextCaption = "&Next";
  // Set again on each exit because OkMigrateClick clears it; someone who chose migration and then
  // came back through Page2 starts from new keys again.
  new_keys_ = true;
  // Either finding leads to the migration page, where OkMigrateClick or NewInstallClick settles
  // how the walk goes on.
  if (old_version_found_ || same_line_update_) Activate(TPage::OverWrite);
}

void TSetupController::TabSheet5Exit() { model_.SoftwareLocation = WithOneSeparator(model_.SoftwareLocation); }

void TSetupController::TabSheet6Exit() {
  model_.DataLocation = WithOneSeparator(model_.DataLocation);
  // The shared folder follows the personal one, which gives it a value in walks without Page6a.
  // Where Page6a does follow, its exit handler works on this value or on the one chosen there, and
  // leaving Page6 once more sets it back to the data folder.
  model_.SharedDataLocation = model_.DataLocation;
}

void TSetupController::TabSheet6aExit() {
  model_.SharedDataLocation = WithOneSeparator(model_.SharedDataLocation);
}

// With at most one drive there is nothing to choose, so the drives are taken as listed and
// pass_on_ is set; with two or more, the choices are built afresh on each entry.
void TSetupController::TabSheet28Enter() {
  std::vector<std::string> roots;
  ListSearchDrives(roots, env_.Drives);
  if (roots.size() <= 1) {
    search_drives_ = roots;
    // TabSheet28Exit takes an empty DriveCheck as "keep search_drives_". Choices left from an
    // earlier entry would replace the drives just stored.
    model_.DriveCheck.clear();
    pass_on_ = true;
    return;
  }
  model_.DriveCheck = DriveChoices(roots, env_.Drives);
}

void TSetupController::TabSheet28Exit() {
  if (!model_.DriveCheck.empty()) search_drives_ = ChosenDrives(model_.DriveCheck);
}

void TSetupController::TabSheet7Enter() {
  // The buttons stay off while detection runs, since the progress callback hands control to
  // on_change_ in the middle of it. Each way out of this method has to call SetButtons(true)
  // again.
  SetButtons(false);
  model_.DetectCaption = "Not Started";
  // The records go to the staging folder's WS.INI, never beside the set-up program: its medium may be
  // read-only, and a file left there by an earlier run would carry its records over.
  TClientContext context(env_.StagingFolder, env_.Drives, env_.StagingFolder);
  // The drives must be in the context before DetectAllClients is called with it.
  context.SearchDrives() = search_drives_;
  std::vector<TSoftwareItem> found;
  try {
    // Emptied before each run, so addresses from an earlier detection do not reach the list on
    // Page11.
    reply_addresses_.clear();
    DetectAllClients(
        context, env_.EngineUi ? *env_.EngineUi : HeadlessEngineUi(),
        [this](std::string_view caption) {
          model_.DetectCaption = std::string(caption);
          if (on_change_) on_change_();
        },
        reply_addresses_);
    // Records are numbered from 1 and read until one fails to load or has no software name. A gap
    // therefore ends the list: with records 1, 2 and 4, only the first two are shown.
    for (int n = 1;; ++n) {
      TMailClientRecord record;
      if (!LoadClientRecord(env_.StagingFolder, record, n)) break;
      const std::string software = record.Software.str();
      const std::string name = record.Name.str();
      if (software.empty()) break;
      // Software "Calypso" with the name "Work" is shown as "Calypso (Work)", and without a name
      // as "Calypso". HasCalypsoAccount searches this text, so a change of its form must keep the
      // software name in it. Each program starts ticked.
      found.push_back({name.empty() ? software : software + " (" + name + ")", true});
    }
  } catch (const std::exception& e) {
    // Nothing usable was found: the way on stays closed until detection runs again.
    SetButtons(true);
    model_.NextEnabled = false;
    env_.Prompts->Message("The mail programs found cannot be recorded in " + context.SettingsFile() + ":\n" +
                          e.what());
    return;
  }
  // The list is replaced only after the whole loop has succeeded; an exception leaves the previous
  // SoftwareList in place.
  model_.SoftwareList = std::move(found);
  SetButtons(true);
  pass_on_ = true;
}

void TSetupController::TabSheet8Enter() {
  model_.PrevEnabled = true;
  model_.NextEnabled = true;
}

void TSetupController::TabSheet9Exit() {
  // Once enough samples are held, going through this page again leaves the buttons alone.
  // Otherwise both are closed until MouseScribbleMouseMove has its samples and opens them.
  if (model_.SampleCount >= kSampleCount) return;
  model_.PrevEnabled = false;
  model_.NextEnabled = false;
  model_.ProgressVisible = true;
  model_.PercentLabel = "0% complete";
  model_.PercentVisible = true;
}

// Each move adds one sample until kSampleCount is reached. The closing steps below run on the move
// after the last sample, so kSampleCount + 1 moves are needed before Next opens; later moves only
// set the same values again.
void TSetupController::MouseScribbleMouseMove(int x, int y) {
  if (model_.SampleCount < kSampleCount) {
    // Progress and label take the count before this sample is added, so the first move shows 0.
    model_.Progress = model_.SampleCount;
    model_.PercentLabel = std::to_string(model_.SampleCount) + "% complete";
    model_.Dots.push_back({x, y});
    // Positions may be negative when the pointer is captured outside the image.
    const int column = ((x % 16) + 16) % 16;
    const int row = ((y % 16) + 16) % 16;
    // The low four bits of each coordinate make one byte: x = 35 and y = -3 give column 3 and row
    // 13, so 3 * 16 + 13 = 61. The count is raised before it is used as index, so samples fill 1
    // to kSampleCount, entry 0 is not written here, and Samples needs kSampleCount + 1 entries.
    model_.Samples[static_cast<std::size_t>(++model_.SampleCount)] = static_cast<std::uint8_t>(column * 16 + row);
    return;
  }
  model_.ScribbleHint = "Now click the NEXT button to continue.";
  model_.PrevEnabled = true;
  model_.NextEnabled = true;
  model_.ProgressVisible = false;
  model_.ScribbleVisible = false;
  model_.ScribblePanel = "You have entered enough random data, click Next to Continue";
  model_.PercentLabel = "Click Next to Continue.";
}

void TSetupController::TabSheet10Exit() { model_.PercentVisible = false; }

void TSetupController::TabSheet11Enter() {
  model_.EmailAddrs.clear();
  for (const std::string& address : reply_addresses_)
    if (!address.empty()) model_.EmailAddrs.push_back(address);
  // An index of -1 means no selection. SetPrimeEnabled is kept in step with it wherever the list
  // or the selection changes.
  model_.EmailIndex = -1;
  model_.SetPrimeEnabled = false;
  // The first detected address is only a proposal; a primary address already chosen is kept.
  if (model_.PrimeEmail.empty() && !model_.EmailAddrs.empty()) model_.PrimeEmail = model_.EmailAddrs.front();
}

void TSetupController::AddEmailClick() {
  std::string address;
  if (!env_.Prompts->InputBox("Add Email Address", "Enter an Email Address", address)) return;
  auto& list = model_.EmailAddrs;
  if (std::any_of(list.begin(), list.end(), [&](const std::string& a) { return SameTextAscii(a, address); }))
    return;
  // The presence of "@" is the whole format check. Empty input ends here too, with the message.
  if (address.find('@') == std::string::npos) {
    model_.EmailIndex = -1;
    model_.SetPrimeEnabled = false;
    env_.Prompts->Message("The address must be in internet email format (joe@example.com)");
    return;
  }
  list.push_back(address);
  model_.EmailIndex = static_cast<int>(list.size()) - 1;
  model_.SetPrimeEnabled = true;
}

void TSetupController::Button4Click() {
  auto& list = model_.EmailAddrs;
  const int index = model_.EmailIndex;
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  // This comparison has to come before the erase, after which the same index names the following
  // address or none.
  if (model_.PrimeEmail == list[static_cast<std::size_t>(index)]) model_.PrimeEmail.clear();
  list.erase(list.begin() + index);
  const int size = static_cast<int>(list.size());
  // The selection stays at the same position, now holding the next address, or moves to the new
  // last one. Removing index 2 of three leaves size 2 and selects 1; removing the only address
  // gives -1, which also turns SetPrimeEnabled off.
  model_.EmailIndex = index < size ? index : size - 1;
  model_.SetPrimeEnabled = model_.EmailIndex >= 0;
}

void TSetupController::EmailAddrsClick(int index) {
  model_.EmailIndex = index >= 0 && index < static_cast<int>(model_.EmailAddrs.size()) ? index : -1;
  model_.SetPrimeEnabled = model_.EmailIndex >= 0;
}

void TSetupController::SetPrimeClick() {
  if (model_.EmailAddrs.empty()) {
    env_.Prompts->Message(
        "There are no emails listed. Please use the Add Address button to add email address to the list,\r\n "
        "then select a Primary Email Address");
  } else if (model_.EmailIndex < 0 || model_.EmailIndex >= static_cast<int>(model_.EmailAddrs.size())) {
    env_.Prompts->Message("Please Select an Email Address from the list on the left");
  } else {
    model_.PrimeEmail = model_.EmailAddrs[static_cast<std::size_t>(model_.EmailIndex)];
  }
}

void TSetupController::TabSheet11Exit() {
  if (!model_.PrimeEmail.empty()) return;
  env_.Prompts->Message("You must select a Primary Email Address from the list of Email Addresses");
  // A missing primary address is answered by activating Page10, which stands just before Page11 in
  // the standard list, and not by clearing move_allowed_ as TabSheet12Exit does.
  Activate(TPage::Page10);
}

void TSetupController::TabSheet12Enter() {
  // The literal "UserName" counts as a field nobody has filled in; a name typed earlier survives
  // coming back to the page.
  if (model_.UserName == "UserName") model_.UserName = env_.LogonName;
}

void TSetupController::TabSheet12Exit() {
  // Two empty passwords bring only a notice. They are equal, so they also pass the comparison
  // further down and the walk may go on.
  if (model_.NewPass.empty() && model_.ConfirmPass.empty())
    env_.Prompts->Message(
        "You have choosen not to password protect your TesserMail files.\r\nThis will not effect the security "
        "of the information you send,\r\nbut means that anyone with access to your computer will be able\r\nto "
        "use you TesserMail to read and send messages.");
  if (model_.UserName.empty()) {
    env_.Prompts->Message(
        "You have not entered a user name. A user name is required\r\nby TesserMail to operate properly. Please "
        "enter a user name.");
    model_.UserNameFocus = true;
    move_allowed_ = false;
    return;
  }
  if (model_.NewPass != model_.ConfirmPass) {
    env_.Prompts->Message(
        "The New Password and Confirm Password that you entered are not the same.\r\nPlease re-type the "
        "password and confirm password making sure\r\nthat they are the same");
    move_allowed_ = false;
    return;
  }
  model_.NextCaption = "&Continue";
  // Built after both checks, since the summary prints the user name and must show the values the
  // walk goes on with.
  model_.InstallSet = SummaryLines();
  if (HasCalypsoAccount()) env_.Prompts->CalyTimeout();
  model_.InstallSetVisible = true;
}

bool TSetupController::HasCalypsoAccount() const {
  const std::string_view letterbox = CalypsoFamilyLabel(2);
  // Only ticked programs count, and the match is a case-sensitive search anywhere in the shown
  // text, so an account name after the program does not hinder it.
  return std::any_of(model_.SoftwareList.begin(), model_.SoftwareList.end(), [&](const TSoftwareItem& item) {
    return item.ticked && (item.text.find("Calypso") != std::string::npos ||
                           item.text.find(letterbox) != std::string::npos);
  });
}

// The ordinary buttons are closed because the way on from here is chosen with the page's own,
// OkMigrateClick and NewInstallClick.
void TSetupController::TabSheetOVERWriteEnter() { SetButtons(false); }

void TSetupController::OkMigrateClick() {
  new_keys_ = false;
  if (same_line_update_) {
    // A same-line update goes straight to Page14 and never leaves Page12, so the summary and the
    // "&Continue" caption that TabSheet12Exit would supply are set here.
    Overwritepages();
    Activate(TPage::Page14);
    model_.InstallSet = {"TesserMail Installation",
                         "---------------------------",
                         "Type = " + product_.Installer,
                         "Version = " + product_.Release,
                         "Updating From = " + installed_version_,
                         " ",
                         "Install Software Directory = " + model_.SoftwareLocation,
                         "Data Directory = " + model_.DataLocation,
                         "Program Group = " + model_.ProgGroupName};
    model_.InstallSetVisible = true;
    model_.NextCaption = "&Continue";
    model_.NextEnabled = true;
    model_.ExitEnabled = true;
  } else {
    // The previous generation's walk starts on its first page, the migration page not being in it.
    OldVersionpages();
    Activate(TPage::Page3);
    SetButtons(true);
  }
  // Button handlers run the enter work of the page they activate themselves. It comes last, so
  // that page's handler can still change the buttons set above.
  Enter(active_);
}

void TSetupController::NewInstallClick() {
  const auto two = std::find(page_list_.begin(), page_list_.end(), TPage::Page2);
  // Goes to whatever follows Page2 in the current list: Page3 in the standard one, Page27 in the
  // network one. If Page2 is absent, or is last or followed by the end mark, the active page
  // stays.
  if (two != page_list_.end() && two + 1 != page_list_.end() && *(two + 1) != TPage::End) Activate(*(two + 1));
  new_keys_ = true;
  SetButtons(true);
  Enter(active_);
}

// A save dialog serves as folder chooser: file_name is only its suggestion, and just the folder of
// the answer is kept. Cancel or an empty answer leaves the folder unchanged.
void TSetupController::Browse(std::string& folder, std::string_view title, std::string_view file_name) {
  const auto chosen = env_.Prompts->SaveFileName(title, file_name, folder);
  if (chosen && !chosen->empty()) folder = FolderOfFile(*chosen);
}

void TSetupController::Button1Click() {
  Browse(model_.SoftwareLocation, "Select location for the TesserMail Program Files.", "TesserMail.exe");
}

void TSetupController::Button2Click() {
  Browse(model_.DataLocation, "Select Location for the TesserMail Data Files.", "TesserMail.Dat");
}

void TSetupController::Button6Click() {
  Browse(model_.SharedDataLocation, "Select Location for the TesserMail Data Files.", "TesserMail.Dat");
}

std::vector<std::string> TSetupController::SummaryLines() const {
  std::vector<std::string> lines{"TesserMail Installation",
                                 "---------------------------",
                                 "Type = " + product_.Installer,
                                 "Version = " + product_.Release,
                                 " ",
                                 "Install Software Directory = " + model_.SoftwareLocation,
                                 "Personal Data Directory = " + model_.DataLocation};
  if (product_.RunType == 2) lines.push_back("Shared Data Directory = " + model_.SharedDataLocation);
  // The blanks are written as std::string because a braced list in a range-for needs elements of
  // one type.
  for (const std::string& line : {"Program Group = " + model_.ProgGroupName, std::string(" "),
                                  "User Name  = " + model_.UserName, std::string(" ")})
    lines.push_back(line);
  // Mail programs and addresses are listed for the desktop installation and for RunType 2 as
  // business desktop; the remaining network products get their own lines from NetworkSummaryLines.
  if (product_.RunType != 2 || business_desktop_) {
    for (const char* line : {"Email Software", "--------------", " "}) lines.emplace_back(line);
    for (const TSoftwareItem& item : model_.SoftwareList)
      if (item.ticked) lines.push_back(item.text);
    for (const char* line : {" ", "Users Email Address", "-------------------", " "}) lines.emplace_back(line);
    for (const std::string& address : model_.EmailAddrs) lines.push_back(address);
  } else {
    NetworkSummaryLines(lines);
  }
  return lines;
}

}  // namespace tesser
