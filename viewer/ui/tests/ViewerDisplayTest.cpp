// The viewer's window showing a message Alice's engine made for Bob, in Bob's installation: what it
// shows, where the attachments go and when they leave, the failures of opening a file, the mail
// client's copy, and the save into the mail store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/EngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "mail/DotStuffing.h"
#include "mail/Email.h"
#include "mail/MapiLibrary.h"
#include "mail/tests/MapiFixture.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "proxy/EnvelopeSet.h"
#include "viewer/MapiSave.h"
#include "viewer/MessageTexts.h"
#include "viewer/testing/ScriptedViewerMessages.h"
#include "viewer/ui/ViewerForm.h"
#include "viewer/ui/tests/ViewerInstallBed.h"

namespace tesser {
namespace {

using testing::FileText;
using testing::kAliceAddress;
using testing::kBobAddress;
using testing::ScopedInstallation;

// An attachment as a test gives it. Both members are zero-terminated strings that are only pointed
// to, which suits literals; the name goes into the header lines unescaped and may hold a path or
// repeat another name.
struct TAttachmentSpec {
  const char* name;
  const char* data;
};

// A message as Alice's mail program writes it (sender as given; To Bob with his name and Carol without;
// CC Dave), its attachments in base64.
std::string MessageText(const std::string& from, const std::vector<std::string>& body,
                        const std::vector<TAttachmentSpec>& files) {
  std::string text = "From: " + from +
                     "\r\nTo: \"Bob Builder\" <bob@b.test>, carol@b.test\r\nCc: \"Dave\" <dave@a.test>\r\n"
                     "Subject: Quarterly figures\r\nMIME-Version: 1.0\r\n";
  std::string lines;
  for (const std::string& line : body) lines += line + "\r\n";
  // Without files the message is one plain text part. With files it becomes a multipart message
  // whose first part is the body, followed by one base64 part per file. Both forms end with CR LF
  // but without the SMTP end marker, which is left to the caller.
  if (files.empty()) return text + "Content-Type: text/plain\r\n\r\n" + lines;
  text += "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n--b0\r\nContent-Type: text/plain\r\n\r\n" + lines;
  for (const TAttachmentSpec& file : files) {
    text += "--b0\r\nContent-Type: application/octet-stream; name=\"" + std::string(file.name) +
            "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + file.name +
            "\"\r\n\r\n" + QByteArray(file.data).toBase64().toStdString() + "\r\n";
  }
  return text + "--b0--\r\n";
}

// An installation where nobody logs on: an empty program folder with its own registry and shared block,
// named while it lives.
struct TNobody {
  // The members are built in the order of their declaration: the empty folder, the installation
  // that points to it, then the scope that puts this installation in force. The registry entry is
  // written in the constructor's body, once the scope stands, so it lands in this installation's
  // own registry.
  explicit TNobody(const std::filesystem::path& registry)
      : who{"nobody", "", registry, empty.Path()}, scope(who) {
    Registry entries;
    EXPECT_TRUE(entries.OpenKey(kCurrentVersionKey, true));
    entries.WriteString("exePath", empty.Path().string());
  }
  // Must stay the first member: the others use its path, and as members are destroyed in reverse
  // order, the folder goes only after the scope has ended.
  testing::TempDir empty;
  testing::TViewerInstallation who;
  ScopedInstallation scope;
};

class ViewerDisplayTest : public testing::ViewerInstallBed {
 protected:
  // Tests may exchange single services afterwards, such as the clock, the pause or the runner, but
  // do so before they build their window.
  void SetUp() override {
    services.Messages = &messages;
    services.EngineUi = &HeadlessEngineUi();
    services.Runner = &runner;
  }

