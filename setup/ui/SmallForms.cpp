/*
 * Builds the set-up's secondary windows in code and draws the two pictures they need with
 * QPainter. Child widgets get their window as parent, so Qt deletes them with it and no destructor
 * is needed here. The advice dialog and its picture refer to each other: the dialog owns the
 * picture, and a click on the picture calls back into the dialog to accept it. The backdrop works
 * in two steps, since its constructor sets only the looks and a later placement decides size and
 * state.
 */
#include "setup/ui/SmallForms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "setup/BackdropPlacement.h"
#include "setup/SetupPrompts.h"

namespace tesser {
namespace {

const QColor kTeal(0, 128, 128);

// The picture of the mail program's property sheet: a drawn sketch of the sheet with its time-out field.
class TPropertySheetPicture : public QWidget {
 public:
  // The form is both parent and callback target. It is still being constructed when it passes
  // itself in, so the constructor may store the reference but not use its members.
  explicit TPropertySheetPicture(TCalyTimeout& form) : QWidget(&form), form_(form) {
    setObjectName(QStringLiteral("Image1"));
    // The size is fixed because paintEvent places the text and the field at absolute coordinates.
    setFixedSize(320, 150);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(Qt::black);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so 320 x 150
    // is shrunk to 319 x 149 to keep the right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.fillRect(QRect(1, 1, width() - 2, 18), QColor(0, 0, 128));
    p.setPen(Qt::white);
    p.drawText(QRect(6, 1, width() - 12, 18), Qt::AlignVCenter, QStringLiteral("Mail Server Properties"));
    p.setPen(Qt::black);
    p.drawText(QRect(12, 40, 180, 20), Qt::AlignVCenter, QStringLiteral("Server timeout (seconds):"));
    p.drawRect(QRect(200, 40, 80, 20));
    p.drawText(QRect(204, 40, 74, 20), Qt::AlignVCenter, QStringLiteral("7200"));
    // Placed from the bottom right corner: at 320 x 150 the button starts at 230, 118 and leaves
    // 20 pixels to its right and 10 below.
    p.drawRect(QRect(width() - 90, height() - 32, 70, 22));
    p.drawText(QRect(width() - 90, height() - 32, 70, 22), Qt::AlignCenter, QStringLiteral("OK"));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) form_.Image1Click();
  }

 private:
  TCalyTimeout& form_;
};

}  // namespace

TBackDropForm::TBackDropForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("BackDropForm"));
  setWindowTitle(QStringLiteral("Installing TesserMail"));
  setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kTeal);
  setPalette(palette);
  auto* tm = new QLabel(QStringLiteral("TM"), this);
  tm->setObjectName(QStringLiteral("Label1"));
  // Set by style sheet so the letters stay white although the form is disabled below; the palette
  // would give a disabled label its greyed colour.
  tm->setStyleSheet(QStringLiteral("color: white"));
  tm->move(12, 12);
  setEnabled(false);
  setMinimumSize(320, 200);
}

void TBackDropForm::FormCreate() { Place(PlaceBackdrop(std::nullopt, {})); }

// A maximized placement ignores the four coordinates. Otherwise the window state is cleared first,
// so the geometry applies to a normal window even after an earlier maximized placement.
void TBackDropForm::Place(const TBackdropPlacement& placement) {
  if (placement.maximized) {
    setWindowState(Qt::WindowMaximized);
    return;
  }
  setWindowState(Qt::WindowNoState);
  setGeometry(placement.left, placement.top, placement.width, placement.height);
}

void TBackDropForm::paintEvent(QPaintEvent*) {
  // The product picture: the name in large white letters over a lighter band.
  QPainter p(this);
  p.fillRect(rect(), kTeal);
  // Integer thirds: at a height of 400 the band starts at 133 and is 133 high, and the remainder
  // falls to the strip below it.
  const QRect band(0, height() / 3, width(), height() / 3);
  p.fillRect(band, kTeal.lighter(130));
  QFont font = p.font();
  // Scales the painter's own font, so the name follows the application's font size.
  font.setPointSize(font.pointSize() * 3);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(band, Qt::AlignCenter, QStringLiteral("TesserMail"));
}

TCalyTimeout::TCalyTimeout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CalyTimeout"));
  setWindowTitle(QStringLiteral("Letterbox Timeout Settings."));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(QString::fromUtf8(kCalyTimeoutText), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label1->setMinimumWidth(340);
  layout->addWidget(Label1);
  Image1 = new TPropertySheetPicture(*this);
  layout->addWidget(Image1, 0, Qt::AlignHCenter);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  // Makes Enter close the dialog as well.
  OKBtn->setDefault(true);
  layout->addWidget(OKBtn, 0, Qt::AlignHCenter);
  // The button and the picture both end in accept(), so exec() returns Accepted for either;
  // closing by the title bar rejects.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

TSaveData::TSaveData(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SaveData"));
  setWindowTitle(QStringLiteral("Please Wait..."));
  // CustomizeWindowHint switches off the default title bar buttons, so with only the title asked
  // for the window offers no close button during the save.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);
  for (const char* text : {"TesserMail is encrypting and saving Setup data.", "Please Wait a moment...."}) {
    auto* label = new QLabel(QString::fromUtf8(text), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }
}

// Nothing changes the text later, so no member keeps the label; it belongs to the form through its
// parent.
TPrepForm::TPrepForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PrepForm"));
  setWindowTitle(QStringLiteral("Preparing to Install"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Please wait while TesserMail Setup prepares to install."), this));
}

TPromptUserOutlook::TPromptUserOutlook(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PromptUserOutlook"));
  setWindowTitle(QStringLiteral("Microsoft Outlook Extended Support"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Install the TesserMail extension for Microsoft Outlook?"), this));
}

}  // namespace tesser
