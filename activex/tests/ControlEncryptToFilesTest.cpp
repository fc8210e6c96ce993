// The control's encryption of a composition into files, and its opening by the receiving control.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "activex/tests/ControlBed.h"
#include "engine/KeyDB.h"
#include "platform/testing/TempDir.h"

namespace tesser::testing {
namespace {

using ControlEncryptToFilesTest = ControlBed;

// Follows one composition from Alice's engine to Bob's control: the file written, the tables left
// beside the engine, and the fields Bob reads. Alice's scope closes before Bob's opens, so the
// envelope file is what passes between them.
TEST_F(ControlEncryptToFilesTest, AnEnvelopeOfTheOlderGenerationOpensInTheReceivingControl) {
  // Lines that begin with a dot are the ones SMTP treats specially. They must reach Bob exactly as
  // typed, neither doubled, shortened nor taken as the end of the text.
  const std::vector<std::string> body = {"Dear Bob,", ".", ".x", "..x", "Alice"};
  std::string sealed;
  {
    ScopedInstallation scope(alice_);
    TControlEngine engine(nullptr);
    engine.Open();
    ASSERT_TRUE(engine.SessionOpen) << engine.Engine.LastError;
    TSMTPFile file;
    Compose(engine, file, {kBobAddress}, body);
    // Compose does not look at the result of AppendSenderKeyHeaders, so this is where its success
    // shows.
    EXPECT_NE(file.TesserHeaders().ToString().find("KELD-QOR-PKYN: "), std::string::npos);
    ASSERT_TRUE(file.EncryptToFiles(engine.Engine, dir.Path().string() + "/")) << file.LastError();
    // A single recipient gives the plain name Message.QOR; a list of several gives numbered
    // Temp.QOR files.
    EXPECT_EQ(file.OutputFileName(), dir.Path() / "Message.QOR");
    EXPECT_TRUE(file.BodyLines.empty());  // the control's style hands each line out once
    sealed = FileText(file.OutputFileName());
    EXPECT_TRUE(sealed.starts_with("MAIL")) << sealed.substr(0, 16);

    // The older generation keeps its powers beside the engine's other tables.
    const std::filesystem::path tables = engine.Engine.PowerTableFolder;
    // The lookup also fills RecipientKey, whose KeyId names the first of the files below, so it
    // has to come first.
    ASSERT_TRUE(engine.Engine.FindRecipientKey(kBobAddress));
    for (const std::string& name : {engine.Engine.RecipientKey.KeyId + ".PTL", std::string("X28.PTL"),
                                    std::string("607x273x32.QOR")})
      EXPECT_TRUE(std::filesystem::exists(tables / name)) << tables / name;

    // A second envelope of the same message differs from the first.
    TSMTPFile again;
    // A fresh composition is needed, since the first encryption used up its body lines.
    Compose(engine, again, {kBobAddress}, body);
    // A separate folder keeps the first Message.QOR in place for Bob's control to open below.
    TempDir other;
    ASSERT_TRUE(again.EncryptToFiles(engine.Engine, other.Path().string() + "/"));
    EXPECT_NE(FileText(other.Path() / "Message.QOR"), sealed);
  }

  ScopedInstallation scope(bob_);
  TTesserControl control;
  control.QORMessage = (dir.Path() / "Message.QOR").string();
  ASSERT_TRUE(control.DecryptMessage()) << control.ErrorMsg();
  EXPECT_EQ(control.SenderName(), "Alice");
  EXPECT_EQ(control.SenderAddr(), kAliceAddress);
  std::string to;
  ASSERT_TRUE(control.GetRecipient(1, 0, to));
  EXPECT_EQ(to, "\"Bob\" " + std::string(kBobAddress));
  EXPECT_EQ(control.RecipientCount(2), 0);
  EXPECT_EQ(control.subject, "Quarterly figures");
  // The lines come back joined by line breaks, with none after the last.
  EXPECT_EQ(control.bodytext, "Dear Bob,\r\n.\r\n.x\r\n..x\r\nAlice");
  EXPECT_EQ(control.DateReceived(), "Unknown");  // the control's style writes no Date line
  // The exact report is left open here; it only has to contain a line break.
  EXPECT_TRUE(control.Authentication().find("\r\n") != std::string::npos) << control.Authentication();
  EXPECT_TRUE(control.DSRecipient().starts_with("received by ")) << control.DSRecipient();
  EXPECT_GT(control.DSRecipient().size(), std::string("received by ").size());

  // Alice's key came with her authenticated message.
  WithEngine(bob_, [](TTesserCrypto& engine, TEnvelopeSet&) {
    EXPECT_TRUE(engine.FindRecipientKey(kAliceAddress));
  });

  // Clearing must empty the decrypted results too. The date becomes an empty string, not the
  // "Unknown" of a message without a Date line.
  control.ClearMessage();
  EXPECT_EQ(control.SenderName(), "");
  EXPECT_EQ(control.RecipientCount(1), 0);
  EXPECT_EQ(control.Authentication(), "");
  EXPECT_EQ(control.DSRecipient(), "");
  EXPECT_EQ(control.DateReceived(), "");
  EXPECT_EQ(control.bodytext, "");
}

TEST_F(ControlEncryptToFilesTest, ARecipientWithoutAKeyGetsNoFile) {
  ScopedInstallation scope(alice_);
  TControlEngine engine(nullptr);
  engine.Open();
  // An earlier envelope under the name never stands for this one.
  WriteFile(dir.Path() / "Message.QOR", "earlier");
  TSMTPFile file;
  Compose(engine, file, {"nobody@none.test"}, {"secret text"});
  // The failure has three marks: a false result with an error text, an empty output name, and the
  // earlier file gone from the folder.
  EXPECT_FALSE(file.EncryptToFiles(engine.Engine, dir.Path().string() + "/"));
  EXPECT_FALSE(file.LastError().empty());
  EXPECT_EQ(file.OutputFileName(), "");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Message.QOR"));

  // Several recipients: numbered files, none for the one without a key.
  TSMTPFile several;
  // Bob stands on both sides of the address without a key, which shows that the run goes on after
  // a failure. The numbers are positions in the recipient list: 0 and 2 belong to Bob, 1 is
  // skipped, and the result is still false.
  Compose(engine, several, {kBobAddress, "nobody@none.test", kBobAddress}, {"text"});
  EXPECT_FALSE(several.EncryptToFiles(engine.Engine, dir.Path().string() + "/"));
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "Temp.QOR[0]"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Temp.QOR[1]"));
  EXPECT_EQ(several.OutputFileName(), dir.Path() / "Temp.QOR[2]");
}

TEST_F(ControlEncryptToFilesTest, TheProgressWindowShowsOnlyWithShowProgress) {
  // The engine shows progress unless the user's options hide it; each encryption reads them anew.
  const auto hide_progress = [](bool hide) {
    WithEngine(alice_, [&](TTesserCrypto& engine, TEnvelopeSet&) {
      TUserOptions options = engine.LoadUserOptions(engine.User);
      options.HideProg = hide;
      engine.SaveUserOptions(engine.User, options);
    });
  };
  for (const bool show : {true, false}) {
    SCOPED_TRACE(show);
    // The option is stored before the engine opens, so ShowProgress already follows it when it is
    // compared below.
    hide_progress(!show);
    ScopedInstallation scope(alice_);
    TControlEngine engine(nullptr);
    engine.Open();
    EXPECT_EQ(engine.Engine.ShowProgress, show);
    RecordingProgressViews views;
    TSMTPFile file;
    file.SetProgressViews(&views);
    Compose(engine, file, {kBobAddress}, {"text"});
    ASSERT_TRUE(file.EncryptToFiles(engine.Engine, dir.Path().string() + "/"));
    // Put back before the checks and the continue, so that both passes leave Alice's progress
    // display switched on for other tests.
    hide_progress(false);
    if (!show) {
      // The factory records "made" when it is asked for a window, so an empty list means that none
      // was even requested.
      EXPECT_TRUE(views.events.empty());
      continue;
    }
    // At least a creation, one progress call and the release.
    ASSERT_GE(views.events.size(), 3u);
    EXPECT_EQ(views.events.front(), "made");
    EXPECT_EQ(views.events.back(), "released");
    EXPECT_EQ(std::count(views.events.begin(), views.events.end(), "made"), 1);
    EXPECT_EQ(engine.Engine.Progress.State, 0);  // closing the window ends the busy state
    // The window must have been told of the full 100 percent, under the recipient's address.
    EXPECT_NE(std::find(views.events.begin(), views.events.end(),
                        "encryption Encrypting for " + std::string(kBobAddress) + " 100"),
              views.events.end());
  }
}

}  // namespace
}  // namespace tesser::testing