  // The full message: dates, Alice's key header lines, sent as SMTP data.
  std::string FullMessage() {
    // Each piece is there for an edge case. The lines ".", ".x" and "..x" test the dot stuffing,
    // the name "../evil" tries to leave the attachment folder, and a.txt comes twice with
    // different contents.
    const std::string text = MessageText("\"Alice Example\" <alice@a.test>", {"Hello Bob,", ".", ".x", "..x", "end"},
                                         {{"../evil", "evil data"}, {"a.txt", "first"}, {"a.txt", "second"}});
    // The order matters. The header lines go in first, then the whole text is stuffed, turning "."
    // into ".." and "..x" into "...x". The end marker is added last, since stuffing would double
    // its dot and leave the message without an end.
    return StuffDots(WithHeaderLines(text, "Date: Tue, 2 Mar 2021 14:05:00 +0100\r\n" + AliceKeyLines())) +
           ".\r\n";
  }

  testing::ScriptedViewerMessages messages;
  testing::RecordingCommandRunner runner;
  TViewerServices services;
};

TEST_F(ViewerDisplayTest, AMessageFromAliceShowsInBobsWindowWithItsReportAndAttachments) {
  // Made before Bob's installation is entered, since the sealing is done on Alice's side.
  const std::string path = SealedFile("Message.QOR", FullMessage());
  ScopedInstallation bob(bob_);
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({path}), TFormStart::ShowWindow) << ::testing::PrintToString(messages.Texts());
  window.show();
  QApplication::processEvents();
  // The text after the check is only evaluated when the check fails, so shown[0] is read only when
  // there is an entry.
  EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].Text;
  EXPECT_TRUE(window.DisplayMode());

  EXPECT_EQ(window.windowTitle(), QStringLiteral("Message: Quarterly figures"));
  EXPECT_EQ(window.RecvFrom->text(), QStringLiteral("\"Alice Example\" <alice@a.test>"));
  EXPECT_EQ(window.RecvTo->text(), QStringLiteral("\"Bob Builder\" bob@b.test,carol@b.test"));
  EXPECT_EQ(window.RecvCC->text(), QStringLiteral("\"Dave\" dave@a.test"));
  EXPECT_EQ(window.RecvSubject->text(), QStringLiteral("Quarterly figures"));
  // The sender's own clock time is shown, not converted to the local zone, with the offset from
  // the header after it. The system locale forms the expected text, so the check holds whatever
  // date format the machine uses.
  const QDateTime sent(QDate(2021, 3, 2), QTime(14, 5, 0));
  EXPECT_EQ(window.RecvDate->text(), QLocale::system().toString(sent, QLocale::ShortFormat) + " +0100");
  EXPECT_EQ(window.RecvBy->text(), QStringLiteral("received by bob@b.test"));
  EXPECT_EQ(window.StatusPanels[1]->text(), QStringLiteral("Administrator"));
  EXPECT_EQ(window.StatusPanels[3]->text(), QStringLiteral("255"));

  // The report: the envelope's authentication, then what the key header lines brought.
  const QString report = window.AuthText->text();
  // The report has CR LF line ends while the label shows bare line feeds, so the returns are taken
  // out before the two are compared.
  const QString auth = QString::fromStdString(window.Envelopes()->AuthReport).remove(QLatin1Char('\r'));
  EXPECT_NE(auth.indexOf(QStringLiteral("Successfully Authenticated Digital Signature of the sender (alice@a.test)")),
            -1)
      << auth.toStdString();
  ASSERT_TRUE(report.startsWith(auth + "\n")) << report.toStdString();
  // Something has to follow the authentication part, namely the report on the key lines in the
  // header.
  EXPECT_FALSE(report.mid(auth.size() + 1).trimmed().isEmpty()) << report.toStdString();
  EXPECT_EQ(window.Envelopes()->AuthResult, 3);
  // The key lines do more than add to the report: afterwards Alice's key can be found in Bob's
  // installation.
  WithEngine(bob_, [](TTesserCrypto& engine, TEnvelopeSet&) { EXPECT_TRUE(engine.FindRecipientKey(kAliceAddress)); });

  // SMTP data comes out of its dot stuffing.
  EXPECT_EQ(window.BodyText->toPlainText(), QStringLiteral("Hello Bob,\n.\n.x\n..x\nend"));
  EXPECT_TRUE(window.BodyText->isReadOnly());

