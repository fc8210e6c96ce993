#include "engine/ui/Shots.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>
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

class TShooter {
 public:
  explicit TShooter(const std::string& folder) : folder_(QString::fromStdString(folder)) {
    if (!QDir().mkpath(folder_)) throw Exception("Cannot make the folder " + folder);
  }

  // Shows the widget (off the screen), lets it lay out and paint, and saves its picture.
  void Shoot(QWidget& widget, const std::string& name) {
    if (!widget.isVisible()) widget.show();
    QCoreApplication::processEvents();
    const QPixmap picture = widget.grab();
    const QString file = QDir(folder_).filePath(QString::fromStdString(name) + ".png");
    if (!picture.save(file, "PNG")) throw Exception("Cannot write " + file.toStdString());
    shots_.push_back({name, file.toStdString(), widget.size()});
    widget.hide();
  }

  std::vector<TShot> Take() { return std::move(shots_); }

 private:
  QString folder_;
  std::vector<TShot> shots_;
};

void Scribble(QWidget& widget, int moves) {
  for (int i = 0; i < moves; ++i) {
    const QPointF at(40 + (i * 37) % 350, 90 + (i * 53) % 150);
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
  }
}

}  // namespace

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
    std::ofstream(QDir(old_folder.path()).filePath("SAB.Ini").toStdString()) << "[Users]\nalice=1\nbob=1\n";
    TOldLogonScreen old_logon;
    old_logon.Controller().SetOldFolder(old_folder.path().toStdString());
    old_logon.Controller().Product = "Secure mail and files";
    if (!old_logon.Prepare()) throw Exception("The old logon found no users");
    shooter.Shoot(old_logon, "old_logon");
  }
  {
    TNewPrivateKey new_key;
    new_key.SetChoices({"Alice Example"}, {"alice@example.com", "alice@work.example"}, {"Default", "Sales"});
    new_key.show();
    new_key.Entity().setEditText(QStringLiteral("Alice Example"));
    new_key.SelectEmail().setCurrentIndex(0);
    emit new_key.SelectEmail().textActivated(new_key.SelectEmail().currentText());
    shooter.Shoot(new_key, "new_key");
  }
  {
    TBrowseFolder browse;
    browse.Title = "Select the TesserMail 2.1x File Directory";
    browse.Folder = foMyComputer;
    browse.ShowFullPath = true;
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

}  // namespace tesser
