// exchext-host [--build N]: plays the mail client to the extension registered under HKEY_LOCAL_MACHINE
// "...\Exchange\Client\Extensions" "TesserMail Secure Message". It loads the library the value names, asks
// its ExchEntryPoint for the extension and offers it Install as a client of build major N (13 unless
// given): "install S_OK", or "install S_FALSE" and status 1. Then it reads commands from standard input,
// one a line, against a store in memory with the folders Inbox, Outbox and Sent Items:
//
//   new ID                      the client's command ID (DoCommand)
//   submit to:A cc:B bcc:C ...  a message in Outbox with these recipients is submitted (OnSubmit)
//   deliver [TEXT]              a message with the body TEXT arrives in Inbox (OnDelivery)
//   fail CALL RESULT            the store's or the client's CALL answers RESULT from now on (S_OK: works
//   again)
//
// and prints "<command> -> <result>", followed for a message by its folder (submit) or class (deliver). A
// message box on the client's window prints as "dialog <caption>: <text>". Status 0; 1 when the extension
// cannot be loaded or declines; 2 for a bad command line or command.
#include <dlfcn.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "manager/OutlookRegistration.h"
#include "outlookext/testing/MemoryStore.h"
#include "platform/ExchangeExtension.h"
#include "platform/PathNames.h"
#include "platform/Registry.h"
#include "platform/SystemFolder.h"

namespace {

using namespace tesser;

constexpr char kUsage[] = "usage: exchext-host [--build N] < commands\n";

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, separator)) fields.push_back(field);
  return fields;
}

std::string ResultName(HRESULT result) {
  if (result == S_OK) return "S_OK";
  if (result == S_FALSE) return "S_FALSE";
  return ResultHex(result);
}

