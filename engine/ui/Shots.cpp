/*
 * Renders windows into PNG files and checks their captions for clipping. RunShotsProgram() sets up
 * Qt and hands a render function to ReportShots(), which prints the results and turns a cut
 * caption or an exception into the exit code. RenderShots() is such a function for the engine's
 * dialogs: it builds each in its own scope, fills it with sample data and passes it to one
 * TShooter, whose list grows until Take() moves it out.
 */
#include "engine/ui/Shots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "engine/ui/BrowseFolder.h"
#include "engine/ui/LogonScreen.h"
#include "engine/ui/MouseCapture.h"
#include "engine/ui/NewPrivateKey.h"
#include "engine/ui/OldLogonScreen.h"
#include "engine/ui/WorkBox.h"
#include "platform/Exception.h"

namespace tesser {

namespace {

// Sends made-up mouse moves straight to the widget, so no real mouse is needed. The remainders
// keep x within 40 to 389 and y within 90 to 239; i = 3 gives (151, 99).
void Scribble(QWidget& widget, int moves) {
  for (int i = 0; i < moves; ++i) {
    const QPointF at(40 + (i * 37) % 350, 90 + (i * 53) % 150);
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
  }
}

}  // namespace

TShooter::TShooter(const std::string& folder) : folder_(QString::fromStdString(folder)) {
  // mkpath() also makes missing parents, and succeeds when the folder already exists.
  if (!QDir().mkpath(folder_)) throw Exception("Cannot make the folder " + folder);
}

void TShooter::Shoot(QWidget& widget, const std::string& name) {
  if (!widget.isVisible()) widget.show();
  // Pending layout and paint events run first, so the grab and the widths that CutCaptions() reads
  // are settled.
  QCoreApplication::processEvents();
  Save(widget.grab(), name);
  // Relies on Save() having just added the entry. The pixmap's size counts device pixels, so the
  // widget's own size replaces it.
  shots_.back().size = widget.size();
  shots_.back().cut = CutCaptions(widget);
  widget.hide();
}

void TShooter::Save(const QPixmap& picture, const std::string& name) {
  const QString file = QDir(folder_).filePath(QString::fromStdString(name) + ".png");
  if (!picture.save(file, "PNG")) throw Exception("Cannot write " + file.toStdString());
  shots_.push_back({name, file.toStdString(), picture.size(), {}});
}

std::vector<std::string> CutCaptions(const QWidget& window) {
  std::vector<std::string> cut;
  const auto check = [&cut](const QWidget& widget, QString text, int room) {
    // Mnemonic markers take no room on the screen: "&Close" is measured as "Close".
    text.remove(QLatin1Char('&'));
    // isVisibleTo() asks whether the widget would show along with its window, so a hidden one is
    // not reported.
    if (text.isEmpty() || !widget.isVisibleTo(widget.window())) return;
    if (widget.fontMetrics().horizontalAdvance(text) > room)
      cut.push_back(widget.objectName().toStdString() + ": " + text.toStdString());
  };
  // A wrapping label continues on further lines, so the width of its whole text says nothing about
  // clipping.
  for (const QLabel* label : window.findChildren<QLabel*>())
    if (!label->wordWrap()) check(*label, label->text(), label->contentsRect().width());
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    // The text shares the button with its indicator or icon: what the style gives it is the hint's width.
    if (button->text().isEmpty()) continue;
    if (button->width() < button->sizeHint().width())
      cut.push_back(button->objectName().toStdString() + ": " + button->text().toStdString());
  }
  for (const QGroupBox* group : window.findChildren<QGroupBox*>())
    check(*group, group->title(), group->width() - 16);
  return cut;
}

std::vector<TShot> RenderShots(const std::string& folder) {
  TShooter shooter(folder);

  {
    TLogonScreen logon;
    logon.SetTexts("", "TesserMail 3.1", "Secure mail and files");
    logon.SetUsers({"Administrator", "alice", "bob"}, "alice");
    logon.PasswordEdit().setText(QStringLiteral("secret"));
    shooter.Shoot(logon, "logon");
  }
  {
    QTemporaryDir old_folder;
    if (!old_folder.isValid()) throw Exception("Cannot make a temporary folder");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the dialog looks for it.
    std::ofstream(QDir(old_folder.path()).filePath("SAB.Ini").toStdString()) << "[Users]\nalice=1\nbob=1\n";
    TOldLogonScreen old_logon;
    old_logon.Controller().SetOldFolder(old_folder.path().toStdString());
    old_logon.Controller().Product = "Secure mail and files";
    // Called directly because exec() would go on into a modal loop and wait for a person. Product
    // is set before it, since Prepare() copies it into the label.
    if (!old_logon.Prepare()) throw Exception("The old logon found no users");
    shooter.Shoot(old_logon, "old_logon");
  }
  {
    TNewPrivateKey new_key;
    new_key.SetChoices({"Alice Example"}, {"alice@example.com", "alice@work.example"}, {"Default", "Sales"});
    new_key.show();
    new_key.Entity().setEditText(QStringLiteral("Alice Example"));
    new_key.SelectEmail().setCurrentIndex(0);
    // setCurrentIndex() does not emit textActivated, which Qt keeps for a user's choice, so the
    // signal is sent by hand.
    emit new_key.SelectEmail().textActivated(new_key.SelectEmail().currentText());
    shooter.Shoot(new_key, "new_key");
  }
  {
    TBrowseFolder browse;
    browse.Title = "Select the TesserMail 2.1x File Directory";
    browse.Folder = foMyComputer;
    browse.ShowFullPath = true;
    // Execute() holds the dialog, so the picture is taken from its callback. A modal QDialog
    // leaves its loop when hidden, as Shoot() does at the end.
    browse.OnInitialized = [&shooter](QWidget* dialog, int) { shooter.Shoot(*dialog, "folder_browse"); };
    browse.Execute();
  }
  {
    TfrmMouseCapture capture;
    capture.Prepare(40);
    capture.show();
    Scribble(capture, 25);
    shooter.Shoot(capture, "mouse_capture");
  }
  {
    std::unique_ptr<TWorkBox> work_box;
    ShowWorkBox(work_box, "Please Wait..", "Creating New Private Key");
    shooter.Shoot(*work_box, "work_box");
  }
  return shooter.Take();
}

int ReportShots(const char* program, const std::function<std::vector<TShot>()>& render) {
  int cut = 0;
  try {
    // render() finishes before the first line is printed, so if it throws, no picture is listed
    // even though some files may already be written.
    for (const TShot& shot : render()) {
      std::printf("%s  %dx%d\n", shot.file.c_str(), shot.size.width(), shot.size.height());
      for (const std::string& caption : shot.cut) {
        std::fprintf(stderr, "%s: %s: caption cut short: %s\n", program, shot.name.c_str(), caption.c_str());
        ++cut;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 1;
  }
  return cut == 0 ? 0 : 1;
}

int RunShotsProgram(int argc, char** argv, const char* program,
                    const std::function<std::vector<TShot>(const std::string& folder)>& render) {
  // Must come before the QApplication, which picks its platform while it is constructed.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TesserMail"));
  const std::string folder = argc > 1 ? argv[1] : "shots";
  return ReportShots(program, [&] { return render(folder); });
}

}  // namespace tesser
