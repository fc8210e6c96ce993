#pragma once
// Zip and CAB archives read through libarchive, each reader with its own format only (Zip through the
// central directory; CAB stored, MSZIP and LZX; Quantum entries fail). A Zip entry carries its packed
// size from the central directory, and a FIFO entry is a device, never written. Encrypted Zip entries
// (traditional and AES) ask OnPassword with the entry's name; a cancel stops the asking for the rest
// of the reader's life, and each encrypted entry that has no password then fails.
//
// Failure contract: as TArchiveReader. A wrong password is asked again at most kPasswordTries times
// per entry, after which the entry fails.
#include <functional>
#include <string>
#include <vector>

#include "desktop/ArchiveReader.h"
#include "desktop/ZipDirectory.h"

struct archive;

namespace tesser {

enum class TLibArchiveFormat { Zip, Cab };

class TLibArchiveReader : public TArchiveReader {
 public:
  // False: the user cancelled. The password is wiped after use.
  using TAskPassword = std::function<bool(const std::string& entry_name, std::string& password)>;
  static constexpr int kPasswordTries = 5;

  TLibArchiveReader(std::string path, TLibArchiveFormat format) : path_(std::move(path)), format_(format) {}
  ~TLibArchiveReader() override;

  TAskPassword OnPassword;

  std::vector<TArchiveEntry> List() override;
  void Extract(const std::string* only, TExtractSink& sink) override;

 private:
  struct Run;
  static const char* PassphraseCallback(::archive* a, void* client);
  // Zip: packed sizes and FIFO marks by data offset; CAB: none.
  TZipDirectory Directory() const;

  std::string path_;
  TLibArchiveFormat format_;
  bool cancelled_ = false;
  std::string entry_name_;  // the entry being read, for the password question
  int tries_ = 0;
  std::string password_;
};

}  // namespace tesser
