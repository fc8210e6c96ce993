#include "manager/ui/ManagerShots.h"

#include "manager/ui/CheckLB.h"
#include "manager/ui/DrvForm.h"

namespace tesser {

std::vector<TShot> RenderManagerShots(const std::string& folder) {
  TShooter shooter(folder);
  {
    TDrvForm form;
    form.DrvList->SetAllowGrayed(true);
    form.DrvList->addItem(QStringLiteral("C:\\ - [SYSTEM]"));
    form.DrvList->addItem(QStringLiteral("D:\\ - [DATA]"));
    form.DrvList->addItem(QStringLiteral("F:\\ ~ \\\\SERVER\\MAIL"));
    form.DrvList->SetState(0, csChecked);
    form.DrvList->SetState(1, csGrayed);
    shooter.Shoot(form, "drive_choice");
  }
  return shooter.Take();
}

}  // namespace tesser
