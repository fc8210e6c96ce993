// The control's key files: the public keys of a key file imported, the user's own key written out.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "activex/tests/ControlBed.h"
#include "engine/KeyBlock.h"
#include "engine/KeyDB.h"
#include "engine/TextForms.h"
#include "engine/tests/FixtureKeys.h"
#include "proxy/SenderKeyHeaders.h"

namespace tesser::testing {
namespace {

using ControlKeysTest = ControlBed;

// The key header lines of a fixture key as the control's build writes them.
std::vector<std::string> KeyLinesOf(const FixtureQORKey& key, const std::string& owner) {
  TKeyRecord record;
  // Comes before the assignments so that it cannot undo the fields set below.
  InitKeyRecord(record);
  record.KeyId = key.id;
  record.KeyType = "QOR";
  record.OwnerName = owner;
  record.Addresses = owner + "@keys.test";
  record.Version = "QOR Strong 3.1-1";
  record.KeyClass = 1;
  // Taken from the same class number as KeyClass, so that the two fields agree.
  record.GroupName = KeyGroupOfClass(1);
  record.Expires = EncodeDate(2031, 5, 17);
  std::string low, high;
  // The public key travels as two strings of letters, which SenderKeyHeaderLines takes separately.
  BytesToLetterPairs(key.public_stream, low, high);
  return SenderKeyHeaderLines(record, low, high, false, TEngineBuild::Control);
}

TEST_F(ControlKeysTest, CreateMessagesImportsTheExactBlocksOfAKeyFileInItsFolder) {
  // The file gets three blocks: a proper one, one whose tags are in lower case, and a short one of
  // another key type. Only the first may bring in its key.
  std::string file = "QOR-PUBLIC-KEY\r\n";
  for (const std::string& line : KeyLinesOf(OtherStrongKey(), "zed")) file += line + "\r\n";
  file += "KEY-END\r\nQOR-PUBLIC-KEY\r\n";
  for (std::string line : KeyLinesOf(StrongKey(), "yan")) {
    // The first 13 characters are the tag, as in "KELD-QOR-PKYN"; the values behind it stay as
    // they were, so the case of the tag is the sole difference.
    for (std::size_t i = 0; i < 13; ++i) line[i] = static_cast<char>(std::tolower(line[i]));
    file += line + "\r\n";
  }
  file += "KEY-END\r\nDSA-PUBLIC-KEY\r\nshort/DSA01\r\nletters\r\nKEY-END\r\n";

  ScopedInstallation scope(bob_);
  TTesserControl control;
  WriteFile(control.TempFolderPath() + "keys.twk", file);
  control.QORMessage = "keys.twk";
  // The result is false even though a key is imported, so the test looks into the key database for
  // the effect.
  EXPECT_FALSE(control.CreateMessages());
  // A bare name found in the control's folder is replaced by its full path.
  EXPECT_EQ(control.QORMessage, control.TempFolderPath() + "keys.twk");
  EXPECT_TRUE(Holds(bob_, OtherStrongKey().id));
  EXPECT_FALSE(Holds(bob_, StrongKey().id));

  // Nothing happens for an empty name or a file in neither place.
  for (const std::string& name : {std::string(), std::string("missing.twk")}) {
    control.QORMessage = name;
    EXPECT_FALSE(control.CreateMessages());
  }
  // The last name tried was expanded to the control's folder although no file is there.
  EXPECT_EQ(control.QORMessage, control.TempFolderPath() + "missing.twk");
}

TEST_F(ControlKeysTest, GetTWKeysWritesTheOwnKeyOrNothing) {
  {
    ScopedInstallation scope(alice_);
    TTesserControl control;
    // The result is the full path of the file written; an empty string means that nothing was.
    const std::string path = control.GetTWKeys();
    ASSERT_EQ(path, control.TempFolderPath() + "MyKEYS.TWK") << control.ErrorMsg();
    const std::string text = FileText(path);
    EXPECT_TRUE(text.starts_with("KELD-QOR-PKYN: ")) << text;
    EXPECT_NE(text.find("KELD-QOR-PKYR: "), std::string::npos);
    EXPECT_NE(text.find("KELD-QOR-PKY1: "), std::string::npos);
  }
  // A sender without an own key (the decrypted message's) has nothing to write.
  const std::string sealed = SealedFile(
      "nokey.QOR", "From: <nokey@none.test>\r\nTo: bob@b.test\r\nSubject: s\r\n\r\nbody\r\n");
  ScopedInstallation scope(bob_);
  TTesserControl control;
  control.QORMessage = sealed;
  ASSERT_TRUE(control.DecryptMessage());
  ASSERT_EQ(control.SenderAddr(), "nokey@none.test");
  // The key is looked up for the sender the decrypted message left in the control, not for Bob,
  // who does have a key of his own.
  EXPECT_EQ(control.GetTWKeys(), "");
  EXPECT_FALSE(std::filesystem::exists(control.TempFolderPath() + "MyKEYS.TWK"));
}

TEST_F(ControlKeysTest, GetMessageWantsAnEncryptionFirst) {
  ScopedInstallation scope(alice_);
  TTesserControl control;
  // A file lying under the name of a numbered envelope must not count. GetMessage hands out
  // nothing until this control has encrypted, and it leaves QORMessage empty.
  WriteFile(control.TempFolderPath() + "Temp.QOR[0]", "sealed");
  EXPECT_EQ(control.GetMessage(0), "");
  EXPECT_EQ(control.GetMessage(5), "");
  EXPECT_EQ(control.QORMessage, "");
}

}  // namespace
}  // namespace tesser::testing
