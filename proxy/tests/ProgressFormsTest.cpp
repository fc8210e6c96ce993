// The two progress windows as models, and the cryptography window's update from an engine's progress.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "proxy/ComsForm.h"
#include "proxy/CryptoForm.h"
#include "proxy/tests/EnvelopeTestBed.h"

namespace tesser::testing {
namespace {

// Inside its parent's area.
bool Inside(const TFormBounds& child, int width, int height) {
  // Touching the far edge is allowed: a child at 0 with width 280 fits a parent 280 wide, one at 1
  // does not.
  return child.Left >= 0 && child.Top >= 0 && child.Left + child.Width <= width &&
         child.Top + child.Height <= height;
}

// Makes the models and knows the cryptography window while it lives.
class FormFactory : public IProgressViewFactory {
 public:
  // The caller owns the window. The factory only keeps a plain pointer to it, which the window
  // itself clears when it is destroyed.
  std::unique_ptr<ICryptoProgressView> CreateCryptoView() override {
    ++crypto_made;
    return std::make_unique<Tracked>(crypto);
  }
  std::unique_ptr<ICommProgressView> CreateCommView() override { return std::make_unique<TComsForm>(); }

  // Null whenever no window is alive, so tests can see both creation and release through it.
  TCryptoForm* crypto = nullptr;
  // Only counts up. A value of 1 after several updates means that the first window was kept and no
  // other was made.
  int crypto_made = 0;

 private:
  // Enters itself in the factory's pointer when made and clears it when destroyed. It holds a
  // reference into the factory, so the factory must outlive the window; the tests declare the
  // factory before the view for that reason.
  class Tracked : public TCryptoForm {
   public:
    explicit Tracked(TCryptoForm*& live) : live_(live) { live_ = this; }
    ~Tracked() override { live_ = nullptr; }

