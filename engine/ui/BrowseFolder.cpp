/*
 * Shows Qt's folder view inside a host dialog and keeps the folder picked there. Execute wires the
 * view's signals to the caller's events and runs the host's event loop; the view's finished signal
 * ends the host with the same result. The stored path and name change only when a folder was
 * chosen, so after a cancel they still hold the previous choice.
 */
#include "engine/ui/BrowseFolder.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "engine/ui/ShortenPath.h"

namespace tesser {

namespace {

// Clears the flag on each way out of Execute, a rethrown handler exception included; otherwise one
// failure would block later calls.
class TShowingMark {
 public:
  explicit TShowingMark(bool& showing) : showing_(showing) { showing_ = true; }
  ~TShowingMark() { showing_ = false; }
  TShowingMark(const TShowingMark&) = delete;
  TShowingMark& operator=(const TShowingMark&) = delete;

 private:
  bool& showing_;
};

}  // namespace

bool TBrowseFolder::Execute() {
  // Checked before the mark exists: its destructor, run by this throw, would clear the flag of the
  // dialog still open.
  if (showing_) throw EBrowseFolder(kAlreadyShowing);
  TShowingMark mark(showing_);
  std::exception_ptr failure;

  QDialog host(owner_ != nullptr ? owner_->window() : nullptr);
  host.setWindowTitle(QStringLiteral("Browse for Folder"));
  auto* title = new QLabel(QString::fromStdString(Title), &host);
  title->setWordWrap(true);
  auto* view = new QFileDialog(&host);
  view->setWindowFlags(Qt::Widget);  // embedded in the host, below the title
  // Only Qt's own view can be embedded; a native dialog would open as a separate window.
  view->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
  view->setFileMode(QFileDialog::Directory);
  view->setDirectory(QString::fromStdString(SpecialFolderPath(Folder)));
  auto* status = new QLabel(&host);
  status->setVisible(ShowFullPath);
  auto* layout = new QVBoxLayout(&host);
  layout->addWidget(title);
  layout->addWidget(view);
  layout->addWidget(status);

  // A handler's exception must not cross the event loop: it ends the dialog and is raised afterwards.
  auto guarded = [&](auto&& call) {
    // Later events are dropped, so the first exception is the one that comes out.
    if (failure) return;
    try {
      call();
    } catch (...) {
      failure = std::current_exception();
      host.reject();
    }
  };
  auto selection_changed = [&](const QString& path) {
    guarded([&] {
      if (OnSelectionChanged) OnSelectionChanged(&host, CallbackParam, path.toStdString());
      if (ShowFullPath) status->setText(QString::fromStdString(ShortenPath(path.toStdString(), '/')));
    });
  };
  QObject::connect(view, &QFileDialog::currentChanged, &host, selection_changed);
  QObject::connect(view, &QFileDialog::directoryEntered, &host, selection_changed);
  QObject::connect(view, &QFileDialog::finished, &host, &QDialog::done);
  // Fires once exec() runs the event loop, so the handler gets a dialog that is already up.
  QTimer::singleShot(0, &host, [&] {
    guarded([&] {
      if (OnInitialized) OnInitialized(&host, CallbackParam);
    });
    // As the shell's dialog does, the first selection (the root) is reported right after opening.
    if (host.isVisible()) selection_changed(view->directory().absolutePath());
  });

  const bool chosen = host.exec() == QDialog::Accepted && !failure;
  if (failure) std::rethrow_exception(failure);
  if (!chosen) return false;
  const QString path = view->selectedFiles().value(0);
  if (path.isEmpty()) return false;
  path_ = path.toStdString();
  const QString name = QFileInfo(path).fileName();
  // A root such as "/" has no last part, so the whole path serves as the name.
  display_name_ = (name.isEmpty() ? path : name).toStdString();
  return true;
}

}  // namespace tesser
