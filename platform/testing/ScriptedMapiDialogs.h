#pragma once
// Dialog hooks for our Simple MAPI provider that answer from a script and record what they were shown.
#include <algorithm>
#include <optional>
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

  // Send: sends to the recipients shown, or to sendChoice when set, or cancels.
  bool sendCancels = false;
  std::optional<std::vector<ShownRecipient>> sendChoice;
  std::vector<std::vector<ShownRecipient>> sendRecipients;  // the recipients of each message shown
  std::vector<std::string> sendSubjects;

  // Address book: hands back these, or cancels.
  bool addressCancels = false;
  std::vector<ShownRecipient> addressChoice;
  std::vector<std::vector<ShownRecipient>> addressStart;
  std::vector<std::vector<ShownRecipient>> addressEntries;  // the address book each dialog was offered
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

  // Hands back recipients from the script's own memory, alive until the next dialog.
  MAPI_ULONG HandBack(const std::vector<ShownRecipient>& recipients, MAPI_ULONG* nNewRecips,
                      const MapiRecipDesc** newRecips) {
    handed_ = recipients;
    chosen_.clear();
    for (ShownRecipient& r : handed_) chosen_.push_back({0, r.recipClass, r.name.data(), r.address.data(), 0, nullptr});
    *nNewRecips = static_cast<MAPI_ULONG>(chosen_.size());
    *newRecips = chosen_.empty() ? nullptr : chosen_.data();
    return SUCCESS_SUCCESS;
  }

  static MAPI_ULONG SendMail(void* context, const MapiMessage* message, MAPI_ULONG* nNewRecips,
                             const MapiRecipDesc** newRecips) {
    ScriptedMapiDialogs& self = Self(context);
    self.sendRecipients.push_back(Shown(message->nRecipCount, message->lpRecips));
    self.sendSubjects.push_back(message->lpszSubject ? message->lpszSubject : "");
    if (self.sendCancels) return MAPI_USER_ABORT;
    return self.HandBack(self.sendChoice ? *self.sendChoice : self.sendRecipients.back(), nNewRecips, newRecips);
  }

  static MAPI_ULONG Address(void* context, const char*, MAPI_ULONG nEditFields, const char*,
                            MAPI_ULONG nEntries, const MapiRecipDesc* entries, MAPI_ULONG nRecips,
                            const MapiRecipDesc* recips, MAPI_ULONG* nNewRecips,
                            const MapiRecipDesc** newRecips) {
    ScriptedMapiDialogs& self = Self(context);
    self.addressEntries.push_back(Shown(nEntries, entries));
    self.addressStart.push_back(Shown(nRecips, recips));
    self.addressEditFields.push_back(nEditFields);
    if (self.addressCancels) return MAPI_USER_ABORT;
    return self.HandBack(self.addressChoice, nNewRecips, newRecips);
  }

  std::vector<ShownRecipient> handed_;
  std::vector<MapiRecipDesc> chosen_;  // what a dialog handed back, alive until the next one
};

}  // namespace tesser::testing
