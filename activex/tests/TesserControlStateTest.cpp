// The control's message state: recipient entries, the lists, attachments, ClearMessage and its folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "activex/TesserControl.h"
#include "viewer/AddressText.h"
#include "platform/testing/TempDir.h"

namespace tesser::testing {
namespace {

// The first colon divides an entry, so a later one stays in the address: "Joe Bloggs:j@x:more"
// gives "j@x:more". Without a colon the whole entry is the address and the name is empty.
TEST(RecipientEntryTest, NameAndAddressParts) {
  struct Case {
    std::string entry, name, address;
  };
  const Case cases[] = {
      {"Joe:j@x", "Joe", "j@x"},
      {"j@x", "", "j@x"},
      {"Joe Bloggs:j@x:more", "Joe Bloggs", "j@x:more"},
      {":j@x", "", "j@x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(RecipientNamePart(c.entry), c.name);
    EXPECT_EQ(RecipientAddressPart(c.entry), c.address);
  }
}

// Types 1, 2 and 3 each have a list of their own.
TEST(TesserControlStateTest, RecipientListsByType) {
  TTesserControl control;
  for (int type : {1, 2, 3}) EXPECT_TRUE(control.AddRecipient(type, "R" + std::to_string(type) + ":r@x"));
  // Just below and just above the valid range, and the largest value a byte holds. A refused entry
  // must not turn up in the counts below.
  for (int type : {0, 4, 255}) EXPECT_FALSE(control.AddRecipient(type, "lost@x"));
  EXPECT_TRUE(control.AddRecipient(1, "second@x"));
  EXPECT_EQ(control.RecipientCount(1), 2);
  EXPECT_EQ(control.RecipientCount(2), 1);
  EXPECT_EQ(control.RecipientCount(3), 1);
  EXPECT_EQ(control.RecipientCount(0), 0);
  EXPECT_EQ(control.RecipientCount(4), 0);

  std::string entry = "unchanged";
  // Numbers start at 0, so 1 is the second entry of type 1, in the order of adding.
  EXPECT_TRUE(control.GetRecipient(1, 1, entry));
  EXPECT_EQ(entry, "second@x");
  EXPECT_TRUE(control.GetRecipient(3, 0, entry));
  EXPECT_EQ(entry, "R3:r@x");
  entry = "unchanged";
  // The list of type 2 has one entry, so 1 and -1 are the nearest numbers outside it; a refusal
  // leaves the caller's string alone.
  EXPECT_FALSE(control.GetRecipient(2, 1, entry));
  EXPECT_FALSE(control.GetRecipient(2, -1, entry));
  EXPECT_EQ(entry, "unchanged");
  // An unknown type gives true yet writes nothing, unlike a number out of range. True alone
  // therefore does not mean that the entry was filled.
  EXPECT_TRUE(control.GetRecipient(7, 0, entry));
  EXPECT_EQ(entry, "unchanged");
}

TEST(TesserControlStateTest, AttachmentsAndThePrivateFolder) {
  TempDir dir;
  const std::string file = (dir.Path() / "report.txt").string();
  std::ofstream(file) << "text";
  std::string folder;
  {
    TTesserControl control;
    // The number -1 asks for the control's private folder instead of an attachment.
    folder = control.GetAttach(-1);
    // The closing slash lets a file name be appended directly, as is done with "left.txt" below.
    ASSERT_TRUE(folder.ends_with("/")) << folder;
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask leaves out the file type bits; what remains must give access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(folder, control.TempFolderPath());
    TTesserControl other;
    // Two controls alive together must not share a folder, since each removes its own when it
    // goes.
    EXPECT_NE(other.TempFolderPath(), folder);

    EXPECT_TRUE(control.AddAttach(file));
    EXPECT_FALSE(control.AddAttach((dir.Path() / "missing.txt").string()));
    EXPECT_FALSE(control.AddAttach(dir.Path().string()));  // a folder is no file to attach
    EXPECT_EQ(control.AttachCount(), 1);
    EXPECT_EQ(control.GetAttach(0), file);
    EXPECT_EQ(control.GetAttach(1), "");
    EXPECT_EQ(control.GetAttach(-2), "");
    // Leaves the folder non-empty when the control is destroyed at the end of the block, so its
    // removal has to take the contents too.
    std::ofstream(folder + "left.txt") << "x";
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(TesserControlStateTest, ClearMessageEmptiesWhatWasComposed) {
  TempDir dir;
  const std::string file = (dir.Path() / "a.txt").string();
  std::ofstream(file) << "a";
  TTesserControl control;
  // A fresh control has -1 here and not 0; ClearMessage must leave the same value, as checked at
  // the end.
  EXPECT_EQ(control.EncryptCount(), -1);
  for (int type : {1, 2, 3}) control.AddRecipient(type, "x@y");
  control.AddAttach(file);
  control.subject = "s";
  control.bodytext = "b";
  control.QORMessage = "m";
  control.ClearMessage();
  for (int type : {1, 2, 3}) EXPECT_EQ(control.RecipientCount(type), 0);
  EXPECT_EQ(control.AttachCount(), 0);
  EXPECT_EQ(control.subject, "");
  EXPECT_EQ(control.bodytext, "");
  EXPECT_EQ(control.QORMessage, "");
  EXPECT_EQ(control.ErrorMsg(), "");
  EXPECT_EQ(control.Authentication(), "");
  EXPECT_EQ(control.SenderName(), "");
  EXPECT_EQ(control.SenderAddr(), "");
  EXPECT_EQ(control.DateReceived(), "");
  EXPECT_EQ(control.DSRecipient(), "");
  EXPECT_EQ(control.KeysFile(), "");
  EXPECT_EQ(control.EncryptCount(), -1);
}

TEST(TesserControlStateTest, WindowPropertiesArePlainValues) {
  TTesserControl control;
  control.SetVisible(false);
  control.SetEnabled(false);
  // A negative number must come back unchanged, so the value has to stay signed.
  control.SetCursor(-11);
  EXPECT_FALSE(control.Visible());
  EXPECT_FALSE(control.Enabled());
  EXPECT_EQ(control.Cursor(), -11);
}

}  // namespace
}  // namespace tesser::testing
