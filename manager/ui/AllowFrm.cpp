/*
 * Shows two lists of addresses in two text boxes and turns the boxes back into lists. The caller
 * fills them with SetLists, runs the dialog and reads Lists. No entry is checked for its format on
 * the way in or out, and Lists returns the current text whichever button closed the dialog, so the
 * caller must test for OK itself.
 */
#include "manager/ui/AllowFrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "manager/WarningCodec.h"

namespace tesser {
namespace {

// Newlines go only between entries: two entries make two lines with no blank line after them.
QString Joined(const std::vector<std::string>& lines) {
  QStringList joined;
  for (const std::string& line : lines) joined << QString::fromStdString(line);
  return joined.join('\n');
}

std::vector<std::string> Split(const QPlainTextEdit& memo) {
  const std::string text = memo.toPlainText().toStdString();
  // An empty box means an empty list; this is settled here, before MemoLines is asked.
  if (text.empty()) return {};
  return MemoLines(text);
}

}  // namespace

TAccessControl::TAccessControl(QWidget* parent) : QDialog(parent) {
  setWindowTitle("TesserMail Access Control");
  setModal(true);
  // These lines stand only until SetLists replaces the whole text, even with an empty list.
  // Without that call, Lists would return them as entries.
  Allow = new QPlainTextEdit("127.0.1.0:255.255.255.0\n127.0.2.0:255.255.255.0");
  Deny = new QPlainTextEdit;
  OK = new QPushButton("OK");
  Cancel = new QPushButton("Cancel");
  OK->setDefault(true);
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  auto* memos = new QHBoxLayout;
  auto* allow = new QVBoxLayout;
  allow->addWidget(new QLabel("Allow Connection from these addresses"));
  allow->addWidget(Allow);
  auto* deny = new QVBoxLayout;
  deny->addWidget(new QLabel("Deny Connection from these addresses"));
  deny->addWidget(Deny);
  memos->addLayout(allow);
  memos->addLayout(deny);
  layout->addLayout(memos);
  auto* hint = new QLabel(
      "Enter IP address in the Format 192.168.0.1 or IP addresses and masks in the format "
      "192.168.0.1:255.255.0.0");
  hint->setWordWrap(true);
  layout->addWidget(hint);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  layout->addLayout(buttons);
  resize(520, 300);
}

void TAccessControl::SetLists(const TAccessLists& lists) {
  Allow->setPlainText(Joined(lists.Allow));
  Deny->setPlainText(Joined(lists.Deny));
}

TAccessLists TAccessControl::Lists() const { return {Split(*Allow), Split(*Deny)}; }

}  // namespace tesser