   private:
    TCryptoForm*& live_;
  };
};

TEST(ProgressFormsTest, CryptoFormStartsAsDesigned) {
  const TCryptoForm form;
  EXPECT_EQ(form.Form.Name, "CryptoForm");
  EXPECT_EQ(form.Form.Caption, "TesserMail Cryptography");
  EXPECT_EQ(form.Form.ClientWidth, 280);
  EXPECT_EQ(form.Form.ClientHeight, 80);
  EXPECT_TRUE(form.Form.ToolWindow);
  EXPECT_FALSE(form.Form.BorderIcons);
  EXPECT_TRUE(form.Form.StayOnTop);
  EXPECT_TRUE(form.Form.ScreenCenter);
  EXPECT_FALSE(form.Form.Visible) << "shown only by an update";

  EXPECT_EQ(form.CompPanel.Bounds, (TFormBounds{0, 0, 280, 40}));
  EXPECT_EQ(form.CryptoPanel.Bounds, (TFormBounds{0, 40, 280, 40}));
  EXPECT_EQ(form.CompLabel.Caption, "Compression / Decompression Function");
  EXPECT_EQ(form.EncLabel.Caption, "Encryption / Decryption Function ");
  // References to the matching controls of one half, so that both halves go through the same
  // checks and cannot drift apart.
  struct Half {
    const TFormGauge& gauge;
    const TFormLabel& label;
    const TFormStateButton& ok;
    const TFormStateButton& fail;
    const TFormStateButton& done;
  };
  for (const Half& half :
       {Half{form.CompGauge, form.CompLabel, form.CompressOK, form.CompressFail, form.CompressDone},
        Half{form.EncGuage, form.EncLabel, form.EncryptOK, form.EncryptFail, form.EncryptDone}}) {
    SCOPED_TRACE(half.label.Name);
    EXPECT_EQ(half.gauge.MinValue, 0);
    EXPECT_EQ(half.gauge.MaxValue, 100);
    EXPECT_EQ(half.gauge.Progress, 0);
    // At rest a half shows its done picture, not the working one. All three have the same bounds,
    // so two visible at once would cover each other.
    EXPECT_FALSE(half.ok.Visible);
    EXPECT_FALSE(half.fail.Visible);
    EXPECT_TRUE(half.done.Visible);
    EXPECT_TRUE(half.ok.Bounds == half.fail.Bounds && half.ok.Bounds == half.done.Bounds)
        << "the three pictures share one place";
    EXPECT_EQ(half.ok.Bounds.Width, 25);
    EXPECT_EQ(half.ok.Bounds.Height, 25);
    // Checked against a panel's 280 by 40, not the window's height of 80, since the controls'
    // positions are relative to their panel.
    for (const TFormBounds& bounds : {half.gauge.Bounds, half.label.Bounds, half.ok.Bounds})
      EXPECT_TRUE(Inside(bounds, 280, 40));
  }
  EXPECT_EQ(form.CompressOK.Name, "CompressOK");
  EXPECT_EQ(form.EncryptDone.Name, "EncryptDone");
  EXPECT_EQ(form.EncGuage.Name, "EncGuage");
}

TEST(ProgressFormsTest, ComsFormStartsAsDesigned) {
  const TComsForm form;
  EXPECT_EQ(form.Form.Name, "ComsForm");
  EXPECT_EQ(form.Form.Caption, "TesserMail Communication");
  EXPECT_EQ(form.Form.ClientWidth, 280);
  EXPECT_EQ(form.Form.ClientHeight, 58);
  EXPECT_TRUE(form.Form.ToolWindow);
  EXPECT_TRUE(form.Form.StayOnTop);
  EXPECT_TRUE(form.Form.ScreenCenter);
  EXPECT_FALSE(form.Form.Visible);
  EXPECT_EQ(form.CompPanel.Bounds, (TFormBounds{0, 0, 280, 58}));
  EXPECT_EQ(form.CompLabel.Caption, "Communication Complete");
  EXPECT_EQ(form.EstRemain.Caption, "Time Left : unknown");
  // The gauge starts visible although the time left is unknown. It is hidden only by a progress
  // call with an unknown size.
  EXPECT_TRUE(form.CompGauge.Visible);
  for (const TFormBounds& bounds : {form.CompLabel.Bounds, form.CompGauge.Bounds, form.EstRemain.Bounds})
    EXPECT_TRUE(Inside(bounds, 280, 58));
}

TEST(ProgressFormsTest, WorkingOrDonePictureFollowsEachHalf) {
  struct Case {
    bool compressing;
    bool encrypting;
    int percent;
    int gauge;  // a percent outside 0..100 stops at the gauge's end
  };
  // The flag alone chooses the picture: at 100 percent with the flag set the working picture
  // stays. The gauge is clamped separately, so 130 shows as 100 and -5 as 0.
  for (const Case& c : {Case{true, false, 40, 40}, Case{false, true, 100, 100}, Case{true, true, 130, 100},
                        Case{false, false, -5, 0}}) {
    SCOPED_TRACE(std::to_string(c.compressing) + std::to_string(c.encrypting) + " " +
                 std::to_string(c.percent));
    TCryptoForm form;
    form.SetCompression(c.compressing, "Compressing", c.percent);
    form.SetEncryption(c.encrypting, "Encrypting", c.percent);
    EXPECT_EQ(form.CompressOK.Visible, c.compressing);
    EXPECT_EQ(form.CompressDone.Visible, !c.compressing);
    EXPECT_EQ(form.EncryptOK.Visible, c.encrypting);
    EXPECT_EQ(form.EncryptDone.Visible, !c.encrypting);
    // Neither call ever brings up the failure picture, whatever the flag and the percent.
    EXPECT_FALSE(form.CompressFail.Visible);
    EXPECT_FALSE(form.EncryptFail.Visible);
    EXPECT_EQ(form.CompLabel.Caption, "Compressing");
    EXPECT_EQ(form.EncLabel.Caption, "Encrypting");
    EXPECT_EQ(form.CompGauge.Progress, c.gauge);
    EXPECT_EQ(form.EncGuage.Progress, c.gauge);
  }
}

TEST(ProgressFormsTest, ComsFormHidesTheGaugeForAnUnknownSize) {
  TComsForm form;
  // A negative percent means that the size is not known. The gauge is hidden then instead of
  // standing at a misleading 0.
  form.SetProgress("Size Unknown", -1);
  // The elapsed time goes into the same label that first says how much time is left.
  form.SetElapsed("Time Ellapsed 00(min)05(sec)");
  form.Show();
  EXPECT_EQ(form.CompLabel.Caption, "Size Unknown");
  EXPECT_FALSE(form.CompGauge.Visible);
  EXPECT_EQ(form.EstRemain.Caption, "Time Ellapsed 00(min)05(sec)");
  EXPECT_TRUE(form.Form.Visible);

  // A usable percent brings the hidden gauge back, so the two states can alternate during one
  // transfer.
  form.SetProgress("", 30);
  EXPECT_EQ(form.CompLabel.Caption, "Size Unknown") << "an empty label keeps the last";
  EXPECT_TRUE(form.CompGauge.Visible);
  EXPECT_EQ(form.CompGauge.Progress, 30);
}

TEST(ProgressFormsTest, UpdateFollowsTheRecordUntilTheCloseRequest) {
  FormFactory factory;
  std::unique_ptr<ICryptoProgressView> view;
  TProgressUpdate progress;

  // Hidden progress or an idle engine: no window.
  UpdateCryptoForm(progress, true, view, &factory);
  // A window needs both a state other than 0 and the show flag. The call above had only the flag,
  // the next has only the state.
  progress.State = 1;
  UpdateCryptoForm(progress, false, view, &factory);
  EXPECT_EQ(factory.crypto_made, 0);
  EXPECT_EQ(view, nullptr);

  progress.Title = "Decrypting";
  // Compressing stays 0, so the compression half must show done while the encryption half is still
  // at work with 60 percent.
  progress.Encrypting = 1;
  progress.EncryptionText = "Decryption";
  progress.EncryptionPercent = 60;
  progress.CompressionText = "Compression Saved 12%";
  progress.CompressionPercent = 100;
  UpdateCryptoForm(progress, true, view, &factory);
  ASSERT_NE(factory.crypto, nullptr);
  // Valid only until the close request destroys the window. The checks after that go through
  // factory.crypto, which is null by then.
  const TCryptoForm& form = *factory.crypto;
  EXPECT_TRUE(form.Form.Visible);
  EXPECT_EQ(form.Form.Caption, "Decrypting");
  EXPECT_EQ(form.CompLabel.Caption, "Compression Saved 12%");
  EXPECT_EQ(form.CompGauge.Progress, 100);
  EXPECT_TRUE(form.CompressDone.Visible);
  EXPECT_EQ(form.EncLabel.Caption, "Decryption");
  EXPECT_EQ(form.EncGuage.Progress, 60);
  EXPECT_TRUE(form.EncryptOK.Visible);

  progress.Encrypting = 0;
  progress.EncryptionPercent = 100;
  UpdateCryptoForm(progress, true, view, &factory);
  EXPECT_EQ(factory.crypto_made, 1) << "the window is kept between updates";
  EXPECT_TRUE(factory.crypto->EncryptDone.Visible);
  EXPECT_EQ(factory.crypto->EncGuage.Progress, 100);

  // The update that sees the request releases the window and also resets State and CloseRequest in
  // the record it was given. With State back at 0, the call that follows finds an idle engine and
  // makes no new window.
  progress.CloseRequest = 1;
  UpdateCryptoForm(progress, true, view, &factory);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(factory.crypto, nullptr) << "released";
  EXPECT_EQ(progress.State, 0);
  EXPECT_EQ(progress.CloseRequest, 0);
  UpdateCryptoForm(progress, true, view, &factory);
  EXPECT_EQ(factory.crypto_made, 1) << "nothing until the next operation";
}

TEST(ProgressFormsTest, WithoutWindowsACloseRequestStillEndsTheOperation) {
  std::unique_ptr<ICryptoProgressView> view;
  TProgressUpdate progress;
  progress.State = 1;
  // With no factory there is nothing to show, yet the record is still processed. Otherwise State
  // would stay at 1 after the close request in a program without windows.
  UpdateCryptoForm(progress, true, view, nullptr);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(progress.State, 1);
  progress.CloseRequest = 1;
  UpdateCryptoForm(progress, true, view, nullptr);
  EXPECT_EQ(progress.State, 0);
  EXPECT_EQ(progress.CloseRequest, 0);
}

// A program that shows the window from its engine's progress handler, as the desktop does.
class EngineProgressFormTest : public EnvelopeTestBed {
 protected:
  // The handler uses members of the fixture, so it may run only while the fixture lives. The
  // engines are local to the tests and go first.
  void Watch(EnvelopeEngine& engine) {
    engine.OnProgress = [this](TTesserCrypto& sender) {
      UpdateCryptoForm(sender.Progress, sender.ShowProgress, view, &factory);
      // Nothing is recorded without a window, so an empty list means that none was there at any
      // report.
      if (factory.crypto) working.push_back(factory.crypto->CompressOK.Visible);
    };
  }
  // Only prepares the mail, which compresses it; nothing is encrypted, so just the compression
  // half is exercised. The repeated letter packs well, and the prepared text is thrown away.
  bool Prepare(EnvelopeEngine& engine) {
    MemoryStream message(std::string(20000, 'x'));
    MemoryStream prepared;
    TTesserCrypto::TMessageDigest digest{};
    return engine.PrepareMail(message, prepared, true, digest);
  }

