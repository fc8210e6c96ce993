/*
 * Lists and unpacks archives through a reader class chosen by format. ListArchive picks the reader
 * from the item kind; the per-format extract methods build theirs and pass it to ExtractWith,
 * which holds the shared work of progress reports, the sink that receives the files and the
 * turning of exceptions into a false result. ExtractEncryptedArchive sits in front of the zip
 * path: it uses a decrypted zip that is still on disk or has DecryptFile make one, then extracts
 * it like a plain zip.
 */
#include <sys/stat.h>

#include <chrono>

#include "desktop/ArcArchiveReader.h"
#include "desktop/ArjArchiveReader.h"
#include "desktop/DesktopFileSet.h"
#include "desktop/LibArchiveReader.h"
#include "desktop/UUArchiveReader.h"
#include "platform/DateTime.h"

namespace tesser {

// The ARJ and ARC readers can report an error through ListError after returning a list, so entries
// may be filled even when the result is false.
bool TDesktopFileSet::ListArchive(TViewerItemKind kind, const std::string& path,
                                  std::vector<TArchiveEntry>& entries) {
  try {
    if (kind == vkUue) {
      entries = TUUArchiveReader(path).List();
    } else if (kind == vkArj) {
      TArjArchiveReader reader(path);
      entries = reader.List();
      if (!reader.ListError().empty()) return Fail(EngineError::Other, reader.ListError());
    } else if (kind == vkArc) {
      TArcArchiveReader reader(path);
      entries = reader.List();
      if (!reader.ListError().empty()) return Fail(EngineError::Other, reader.ListError());
    } else if (kind == vkZip || kind == vkCab) {
      TLibArchiveReader reader(path, kind == vkZip ? TLibArchiveFormat::Zip : TLibArchiveFormat::Cab);
      entries = reader.List();
    } else {
      return Fail(EngineError::Other, "Not an archive this program lists: " + path);
    }
    return true;
  } catch (const std::exception& e) {
    return Fail(EngineError::Other, e.what());
  }
}

// Once the try block is entered, a sink failure and an exception both only set ok, so EndOperation
// closes the operation on every outcome.
bool TDesktopFileSet::ExtractWith(TArchiveReader& reader, const std::vector<std::string>& entries,
                                  bool all_entries, bool restore_folders, const std::string& destination) {
  engine_.BeginOperation();
  engine_.Progress.CloseRequest = 0;
  engine_.FireProgress();
  // Paths are built by appending to the folder, so "/tmp/out" becomes "/tmp/out/" and "/tmp/out/"
  // stays as it is. An empty destination stays empty, since adding a slash would turn it into the
  // root folder.
  const std::string folder =
      destination.empty() || destination.back() == '/' ? destination : destination + "/";
  bool ok = true;
  try {
    // One sink serves the whole call, so a stop or failure met in one entry is still known when
    // the next one is due.
    TExtractSink sink(folder, restore_folders, ExtractByteCap);
    sink.OnProgress = [this](const std::string& name, int percent) {
      engine_.Progress.CompressionText = "Decompressing file " + name + " ...";
      engine_.Progress.CompressionPercent = percent;
      engine_.Progress.Compressing = 1;
      engine_.FireProgress();
    };
    if (engine_.OnFileExists) {
      sink.OnFileExists = [this](const std::string& path, std::time_t modified) {
        // Starts as false, so a handler that leaves it alone declines the file.
        bool accept = false;
        engine_.OnFileExists(engine_, path,
                             TimePointToDateTime(std::chrono::system_clock::from_time_t(modified)), accept);
        return accept;
      };
    }
    // A null entry asks the reader for the whole archive in one call, and the entries list is then
    // ignored.
    if (all_entries) {
      reader.Extract(nullptr, sink);
    } else {
      for (const std::string& entry : entries) {
        if (sink.Stopped()) break;
        reader.Extract(&entry, sink);
      }
    }
    if (sink.Failed()) ok = Fail(EngineError::Other, sink.FirstError());
  } catch (const std::exception& e) {
    ok = Fail(EngineError::Other, e.what());
  }
  EndOperation();
  return ok;
}

namespace {

// With no handler set the result is an empty function rather than one that answers with nothing.
// The returned function borrows the engine, which must outlive the reader holding it.
TLibArchiveReader::TAskPassword PasswordQuestion(TTesserMGR& engine) {
  if (!engine.OnPassword) return {};
  return [&engine](const std::string& entry_name, std::string& password) {
    bool try_again = true;
    engine.OnPassword(engine, entry_name, password, try_again);
    return try_again;
  };
}

}  // namespace

bool TDesktopFileSet::ExtractZip(const std::vector<std::string>& entries, const std::string& archive_path,
                                 bool all_entries, bool restore_folders, const std::string& destination) {
  TLibArchiveReader reader(archive_path, TLibArchiveFormat::Zip);
  reader.OnPassword = PasswordQuestion(engine_);
  return ExtractWith(reader, entries, all_entries, restore_folders, destination);
}

bool TDesktopFileSet::ExtractCab(const std::vector<std::string>& entries, const std::string& archive_path,
                                 bool all_entries, bool restore_folders, const std::string& destination) {
  TLibArchiveReader reader(archive_path, TLibArchiveFormat::Cab);
  return ExtractWith(reader, entries, all_entries, restore_folders, destination);
}

bool TDesktopFileSet::ExtractUue(const std::vector<std::string>& entries, const std::string& archive_path,
                                 bool all_entries, bool restore_folders, const std::string& destination) {
  TUUArchiveReader reader(archive_path);
  return ExtractWith(reader, entries, all_entries, restore_folders, destination);
}

bool TDesktopFileSet::ExtractArj(const std::vector<std::string>& entries, const std::string& archive_path,
                                 bool all_entries, bool restore_folders, const std::string& destination) {
  TArjArchiveReader reader(archive_path);
  return ExtractWith(reader, entries, all_entries, restore_folders, destination);
}

bool TDesktopFileSet::ExtractArc(const std::vector<std::string>& entries, const std::string& archive_path,
                                 bool all_entries, bool restore_folders, const std::string& destination) {
  TArcArchiveReader reader(archive_path);
  return ExtractWith(reader, entries, all_entries, restore_folders, destination);
}

bool TDesktopFileSet::ExtractEncryptedArchive(const std::vector<std::string>& entries,
                                              const std::string& zip_path, bool all_entries,
                                              bool restore_folders, const std::string& destination,
                                              const std::string& archive_path) {
  std::string zip = zip_path;
  struct stat st {};
  // Only existence matters here. The path may name a zip that has since been removed, and then the
  // archive is decrypted again.
  if (zip.empty() || ::stat(zip.c_str(), &st) != 0) {
    std::vector<std::string> fresh_entries;
    zip.clear();
    if (!DecryptFile(archive_path, fresh_entries, zip)) return false;
  }
  if (!engine_.Title.empty()) engine_.Progress.Title = engine_.Title;
  // Set after DecryptFile, which leaves State at 0 and Compressing cleared when it has opened an
  // archive.
  engine_.Progress.State = 1;
  engine_.Progress.CloseRequest = 0;
  engine_.Progress.Compressing = 1;
  engine_.Progress.CompressionPercent = 0;
  engine_.FireProgress();
  return ExtractZip(entries, zip, all_entries, restore_folders, destination);
}

}  // namespace tesser
