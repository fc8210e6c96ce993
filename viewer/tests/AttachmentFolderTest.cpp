// The private attachment folder: unique safe names, new files only, removal; the message file's bound
// and its SMTP data.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "platform/Stream.h"
#include "platform/testing/TempDir.h"
#include "viewer/AttachmentFolder.h"
#include "viewer/MessageFile.h"

namespace tesser {
namespace {

// Each attachment's data is its own name, without the ending zero byte.
TmsAttList Attachments(std::initializer_list<const char*> names) {
  TmsAttList list;
  for (const char* name : names) {
    TmsAttItem& item = list.Add();
    item.SetFileName(name);
    item.Data().WriteBuffer(name, std::strlen(name));
  }
  return list;
}

TEST(AttachmentFolderTest, NamesStaySafeAndUniqueWithinTheMessage) {
  // Folder parts go, whether cut by a slash or a backslash. Names are compared without case:
  // "A.TXT" meets "a.txt" and, with (2) taken, gets (3). ".." leaves no usable name, so the item
  // at index 4 becomes "att.4".
  const TmsAttList list = Attachments({"../evil", "a.txt", "a.txt", "A.TXT", "..", "dir\\b", "noext", "noext"});
  EXPECT_EQ(UniqueAttachmentNames(list), (std::vector<std::string>{"evil", "a.txt", "a(2).txt", "A(3).TXT",
                                                                   "att.4", "b", "noext", "noext(2)"}));
}

TEST(AttachmentFolderTest, AttachmentsGoIntoAPrivateFolderThatGoesWithIt) {
  std::string path;
  {
    TAttachmentFolder folder;
    path = folder.Path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), '/');
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must give the owner full access and
    // everybody else none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::vector<std::string> paths = WriteAttachments(Attachments({"../evil", "a.txt", "a.txt"}), path);
    ASSERT_EQ(paths.size(), 3u);
    for (const std::string& each : paths) {
      EXPECT_EQ(std::filesystem::path(each).parent_path().string() + "/", path);
      EXPECT_TRUE(std::filesystem::is_regular_file(each));
    }
    // A name already taken is never written through.
    EXPECT_THROW(WriteAttachments(Attachments({"a.txt"}), path), EFileExists);
    folder.Remove();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(folder.Path(), "");
    // A second Remove must do no harm, and the destructor still runs after it at the end of the
    // block.
    folder.Remove();
  }
  TAttachmentFolder other;
  EXPECT_NE(other.Path(), path);
}

TEST(AttachmentFolderTest, DeletingRetriesOnlyWhatCannotBeDeleted) {
  testing::TempDir dir;
  int pauses = 0;
  // Counts the calls made between tries, so a count of zero shows that the first try was enough.
  const auto between = [&] { ++pauses; };
  EXPECT_TRUE(RemoveFileRetrying(dir / "missing", 10, between));
  EXPECT_EQ(pauses, 0);
  std::ofstream(dir / "file") << "x";
  EXPECT_TRUE(RemoveFileRetrying(dir / "file", 10, between));
  EXPECT_FALSE(std::filesystem::exists(dir / "file"));
  EXPECT_EQ(pauses, 0);
  // A folder with something in it cannot be removed as a file: tried ten times, then given up.
  std::filesystem::create_directories(dir.Path() / "busy" / "inside");
  EXPECT_FALSE(RemoveFileRetrying(dir / "busy", 10, between));
  // Ten tries have nine gaps; there is no pause after the last one.
  EXPECT_EQ(pauses, 9);
}

TEST(MessageFileTest, SmtpDataIsUnstuffedAndOtherTextKeepsItsDots) {
  // The closing line with a lone dot marks the text as SMTP data: that line and the line break
  // before it go, and each line that begins with a dot loses one, so "...x" becomes "..x".
  EXPECT_EQ(MessageTextOf("Subject: s\r\n\r\n..\r\n..x\r\n...x\r\n.\r\n"), "Subject: s\r\n\r\n.\r\n.x\r\n..x");
  // Without the closing dot nothing is changed, not even the last line break.
  EXPECT_EQ(MessageTextOf("Subject: s\r\n\r\n..\r\n..x\r\n"), "Subject: s\r\n\r\n..\r\n..x\r\n");
}

TEST(MessageFileTest, AMessageFileIsReadWithinItsBound) {
  testing::TempDir dir;
  std::ofstream(dir / "m.QOR", std::ios::binary) << "MAIL";
  EXPECT_EQ(ReadMessageFile(dir / "m.QOR").ToString(), "MAIL");
  EXPECT_THROW(ReadMessageFile(dir / "missing.QOR"), EFOpenError);
  {
    std::ofstream big(dir / "big.QOR", std::ios::binary);
    // Seeking to the bound and writing one byte makes a file exactly one byte too large without
    // writing out all its content.
    big.seekp(static_cast<std::streamoff>(kMaxMessageFileSize));
    big.put('x');
  }
  EXPECT_THROW(ReadMessageFile(dir / "big.QOR"), EFOpenError);
}

}  // namespace
}  // namespace tesser
