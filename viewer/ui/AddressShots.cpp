/*
 * Fills the address window and the mail dialogs with sample data and hands each one to the shooter
 * under a fixed picture name. No dialog is executed, so nothing here waits for a user. Each block
 * keeps its sample data in scope until its pictures are taken, and the message box stands outside
 * the blocks because both address windows refer to it.
 */
#include "viewer/ui/AddressShots.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "viewer/ui/ViewerMessageBox.h"
#include "viewer/ui/MapiDialogs.h"
#include "viewer/ui/SelectAddressesForm.h"

namespace tesser {

void ShootAddressWindows(TShooter& shooter) {
  TViewerMessageBox messages;
  {
    QTemporaryDir program;
    const std::string book = (program.path() + QStringLiteral("/addlist.txt")).toStdString();
    // The unnamed stream closes at the end of this statement, so the list is completely written
    // before the form is given its path. Binary mode keeps the "\r\n" endings as they stand.
    std::ofstream(book, std::ios::binary) << "ann.smith@example.org\r\nbob@example.net\r\n"
                                             "carol.jones@example.com\r\njoe@example.org\r\njohn@example.org\r\n";
    TSelectAddressesForm form(messages, book);
    form.Controller().Populate();
    form.Controller().SetRecipients({"\"Ann Smith\" <ann.smith@example.org>"}, {"bob@example.net"}, {});
    form.Controller().SetSelectAddr("jo");
    shooter.Shoot(form, "postglass_addresses");
  }
  {
    TMapiLogonDialog logon("Home");
    shooter.Shoot(logon, "postglass_mapi_logon");
    TMapiResolveDialog resolve("Al", {{"Alice Example", "alice@example.com"}, {"Albert Other", "albert@example.org"}});
    shooter.Shoot(resolve, "postglass_mapi_resolve");
  }
  {
    // The MAPI structures take non-const char pointers, hence the casts; the literals behind them
    // must not be written to. The second recipient has no name, which pictures the address-only
    // case.
    MapiRecipDesc recips[] = {
        {0, MAPI_TO, const_cast<char*>("Alice Example"), const_cast<char*>("alice@example.com"), 0, nullptr},
        {0, MAPI_CC, nullptr, const_cast<char*>("bob@example.net"), 0, nullptr}};
    // A position of -1 is how Simple MAPI marks an attachment that has no place within the text.
    MapiFileDesc files[] = {{0, 0, static_cast<MAPI_ULONG>(-1), const_cast<char*>("/tmp/minutes.pdf"),
                             const_cast<char*>("minutes.pdf"), nullptr}};
    MapiMessage message{};
    message.lpszSubject = const_cast<char*>("Minutes of Monday");
    message.lpszNoteText = const_cast<char*>("Hello Alice,\r\n\r\nthe minutes are attached.\r\n");
    // The dialog walks the arrays by these counts, so they must match the array lengths.
    message.nRecipCount = 2;
    message.lpRecips = recips;
    message.nFileCount = 1;
    message.lpFiles = files;
    TMapiSendDialog send(message);
    shooter.Shoot(send, "postglass_mapi_send");
  }
  {
    TSelectAddressesForm book(messages, std::vector<std::string>{"\"Alice Example\" <alice@example.com>",
                                                                 "\"Bob Builder\" <bob@example.net>"});
    book.Controller().SetRecipients({"\"Bob Builder\" <bob@example.net>"}, {}, {});
    shooter.Shoot(book, "postglass_mapi_address");
  }
}

}  // namespace tesser