bool ParseResult(const std::string& text, HRESULT& result) {
  static const std::map<std::string, HRESULT> kNames = {
      {"S_OK", S_OK},
      {"S_FALSE", S_FALSE},
      {"E_FAIL", E_FAIL},
      {"E_OUTOFMEMORY", E_OUTOFMEMORY},
      {"MAPI_E_BUSY", MAPI_E_BUSY},
      {"MAPI_E_DECLINE_COPY", MAPI_E_DECLINE_COPY},
      {"MAPI_E_INVALID_PARAMETER", MAPI_E_INVALID_PARAMETER},
      {"MAPI_E_NOT_FOUND", MAPI_E_NOT_FOUND},
  };
  if (const auto found = kNames.find(text); found != kNames.end()) {
    result = found->second;
    return true;
  }
  try {
    std::size_t used = 0;
    const unsigned long value = std::stoul(text, &used, 0);
    if (used != text.size() || value > 0xFFFFFFFFul) return false;
    result = static_cast<HRESULT>(static_cast<std::uint32_t>(value));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The library file of the registered extension and its entry point, or "" with the reason.
std::string RegisteredLibrary(std::string& why) {
  Registry machine(RootKey::HKEY_LOCAL_MACHINE);
  if (!machine.OpenKeyReadOnly(kExchangeExtensionsKey) || !machine.ValueExists(kSecureMessageExtension)) {
    why = std::string("no value \"") + kSecureMessageExtension + "\" in the client's extensions key";
    return {};
  }
  const std::vector<std::string> fields = Split(machine.ReadString(kSecureMessageExtension), ';');
  if (fields.size() < 3 || fields[1].empty()) {
    why = "the registered value names no library";
    return {};
  }
  // An ELF library has no ordinals: ordinal 1 is the one export, ExchEntryPoint.
  if (fields[2] != "1") {
    why = "the registered entry point " + fields[2] + " is not ordinal 1";
    return {};
  }
  const std::string path = FromStoredPath(fields[1]);
  return path.find('/') == std::string::npos ? SystemFolder() + path : path;
}

class THost {
 public:
  THost(IExchExt* extension, ULONG build)
      : extension_(ComPtr<IExchExt>::Adopt(extension)),
        callback_(testing::MakeCallback(store_, &window_, testing::ClientBuild(build))) {}

  bool Install() {
    const HRESULT result = extension_->Install(callback_.Get(), EECONTEXT_SESSION, 0);
    std::printf("install %s\n", ResultName(result).c_str());
    if (result != S_OK) return false;
    extension_.As(commands_);
    extension_.As(message_events_);
    extension_.As(session_events_);
    return true;
  }

  // False for a command it does not know.
  bool Run(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    std::string rest;
    std::getline(words >> std::ws, rest);
    if (verb == "new") return New(line, rest);
    if (verb == "submit") return Submit(line, rest);
    if (verb == "deliver") return Deliver(line, rest);
    if (verb == "fail") return Fail(line, rest);
    return false;
  }

 private:
  bool New(const std::string& line, const std::string& id_text) {
    std::uint32_t id = 0;
    try {
      std::size_t used = 0;
      const unsigned long value = std::stoul(id_text, &used, 0);
      if (used != id_text.size() || value > 0xFFFFFFFFul) return false;
      id = static_cast<std::uint32_t>(value);
    } catch (const std::exception&) {
      return false;
    }
    if (!commands_) return false;
    const HRESULT result = commands_->DoCommand(callback_.Get(), id);
    std::printf("%s -> %s\n", line.c_str(), ResultName(result).c_str());
    return true;
  }

  bool Submit(const std::string& line, const std::string& recipients) {
    SRowSet rows;
    for (const std::string& word : Split(recipients, ' ')) {
      if (word.empty()) continue;
      const std::size_t colon = word.find(':');
      const std::string kind = word.substr(0, colon);
      const std::int32_t type = kind == "to"    ? MAPI_TO
                                : kind == "cc"  ? MAPI_CC
                                : kind == "bcc" ? MAPI_BCC
                                                : 0;
      if (colon == std::string::npos || type == 0) return false;
      const std::string address = word.substr(colon + 1);
      rows.push_back(
          {{SPropValue::String(PR_DISPLAY_NAME, address), SPropValue::String(PR_EMAIL_ADDRESS, address),
            SPropValue::Long(PR_RECIPIENT_TYPE, type)}});
    }
    if (!message_events_) return false;
    const EntryId message =
        store_.AddMessage("Outbox", {SPropValue::String(PR_MESSAGE_CLASS, "IPM.Note")}, std::move(rows));
    callback_->SetMessage(message);
    const HRESULT result = message_events_->OnSubmit(callback_.Get());
    std::printf("%s -> %s %s\n", line.c_str(), ResultName(result).c_str(), store_.FolderOf(message).c_str());
    return true;
  }

  bool Deliver(const std::string& line, const std::string& body) {
    if (!session_events_) return false;
    const EntryId message = store_.AddMessage(
        "Inbox", {SPropValue::String(PR_MESSAGE_CLASS, "IPM.Note"), SPropValue::String(PR_BODY, body)}, {});
    callback_->SetMessage(message);
    const HRESULT result = session_events_->OnDelivery(callback_.Get());
    std::printf("%s -> %s %s\n", line.c_str(), ResultName(result).c_str(),
                store_.MessageClass(message).c_str());
    return true;
  }

  bool Fail(const std::string& line, const std::string& rest) {
    const std::vector<std::string> words = Split(rest, ' ');
    HRESULT result = S_OK;
    if (words.size() != 2 || !ParseResult(words[1], result)) return false;
    store_.Fail(words[0], result);
    std::printf("%s -> %s\n", line.c_str(), ResultName(S_OK).c_str());
    return true;
  }

  testing::TMemoryStore store_;
  testing::TRecordingWindow window_{true};
  ComPtr<IExchExt> extension_;
  ComPtr<testing::TTestCallback> callback_;
  ComPtr<IExchExtCommands> commands_;
  ComPtr<IExchExtMessageEvents> message_events_;
  ComPtr<IExchExtSessionEvents> session_events_;
};

int Run(const std::vector<std::string>& args) {
  ULONG build = 13;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--build" && i + 1 < args.size()) {
      try {
        build = static_cast<ULONG>(std::stoul(args[++i])) & 0xFFFF;
      } catch (const std::exception&) {
        std::fputs(kUsage, stderr);
        return 2;
      }
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  std::string why;
  const std::string library = RegisteredLibrary(why);
  if (library.empty()) {
    std::fprintf(stderr, "exchext-host: %s\n", why.c_str());
    return 1;
  }
  // The library stays loaded to the end: its objects may live until then.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "exchext-host: cannot load %s: %s\n", library.c_str(), ::dlerror());
    return 1;
  }
  const auto entry = reinterpret_cast<ExchEntryPointFunction>(::dlsym(handle, kExchEntryPoint));
  if (entry == nullptr) {
    std::fprintf(stderr, "exchext-host: %s has no %s\n", library.c_str(), kExchEntryPoint);
    return 1;
  }
  IExchExt* extension = entry();
  if (extension == nullptr) {
    std::fprintf(stderr, "exchext-host: %s made no extension\n", kExchEntryPoint);
    return 1;
  }
  THost host(extension, build);
  if (!host.Install()) return 1;
  int status = 0;
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (!host.Run(line)) {
      std::fprintf(stderr, "exchext-host: bad command: %s\n", line.c_str());
      status = 2;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "exchext-host: %s\n", e.what());
    return 1;
  }
}
