/*
 * Pins down the helpers around a mail client record: the widths of its text fields, the labels
 * shown for detected software, the splitting of paths and server texts, and registry reads that do
 * not raise. The tests are independent of each other, and only the last one uses a registry,
 * filling the key it reads from. In many of the cases, missing or unknown input gives an empty
 * text or zero and no exception.
 */
#include <gtest/gtest.h>

#include <string>

#include "manager/MailClientRecord.h"
#include "platform/Registry.h"

namespace tesser {
namespace {

TEST(MailClientRecordTest, NewRecordIsAnEmptyClientAndTextsAreCutToTheirWidths) {
  TMailClientRecord record = NewClientRecord();
  EXPECT_TRUE(record.IsClient);
  EXPECT_FALSE(record.Active);
  EXPECT_EQ(record.DetectType, 0);
  EXPECT_EQ(record.SubClient, 0);
  EXPECT_TRUE(record.Software.empty());

  // Assigning a longer text is no error: what lies past the field's 80 bytes is dropped silently.
  record.Software = std::string(100, 's');
  EXPECT_EQ(record.Software.str(), std::string(80, 's'));
  record.OrgPOP3Port = "12345678901";
  EXPECT_EQ(record.OrgPOP3Port, "1234567890");
  // A two-byte letter that would straddle the width is left out whole.
  record.Name = std::string(59, 'n') + "\xC3\xA9";
  // 59 bytes and a two-byte letter make 61, one more than the field holds; keeping only the first
  // byte would leave invalid UTF-8.
  EXPECT_EQ(record.Name.str(), std::string(59, 'n'));
  record.INIFile = std::string(254, 'i');
  EXPECT_EQ(record.INIFile.str().size(), 254u);
  EXPECT_EQ(TWidthText<120>::kWidth, decltype(record.Reply_Add)::kWidth);
  EXPECT_EQ(decltype(record.Persona)::kWidth, 90u);
}

TEST(MailClientRecordTest, SoftwareLabels) {
  // An empty label is not a failure. Pegasus and Calypso get their labels from functions of their
  // own, checked below, and the unknown type 0 gives an empty text as well.
  const struct {
    std::uint8_t type;
    const char* label;
  } cases[] = {
      {kDetectNetscapeNavigator, "Netscape Navigator"},
      {kDetectExchange, "Microsoft Exchange Client"},
      {kDetectEudora, "Eudora"},
      {kDetectPegasus, ""},
      {kDetectCommunicator, "Netscape Communicator"},
      {kDetectInternetMail, "MS Internet Mail"},
      {kDetectEudoraPersonality, "Eudora"},
      {kDetectOutlookExpress, ""},
      {kDetectCalypso, ""},
      {kDetectTurnPike, "TurnPike Mail Client"},
      {kDetectNetworkServer, ""},
      {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectTypeLabel(c.type), c.label) << int(c.type);

  EXPECT_EQ(PegasusLabel("Ann", false), "Pegasus Mail Client (Ann)");
  EXPECT_EQ(PegasusLabel("Ann", true), "Pegasus Mail Client + (Ann)");
  // A name takes precedence over the number, which appears only when the name is empty. With the
  // flag off, a missing name also changes the product text; with it on, only the part in
  // parentheses differs.
  EXPECT_EQ(OutlookLabel("Work", "00000002", false), "MS Outlook Express/Outlook 98 Client (Work)");
  EXPECT_EQ(OutlookLabel("", "00000002", false), "Microsoft Outlook Client (00000002)");
  EXPECT_EQ(OutlookLabel("", "00000002", true), "MSN POP3 Outlook Client (00000002)");
  EXPECT_EQ(OutlookLabel("Work", "00000002", true), "MSN POP3 Outlook Client (Work)");
  // The trailing space is part of the label.
  EXPECT_EQ(CalypsoFamilyLabel(1), "MCS Dallas Calypso ");
  EXPECT_NE(CalypsoFamilyLabel(2), CalypsoFamilyLabel(1));
}

TEST(MailClientRecordTest, RegistryPathsAndServerTexts) {
  // One backslash is taken from each end, the leading one first, and the trailing one only if more
  // than one character is left. Three backslashes thus become one, and so do two.
  const struct {
    const char* path;
    const char* trimmed;
  } paths[] = {
      {"\\Software\\Netscape\\", "Software\\Netscape"},
      {"Software\\Netscape", "Software\\Netscape"},
      {"\\Software", "Software"},
      {"\\", ""},
      {"\\\\", "\\"},  // the one character left keeps its backslash
      {"\\\\\\", "\\"},
      {"", ""},
  };
  for (const auto& c : paths) EXPECT_EQ(TrimRegPath(c.path), c.trimmed) << c.path;

  // The split is at the first colon, so "a:b:c" gives "a" and "b:c". Without a colon both parts
  // are empty: HostOf does not return a bare server name, and a caller has to handle that case
  // itself.
  const struct {
    const char* text;
    const char* host;
    const char* port;
  } servers[] = {
      {"mail.example:2110", "mail.example", "2110"},
      {"mail.example", "", ""},
      {"mail.example:", "mail.example", ""},
      {":25", "", "25"},
      {"a:b:c", "a", "b:c"},
      {"", "", ""},
  };
  for (const auto& c : servers) {
    EXPECT_EQ(HostOf(c.text), c.host) << c.text;
    EXPECT_EQ(PortOf(c.text), c.port) << c.text;
  }
}

TEST(MailClientRecordTest, SafeRegistryReadsGiveEmptyOrZeroForMissingAndWrongTypes) {
  Registry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\MailClientRecordTest", true));
  registry.WriteString("Server", "pop.example");
  registry.WriteInteger("Port", 995);
  registry.WriteString("PortText", "995");

  EXPECT_EQ(SafeReadRegString(registry, "Server"), "pop.example");
  EXPECT_EQ(SafeReadRegString(registry, "Missing"), "");
  EXPECT_EQ(SafeReadRegInteger(registry, "Port"), 995);
  EXPECT_EQ(SafeReadRegInteger(registry, "Missing"), 0);
  // The reads that raise in the registry give the empty answer here.
  EXPECT_THROW(registry.ReadString("Port"), ERegistryException);
  // The value exists but is an integer. The empty answer is the same as for a missing value, so a
  // caller cannot tell the two apart.
  EXPECT_EQ(SafeReadRegString(registry, "Port"), "");
  EXPECT_THROW(registry.ReadInteger("PortText"), ERegistryException);
  // The text "995" is not converted to a number; a value of the wrong type counts as zero.
  EXPECT_EQ(SafeReadRegInteger(registry, "PortText"), 0);
}

}  // namespace
}  // namespace tesser
