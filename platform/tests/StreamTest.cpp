/*
 * Pins down the behaviour of MemoryStream and FileStream: Read may return fewer bytes than asked
 * for, ReadBuffer throws when it cannot fill the buffer, and reads and writes share one position.
 * Failures are told apart by exception type, so the tests name the exact type expected. The file
 * tests each work in a TempDir of their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/Stream.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(MemoryStream, ReadReturnsCountAndReadBufferThrowsWhenShort) {
  MemoryStream s(std::string_view("abc"));
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 3u);
  EXPECT_EQ(s.Read(buf, 8), 0u);
  // From position 1 only two bytes are left, so a request for three must throw. The position is
  // set again afterwards, so nothing here depends on where the failed read leaves it.
  s.SetPosition(1);
  EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
  s.SetPosition(0);
  s.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST(MemoryStream, WriteGrowsAndOverwritesAtPosition) {
  MemoryStream s;
  s.WriteUInt32(0x04030201u);
  s.SetPosition(2);
  s.WriteBuffer("xyz", 3);
  // The integer is stored low byte first as 01 02 03 04. Writing xyz at position 2 replaces 03 04
  // and adds one byte, so the size goes from 4 to 5.
  EXPECT_EQ(s.ToString(), std::string("\x01\x02xyz", 5));
  EXPECT_EQ(s.Size(), 5);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadUInt32() & 0xFFFFu, 0x0201u);
}

TEST(MemoryStream, MoveByStaysInsideTheStream) {
  MemoryStream s(std::string_view("0123456789"));
  s.SetPosition(4);
  s.MoveBy(3);
  EXPECT_EQ(s.Position(), 7);
  s.MoveBy(-7);
  EXPECT_EQ(s.Position(), 0);
  // The stream has ten bytes and the position is 0, so -1 and 11 both fall just outside. The
  // 64-bit extremes check that the range test itself does not overflow; INT64_MIN, for one, has no
  // positive counterpart. A refused move leaves the position alone.
  EXPECT_THROW(s.MoveBy(-1), EReadError);
  EXPECT_THROW(s.MoveBy(11), EReadError);
  EXPECT_THROW(s.MoveBy(INT64_MIN), EReadError);
  EXPECT_THROW(s.MoveBy(INT64_MAX), EReadError);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_THROW(s.Seek(-1, SeekOrigin::Beginning), EStreamError);
}

TEST(FileStream, WritesReadsAndMixesDirections) {
  testing::TempDir dir;
  const std::string path = dir / "f.bin";
  {
    FileStream f(path, FileMode::Create);
    f.WriteBuffer("hello world", 11);
    f.SetPosition(0);
    char buf[5];
    f.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    // The read left the position at 5, so the underscore replaces the space and the size stays 11.
    f.WriteBuffer("_", 1);  // a write straight after a read
    f.Flush();
    EXPECT_EQ(f.Size(), 11);
  }
  FileStream r(path, FileMode::OpenRead);
  char all[11];
  r.ReadBuffer(all, 11);
  EXPECT_EQ(std::string(all, 11), "hello_world");
  EXPECT_THROW(r.ReadBuffer(all, 1), EReadError);
  EXPECT_THROW(FileStream(dir / "missing", FileMode::OpenRead), EFOpenError);
}

TEST(FileStream, CreateExclusiveMakesAPrivateNewFileAndNeverOpensATakenName) {
  testing::TempDir dir;
  const std::string path = dir / "t.zip";
  {
    FileStream f(path, FileMode::CreateExclusive);
    f.WriteBuffer("abc", 3);
    f.SetPosition(0);
    char buf[3];
    f.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits; 0600 gives group and others no access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A file, a dangling link and a folder all hold the name: nothing is opened, truncated or followed.
  std::filesystem::create_symlink(dir / "target", dir / "link");
  std::filesystem::create_directory(dir / "sub");
  for (const std::string& taken : {path, dir / "link", dir / "sub"})
    EXPECT_THROW(FileStream(taken, FileMode::CreateExclusive), EFileExists) << taken;
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
  EXPECT_FALSE(std::filesystem::exists(dir / "target"));
  // Any other failure is a plain open error.
  try {
    // EFileExists is caught ahead of EFOpenError because, if it is also an EFOpenError, the last
    // handler would accept it unnoticed.
    FileStream(dir / "missing/t.zip", FileMode::CreateExclusive);
    ADD_FAILURE() << "created in a missing folder";
  } catch (const EFileExists&) {
    ADD_FAILURE() << "a missing folder is not a taken name";
  } catch (const EFOpenError&) {
  }
}

TEST(Stream, CopyFromCopiesAllOrExactCount) {
  MemoryStream src(std::string_view("abcdef"));
  MemoryStream dst;
  // A count of 0 stands for the whole source, not for nothing.
  EXPECT_EQ(dst.CopyFrom(src, 0), 6);
  EXPECT_EQ(dst.ToString(), "abcdef");
  // Only e and f remain after position 4, so an exact count of three cannot be met.
  src.SetPosition(4);
  EXPECT_THROW(dst.CopyFrom(src, 3), EReadError);
}

}  // namespace
}  // namespace tesser