  // Declared before the view so that it is destroyed after it: a window clears the factory's
  // pointer in its destructor.
  FormFactory factory;
  std::unique_ptr<ICryptoProgressView> view;
  std::vector<bool> working;  // the compression's working picture at each report
};

TEST_F(EngineProgressFormTest, CompressionShowsTheWindowUntilTheCloseRequest) {
  auto engine = Engine();
  ASSERT_TRUE(engine->ShowProgress);
  Watch(*engine);
  ASSERT_TRUE(Prepare(*engine)) << engine->LastError;
  ASSERT_NE(factory.crypto, nullptr);
  EXPECT_EQ(factory.crypto_made, 1);
  const TCryptoForm& form = *factory.crypto;
  EXPECT_TRUE(form.Form.Visible);
  EXPECT_EQ(form.Form.Caption, "TesserMail Cryptography");
  EXPECT_EQ(form.CompLabel.Caption, engine->Progress.CompressionText);
  // A search that starts at 0 and must match at 0 is a test for the beginning of the text. The
  // percentage that follows is left open.
  EXPECT_EQ(form.CompLabel.Caption.rfind("Compression Saved ", 0), 0u);
  EXPECT_EQ(form.CompGauge.Progress, 100);
  // Guards front and back, which are undefined on an empty vector.
  ASSERT_FALSE(working.empty());
  EXPECT_TRUE(working.front()) << "working while it compresses";
  EXPECT_FALSE(working.back()) << "done afterwards";
  EXPECT_TRUE(form.CompressDone.Visible);

  // The close request is reported at once, and that report is the update that releases the window.
  engine->RequestProgressClose();
  EXPECT_EQ(factory.crypto, nullptr);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(engine->Progress.State, 0);
  EXPECT_EQ(engine->Progress.CloseRequest, 0);
}

TEST_F(EngineProgressFormTest, ACopiedRecordReleasesTheWindowAtTheNextUpdate) {
  // As the proxy does it: the engine works in a router thread, the main thread updates from a copy.
  auto engine = Engine();
  TProgressUpdate copy;
  // The handler only copies the record and touches no window, which is what lets the window be
  // updated elsewhere, at another time.
  engine->OnProgress = [&](TTesserCrypto& sender) { copy = sender.Progress; };
  ASSERT_TRUE(Prepare(*engine)) << engine->LastError;
  UpdateCryptoForm(copy, engine->ShowProgress, view, &factory);
  ASSERT_NE(factory.crypto, nullptr);
  // The request runs the handler and so reaches the copy, but the window stays until somebody
  // passes that copy to an update.
  engine->RequestProgressClose();
  EXPECT_NE(factory.crypto, nullptr) << "kept until the update";
  UpdateCryptoForm(copy, engine->ShowProgress, view, &factory);
  EXPECT_EQ(factory.crypto, nullptr);
  // The reset is made in the record handed to the update, here the copy.
  EXPECT_EQ(copy.State, 0);
}

TEST_F(EngineProgressFormTest, HiddenProgressShowsNothing) {
  // Written before the engine is made, because Engine() reads the user's settings while logging
  // on.
  Users().WriteBool(kUser, "HIDEPROG", true);
  auto engine = Engine();
  EXPECT_FALSE(engine->ShowProgress);
  Watch(*engine);
  ASSERT_TRUE(Prepare(*engine)) << engine->LastError;
  // A close request must do no harm when no window was ever opened.
  engine->RequestProgressClose();
  // Updates that a program runs on its own clock show nothing either.
  UpdateCryptoForm(engine->Progress, engine->ShowProgress, view, &factory);
  EXPECT_EQ(factory.crypto_made, 0);
  EXPECT_EQ(view, nullptr);
}

}  // namespace
}  // namespace tesser::testing
