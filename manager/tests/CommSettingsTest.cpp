/*
 * Checks the settings object that reads and writes the proxy's part of WS.INI: mappings, ports,
 * access lists and tool switches. A mapping is spread over several sections: OutMapServer leads
 * from the local address to the remote server, InMapServer leads back, and SendType and ETRNString
 * hang on the local address. Storing one removes the entries under its old key and then writes the
 * new ones, so several tests verify that bad input is refused before that removal. The tests plant
 * or inspect the file directly, so loading and storing are also checked apart from each other.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "manager/CommSettings.h"
#include "platform/IniFile.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

// Points the settings object at a WS.INI that does not exist until a test or a store creates it.
class CommSettingsTest : public ::testing::Test {
 protected:
  IniFile Ini() const { return IniFile(dir_ / "WS.INI"); }
  void Write(const std::string& text) const { std::ofstream(dir_ / "WS.INI", std::ios::binary) << text; }
  std::string Text() const {
    std::ifstream in(dir_ / "WS.INI", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::TempDir dir_;
  // Built from dir_, so it has to be declared after it.
  TCommSettings settings_{dir_ / "WS.INI"};
};

TEST(CommAddressTest, SplitAndComposeAreEachOthersInverse) {
  // The split is at the first colon, so host:25:x gives the port 25:x. Without a colon the port
  // reads ALL, and composing leaves ALL out again, which makes the way back exact.
  const struct {
    std::string text, address, port;
  } cases[] = {
      {"127.0.1.3:2525", "127.0.1.3", "2525"},
      {"mail.example.com", "mail.example.com", "ALL"},
      {"host:25:x", "host", "25:x"},
      {"", "", "ALL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [address, port] = SplitAddress(c.text);
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(ComposeAddress(address, port), c.text);
  }
  // An empty port counts as ALL when composing, so no colon is left at the end.
  EXPECT_EQ(ComposeAddress("127.0.2.1", ""), "127.0.2.1");
}

TEST_F(CommSettingsTest, AMappingLoadsSplitAndStoresBackUnchanged) {
  Write(
      "[OutMapServer]\n127.0.1.3:2525=smtp.example.com:25\n127.0.2.1=pop.example.com\n"
      "[InMapServer]\nsmtp.example.com:25=127.0.1.3:2525\npop.example.com=127.0.2.1\n"
      "[SendType]\n127.0.1.3:2525=9\n[ETRNString]\n127.0.1.3:2525=ETRN example.com\n");
  EXPECT_EQ(settings_.MappingKeys(), (Strings{"127.0.1.3:2525", "127.0.2.1"}));
  const TProxyMapping mapping = settings_.LoadMapping("127.0.1.3:2525");
  // The send options are bits in one number; the stored 9 is these two combined.
  EXPECT_EQ(mapping, (TProxyMapping{"127.0.1.3", "2525", "smtp.example.com", "25",
                                    kInboundGateway | kDnsDelivery, "ETRN example.com"}));

  ASSERT_TRUE(settings_.StoreMapping("127.0.1.3:2525", mapping));
  // The stored mapping has moved behind the other one, because its entry is deleted and then added
  // again.
  EXPECT_EQ(Ini().ReadSectionValues("OutMapServer"),
            (Strings{"127.0.2.1=pop.example.com", "127.0.1.3:2525=smtp.example.com:25"}));
  EXPECT_EQ(Ini().ReadSectionValues("InMapServer"),
            (Strings{"pop.example.com=127.0.2.1", "smtp.example.com:25=127.0.1.3:2525"}));
  EXPECT_EQ(settings_.LoadMapping("127.0.1.3:2525"), mapping);

  // Without a ":" both ports read "ALL"; an unknown key has no proxy and no options.
  EXPECT_EQ(settings_.LoadMapping("127.0.2.1"),
            (TProxyMapping{"127.0.2.1", "ALL", "pop.example.com", "ALL", 0, ""}));
  // Loading an unknown key does not fail; it splits the key itself and fills in the text for no
  // proxy.
  EXPECT_EQ(settings_.LoadMapping("10.0.0.1"), (TProxyMapping{"10.0.0.1", "ALL", "No Proxy", "ALL", 0, ""}));
}

TEST_F(CommSettingsTest, PortAllStoresTheAddressAloneAndAnEditMovesTheMapping) {
  Write(
      "[OutMapServer]\n127.0.1.1:2525=old.example.com:25\n[InMapServer]\nold.example.com:25=127.0.1.1:"
      "2525\n");
  TProxyMapping mapping = settings_.LoadMapping("127.0.1.1:2525");
  mapping.LocalPort = "ALL";
  mapping.RemoteProxy = "new.example.com";
  mapping.RemotePort = "";
  mapping.SendType = kReleaseClient | kDisablePassThru;
  // The first argument is the key the mapping was loaded under. It is still needed after the edit,
  // since the old entries have to be found although the new key is 127.0.1.1.
  ASSERT_TRUE(settings_.StoreMapping("127.0.1.1:2525", mapping));
  EXPECT_EQ(Ini().ReadSectionValues("OutMapServer"), (Strings{"127.0.1.1=new.example.com"}));
  EXPECT_EQ(Ini().ReadSectionValues("InMapServer"), (Strings{"new.example.com=127.0.1.1"}));
  // The options are stored under the new key; 18 is 16 and 2 combined.
  EXPECT_EQ(Ini().ReadInteger("SendType", "127.0.1.1", -1), 18);
}

TEST_F(CommSettingsTest, DeletingRemovesBothEntriesAndAnUnknownKeyNothing) {
  Write(
      "[OutMapServer]\n127.0.2.1=pop.example.com\n127.0.2.2=other\n"
      "[InMapServer]\npop.example.com=127.0.2.1\nother=127.0.2.2\n");
  // Only the local key is given. The reverse entry, pop.example.com, is the one that its
  // OutMapServer value names.
  settings_.DeleteProxyMapping("127.0.2.1");
  EXPECT_EQ(Ini().ReadSectionValues("OutMapServer"), (Strings{"127.0.2.2=other"}));
  EXPECT_EQ(Ini().ReadSectionValues("InMapServer"), (Strings{"other=127.0.2.2"}));
  const std::string before = Text();
  settings_.DeleteProxyMapping("127.0.2.9");
  EXPECT_EQ(Text(), before);
}

// Storing deletes the remembered mapping first: whatever stops the store must stop the delete too.
TEST_F(CommSettingsTest, AMappingThatCannotBeStoredLosesNothing) {
  Write("[OutMapServer]\n127.0.2.1=pop.example.com\n[InMapServer]\npop.example.com=127.0.2.1\n");
  const std::string before = Text();
  TProxyMapping cleared = settings_.LoadMapping("127.0.2.1");
  cleared.LocalProxy = "";
  // An empty local address is reported by false, whereas text the file cannot hold throws.
  EXPECT_FALSE(settings_.StoreMapping("127.0.2.1", cleared));
  EXPECT_EQ(Text(), before);

  TProxyMapping bad = settings_.LoadMapping("127.0.2.1");
  // The remote address becomes a key in InMapServer, where "=" would end the key early.
  bad.RemoteProxy = "a=b";
  EXPECT_THROW(settings_.StoreMapping("127.0.2.1", bad), EIniFileException);
  bad = settings_.LoadMapping("127.0.2.1");
  // The local address becomes a key in OutMapServer, and a line starting with "[" would read as a
  // section.
  bad.LocalProxy = "[x";
  EXPECT_THROW(settings_.StoreMapping("127.0.2.1", bad), EIniFileException);
  bad = settings_.LoadMapping("127.0.2.1");
  // This text is only a value, but a line break would still cut it in two.
  bad.AdditionalSMTP = "ETRN\r\nQUIT";
  EXPECT_THROW(settings_.StoreMapping("127.0.2.1", bad), EIniFileException);
  EXPECT_EQ(Text(), before);
}

TEST_F(CommSettingsTest, PortsReadThesePagesDefaultsAndStoreTheTimeOutInRange) {
  // No file has been written yet, so these are the defaults alone.
  EXPECT_EQ(settings_.LoadPorts(), TPortSettings{});
  // Only enabled protocols offer their port. By default IMAP is off; further down POP3 is off and
  // IMAP on, which gives 2525 and 1143.
  EXPECT_EQ(TCommSettings::LocalPortChoices(TPortSettings{}), (Strings{"ALL", "25", "110"}));

  TPortSettings ports;
  ports.SMTPPort = "2525";
  ports.IMAP4Port = "1143";
  ports.EnablePOP3 = false;
  ports.EnableIMAP = true;
  ports.SMTPGateway = true;
  ports.DNS1 = "10.0.0.53";
  ports.DNSTimeout = 90;
  settings_.StorePorts(ports);
  EXPECT_EQ(Ini().ReadString("Workstation", "SMTP", ""), "2525");
  EXPECT_EQ(Ini().ReadString("Workstation", "EnablePOP3", ""), "0");
  EXPECT_EQ(Ini().ReadString("Workstation", "SMTPGateway", ""), "1");
  EXPECT_EQ(Ini().ReadString("DNS", "Timeout", ""), "60");
  // The 90 was stored as 60, the upper limit, so the expected record has to follow before the
  // comparison.
  ports.DNSTimeout = 60;
  EXPECT_EQ(settings_.LoadPorts(), ports);
  EXPECT_EQ(TCommSettings::LocalPortChoices(ports), (Strings{"ALL", "2525", "1143"}));

  Ini().WriteInteger("DNS", "Timeout", 5);
  // The range is applied on loading too, for a value that did not come through StorePorts.
  EXPECT_EQ(settings_.LoadPorts().DNSTimeout, 15);
}

TEST_F(CommSettingsTest, AccessListsAreRewrittenWholeFromTheLinesThatAreNotBlank) {
  Write("[ACCESS ALLOWED]\n127.0.1.0:255.255.255.0=ALLOW\n10.1.1.1=ALLOW\n[ACCESS DENY]\n10.9.9.9=DENY\n");
  const TAccessLists loaded = settings_.LoadAccess();
  // Each line is a key of its section, and a mask after the colon is part of that key.
  EXPECT_EQ(loaded.Allow, (Strings{"127.0.1.0:255.255.255.0", "10.1.1.1"}));
  EXPECT_EQ(loaded.Deny, (Strings{"10.9.9.9"}));

  // Blank lines are dropped, those made of spaces included, and an empty list leaves no section
  // behind.
  settings_.StoreAccess({{"192.168.0.0:255.255.0.0", "", "  "}, {}});
  EXPECT_EQ(Ini().ReadSectionValues("ACCESS ALLOWED"), (Strings{"192.168.0.0:255.255.0.0=ALLOW"}));
  EXPECT_FALSE(Ini().SectionExists("ACCESS DENY"));

  // A line WS.INI cannot hold stops the store before either section is erased.
  const std::string before = Text();
  // The bad line is in the second list while the first is fine, so both lists must be checked
  // before anything is erased.
  EXPECT_THROW(settings_.StoreAccess({{"10.0.0.1"}, {"a=b"}}), EIniFileException);
  EXPECT_EQ(Text(), before);
}

TEST_F(CommSettingsTest, ToolKeysAreWrittenOneByOne) {
  // With nothing stored, every switch reads as off except StandardView.
  const TToolSettings defaults = settings_.LoadTools();
  EXPECT_EQ(defaults.CommType, 0);
  EXPECT_FALSE(defaults.Debug);
  EXPECT_FALSE(defaults.UseMapi);
  EXPECT_FALSE(defaults.EncryptMapi);
  EXPECT_TRUE(defaults.StandardView);

  settings_.WriteCommType(3);
  settings_.WriteDebug(true);
  settings_.WriteUseMapi(true);
  settings_.WriteEncryptMapi(true);
  settings_.WriteStandardView(false);
  // Only the keys written above appear: changing one switch does not store defaults for others.
  EXPECT_EQ(Ini().ReadSectionValues("WORKSTATION"), (Strings{"COMMTYPE=3", "DEBUG=1"}));
  EXPECT_EQ(Ini().ReadSectionValues("POSTGLASSER"), (Strings{"UseMAPI=1", "EncryptMAPI=1"}));
  EXPECT_EQ(Ini().ReadSectionValues("TWGR"), (Strings{"StandardView=0"}));
  const TToolSettings tools = settings_.LoadTools();
  EXPECT_EQ(tools.CommType, 3);
  EXPECT_TRUE(tools.Debug && tools.UseMapi && tools.EncryptMapi);
  EXPECT_FALSE(tools.StandardView);
}

}  // namespace
}  // namespace tesser
