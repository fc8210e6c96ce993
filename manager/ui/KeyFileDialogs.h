#pragma once
// The file choices of the key pages, the tools items and the synchronisation page, behind one interface
// so that tests answer them. The Qt dialogs show the filter texts the manager always showed but match
// patterns that work ("*.twk", "*.DS*", "*.DAT", "*.tab;*.txt"). Main thread only.
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tesser {

class IKeyFileDialogs {
 public:
  virtual ~IKeyFileDialogs() = default;
  // Where to export a key: "TesserMail Keys", default extension ".twk".
  virtual std::optional<std::string> SaveKeyFile() = 0;
  // A key file to import: "TesserMail Key Files".
  virtual std::optional<std::string> OpenKeyFile() = 0;
  // A DSA key file ("*.DS*").
  virtual std::optional<std::string> OpenDSAKeyFile() = 0;
  // A list of people for bulk key creation ("*.tab").
  virtual std::optional<std::string> OpenBulkFile() = 0;
  // A remote key database, starting at start, offering the name.
  virtual std::optional<std::string> ChooseRemoteFile(const std::string& start, const std::string& name) = 0;
};

class TQtKeyFileDialogs : public IKeyFileDialogs {
 public:
  explicit TQtKeyFileDialogs(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> SaveKeyFile() override;
  std::optional<std::string> OpenKeyFile() override;
  std::optional<std::string> OpenDSAKeyFile() override;
  std::optional<std::string> OpenBulkFile() override;
  std::optional<std::string> ChooseRemoteFile(const std::string& start, const std::string& name) override;

 private:
  QWidget* parent_;
};

// The dialogs a widget was given, or Qt ones of its own when none.
class TKeyFileDialogsChoice {
 public:
  TKeyFileDialogsChoice(IKeyFileDialogs* given, QWidget* parent)
      : own_(given ? nullptr : std::make_unique<TQtKeyFileDialogs>(parent)),
        chosen_(given ? given : own_.get()) {}
  IKeyFileDialogs* operator->() const { return chosen_; }
  IKeyFileDialogs& operator*() const { return *chosen_; }

 private:
  std::unique_ptr<TQtKeyFileDialogs> own_;
  IKeyFileDialogs* chosen_;
};

}  // namespace tesser
