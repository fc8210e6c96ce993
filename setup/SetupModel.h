#pragma once
// Every value the wizard's controls show or hold, for every page: the controller changes them, the Qt
// form binds its widgets to them and setup-headless sets them from its answer file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "manager/DriveList.h"
#include "setup/NetworkModel.h"

namespace tesser {

inline constexpr int kSampleCount = 100;

// One detected account of page 8.
struct TSoftwareItem {
  std::string text;
  bool ticked = true;
};

// One step of the installation on page 15, ticked when done.
struct TProgressItem {
  std::string text;
  bool ticked = false;
};

// A dot drawn where the mouse moved over the scribble image.
struct TScribbleDot {
  int x = 0;
  int y = 0;
};

struct TSetupModel {
  // The frame: the header label and the buttons under the pages.
  std::string HeaderCaption;    // "Updating Version " + the installed version during an update
  std::string ReleaseLabel;     // the release being installed
  std::string InstallerTitle;  // the title label of the business and network welcome page
  std::string NextCaption = "&Next";
  bool NextEnabled = true;
  bool PrevEnabled = false;
  bool ExitEnabled = true;

  // Page 2.
  std::string License;
  // Pages 4, 5, 6, 6a.
  std::string ProgGroupName = "TesserMail 3";
  std::string SoftwareLocation;
  std::string DataLocation;
  std::string SharedDataLocation;
  // Page 28: the drives to search.
  std::vector<TDriveChoice> DriveCheck;
  // Page 7: the panel Detect.
  std::string DetectCaption = "Not Started";
  // Page 8.
  std::vector<TSoftwareItem> SoftwareList;
  // Page 9: Strong, else Extreme.
  bool Strong = true;
  // Page 10: position 0 stays 0, samples fill 1 to kSampleCount.
  std::array<std::uint8_t, kSampleCount + 1> Samples{};
  int SampleCount = 0;
  bool ProgressVisible = false;
  int Progress = 0;
  std::string PercentLabel;
  bool PercentVisible = false;
  bool ScribbleVisible = true;
  std::string ScribbleHint;
  std::string ScribblePanel;
  std::string ScribbleLabel;
  std::vector<TScribbleDot> Dots;
  // Page 11.
  std::vector<std::string> EmailAddrs;
  int EmailIndex = -1;  // the selected address, -1 for none
  std::string PrimeEmail;
  bool SetPrimeEnabled = false;
  // Page 12.
  std::string UserName = "UserName";
  std::string NewPass;
  std::string ConfirmPass;
  bool UserNameFocus = false;  // the form puts the focus on the user name
  // Page 13.
  std::string SMTPPort = "25";
  std::string POP3Port = "110";
  std::string IMAPPort = "143";
  // Page 14.
  std::vector<std::string> InstallSet;
  bool InstallSetVisible = false;
  // Page 15: the installation's steps and the task panel CurrentTask.
  std::vector<TProgressItem> ProgressItems{{"Preparing Set-up Data"},
                                           {"Copying Program Files"},
                                           {"Creating User Keys"},
                                           {"Saving Settings"},
                                           {"Updating Email Configuration"}};
  std::string CurrentTask;
  // The DNS servers the network pages show.
  std::string PrimaryDNS;
  std::string SecondaryDNS;
  // The pages of the network and gateway installations.
  TNetworkModel Net;
};

}  // namespace tesser
