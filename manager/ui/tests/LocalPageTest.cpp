/*
 * Tests the page that edits local proxy mappings, ports, gateway options and access lists in
 * WS.INI. A test writes the file as text, lets the page load it, changes the controls and reads
 * the file back through a fresh IniFile. A mapping is spread over several sections, with the local
 * side as key in OutMapServer, SendType and ETRNString and the remote side as key in InMapServer.
 * Storing or deleting one must therefore keep these sections in step. The page remembers the key
 * it loaded, so that it can find the old entries after an edit.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <fstream>
#include <iterator>

#include "engine/tests/FakeEngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/AllowFrm.h"
#include "manager/ui/LocalPage.h"
#include "platform/IniFile.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

class LocalPageTest : public ::testing::Test {
 protected:
  // Binary mode keeps the line ends as given, and opening the file this way replaces its former
  // content.
  void Write(const std::string& text) const { std::ofstream(dir_ / "WS.INI", std::ios::binary) << text; }
  std::string Text() const {
    std::ifstream in(dir_ / "WS.INI", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Opened anew for each check, so the checks see what has reached the disk.
  IniFile Ini() const { return IniFile(dir_ / "WS.INI"); }
  // Shows the page on the mapping of the key.
  void Show(const QString& key) {
    // Reloads the list from the file before looking for the key. Setting the current item is
    // followed by an explicit ProxyListClick, which loads the mapping into the edit fields.
    page_.ProxyClick();
    const auto found = page_.ProxyList->findItems(key, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    page_.ProxyList->setCurrentItem(found.first());
    page_.ProxyListClick();
  }

  testing::TempDir dir_;
  testing::FakeEngineUi ui_;
  // Declared last, because it is built from the folder and the scripted user interface and must be
  // destroyed before them.
  TLocalPage page_{dir_ / "WS.INI", ui_};
};

// The first mapping has no ports and no options; the second has both ports, a SendType value and
// an ETRN line.
constexpr char kTwoMappings[] =
    "[OutMapServer]\n127.0.2.1=pop.example.com\n127.0.1.3:2525=smtp.example.com:25\n"
    "[InMapServer]\npop.example.com=127.0.2.1\nsmtp.example.com:25=127.0.1.3:2525\n"
    "[SendType]\n127.0.1.3:2525=20\n[ETRNString]\n127.0.1.3:2525=ETRN example.com\n";

TEST_F(LocalPageTest, AMappingShowsItsSidesAndStoresBackTheSameEntries) {
  Write(kTwoMappings);
  page_.ProxyClick();
  EXPECT_EQ(page_.ProxyList->count(), 2);
  EXPECT_EQ(page_.RememberedKey(), "127.0.2.1");  // the first entry is shown
  // An address stored without a port is shown with ALL, on the local and on the remote side.
  EXPECT_EQ(page_.LocalPort->currentText(), "ALL");
  EXPECT_EQ(page_.RemotePort->text(), "ALL");

  Show("127.0.1.3:2525");
  EXPECT_EQ(page_.LocalProxy->text(), "127.0.1.3");
  EXPECT_EQ(page_.LocalPort->currentText(), "2525");
  EXPECT_EQ(page_.RemoteProxy->text(), "smtp.example.com");
  EXPECT_EQ(page_.RemotePort->text(), "25");
  EXPECT_EQ(page_.AdditionalSMTP->text(), "ETRN example.com");
  const std::vector<bool> options{page_.SendType->isChecked(), page_.ClientRelease->isChecked(),
                                  page_.ClientHold->isChecked(), page_.DNSDelivery->isChecked(),
                                  page_.DisablePassThru->isChecked()};
  // The stored value 20 ticks ClientHold and DisablePassThru. Ticking ClientRelease below adds 2,
  // which gives the 22 checked after the update.
  EXPECT_EQ(options, (std::vector<bool>{false, false, true, false, true}));
  // Loading a mapping sets the same controls a user would, but must not count as an edit.
  EXPECT_FALSE(page_.UpdateProxy->isEnabled());
  EXPECT_FALSE(page_.ResetProxy->isEnabled());

  page_.ClientRelease->click();
  EXPECT_TRUE(page_.UpdateProxy->isEnabled());
  page_.UpdateProxy->click();
  EXPECT_FALSE(page_.UpdateProxy->isEnabled());
  EXPECT_EQ(Ini().ReadString("OutMapServer", "127.0.1.3:2525", ""), "smtp.example.com:25");
  EXPECT_EQ(Ini().ReadString("InMapServer", "smtp.example.com:25", ""), "127.0.1.3:2525");
  EXPECT_EQ(Ini().ReadInteger("SendType", "127.0.1.3:2525", -1), 22);
  EXPECT_EQ(Ini().ReadString("ETRNString", "127.0.1.3:2525", ""), "ETRN example.com");
  // The update replaced the entry in place, so there are still two.
  EXPECT_EQ(Ini().ReadSection("OutMapServer").size(), 2u);
}

TEST_F(LocalPageTest, PortAllStoresTheAddressWithoutAPort) {
  Write(kTwoMappings);
  Show("127.0.1.3:2525");
  page_.LocalPort->setCurrentIndex(page_.LocalPort->findText("ALL"));
  page_.UpdateProxyClick();
  EXPECT_EQ(Ini().ReadSectionValues("OutMapServer"),
            (Strings{"127.0.2.1=pop.example.com", "127.0.1.3=smtp.example.com:25"}));
  EXPECT_EQ(Ini().ReadSectionValues("InMapServer"),
            (Strings{"pop.example.com=127.0.2.1", "smtp.example.com:25=127.0.1.3"}));
}

TEST_F(LocalPageTest, AClearedLocalAddressLosesNothingAndStaysPending) {
  Write(kTwoMappings);
  Show("127.0.1.3:2525");
  const std::string before = Text();
  page_.LocalProxy->clear();
  // The change handler is called by the test itself, to mark the edit as pending.
  page_.LocalProxyChange();
  page_.UpdateProxyClick();
  // Without a local address there is no key to store under, so the file must stay the same byte
  // for byte, with the old mapping still in it.
  EXPECT_EQ(Text(), before);
  EXPECT_TRUE(page_.UpdateProxy->isEnabled());
  EXPECT_EQ(page_.RememberedKey(), "127.0.1.3:2525");
}

TEST_F(LocalPageTest, AddProxyWaitsForThePendingEditThenMakesANewMapping) {
  Write(kTwoMappings);
  Show("127.0.2.1");
  page_.RemoteProxy->setText("other.example.com");
  page_.LocalProxyChange();
  page_.AddProxyClick();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].Text,
            "You must complete updating the current settings before adding a new address");
  // The refused addition leaves the pending edit and its mapping on the page.
  EXPECT_EQ(page_.RememberedKey(), "127.0.2.1");

  page_.ResetProxy->click();
  EXPECT_EQ(page_.RemoteProxy->text(), "pop.example.com");
  page_.AddProxyClick();
  // An empty remembered key stands for a mapping that is not stored yet, so the update below adds
  // an entry and replaces none.
  EXPECT_EQ(page_.RememberedKey(), "");
  EXPECT_EQ(page_.LocalProxy->text(), "");
  page_.LocalProxy->setText("127.0.2.5");
  page_.RemoteProxy->setText("imap.example.com");
  page_.RemotePort->setText("993");
  page_.LocalProxyChange();
  page_.UpdateProxyClick();
  EXPECT_EQ(Ini().ReadString("OutMapServer", "127.0.2.5", ""), "imap.example.com:993");
  EXPECT_EQ(Ini().ReadString("InMapServer", "imap.example.com:993", ""), "127.0.2.5");
  EXPECT_EQ(Ini().ReadString("OutMapServer", "127.0.2.1", ""), "pop.example.com");  // untouched
}

TEST_F(LocalPageTest, DeleteProxyAsksAndRemovesBothEntries) {
  Write(kTwoMappings);
  Show("127.0.2.1");
  ui_.yes_no_answers.push_back(false);
  page_.DeleteProxyClick();
  // After the answer No both entries are still there.
  EXPECT_EQ(Ini().ReadSection("OutMapServer").size(), 2u);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].Text,
            "Do you want to remove the connection 127.0.2.1\r\nYou will no longer be able to connect to "
            "TesserMail on this connection");

  Show("127.0.2.1");
  ui_.yes_no_answers.push_back(true);
  page_.DeleteProxyClick();
  EXPECT_EQ(Ini().ReadSection("OutMapServer"), (Strings{"127.0.1.3:2525"}));
  // The reverse entry goes too; otherwise pop.example.com would still point to the removed local
  // address.
  EXPECT_EQ(Ini().ReadSection("InMapServer"), (Strings{"smtp.example.com:25"}));
  EXPECT_EQ(page_.ProxyList->count(), 1);
}

TEST_F(LocalPageTest, PortsStoreAndTheGatewayOptionsFollowDecryptInbound) {
  Write("[Workstation]\nSMTPGateway=1\nIMAP=1143\nEnableIMAP=1\n");
  page_.ProxyClick();
  // The file gives no SMTP port and no DNS timeout, so 25 and 30 are the page's defaults.
  EXPECT_EQ(page_.SMTPPort->text(), "25");
  EXPECT_TRUE(page_.SMTPGateway->isChecked());
  EXPECT_EQ(page_.DNStimeout->value(), 30);
  QStringList choices;
  for (int i = 0; i < page_.LocalPort->count(); ++i) choices << page_.LocalPort->itemText(i);
  // The choices are ALL and the ports of the enabled services, with the stored 1143 for IMAP.
  EXPECT_EQ(choices, (QStringList{"ALL", "25", "110", "1143"}));
  EXPECT_FALSE(page_.GatewayOptions->isHidden());
  EXPECT_FALSE(page_.SendType->isHidden());

  // Unticks the gateway, which the file had switched on.
  page_.SMTPGateway->click();
  page_.EnablePOP3->click();
  page_.DNStimeout->setValue(45);
  EXPECT_TRUE(page_.UpdatePort->isEnabled());
  page_.UpdatePort->click();
  EXPECT_FALSE(page_.UpdatePort->isEnabled());
  EXPECT_TRUE(page_.GatewayOptions->isHidden());
  EXPECT_EQ(Ini().ReadString("Workstation", "SMTPGateway", ""), "0");
  EXPECT_EQ(Ini().ReadString("Workstation", "EnablePOP3", ""), "0");
  EXPECT_EQ(Ini().ReadString("DNS", "Timeout", ""), "45");
  choices.clear();
  for (int i = 0; i < page_.LocalPort->count(); ++i) choices << page_.LocalPort->itemText(i);
  // POP3 was switched off, so its port 110 is no longer offered.
  EXPECT_EQ(choices, (QStringList{"ALL", "25", "1143"}));

  // Shown again: the group is back, only the inbound box stays hidden.
  page_.ProxyClick();
  EXPECT_FALSE(page_.GatewayOptions->isHidden());
  EXPECT_TRUE(page_.SendType->isHidden());
  EXPECT_FALSE(page_.ClientRelease->isHidden());
}

TEST_F(LocalPageTest, TheAccessDialogShowsTheStoredKeysAndWritesTheLinesOnOk) {
  Write("[ACCESS ALLOWED]\n10.0.0.0:255.0.0.0=ALLOW\n");
  testing::TModalDriver driver;
  driver.OnDialog = [&](QWidget& dialog) {
    auto& access = dynamic_cast<TAccessControl&>(dialog);
    EXPECT_EQ(access.windowTitle(), "TesserMail Access Control");
    // The memo shows the keys alone; =ALLOW is added again when the lines are stored.
    EXPECT_EQ(access.Allow->toPlainText(), "10.0.0.0:255.0.0.0");
    EXPECT_EQ(access.Deny->toPlainText(), "");
    access.Allow->setPlainText("192.168.0.1\n\n10.1.0.0:255.255.0.0\n");
    access.Deny->setPlainText("10.9.9.9");
    access.OK->click();
  };
  page_.AllowedClick();
  EXPECT_EQ(Ini().ReadSectionValues("ACCESS ALLOWED"),
            (Strings{"192.168.0.1=ALLOW", "10.1.0.0:255.255.0.0=ALLOW"}));
  EXPECT_EQ(Ini().ReadSectionValues("ACCESS DENY"), (Strings{"10.9.9.9=DENY"}));

  // Cancel writes nothing; an empty section gives an empty memo, not the design lines.
  const std::string before = Text();
  driver.OnDialog = [&](QWidget& dialog) {
    auto& access = dynamic_cast<TAccessControl&>(dialog);
    access.Allow->setPlainText("1.2.3.4");
    access.Cancel->click();
  };
  page_.AllowedClick();
  EXPECT_EQ(Text(), before);
  Ini().EraseSection("ACCESS ALLOWED");
  // Starts with a text the memo would not hold, so the last check fails if the dialog was not
  // shown.
  QString shown = "unset";
  driver.OnDialog = [&](QWidget& dialog) {
    auto& access = dynamic_cast<TAccessControl&>(dialog);
    shown = access.Allow->toPlainText();
    access.Cancel->click();
  };
  page_.AllowedClick();
  EXPECT_EQ(shown, "");
}

}  // namespace
}  // namespace tesser
