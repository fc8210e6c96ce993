#pragma once
// Dialog hooks for our Simple MAPI provider that answer from a script and record what they were shown.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/MapiDialogHooks.h"

namespace tesser::testing {

struct ShownRecipient {
  MAPI_ULONG recipClass;
  std::string name;
  std::string address;
};

class ScriptedMapiDialogs {
 public:
  // Logon: answers with these, or cancels.
  bool logonCancels = false;
  std::string logonProfile;
  std::string logonPassword;
  std::vector<std::string> logonSuggestions;  // what each logon dialog was offered

  // Resolve: picks this index, or cancels when negative.
  int resolveChoice = -1;
  std::vector<std::string> resolveNames;
  std::vector<std::vector<ShownRecipient>> resolveCandidates;

  // Send: sends, or cancels.
  bool sendCancels = false;
  std::vector<std::vector<ShownRecipient>> sendRecipients;  // the recipients of each message shown
  std::vector<std::string> sendSubjects;

  // Address book: hands back these, or cancels.
  bool addressCancels = false;
  std::vector<ShownRecipient> addressChoice;
  std::vector<std::vector<ShownRecipient>> addressStart;
  std::vector<MAPI_ULONG> addressEditFields;

  TesserMapiDialogHooks Hooks() {
    TesserMapiDialogHooks hooks{};
    hooks.context = this;
    hooks.Logon = &Logon;
    hooks.ResolveName = &ResolveName;
    hooks.SendMail = &SendMail;
    hooks.Address = &Address;
    return hooks;
  }

 private:
  static ScriptedMapiDialogs& Self(void* context) { return *static_cast<ScriptedMapiDialogs*>(context); }

  static std::vector<ShownRecipient> Shown(MAPI_ULONG n, const MapiRecipDesc* recips) {
    std::vector<ShownRecipient> shown;
    for (MAPI_ULONG i = 0; i < n; ++i)
      shown.push_back({recips[i].ulRecipClass, recips[i].lpszName ? recips[i].lpszName : "",
                       recips[i].lpszAddress ? recips[i].lpszAddress : ""});
    return shown;
  }

  static void Copy(const std::string& text, char* buffer, MAPI_ULONG size) {
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    text.copy(buffer, n);
    buffer[n] = '\0';
  }

  static MAPI_ULONG Logon(void* context, const char* suggested, char* profile, MAPI_ULONG profileSize,
                          char* password, MAPI_ULONG passwordSize) {
    ScriptedMapiDialogs& self = Self(context);
    self.logonSuggestions.push_back(suggested ? suggested : "");
    if (self.logonCancels) return MAPI_USER_ABORT;
    Copy(self.logonProfile, profile, profileSize);
    Copy(self.logonPassword, password, passwordSize);
    return SUCCESS_SUCCESS;
  }

  static MAPI_ULONG ResolveName(void* context, const char* name, MAPI_ULONG nCandidates,
                                const MapiRecipDesc* candidates, MAPI_ULONG* chosen) {
    ScriptedMapiDialogs& self = Self(context);
    self.resolveNames.push_back(name ? name : "");
    self.resolveCandidates.push_back(Shown(nCandidates, candidates));
    if (self.resolveChoice < 0) return MAPI_USER_ABORT;
    *chosen = static_cast<MAPI_ULONG>(self.resolveChoice);
    return SUCCESS_SUCCESS;
  }

  static MAPI_ULONG SendMail(void* context, const MapiMessage* message) {
    ScriptedMapiDialogs& self = Self(context);
    self.sendRecipients.push_back(Shown(message->nRecipCount, message->lpRecips));
    self.sendSubjects.push_back(message->lpszSubject ? message->lpszSubject : "");
    return self.sendCancels ? MAPI_USER_ABORT : SUCCESS_SUCCESS;
  }

  static MAPI_ULONG Address(void* context, const char*, MAPI_ULONG nEditFields, const char*,
                            MAPI_ULONG nRecips, const MapiRecipDesc* recips, MAPI_ULONG* nNewRecips,
                            const MapiRecipDesc** newRecips) {
    ScriptedMapiDialogs& self = Self(context);
    self.addressStart.push_back(Shown(nRecips, recips));
    self.addressEditFields.push_back(nEditFields);
    if (self.addressCancels) return MAPI_USER_ABORT;
    self.chosen_.clear();
    for (ShownRecipient& r : self.addressChoice)
      self.chosen_.push_back({0, r.recipClass, r.name.data(), r.address.data(), 0, nullptr});
    *nNewRecips = static_cast<MAPI_ULONG>(self.chosen_.size());
    *newRecips = self.chosen_.empty() ? nullptr : self.chosen_.data();
    return SUCCESS_SUCCESS;
  }

  std::vector<MapiRecipDesc> chosen_;  // what Address handed back, alive until its next call
};

}  // namespace tesser::testing