  // Three attachments of distinct names, all inside the private folder.
  const std::string folder = window.AttachmentFolder();
  ASSERT_FALSE(folder.empty());
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask keeps only the permission bits; 0700 leaves the decrypted files to their owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(window.attachments->count(), 3);
  EXPECT_TRUE(window.attachments->isVisible());
  // "../evil" is cut down to its last part, so it stays inside the folder. The second a.txt gets
  // its number before the extension, which keeps the file type and does not overwrite the first.
  const char* const names[] = {"evil", "a.txt", "a(2).txt"};
  const char* const data[] = {"evil data", "first", "second"};
  ASSERT_EQ(window.AttachmentFiles().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(window.attachments->item(i)->text().toStdString(), names[i]);
    // The folder's path already ends with its separator. Row i of the list and entry i of the
    // files belong together.
    EXPECT_EQ(window.AttachmentFiles()[i], folder + names[i]);
    EXPECT_EQ(FileText(window.AttachmentFiles()[i]), data[i]);
  }

  // The header panel: 87 pixels and the report label; 87 without it.
  EXPECT_GT(window.AuthText->height(), 0);
  EXPECT_EQ(window.RecvHeaders->height(), TForm1::kHeaderHeight + window.AuthText->height());
  window.ToggleSignatureClick();
  QApplication::processEvents();
  EXPECT_FALSE(window.AuthText->isVisible());
  EXPECT_EQ(window.RecvHeaders->height(), TForm1::kHeaderHeight);
  window.ToggleSignatureClick();
  QApplication::processEvents();
  EXPECT_EQ(window.RecvHeaders->height(), TForm1::kHeaderHeight + window.AuthText->height());
  // The header fields follow the window's width.
  EXPECT_EQ(window.RecvSubject->width(), window.RecvData->width() - 10);

  // CleanUp: attachments and folder gone, the engine freed; a second call has nothing left to do.
  window.CleanUp();
  EXPECT_EQ(window.Engine(), nullptr);
  for (const std::string& file : window.AttachmentFiles()) EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(folder));
  window.CleanUp();
}

TEST_F(ViewerDisplayTest, TheProgramShowsAMessageNamedInPiecesAndReportsItsWindow) {
  const std::string path = SealedFile("Message from Alice.QOR", FullMessage());
  ScopedInstallation bob(bob_);
  // The viewer runs as a separate process, so the test cannot look into its window. The
  // environment names this file for it to write down what it shows, and has it close by itself.
  const std::string report = dir / "shown.txt";
  const std::string out = dir / "postglass.out";
  // The shell passed the path unquoted, in two pieces.
  ASSERT_EQ(testing::RunProgram({TM_POSTGLASS_PATH, dir / "Message", "from Alice.QOR"}, out,
                                {"QT_QPA_PLATFORM=offscreen", "TESSERMAIL_VIEWER_REPORT=" + report,
                                 "TESSERMAIL_VIEWER_CLOSE=1"}),
            0)
      << FileText(out);
  const std::string shown = FileText(report);
  // Only the part before the report is compared in full. Should the marker be absent, find() gives
  // npos and the whole text is compared; the next check then fails for want of the marker.
  EXPECT_EQ(shown.substr(0, shown.find("report:\n")),
            "caption: Message: Quarterly figures\nfrom: \"Alice Example\" <alice@a.test>\n"
            "by: received by bob@b.test\nattachment: evil\nattachment: a.txt\nattachment: a(2).txt\n");
  EXPECT_NE(shown.find("report:\nReceived as Encrypted Message."), std::string::npos) << shown;
  EXPECT_EQ(FileText(out).find("Postglass message:"), std::string::npos) << FileText(out);

  // A file that is not there: the message on standard error, and the program ends.
  ASSERT_EQ(testing::RunProgram({TM_POSTGLASS_PATH, dir / "Gone.QOR"}, out, {"QT_QPA_PLATFORM=offscreen"}), 0);
  // The exit code is 0 here as well, so the failure can be told only from the text in the output.
  EXPECT_NE(FileText(out).find("Postglass message: Could not open the QOR Message file " + dir / "Gone.QOR"),
            std::string::npos)
      << FileText(out);
}

