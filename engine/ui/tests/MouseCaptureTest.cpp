/*
 * Feeds made-up mouse moves to the capture form and checks that they become random bits. A
 * TMouseRandomSource hooked to the form's control takes eight bits from each move, while the form
 * counts moves and closes at its target. The tests go from the bare control, with its event filter
 * and chained handlers, up to an encryption that opens the form because its source has too few
 * bits. Modal runs are driven from OnDialog; the others call Prepare and send moves directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

#include "crypto/QORCrypt.h"
#include "crypto/TrueRand.h"
#include "crypto/tests/QORCryptTestUtil.h"
#include "engine/ui/MouseCapture.h"
#include "engine/ui/QtMouseMoveControl.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

using testing::TModalDriver;

// A person moving the mouse over the widget, without a button pressed.
void Move(QWidget& widget, int x, int y) {
  const QPointF at(x, y);
  // The global position is derived from the widget, so both coordinates describe the same point.
  QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &move);
}

void Scribble(QWidget& widget, int moves) {
  // The steps of 37 and 53 keep neighbouring points apart, since a repeated position does not
  // count as a move: (10, 10), (47, 63), (84, 116). The remainders keep x within 10 to 409 and y
  // within 10 to 279, inside the 435 by 300 form.
  for (int i = 0; i < moves; ++i) Move(widget, 10 + (i * 37) % 400, 10 + (i * 53) % 270);
}

// The real cursor stays off the forms, so that only the test's moves count (a window shown under the
// cursor gets a move of its own).
class MouseCapture : public ::testing::Test {
 protected:
  void SetUp() override { QCursor::setPos(5000, 5000); }
};

TEST_F(MouseCapture, LooksAsTheSystemShowsIt) {
  TfrmMouseCapture form;
  EXPECT_EQ(form.size(), QSize(435, 300));
  EXPECT_EQ(form.windowTitle(), "Now recording random mouse movements...");
  EXPECT_EQ(form.CancelButton().text(), "&Cancel");
  EXPECT_TRUE(form.CancelButton().isDefault());
  bool prompt = false;
  for (const QLabel* label : form.findChildren<QLabel*>())
    prompt = prompt ||
             label->text() == "Please use the mouse to scribble randomly on this form for a few seconds...";
  EXPECT_TRUE(prompt);
}

TEST_F(MouseCapture, TwentyMovesGiveTheHookedSourceOneHundredSixtyBits) {
  TfrmMouseCapture form;
  TMouseRandomSource source(8192);
  source.SetControl(&form.Control());
  source.SetActive(true);
  TModalDriver person;
  int progress_at_end = -1;
  person.OnDialog = [&](QWidget&) {
    // Stops one move short to look at the form while it is still open; the single move after that
    // must close it.
    Scribble(form, 19);
    progress_at_end = form.ProgressBar().value();
    EXPECT_TRUE(form.isVisible()) << "one move short of the target";
    Scribble(form, 1);
  };
  EXPECT_EQ(form.Execute(20), TModalOutcome::Ok) << "closes at the target";
  // 20 moves at 8 bits each.
  EXPECT_EQ(source.GetBitsAvailable(), 160);
  EXPECT_EQ(form.Moves(), 20);
  EXPECT_EQ(progress_at_end, 19);
  EXPECT_EQ(form.ProgressBar().maximum(), 20);
}

TEST_F(MouseCapture, SamplesAreTheLowBitsOfThePosition) {
  TfrmMouseCapture form;
  TMouseRandomSource source(64);
  source.SetControl(&form.Control());
  source.SetActive(true);
  form.Prepare(10);
  Move(form, 0x123, 0x45);
  // The low four bits of x come out first, then those of y: 0x123 gives 3 and 0x45 gives 5.
  EXPECT_EQ(source.Extract(4), 0x3u);
  EXPECT_EQ(source.Extract(4), 0x5u);
}

TEST_F(MouseCapture, CancelReturnsCancel) {
  TfrmMouseCapture form;
  TModalDriver person;
  person.OnDialog = [&](QWidget&) {
    Scribble(form, 3);
    form.CancelButton().click();
  };
  EXPECT_EQ(form.Execute(50), TModalOutcome::Cancel);
  EXPECT_EQ(form.Moves(), 3);
}

TEST_F(MouseCapture, UnhookedSourceGetsNoMoreBits) {
  TfrmMouseCapture form;
  TMouseRandomSource source(8192);
  source.SetControl(&form.Control());
  source.SetActive(true);
  // The target lies far above the ten moves sent, so the form does not finish in between.
  form.Prepare(1000);
  Scribble(form, 5);
  EXPECT_EQ(source.GetBitsAvailable(), 40);
  source.SetControl(nullptr);
  Scribble(form, 5);
  EXPECT_EQ(source.GetBitsAvailable(), 40);
  // The source stops at 40 bits while the form goes on counting: 5 moves hooked and 5 unhooked.
  EXPECT_EQ(form.Moves(), 10) << "the form's own handler is back";
}

TEST(QtMouseMoveControl, FilterOnlyWhileAHandlerIsSet) {
  QWidget widget;
  TQtMouseMoveControl control(widget);
  EXPECT_FALSE(control.IsFiltering());
  EXPECT_FALSE(widget.hasMouseTracking());
  TMouseRandomSource first(64), second(64);
  first.SetActive(true);
  second.SetActive(true);
  first.SetControl(&control);
  EXPECT_TRUE(control.IsFiltering());
  EXPECT_TRUE(widget.hasMouseTracking()) << "moves without a button count";
  Move(widget, 1, 2);
  Move(widget, 1, 2);
  EXPECT_EQ(first.GetBitsAvailable(), 8) << "a move to the same place is no move";

  // Another source on the same control chains to the first.
  second.SetControl(&control);
  Move(widget, 3, 4);
  EXPECT_EQ(second.GetBitsAvailable(), 8);
  // 8 bits from before plus 8 from this move, passed on by the second source's handler.
  EXPECT_EQ(first.GetBitsAvailable(), 16);
  // Unhooked in the reverse order of hooking, so the second source leaves the chain before the
  // first.
  second.SetControl(nullptr);
  first.SetControl(nullptr);
  EXPECT_FALSE(control.IsFiltering()) << "no handler left: the filter goes";
  EXPECT_FALSE(widget.hasMouseTracking());
  Move(widget, 5, 6);
  EXPECT_EQ(first.GetBitsAvailable(), 16);
  EXPECT_EQ(second.GetBitsAvailable(), 8);
}

TEST(QtMouseMoveControl, SurvivesItsWidget) {
  auto widget = std::make_unique<QWidget>();
  TQtMouseMoveControl control(*widget);
  TMouseRandomSource source(64);
  source.SetControl(&control);
  widget.reset();
  // Unhooking after the widget is destroyed must not touch it; the control reports a null widget
  // instead.
  source.SetControl(nullptr);
  EXPECT_EQ(control.Widget(), nullptr);
}

using testing::Bytes;
using testing::Pattern;

// The person scribbles until the capture form closes.
void ScribbleUntilClosed(testing::TModalDriver& person, int& moves) {
  // The counter is captured by reference, so it has to live until the dialog has been handled.
  person.OnDialog = [&moves](QWidget& dialog) {
    // The form closing at its target ends the loop; the bound of 10000 keeps a form that never
    // closes from hanging the test.
    for (int i = 0; dialog.isVisible() && i < 10000; ++i, ++moves)
      Move(dialog, 5 + (i * 37) % 420, 5 + (i * 53) % 290);
  };
}

TEST_F(MouseCapture, QORCryptWithoutGeneratorEncryptsWithBitsFromTheForm) {
  const testing::KeyPair pair = testing::MakeKeyPair(testing::kDefaultSizes, gByte);
  TQORCrypto crypto;
  crypto.MouseCaptureFactory = QtMouseCaptureFactory();
  testing::LoadKey(crypto.PublicKey(), pair.public_key);
  testing::TModalDriver person;
  int moves = 0;
  ScribbleUntilClosed(person, moves);

  const Bytes plain = Pattern(300, 7);
  const auto sealed = testing::EncryptWith(crypto, plain);
  EXPECT_EQ(person.Dialogs(), 1);
  // Rounds 1214 bits up to whole moves: 1213 / 8 is 151, plus 1 gives 152. 151 moves would give
  // only 1208 bits.
  EXPECT_EQ(moves, (1214 - 1) / 8 + 1) << "one move per eight missing bits";
  EXPECT_EQ(crypto.GetRandomSource().Control(), nullptr) << "the source is unhooked again";
  EXPECT_FALSE(crypto.GetRandomSource().Active());
  EXPECT_EQ(testing::DecryptWithKey(pair, sealed.bytes).bytes, plain);
}

TEST_F(MouseCapture, CancelledCaptureLeavesTooFewBits) {
  const testing::KeyPair pair = testing::MakeKeyPair(testing::kDefaultSizes, gByte);
  TQORCrypto crypto;
  crypto.MouseCaptureFactory = QtMouseCaptureFactory();
  testing::LoadKey(crypto.PublicKey(), pair.public_key);
  testing::TModalDriver person;
  person.OnDialog = [](QWidget& dialog) {
    // Four moves yield 32 bits, too few for the encryption, which must then throw.
    Scribble(dialog, 4);
    static_cast<TfrmMouseCapture&>(dialog).CancelButton().click();
  };
  EXPECT_THROW(testing::EncryptWith(crypto, Pattern(10, 1)), EQORCryptoNoRandomBits);
  // The source has to be unhooked on the failing path too, because the form it was listening to
  // goes away.
  EXPECT_EQ(crypto.GetRandomSource().Control(), nullptr);
}

}  // namespace
}  // namespace tesser
