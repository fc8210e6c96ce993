/*
 * Lets the user choose files and a number of passes, then shreds them while the dialog waits.
 * Shred() stores the number in the shared settings, runs the whole job on the calling thread and
 * closes through done(). done() is also where Cancel and the close box arrive, and it writes the
 * number to the settings file if a shred changed it. times_changed_ carries that fact from one to
 * the other.
 */
#include "desktop/ui/ShredForm.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <cstdio>

#include "desktop/ShredSelection.h"
#include "desktop/ui/DesktopBanner.h"
#include "desktop/ui/DialogParts.h"

namespace tesser {
namespace {

constexpr int kLeft = 12;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TShredForm::TShredForm(const TDialogContext& context, TSelectionSource source, QWidget* parent)
    : QDialog(parent), context_(context), source_(std::move(source)) {
  setObjectName(QStringLiteral("ShredForm"));
  setWindowTitle(Q(context_.Forms.Shredder));
  setFixedSize(kWidth, kHeight);
  MakeDesktopBanner(this, kWidth)->move(0, 0);
  int y = kBannerHeight + 10;

  warning_ = new QLabel(Q(context_.Texts.Warning), this);
  warning_->setObjectName(QStringLiteral("WarningLabel"));
  QFont large = warning_->font();
  large.setPointSize(16);
  large.setBold(true);
  warning_->setFont(large);
  QPalette red = warning_->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  warning_->setPalette(red);
  warning_->setGeometry(kLeft, y, kWidth - 2 * kLeft, 30);
  warning_text_ = new QLabel(Q(context_.Texts.ShredWarning), this);
  warning_text_->setObjectName(QStringLiteral("WarningText"));
  warning_text_->setWordWrap(true);
  warning_text_->setGeometry(kLeft, y + 32, kWidth - 2 * kLeft, 22);
  y += 64;

  MakeFilesChoice(this, kLeft, y, all_files_, selected_files_);
  // A command line names its own paths, so there is no wider set of files for "all" to mean.
  all_files_->setEnabled(!source_.CommandLine);
  y += 32;

  auto* times_label = new QLabel(QStringLiteral("Overwrite each file (times) :"), this);
  times_label->setGeometry(kLeft, y, 200, 24);
  times_ = new QSpinBox(this);
  times_->setObjectName(QStringLiteral("TimesBox"));
  times_->setRange(1, kMaxShredTimes);
  // Without settings the count starts at 1. The range is set first, so the spin box pulls a stored
  // value into it: a stored 0 shows as 1.
  times_->setValue(context_.Settings ? context_.Settings->ShredTimes : 1);
  times_->setGeometry(kLeft + 210, y, 60, 24);
  y += 34;

  busy_ = new QProgressBar(this);
  busy_->setObjectName(QStringLiteral("BusyAnimation"));
  busy_->setRange(0, 0);  // no end: it only shows that work goes on
  busy_->setTextVisible(false);
  busy_->setGeometry(kLeft, y, kWidth - 2 * kLeft, 14);
  busy_->setVisible(false);

  const int top = kHeight - kButtonHeight - 10;
  shred_ = new QPushButton(QStringLiteral("&Shred"), this);
  shred_->setObjectName(QStringLiteral("ShredButton"));
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  cancel_->setGeometry(kWidth - kLeft - kButtonWidth, top, kButtonWidth, kButtonHeight);
  shred_->setGeometry(kWidth - kLeft - 2 * kButtonWidth - 6, top, kButtonWidth, kButtonHeight);
  shred_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  cancel_->setDefault(true);
  connect(shred_, &QPushButton::clicked, this, [this] { Shred(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

bool TShredForm::Shred() {
  busy_->setVisible(true);
  if (context_.Settings) {
    // Compared before the next line overwrites the old value; the other way round it would always
    // be false. Going from 3 to 7 sets it, while 3 to 3 spares the file a write.
    times_changed_ = context_.Settings->ShredTimes != times_->value();
    context_.Settings->ShredTimes = times_->value();
  }
  cancel_->setEnabled(false);
  shred_->setEnabled(false);
  // ShredSelection() blocks the event loop, so the bar and the greyed buttons must be painted now.
  // Leaving out user input keeps a waiting click or key from being handled in the middle of this
  // step.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Messages is used without a test, so unlike Settings it must be set in the context.
  const bool shredded = ShredSelection(all_files_->isChecked(), source_, times_->value(), *context_.Messages);
  cancel_->setEnabled(true);
  busy_->setVisible(false);
  // The result is Accepted even when some files could not be shredded; the return value alone
  // tells the difference.
  done(Accepted);
  return shredded;
}

// After a plain Cancel times_changed_ is still false, so a number that was altered but not used is
// dropped.
void TShredForm::done(int result) {
  // The program writes it again when it closes; a program started for this dialog alone ends with it.
  if (times_changed_ && context_.Settings && !context_.Dirs.IniFile.empty()) {
    // A failed write is reported on stderr and goes no further, so that QDialog::done() below
    // still runs and the dialog closes.
    try {
      IniFile(context_.Dirs.IniFile)
          .WriteInteger(kDesktopSection, "ShredTimes", context_.Settings->ShredTimes);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "TesserDesktop: %s\n", e.what());
    }
  }
  QDialog::done(result);
}

}  // namespace tesser