TEST_F(ViewerDisplayTest, NoNameNoDateAndPlaintextWithoutTheEndMarker) {
  // Not SMTP data: its dots stay as written.
  const std::string text = MessageText("alice@a.test", {"..", "..x"}, {});
  // Without a closing dot line the viewer must not undo any stuffing; if it did, ".." would show
  // as "." and "..x" as ".x".
  const std::string path = SealedFile("Plain.QOR", text);
  ScopedInstallation bob(bob_);
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({path}), TFormStart::ShowWindow);
  // A sender without a name still gets the quotes, empty.
  EXPECT_EQ(window.RecvFrom->text(), QStringLiteral("\"\" <alice@a.test>"));
  EXPECT_EQ(window.RecvDate->text(), QStringLiteral("Unknown"));
  EXPECT_EQ(window.BodyText->toPlainText(), QStringLiteral("..\n..x"));
  // The window has not been shown, so isVisible() would be false in any case. isVisibleTo() tells
  // whether the list would show along with the window.
  EXPECT_FALSE(window.attachments->isVisibleTo(&window));
  EXPECT_TRUE(window.AttachmentFiles().empty());
}

TEST_F(ViewerDisplayTest, FilesThatCannotBeShownSayWhyAndEnd) {
  // Alice's message to herself: Bob holds no key for it.
  const std::string foreign = SealedFile("Foreign.QOR", MessageText("alice@a.test", {"x"}, {}), kAliceAddress);
  // Only named, not created, so that opening it fails.
  const std::string missing = dir / "Missing.QOR";
  ScopedInstallation bob(bob_);
  for (const auto& [path, text] : {std::pair{foreign, NotDecryptedText(foreign)},
                                   std::pair{missing, NotOpenedText(missing)}}) {
    SCOPED_TRACE(path);
    // A new recorder for each file, so that the comparison sees the text of this failure alone.
    // The services are pointed to it before the window is built.
    testing::ScriptedViewerMessages said;
    services.Messages = &said;
    TForm1 window(services);
    EXPECT_EQ(window.FormCreate({path}), TFormStart::Ended);
    EXPECT_EQ(said.Texts(), std::vector<std::string>{text});
    // A message that could not be read must not leave a folder for attachments behind.
    EXPECT_EQ(window.AttachmentFolder(), "");
  }
  EXPECT_EQ(NotDecryptedText("/m.QOR"), "The QOR Message file /m.QOR\r\n could not be decrypted");
  EXPECT_EQ(NotOpenedText("/m.QOR"), "Could not open the QOR Message file /m.QOR");
}

TEST_F(ViewerDisplayTest, ACancelledLogonEndsSilently) {
  const std::string path = SealedFile("Message.QOR", FullMessage());
  // Entered only after the message has been sealed. From here on nobody can log on, and the form
  // must end without a message, unlike with a file that fails to open.
  TNobody nobody(dir / "nobody-registry");
  TForm1 window(services);
  EXPECT_EQ(window.FormCreate({path}), TFormStart::Ended);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_FALSE(window.DisplayMode());
}

TEST_F(ViewerDisplayTest, AnAttachmentTheOpenerRefusesIsReported) {
  const std::string path = SealedFile("Message.QOR", FullMessage());
  ScopedInstallation bob(bob_);
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({path}), TFormStart::ShowWindow);
  // Opening works on the current row; row 1 is the first a.txt.
  window.attachments->setCurrentRow(1);
  window.OpenAttachmentClick();
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].front(), "xdg-open");
  EXPECT_TRUE(messages.shown.empty());
  // The runner hands this back as the result of starting the command, as if the opener did not
  // exist. The first click, with the result left at its default, passed without a message.
  runner.result = ENOENT;
  window.OpenAttachmentClick();
  EXPECT_EQ(messages.Texts(),
            std::vector<std::string>{"No application is associated with the attachment.  Try saving the file and "
                                     "opening with the appropriate application."});
}

