/*
 * Packs selected files into a standard Zip archive and reports progress through the engine's
 * shared Progress record. PrepareSelectionZip can be called once per job on the same
 * TSelectionZip, which carries the open file, the writer and the stored names from one call to the
 * next. ZipFiles instead makes a whole archive in one call and commits it over its target path.
 * Both read the listing back before they report success, and both turn exceptions into an engine
 * error code and a False result.
 */
#include <algorithm>

#include "desktop/DesktopFileSet.h"
#include "desktop/DesktopPaths.h"
#include "desktop/SelectionEntries.h"
#include "desktop/TemporaryFiles.h"

namespace tesser {
namespace {

// Adds the entries; each file reports itself before it is read.
void AddEntries(TTesserMGR& engine, TZipWriter& writer, const std::vector<TSelectionEntry>& entries) {
  std::size_t done = 0;
  writer.OnFile = [&](const std::string& name) {
    engine.Progress.CompressionText = "Compressing file " + name + " ...";
    // The count covers files already finished, so the third of four files shows 2 * 100 / 4 = 50.
    // An empty list never divides by zero, because this runs only from within Add.
    engine.Progress.CompressionPercent = static_cast<std::int32_t>(done * 100 / entries.size());
    engine.FireProgress();
  };
  for (const TSelectionEntry& entry : entries) {
    writer.Add(entry.Path, entry.Name);
    ++done;
  }
  // The callback refers to the local done, and the writer can outlive this call when another job
  // follows.
  writer.OnFile = nullptr;
}

// The finished archive read back from its central directory: every entry written must be listed.
void CheckListing(Stream& zip, const std::vector<std::string>& expected) {
  if (ListZipEntries(zip) != expected) throw EZipError("The Zip archive does not hold every selected file");
}

}  // namespace

// Gives back False so that a catch block can record the error and set its result in one statement.
bool TDesktopFileSet::Fail(std::int32_t code, std::string text) {
  engine_.ErrorCode = code;
  engine_.LastError = std::move(text);
  return false;
}

void TDesktopFileSet::EndOperation() {
  engine_.Progress.State = 0;
  engine_.Progress.CloseRequest = 1;
  engine_.FireProgress();
}

// An empty WorkFolder means the private folder, which can raise EWorkFolderError. ZipJobs sets
// WorkFolder to put the temporary archive beside its target.
std::string TDesktopFileSet::TemporaryFolder() const {
  if (WorkFolder.empty()) return PrivateWorkFolder(DesktopInstallFolder());
  return WorkFolder.back() == '/' ? WorkFolder : WorkFolder + "/";
}

void TDesktopFileSet::StartZipProgress() {
  engine_.Progress.State = 1;
  engine_.Progress.CloseRequest = 0;
  engine_.Progress.Compressing = 1;
  engine_.Progress.CompressionText = "Preparing selected files ...";
  engine_.FireProgress();
}

// Decides the method and shows the decision at once, so callers ask only once per archive or job
// and pass the result on.
TZipMethod TDesktopFileSet::AnnounceMethod() {
  const bool deflate = engine_.CompressionEnabled(kCompressionProbeSize);
  engine_.Progress.CompressionText = deflate ? "Compression Enabled" : "Compression Not Enabled";
  engine_.FireProgress();
  return deflate ? TZipMethod::Deflate : TZipMethod::Store;
}

bool TDesktopFileSet::PrepareSelectionZip(TSelectionZip& zip, const std::vector<std::string>& files,
                                          bool more_jobs_follow, const std::string& base_folder) {
  StartZipProgress();
  bool ok = false;
  try {
    const std::vector<TSelectionEntry> entries = SelectionEntries(base_folder, files);
    // zip.Entries holds the names of earlier jobs. The check runs before anything of this job is
    // written, so a clash adds nothing to the archive.
    for (const TSelectionEntry& entry : entries)
      if (std::find(zip.Entries.begin(), zip.Entries.end(), entry.Name) != zip.Entries.end())
        throw ESelectionError("Two selected files would both be stored as " + entry.Name);
    const TZipMethod method = AnnounceMethod();
    // Only the first job makes the file and the writer; later jobs add to the same ones, so the
    // method chosen for the first job stays in force.
    if (zip.Path.empty()) {
      TTemporaryFile archive = CreateTemporaryArchive(TemporaryFolder(), kFirstTemporaryNumber);
      zip.Path = std::move(archive.Path);
      zip.File = std::move(archive.File);
      zip.Writer = std::make_unique<TZipWriter>(*zip.File, method);
    }
    // A path without a writer means that an earlier call was told no more jobs follow and has
    // closed the archive.
    if (!zip.Writer) throw EZipError("The Zip archive is already finished");
    AddEntries(engine_, *zip.Writer, entries);
    for (const TSelectionEntry& entry : entries) zip.Entries.push_back(entry.Name);
    if (method == TZipMethod::Deflate) engine_.CompressProgress(100);
    if (!more_jobs_follow) {
      // The order matters: Close completes the archive, Flush hands the written bytes on, and only
      // then can the listing be read back. The position returns to 0 so that the caller finds the
      // stream at its start.
      zip.Writer->Close();
      zip.Writer.reset();
      zip.File->Flush();
      CheckListing(*zip.File, zip.Entries);
      zip.File->SetPosition(0);
    }
    ok = true;
  } catch (const EStreamError& e) {
    // Stream faults get their own error code; other exceptions are reported as Other with their
    // text kept.
    ok = Fail(EngineError::CannotOpenOutput, e.what());
  } catch (const std::exception& e) {
    ok = Fail(EngineError::Other, e.what());
  }
  // Reached after success and failure alike. State stays 1, since further jobs may follow; the
  // caller ends the operation.
  engine_.Progress.Compressing = 0;
  engine_.FireProgress();
  return ok;
}

bool TDesktopFileSet::ZipFiles(const std::string& zip_path, const std::vector<std::string>& files,
                               bool keep_progress_open, const std::string& base_folder) {
  StartZipProgress();
  bool ok = false;
  try {
    const std::vector<TSelectionEntry> entries = SelectionEntries(base_folder, files);
    std::vector<std::string> names;
    for (const TSelectionEntry& entry : entries) names.push_back(entry.Name);
    auto out = std::make_unique<TReplacingFile>(zip_path);
    const TZipMethod method = AnnounceMethod();
    {
      // The inner block ends the writer's life before the file under it is read back and
      // committed.
      TZipWriter writer(out->File(), method);
      AddEntries(engine_, writer, entries);
      writer.Close();
    }
    if (method == TZipMethod::Deflate) engine_.CompressProgress(100);
    CheckListing(out->File(), names);
    // Any exception raised earlier skips the commit, so an archive with a wrong listing is never
    // committed.
    out->Commit();
    ok = true;
  } catch (const EStreamError& e) {
    ok = Fail(EngineError::CannotOpenOutput, e.what());
  } catch (const std::exception& e) {
    ok = Fail(EngineError::Other, e.what());
  }
  // With keep_progress_open the State and CloseRequest set at the start stay, and the caller has
  // to end the progress itself.
  if (!keep_progress_open) {
    engine_.Progress.State = 0;
    engine_.Progress.CloseRequest = 1;
  }
  engine_.Progress.Compressing = 0;
  engine_.FireProgress();
  return ok;
}

}  // namespace tesser
