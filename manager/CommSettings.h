#pragma once
// The settings that the manager's communication and tools pages edit in one WS.INI: the loopback
// mappings ([OutMapServer], [InMapServer], [SendType], [ETRNString]), the proxy's listening ports and
// protocol switches, the DNS servers, the access lists and the tools keys. Reading takes these pages'
// defaults (the proxy and the connection test read some keys with other defaults). Every call reads the
// file afresh; writes raise EIniFileException when WS.INI cannot be written, and a group of writes that
// could fail half-way is checked first, so nothing stored is lost.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

// What a port box shows for "no port": the address stands alone.
inline constexpr char kAllPorts[] = "ALL";
// [OutMapServer]'s value for a key it does not hold, as the mapping editor reads it.
inline constexpr char kNoProxy[] = "No Proxy";

// The gateway options of one mapping: bits of [SendType].
inline constexpr std::int32_t kInboundGateway = 1;
inline constexpr std::int32_t kReleaseClient = 2;
inline constexpr std::int32_t kPreventTimeouts = 4;
inline constexpr std::int32_t kDnsDelivery = 8;
inline constexpr std::int32_t kDisablePassThru = 16;

// One mapping as the editor shows it: the local side is what the proxy listens on, the remote side the
// server it forwards to; a port of "ALL" (or empty) means the address alone.
struct TProxyMapping {
  std::string LocalProxy;
  std::string LocalPort = kAllPorts;
  std::string RemoteProxy;
  std::string RemotePort = kAllPorts;
  std::int32_t SendType = 0;
  std::string AdditionalSMTP;

  bool operator==(const TProxyMapping&) const = default;
};

// The port editor's values.
struct TPortSettings {
  std::string SMTPPort = "25";
  std::string POP3Port = "110";
  std::string IMAP4Port = "143";
  bool EnableSMTP = true;
  bool SMTPGateway = false;
  bool EnablePOP3 = true;
  bool EnableIMAP = false;
  std::string DNS1;
  std::string DNS2;
  std::int32_t DNSTimeout = 30;

  bool operator==(const TPortSettings&) const = default;
};

// The range the DNS time-out editor allows, in seconds.
inline constexpr std::int32_t kMinDnsTimeout = 15;
inline constexpr std::int32_t kMaxDnsTimeout = 60;

// The addresses (or address:mask) the proxy takes connections from, and those it refuses.
struct TAccessLists {
  std::vector<std::string> Allow;
  std::vector<std::string> Deny;
};

// The tools page's boxes.
struct TToolSettings {
  std::int32_t CommType = 0;  // 0 to 4
  bool Debug = false;
  bool UseMapi = false;
  bool EncryptMapi = false;
  bool StandardView = true;
};

// The text before the first ":" and the text after it; "ALL" as the port without a ":".
std::pair<std::string, std::string> SplitAddress(std::string_view text);
// address + ":" + port, or the address alone when the port is "ALL" or empty.
std::string ComposeAddress(std::string_view address, std::string_view port);

class TCommSettings {
 public:
  explicit TCommSettings(std::string settings_file) : file_(std::move(settings_file)) {}
  const std::string& FileName() const { return file_; }

  // --- Mappings ----------------------------------------------------------------------------------------
  // The keys of [OutMapServer], in file order.
  std::vector<std::string> MappingKeys() const;
  // The mapping of a local key: its sides split, the remote one "No Proxy" when the key is not stored.
  TProxyMapping LoadMapping(std::string_view key) const;
  // Replaces the mapping remembered under old_key (none when empty) by this one. False, with nothing
  // deleted or stored, when the local address is empty. Raises EIniFileException, with nothing deleted
  // or stored, when either side cannot be a key of WS.INI.
  bool StoreMapping(std::string_view old_key, const TProxyMapping& mapping);
  // Deletes [OutMapServer] key and the [InMapServer] entry its value names; nothing when the key is not
  // stored. [SendType] and [ETRNString] keep their entries.
  void DeleteProxyMapping(std::string_view key);

  // --- Ports and DNS -----------------------------------------------------------------------------------
  TPortSettings LoadPorts() const;
  // The time-out is stored within the editor's range.
  void StorePorts(const TPortSettings& ports);
  // The local port choices: "ALL", then the ports of the enabled protocols (SMTP, POP3, IMAP).
  static std::vector<std::string> LocalPortChoices(const TPortSettings& ports);

  // --- Access lists ------------------------------------------------------------------------------------
  // The key names of [ACCESS ALLOWED] and [ACCESS DENY].
  TAccessLists LoadAccess() const;
  // Erases both sections and writes each line that is not blank as line = "ALLOW" or "DENY". Raises
  // EIniFileException, with both sections as they were, when a line cannot be a key of WS.INI.
  void StoreAccess(const TAccessLists& lists);

  // --- Tools -------------------------------------------------------------------------------------------
  TToolSettings LoadTools() const;
  void WriteCommType(std::int32_t type);  // [WORKSTATION] COMMTYPE
  void WriteDebug(bool on);               // [WORKSTATION] DEBUG
  void WriteUseMapi(bool on);             // [POSTGLASSER] UseMAPI
  void WriteEncryptMapi(bool on);         // [POSTGLASSER] EncryptMAPI
  void WriteStandardView(bool on);        // [TWGR] StandardView

 private:
  std::string file_;
};

}  // namespace tesser