TEST_F(ViewerDisplayTest, TheMailClientGetsACopyThatGoesAfterFourSeconds) {
  const std::string path = SealedFile("Message.QOR", FullMessage());
  ScopedInstallation bob(bob_);
  auto clock = std::chrono::steady_clock::time_point{};
  int reads = 0;
  // A clock that moves on by one second with each reading, so the wait of several seconds passes
  // at once. If the wait starts at 1 s, the next readings are 2, 3, 4 and 5 s, which is 1 to 4 s
  // elapsed and brings four pauses; the reading at 6 s ends it.
  services.Now = [&] {
    ++reads;
    return clock += std::chrono::seconds(1);
  };
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<bool> copy_there;
  std::string copy;
  // Records the pause instead of sleeping.
  services.Pause = [&](std::chrono::milliseconds step) {
    pauses.push_back(step);
    copy_there.push_back(std::filesystem::exists(copy));
  };
  // The copy must be gone in both cases: when the opener leaves it for the viewer to delete, and
  // when the opener has already removed it, which the viewer has to bear without a message.
  for (const bool opener_deletes : {false, true}) {
    SCOPED_TRACE(opener_deletes);
    struct Opener : testing::RecordingCommandRunner {
      bool deletes = false;
      // The path is the last argument. It is deleted before the call returns, so the viewer begins
      // its wait with the file already missing.
      int Start(const std::vector<std::string>& argv) override {
        if (deletes) std::filesystem::remove(argv.back());
        return RecordingCommandRunner::Start(argv);
      }
    } opener;
    opener.deletes = opener_deletes;
    // This opener lives for one turn of the loop only, so the services are set to the new one each
    // time, before the window is built.
    services.Runner = &opener;
    pauses.clear();
    copy_there.clear();
    TForm1 window(services);
    ASSERT_EQ(window.FormCreate({path}), TFormStart::ShowWindow);
    window.show();
    window.OutlookExpressClick();
    ASSERT_EQ(opener.calls.size(), 1u);
    ASSERT_EQ(opener.calls[0].size(), 2u);
    EXPECT_EQ(opener.calls[0][0], "xdg-open");
    copy = opener.calls[0][1];
    const std::string prefix = window.AttachmentFolder() + "MSGTEMP";
    // The name is MSGTEMP, six digits and the four characters of ".eml".
    ASSERT_EQ(copy.size(), prefix.size() + 6 + 4) << copy;
    EXPECT_EQ(copy.substr(0, prefix.size()), prefix);
    // The search starts behind the prefix and has to stop exactly six places on, which proves
    // there are six digits, no more and no fewer.
    EXPECT_EQ(copy.find_first_not_of("0123456789", prefix.size()), prefix.size() + 6) << copy;
    EXPECT_EQ(copy.substr(prefix.size() + 6), ".eml");
    EXPECT_FALSE(std::filesystem::exists(copy));
    // Waited while the clock said 4 s or less: one read to start, then one a step up to 5 s.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(4, std::chrono::milliseconds(50)));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(messages.shown.empty());
  }
  EXPECT_GT(reads, 0);
}

