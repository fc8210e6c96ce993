// tm-mailclients: the mail-client detection, protection and restore of the manager without a window,
// against the installation whose WS.INI is in --folder and whose registry and drive table are in
// --root's registry/ (Registry::Folder() without it).
#include <charconv>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "manager/ClientProtect.h"
#include "manager/ClientStore.h"
#include "manager/DetectAllClients.h"
#include "manager/DriveList.h"
#include "manager/tools/TerminalEngineUi.h"
#include "platform/DriveTable.h"
#include "platform/IniFile.h"
#include "platform/PathNames.h"

namespace tesser {
namespace {

constexpr char kUsage[] =
    "usage: tm-mailclients --folder DIR [--root DIR] COMMAND\n"
    "  drives        the drives searched for mail programs' files\n"
    "  detect        finds every mail account and stores it in DIR's WS.INI\n"
    "  list          the stored accounts\n"
    "  protect N     re-routes stored account N through the proxy\n"
    "  unprotect N   gives stored account N its own servers back\n";

// Status 2 marks a wrong command line, apart from the 1 that main returns for an exception.
int Usage() {
  std::cerr << kUsage;
  return 2;
}

// Accepts only a whole positive number: "3" passes, while "3x", "0", "-1" and "+1" fail. As "3x"
// still puts 3 into n, use n only after true.
bool ParseNumber(std::string_view text, int& n) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  return error == std::errc() && end == text.data() + text.size() && n > 0;
}

// Ports the settings file does not name fall back to the standard ones for each protocol.
TProxyPorts ProxyPorts(const TClientContext& context) {
  const IniFile ini(context.SettingsFile());
  TProxyPorts ports;
  ports.SMTP = ini.ReadString("WORKSTATION", "SMTP", "25");
  ports.POP3 = ini.ReadString("WORKSTATION", "POP3", "110");
  ports.IMAP = ini.ReadString("WORKSTATION", "IMAP", "143");
  return ports;
}

void PrintRecord(int n, const TMailClientRecord& r) {
  // The host stands alone when no port is stored; otherwise the two are joined as host:port.
  auto server = [](const auto& host, const auto& port) {
    return port.empty() ? host.str() : host.str() + ":" + port.str();
  };
  std::cout << n << "\t" << r.Software.str() << "\t" << r.Name.str() << "\t" << r.Reply_Add.str() << "\n"
            << "\ttype " << static_cast<int>(r.DetectType) << ", "
            << (r.Active ? "protected" : "not protected") << ", settings " << r.INIFile.str() << "\n"
            << "\tPOP3 " << server(r.OrgPOP3, r.OrgPOP3Port) << " -> " << r.NewPOP3.str() << "\n"
            << "\tSMTP " << server(r.OrgSMTP, r.OrgSMTPPort) << " -> " << r.NewSMTP.str() << "\n"
            << "\tIMAP " << server(r.OrgIMAP, r.OrgIMAPPort) << " -> " << r.NewIMAP.str() << "\n";
  // A Calypso-family record keeps its mailbox password in Persona: never shown.
  if (!r.Persona.empty())
    std::cout << "\tpersona " << (r.DetectType == kDetectCalypso ? "***" : r.Persona.str()) << "\n";
}

// Options may stand before or after the command. Anything not recognised, including a last
// --folder without a value, is kept as a word and so ends in the usage text.
int Run(int argc, char** argv) {
  std::string folder;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--folder" || arg == "--root") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--folder") {
        folder = value;
      } else {
        // The registry, and with it drives.ini, of the laid-out root.
        ::setenv("TESSERMAIL_REGISTRY", JoinPath(value, "registry").c_str(), 1);
      }
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      words.emplace_back(arg);
    }
  }
  if (folder.empty() || words.empty()) return Usage();
  // Makes "mail" and "mail/" the same folder for the context.
  if (folder.back() != '/') folder += '/';

  // Loaded only after all arguments are read, because --root sets the environment variable that
  // decides where the drive table is found.
  const DriveTable drives = DriveTable::Load();
  TClientContext context(folder, drives);
  RegisterAllClientRoutines(context);
  std::vector<std::string> roots;
  ListSearchDrives(roots, drives);
  // Detection searches the same roots that the drives command prints.
  context.SearchDrives() = roots;

  const std::string& command = words[0];
  // Filled by ParseNumber inside the conditions below, which check the word count first so that
  // words[1] exists.
  int n = 0;
  if (command == "drives" && words.size() == 1) {
    for (const std::string& root : roots) std::cout << DriveDisplayName(root, drives) << "\n";
  } else if (command == "detect" && words.size() == 1) {
    TTerminalEngineUi ui;
    std::vector<std::string> replies;
    // Captions go to the error stream, so standard output carries just the replies.
    DetectAllClients(
        context, ui, [](std::string_view caption) { std::cerr << caption << "\n"; }, replies);
    for (const std::string& reply : replies) std::cout << reply << "\n";
  } else if (command == "list" && words.size() == 1) {
    // Stored accounts count from 1, and the first number without a record ends the list. The
    // numbers printed are the ones protect and unprotect take.
    for (int i = 1;; ++i) {
      TMailClientRecord record;
      if (!LoadClientRecord(context.Folder(), record, i)) break;
      PrintRecord(i, record);
    }
  } else if (command == "protect" && words.size() == 2 && ParseNumber(words[1], n)) {
    PrintRecord(n, ProtectClient(context, n, ProxyPorts(context)));
  } else if (command == "unprotect" && words.size() == 2 && ParseNumber(words[1], n)) {
    PrintRecord(n, UnprotectClient(context, n));
  } else {
    // A known command with a wrong word count or a bad number, such as "protect 0", also ends
    // here.
    return Usage();
  }
  return 0;
}

}  // namespace
}  // namespace tesser

// Turns an exception from any command into one line on the error stream and status 1.
int main(int argc, char** argv) {
  try {
    return tesser::Run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "tm-mailclients: " << error.what() << "\n";
    return 1;
  }
}
