#pragma once
// The tools page's group "TesserMail Message Extensions": "Install Outlook Extensions" publishes the
// secure message form, adds the product folder and registers the extension (OutlookRegistration.h);
// "Remove Outlook Extensions" takes the extension's value out again. Main thread only.
#include <QGroupBox>
#include <functional>
#include <string>

#include "manager/OutlookRegistration.h"

class QPushButton;

namespace tesser {

class TOutlookExtensionsBox : public QGroupBox {
 public:
  // message: shows a text to the person. factory: the mail client's automation (none on Linux).
  explicit TOutlookExtensionsBox(std::function<void(const std::string&)> message,
                                 TOutlookFactory factory = CreateOutlookApplication, QWidget* parent = nullptr);

  void InstOutlookClick();
  void RemoveOutlookClick();

  QPushButton* InstOutlook;
  QPushButton* RemoveOutlook;

 private:
  std::function<void(const std::string&)> message_;
  TOutlookFactory factory_;
};

}  // namespace tesser
