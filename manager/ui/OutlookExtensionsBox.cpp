/*
 * Lays out two buttons in a titled group and turns their clicks into calls of the registration
 * functions, reporting to the person through the callback given at construction.
 */
#include "manager/ui/OutlookExtensionsBox.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ProgramFolder.h"

namespace tesser {

TOutlookExtensionsBox::TOutlookExtensionsBox(std::function<void(const std::string&)> message, TOutlookFactory factory,
                                             QWidget* parent)
    : QGroupBox("TesserMail Message Extensions", parent), message_(std::move(message)), factory_(std::move(factory)) {
  auto* column = new QVBoxLayout(this);
  InstOutlook = new QPushButton("Install Outlook Extensions");
  RemoveOutlook = new QPushButton("Remove Outlook Extensions");
  column->addWidget(InstOutlook);
  column->addWidget(RemoveOutlook);
  connect(InstOutlook, &QPushButton::clicked, this, [this] { InstOutlookClick(); });
  connect(RemoveOutlook, &QPushButton::clicked, this, [this] { RemoveOutlookClick(); });
}

void TOutlookExtensionsBox::InstOutlookClick() {
  // Only a failed install speaks up; a successful one shows nothing.
  if (!InstallOutlookExtensions(factory_, ProgramFolder())) message_(kOutlookIncompatibleText);
}

void TOutlookExtensionsBox::RemoveOutlookClick() {
  RemoveExchangeExtension();
  // Reached whenever the removal returns, so the person gets this text even if there was nothing
  // to remove.
  message_(kOutlookRemovedText);
}

}  // namespace tesser