TEST_F(ViewerDisplayTest, MPISavesTheMessageAsOneMoreInTheMailStore) {
  const std::string path = SealedFile("Message.QOR", FullMessage());
  ScopedInstallation bob(bob_);
  testing::MapiTestStore store;
  testing::InstallMapi(bob_.folder, store);
  // Declared after the store and Bob's scope, so it runs before either of them ends, also when an
  // ASSERT leaves the test. The library is released first and its file removed from the program
  // folder afterwards.
  struct Release {
    ~Release() {
      ReleaseMapiLibrary();
      std::filesystem::remove(bob_.folder / kMapiLibraryName);
    }
  } release;
  LoadMapiLibrary();
  {
    // An earlier message in the store, there to show that the viewer's save adds one and replaces
    // nothing.
    TEmail first;
    first.SetSubject("first stored");
    first.SetRecipient({"alice@example.com"});
    ASSERT_EQ(first.Save(), 0u);
  }
  // Released again, so that the viewer has to load the library for itself.
  ReleaseMapiLibrary();
  {
    TForm1 window(services);
    // With "MPI" in front of the path the message is saved and the program ends; no window is
    // asked for.
    EXPECT_EQ(window.FormCreate({"MPI", path}), TFormStart::Ended);
    EXPECT_TRUE(window.Settings().UseMAPI);
    EXPECT_TRUE(window.Settings().EncryptMAPI);
  }
  EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].Text;
  const auto saved = store.Saved();
  ASSERT_EQ(saved.size(), 2u);
  using Store = testing::MapiTestStore;
  EXPECT_EQ(Store::Read(saved[0], "Message", "Subject"), "first stored");
  EXPECT_EQ(Store::Read(saved[1], "Message", "Subject"), "Quarterly figures");
  // The note is stored with CR LF line ends and with the dot stuffing undone.
  EXPECT_EQ(Store::Read(saved[1], "Message", "NoteText"), "Hello Bob,\r\n.\r\n.x\r\n..x\r\nend");
  EXPECT_EQ(Store::Read(saved[1], "Message", "Recipients"), "3");
  // Classes as Simple MAPI numbers them: 1 for To, 2 for CC. The address only has to contain the
  // expected text, so a different form around it does not matter.
  const std::pair<const char*, const char*> recipients[] = {{"1", kBobAddress}, {"1", "carol@b.test"}, {"2", "dave@a.test"}};
  for (int i = 0; i < 3; ++i) {
    const std::string section = "Recipient" + std::to_string(i + 1);
    EXPECT_EQ(Store::Read(saved[1], section, "Class"), recipients[i].first);
    EXPECT_NE(Store::Read(saved[1], section, "Address").find(recipients[i].second), std::string::npos);
  }
  EXPECT_EQ(Store::Read(saved[1], "Message", "Files"), "3");
  const char* const names[] = {"evil", "a.txt", "a(2).txt"};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Store::Read(saved[1], "File" + std::to_string(i + 1), "FileName"), names[i]);

  // The blind copies go as the third class; a store that cannot be reached fails the save.
  TmsMessage message;
  message.SetSubject("blind");
  message.BCC().Add({"", "eve@c.test"});
  testing::TempDir copies;
  // Called directly, without a window. The folder is handed over with its closing slash, in the
  // same form as AttachmentFolder() has it.
  EXPECT_TRUE(MessagetoSaveMAPI(message, "text", copies.Path().string() + "/"));
  ASSERT_EQ(store.Saved().size(), 3u);
  EXPECT_EQ(Store::Read(store.Saved()[2], "Recipient1", "Class"), "3");
  // Whatever the save puts into the folder has to be gone once it returns.
  EXPECT_TRUE(std::filesystem::is_empty(copies.Path()));
  // Unloaded before the MAPI value is switched off, so that the next window cannot go on with a
  // library that is already loaded.
  ReleaseMapiLibrary();

  testing::SetMapiValue("0");
  {
    TForm1 window(services);
    EXPECT_EQ(window.FormCreate({"MPI", path}), TFormStart::Ended);
  }
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Unable to Save MAPI Message"});
  // The failed save must not have left a partial message in the store.
  EXPECT_EQ(store.Saved().size(), 3u);
}

TEST_F(ViewerDisplayTest, AKeyFileImportsAndShowsItsReportAlsoAfterAFailedLogon) {
  std::string file = "QOR-PUBLIC-KEY\r\n" + AliceKeyLines() + "KEY-END\r\n";
  const std::string path = dir / "MyKEYS.TWK";
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the viewer reads it.
  std::ofstream(path, std::ios::binary) << file;
  {
    ScopedInstallation bob(bob_);
    TForm1 window(services);
    // A key file gets no window of its own: the import report appears as a message and the start
    // ends there.
    EXPECT_EQ(window.FormCreate({path}), TFormStart::Ended);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_FALSE(messages.shown[0].Text.empty());
    WithEngine(bob_, [](TTesserCrypto& engine, TEnvelopeSet&) { EXPECT_TRUE(engine.FindRecipientKey(kAliceAddress)); });
  }
  TNobody nobody(dir / "nobody-registry");
  TForm1 window(services);
  EXPECT_EQ(window.FormCreate({path}), TFormStart::Ended);
  // The recorder is shared by both starts, so the count goes from 1 to 2: the report appears even
  // though nobody could log on this time.
  EXPECT_EQ(messages.shown.size(), 2u);
}

