#pragma once
// Removing what a shred leaves, and the sweep of the working folder. No call here follows a link: a
// link met inside a tree is removed, never entered, so nothing outside the tree is touched. Nothing
// here raises.
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tesser {

// Removes the folder's empty sub-folders, deepest first, then the folder itself when it ends empty;
// files stay, and so does every folder that still holds one. Errors are ignored.
void RemoveFolderTree(const std::string& folder);
void RemoveFolders(const std::vector<std::string>& folders);

// Files just extracted into the working folder for viewing or dragging: the sweep spares each for a
// grace period after it was held, and a kept one (a file handed to a program that may still have it
// open) until the program closes, whose sweep takes everything.
class TWorkFolderHolds {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::minutes kGrace{1};

  void Hold(const std::string& path, Clock::time_point now = Clock::now());
  void Keep(const std::string& path) { kept_.insert(path); }
  bool IsHeld(const std::string& path, Clock::time_point now = Clock::now()) const;
  // Forgets the holds whose grace has run out.
  void Expire(Clock::time_point now = Clock::now());

 private:
  std::map<std::string, Clock::time_point> held_since_;
  std::set<std::string> kept_;
};

// Shreds the working folder's files, in its sub-folders too, with passes overwrites, and removes the
// sub-folders that end empty; the folder itself stays. With all off (the timer's sweep) a top-level name
// ending exactly in ".zip" (an open archive's decrypted copy) and the held paths (folder + relative name,
// as JoinPath forms them) are spared; with all on (program close) everything goes. Links are removed,
// special files left alone. True when every file meant was shredded.
bool ShredWorkFolder(const std::string& work_folder, bool all, int passes, const TWorkFolderHolds& holds = {},
                     TWorkFolderHolds::Clock::time_point now = TWorkFolderHolds::Clock::now());

}  // namespace tesser
