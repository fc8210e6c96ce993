#pragma once
// Where the viewer keeps the shown message's attachments: a folder of its own in the system's temporary
// folder (mkdtemp, 0700), so that no other user can plant a link or a file under a name it will write,
// and two viewers never meet. Files are made new (FileMode::CreateExclusive) under the attachment's safe
// name (SafeAttachmentFileName), made unique within the message: "a.txt", "a(2).txt", "a(3).txt".
#include <functional>
#include <string>
#include <vector>

#include "mail/Attachment.h"
#include "platform/Exception.h"

namespace tesser {

// The names the message's attachments get on disk, in order: safe, and no two alike (case ignored).
std::vector<std::string> UniqueAttachmentNames(const TmsAttList& attachments);

// Writes every attachment into folder (ending in "/") under its unique name; the full paths in order.
// Raises EFileExists or EFCreateError when a name is taken or a file cannot be made.
std::vector<std::string> WriteAttachments(const TmsAttList& attachments, const std::string& folder);

// Deletes the file; a missing file counts as deleted. Another failure is tried again, with between()
// run before each new try, at most attempts times in all. True once the file is gone.
bool RemoveFileRetrying(const std::string& path, int attempts, const std::function<void()>& between);

class TAttachmentFolder {
 public:
  // Makes the folder; raises Exception when it cannot be made.
  TAttachmentFolder();
  // Remove().
  ~TAttachmentFolder();
  TAttachmentFolder(const TAttachmentFolder&) = delete;
  TAttachmentFolder& operator=(const TAttachmentFolder&) = delete;

  // The folder, ending in "/"; "" once removed.
  const std::string& Path() const { return path_; }

  // Removes the folder with all it holds; a later call does nothing.
  void Remove();

 private:
  std::string path_;
};

}  // namespace tesser
