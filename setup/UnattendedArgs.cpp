/*
 * Turns the argument list into checked settings and stops with EUsage at the first argument it
 * cannot use. ParseUnattendedArgs goes through the list once, from left to right, and passes each
 * option's value to a checker that either throws or returns the text to store. When an option is
 * repeated, the last value stays. The folder and the e-mail address are settled after the loop,
 * because one needs the count of folders and the other needs to know whether --address came at
 * all.
 */
#include "setup/UnattendedArgs.h"

#include <arpa/inet.h>

#include <filesystem>
#include <optional>

namespace tesser {
namespace {

constexpr std::size_t kHostCap = 255;
// What a "MAIL" message's head holds of an address.
constexpr std::size_t kAddressCap = 183;

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kHostCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
constexpr std::string_view kLocalPartExtra = "!#$%&'*+/=?^_`{|}~";

// Empty text passes, so callers that need at least one character test for that themselves.
bool OnlyOf(std::string_view text, std::string_view allowed, std::string_view more = {}) {
  for (const char c : text)
    if (allowed.find(c) == std::string_view::npos && more.find(c) == std::string_view::npos) return false;
  return true;
}

// The length and digit tests come before stoi, so it sees at most 99999 and can neither throw nor
// overflow. The range test then refuses "0" and "70000". The number is printed anew, which drops
// leading zeros: "00025" is stored as "25".
std::string Port(std::string_view option, std::string_view text) {
  if (text.empty() || text.size() > 5 || !OnlyOf(text, kDigits))
    throw EUsage(std::string(option) + " takes a port number, not \"" + std::string(text) + "\"");
  const int port = std::stoi(std::string(text));
  if (port < 1 || port > 65535)
    throw EUsage(std::string(option) + ": the port " + std::string(text) + " is not between 1 and 65535");
  return std::to_string(port);
}

// Splits at the last colon: "mail.example.com:25" gives that host and port 25. A colon is not a
// host character, so "::1:25" is refused, its host part being "::1". "host:" passes the host tests
// and then fails in Port on the empty text.
TServerAddress Server(std::string_view option, std::string_view text) {
  const std::size_t colon = text.rfind(':');
  const std::string_view host = text.substr(0, colon);
  if (colon == std::string_view::npos || host.empty() || host.size() > kHostCap ||
      !OnlyOf(host, kHostCharacters))
    throw EUsage(std::string(option) + " takes HOST:PORT, not \"" + std::string(text) + "\"");
  return {std::string(host), Port(option, text.substr(colon + 1))};
}

std::string ListenAddress(std::string_view text) {
  // The parsed form serves as the test alone; the text is what gets stored. Host names such as
  // "localhost" fail here, since inet_pton does no look-up.
  in_addr address{};
  if (::inet_pton(AF_INET, std::string(text).c_str(), &address) != 1)
    throw EUsage("--listen takes an IPv4 address, not \"" + std::string(text) + "\"");
  return std::string(text);
}

// Splits at the first "@". In "a@b@c" the domain is then "b@c", which is refused because "@" is
// not a host character. The cap applies to the whole address, not to its parts.
std::string Email(std::string_view text) {
  const std::size_t at = text.find('@');
  const std::string_view local = text.substr(0, at);
  const std::string_view domain = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  if (at == std::string_view::npos || local.empty() || domain.empty() || text.size() > kAddressCap ||
      !OnlyOf(local, kHostCharacters, kLocalPartExtra) || !OnlyOf(domain, kHostCharacters))
    throw EUsage("\"" + std::string(text) + "\" is not an e-mail address this installation can use");
  return std::string(text);
}

std::string Folder(std::string_view text) {
  if (text.empty()) throw EUsage("The installation folder is empty");
  // The explicit length 3 keeps the zero character in the set; without it the literal would end
  // before it.
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    throw EUsage("The installation folder's name holds a line break");
  // A relative name is taken from the current directory, and ".." is folded by text without
  // following links: "a/../b" in /home/x becomes "/home/x/b/". With the closing slash, "/opt/t"
  // and "/opt/t/" give the same text, which matters where the folder is compared with the
  // registry's value.
  std::string folder = std::filesystem::absolute(std::filesystem::path(text)).lexically_normal().string();
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

}  // namespace

TUnattendedOptions ParseUnattendedArgs(const std::vector<std::string>& args, std::string_view user) {
  TUnattendedOptions options;
  std::optional<std::string> address;
  std::vector<std::string> folders;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" counts as a folder name, and after "--" so does everything else, which lets a
    // folder's name begin with a dash.
    if (options_end || !arg.starts_with("-") || arg == "-") {
      folders.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      // Returns before the folder is checked, so the caller must look at ShowHelp before it uses
      // Settings. A bad argument to the left of --help has already thrown.
      options.ShowHelp = true;
      return options;
    }
    if (arg == "--ask-password") {
      options.AskPassword = true;
      continue;
    }
    // Splits at the first "=": "--address=a=b@c" gives the name "--address" and the value "a=b@c".
    // Without "=", substr takes the whole argument as the name.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    // Called just in the branch of a known option, so an unknown one is reported without using up
    // the argument after it. Taking the value from the next argument moves i on, and that argument
    // is taken even when it starts with a dash.
    const auto value = [&]() -> std::string {
      if (equals != std::string::npos) return arg.substr(equals + 1);
      if (i + 1 >= args.size()) throw EUsage(name + " needs a value");
      return args[++i];
    };
    TInstallSettings& s = options.Settings;
    if (name == "--address")
      address = Email(value());
    else if (name == "--listen")
      s.ListenAddress = ListenAddress(value());
    else if (name == "--smtp")
      s.SMTPPort = Port(name, value());
    else if (name == "--pop3")
      s.POP3Port = Port(name, value());
    else if (name == "--imap")
      s.IMAPPort = Port(name, value());
    else if (name == "--forward-smtp")
      s.ForwardSMTP = Server(name, value());
    else if (name == "--forward-pop3")
      s.ForwardPOP3 = Server(name, value());
    else if (name == "--forward-imap")
      s.ForwardIMAP = Server(name, value());
    else
      throw EUsage("Unknown option " + name);
  }
  if (folders.size() != 1)
    throw EUsage(folders.empty() ? "The installation folder is missing"
                                 : "Only one installation folder can be given");
  options.Settings.Folder = Folder(folders.front());
  if (address) {
    options.Settings.Email = *address;
  } else {
    const std::string fallback = std::string(user.empty() ? "user" : user) + "@localhost";
    try {
      options.Settings.Email = Email(fallback);
    } catch (const EUsage&) {
      // The address was made up here and not typed, so the error is worded anew to point at
      // --address. A user name with a space in it, such as "ann lee", ends here.
      throw EUsage("The user name does not make an e-mail address (" + fallback +
                   "); give one with --address");
    }
  }
  return options;
}

std::string UnattendedUsage() {
  return "usage: setup-unattended [options] FOLDER\n"
         "Makes a TesserMail installation in FOLDER: WS.INI, the users file with the user Administrator,\n"
         "and a key pair for the e-mail address. An existing installation is left as it is.\n"
         "\n"
         "  --address A          the user's e-mail address (default $USER@localhost)\n"
         "  --listen IP          the proxy's listening address (default 127.0.2.1)\n"
         "  --smtp P             the proxy's SMTP port (default 2525)\n"
         "  --pop3 P             the proxy's POP3 port (default 1110)\n"
         "  --imap P             the proxy's IMAP port (default 1143)\n"
         "  --forward-smtp H:P   the SMTP server behind the proxy (default 127.0.0.1:25)\n"
         "  --forward-pop3 H:P   the POP3 server behind the proxy (default 127.0.0.1:110)\n"
         "  --forward-imap H:P   the IMAP server behind the proxy (default 127.0.0.1:143)\n"
         "  --ask-password       ask for the password on the terminal; on an existing installation,\n"
         "                       change it (the current one is asked first)\n"
         "  --help               show this text\n"
         "\n"
         "Without --ask-password the password is empty. The registry that TESSERMAIL_REGISTRY names\n"
         "records the installation's folder.\n";
}

}  // namespace tesser