TEST_F(ViewerDisplayTest, AReportFileOpensItsWindowWithoutALogon) {
  TNobody nobody(dir / "nobody-registry");
  // Two spellings of a report's name, in lower and upper case. The second contains a space and is
  // passed in two pieces below, as a shell does with an unquoted path.
  for (const char* name : {"report.qo1", "File Signature.QO0"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    std::ofstream(path) << "Successfully Authenticated Digital Signature of the sender (alice@a.test)\r\n";
    testing::TModalDriver driver;
    int shown = 0;
    // Closes the dialog at once, since the start does not return while it is open, and counts it.
    driver.OnDialog = [&](QWidget& dialog) {
      ++shown;
      dialog.close();
    };
    TForm1 window(services);
    // The first piece of "File Signature.QO0"; the viewer has to join the two with a space to find
    // the file.
    const std::string text = dir / "File";
    EXPECT_EQ(window.FormCreate(name == std::string("report.qo1") ? std::vector<std::string>{path}
                                                                    : std::vector<std::string>{text, "Signature.QO0"}),
              TFormStart::Ended);
    EXPECT_EQ(shown, 1);
    // A report can be shown without the engine, so none may have been started.
    EXPECT_EQ(window.Engine(), nullptr);
    EXPECT_TRUE(messages.shown.empty());
  }
}

TEST_F(ViewerDisplayTest, SaveWritesTheMessageIntoTheChosenFile) {
  const std::string path = SealedFile("Message.QOR", FullMessage());
  ScopedInstallation bob(bob_);
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({path}), TFormStart::ShowWindow);
  window.show();
  // Given without an extension: the dialog's default suffix makes it kept.eml, the name read back
  // below.
  const std::string saved = dir / "kept";
  testing::TModalDriver driver;
  driver.OnDialog = [&](QWidget& dialog) {
    auto* chooser = dynamic_cast<QFileDialog*>(&dialog);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Save the Message"));
    EXPECT_EQ(chooser->defaultSuffix(), QStringLiteral("eml"));
    chooser->selectFile(QString::fromStdString(saved));
    // accept() is protected in QFileDialog but public in QDialog, hence the cast; as it is
    // virtual, the file dialog's own version still runs.
    static_cast<QDialog*>(chooser)->accept();  // the file dialog takes the name as its Save button would
  };
  window.SaveMessageClick();
  const std::string text = FileText(saved + ".eml");
  EXPECT_NE(text.find("Quarterly figures"), std::string::npos) << text;
  EXPECT_NE(text.find("dave@a.test"), std::string::npos) << text;
}

TEST_F(ViewerDisplayTest, AboutAndContents) {
  TNobody nobody(dir / "nobody-registry");
  TForm1 window(services);
  // Nobody can log on here: a new message ends before its window shows; the menus still answer.
  EXPECT_EQ(window.FormCreate({}), TFormStart::Ended);
  window.AboutClick();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].Title, "About TesserMail");
  EXPECT_EQ(messages.shown[0].Text, "Version : TesserMail 3.0\r\nPostglass mail viewer");
  EXPECT_EQ(messages.shown[0].Buttons, TViewerButtons::OkCancel);
  // Lies in the program folder of the installation in force, which starts out empty, so the first
  // call finds no help file.
  const std::string help = ProgramFolder() + "Help.Hlp";
  window.ContentsClick();
  EXPECT_EQ(messages.shown.back().Text, "The help file is not installed: " + help);
  std::ofstream(help) << "help";
  window.ContentsClick();
  // A single call, although Contents was chosen twice: the first time, with the file absent,
  // nothing was started.
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0], (std::vector<std::string>{"xdg-open", help}));
}

}  // namespace
}  // namespace tesser
