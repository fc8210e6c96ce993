#pragma once
// Detection of the mail programs that keep their accounts under HKEY_CURRENT_USER: Netscape Navigator,
// MS Exchange, MS Internet Mail and News, and Outlook Express / Outlook 98. Each appends a record per
// account found to the context's ClientList. None raises: a key that fails to read is skipped.
#include <string_view>

#include "manager/ClientContext.h"

namespace tesser {

// The keys the detectors and their re-routing routines read, below HKEY_CURRENT_USER.
inline constexpr std::string_view kNavigatorKey = "Software\\Netscape\\Netscape Navigator\\";
inline constexpr std::string_view kInternetMailKey = "Software\\Microsoft\\Internet Mail and News\\Mail\\";
// The domain whose addresses make an Outlook account an MSN one.
inline constexpr std::string_view kMsnMailDomain = "msn.com";

void DetectNetscapeNavigator(TClientContext& context);
void DetectExchange(TClientContext& context);
void DetectInternetMail(TClientContext& context);
// Also writes the candidate keys, one a line, to "Dump.txt" in the program folder when it can.
void DetectOutlookExpress(TClientContext& context);

}  // namespace tesser
