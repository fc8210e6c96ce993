/*
 * Checks which lookup name, MIME type and icon an item gets from its kind, path and name. Lookup
 * names and MIME types are compared as exact text, icons by the 16 by 16 picture they draw.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStyle>

#include "desktop/ui/ViewerIcons.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

TEST(ViewerIcons, LookupNameByKind) {
  struct Case {
    TViewerItemKind kind;
    const char* path;
    const char* name;
    const char* lookup;
  };
  // Folders, files and encrypted archives keep their full path; entries and FTP files keep only
  // the last extension. So b.tar.gz gives Tesser.gz, and the dot in dir.v2/noext belongs to the
  // folder and adds nothing.
  const Case cases[] = {
      {vkFTPSite, "/", "owner", "FTP.twftp"},
      {vkFolder, "/d/sub", "sub", "/d/sub"},
      {vkEncryptedArchive, "/d/a.twf", "a.twf", "/d/a.twf"},
      {vkFile, "/d/x.pdf", "x.pdf", "/d/x.pdf"},
      {vkZipEntry, "docs/report.txt", "report.txt", "Tesser.txt"},
      {vkEncryptedEntry, "dir.v2/noext", "noext", "Tesser"},
      {vkFTPFile, "/pub/b.tar.gz", "b.tar.gz", "Tesser.gz"},
  };
  for (const Case& c : cases) EXPECT_EQ(IconLookupName(c.kind, c.path, c.name), c.lookup) << c.path;
}

TEST(ViewerIcons, MimeTypeFromTheNameOnly) {
  // None of these files exists: the name alone decides.
  EXPECT_EQ(NodeMimeName(vkFile, "/nowhere/x.pdf", "x.pdf"), "application/pdf");
  EXPECT_EQ(NodeMimeName(vkZipEntry, "a/b.txt", "b.txt"), "text/plain");
  EXPECT_EQ(NodeMimeName(vkZip, "/nowhere/a.zip", "a.zip"), "application/zip");
  EXPECT_EQ(NodeMimeName(vkFTPSite, "/", "owner"), "application/octet-stream");
}

QImage Picture(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

TEST(ViewerIcons, FoldersGetTheFolderIconAndEveryKindAnIcon) {
  const QImage folder = Picture(ViewerNodeIcon(vkFolder, "/d", "d"));
  const QImage file = Picture(ViewerNodeIcon(vkFile, "/d/x.bin", "x.bin"));
  // The name looks like a file's, so the kind has to win over the extension.
  for (TViewerItemKind kind : {vkArchiveFolder, vkFTPFolder})
    EXPECT_EQ(Picture(ViewerNodeIcon(kind, "/d/x.bin", "x.bin")), folder) << int(kind);
  for (int kind = vkFTPSite; kind <= vkFTPFile; ++kind) {
    const QIcon icon = ViewerNodeIcon(TViewerItemKind(kind), "/nowhere/q.zz9", "q.zz9");
    EXPECT_FALSE(icon.isNull()) << kind;
    EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << kind;
  }
  // Guards the comparisons above, which would also pass if folders and files drew the same
  // picture.
  EXPECT_NE(folder, file);
}

}  // namespace
}  // namespace tesser
