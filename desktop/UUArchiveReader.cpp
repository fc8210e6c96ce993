/*
 * Reads uuencoded text as a sequence of named sections. One scanner cuts the stream into lines,
 * tracks whether it is inside a section and calls back for its start, data and end; listing and
 * extraction differ only in the callbacks they give it. Each run rewinds the stream first, so the
 * two can be called in either order.
 */
#include "desktop/UUArchiveReader.h"

#include <functional>

#include "desktop/ArchiveCodec.h"
#include "mail/UUCode.h"

namespace tesser {
namespace {

// The lines of a stream, each cut to kMaxUUInputLine characters, without "\n" or a trailing "\r".
class LineSource {
 public:
  explicit LineSource(Stream& in) : in_(in) { in_.SetPosition(0); }

  // Returns False only when the stream ends before giving another byte, so an empty line is still
  // a line and a last line without a newline is not lost.
  bool Next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (pos_ == size_) {
        size_ = in_.Read(buffer_, sizeof buffer_);
        pos_ = 0;
        if (size_ == 0) break;
      }
      any = true;
      const char c = buffer_[pos_++];
      if (c == '\n') break;
      if (line.size() < kMaxUUInputLine) line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
  }

 private:
  Stream& in_;
  char buffer_[16 * 1024];
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
};

// Accepts "end" with blanks or tabs after it, but not a longer word such as "ending".
bool IsEndLine(std::string_view line) {
  if (line.substr(0, 3) != "end") return false;
  return line.find_first_not_of(" \t", 3) == std::string_view::npos;
}

// Calls begin(name) for each section; while it returned True, line(bytes or error) for each data line
// and done() at the section's end.
struct Sections {
  std::function<bool(const std::string& name)> begin;
  std::function<bool(const std::string& bytes, const char* error)> line;  // False: no more lines wanted
  std::function<void()> done;
  std::function<bool()> more = [] { return true; };
};

// The state is two flags: inside a section, and whether the caller still wants it. A refused
// section is read past up to its end, and one whose line callback returned False gets no done().
void ScanSections(Stream& in, const Sections& s) {
  LineSource source(in);
  std::string text;
  bool inside = false;
  bool wanted = false;
  while (s.more() && source.Next(text)) {
    if (IsUUBeginLine(text)) {
      // A "begin" inside an open section closes that section first, as the "end" line is missing.
      if (inside && wanted) s.done();
      inside = true;
      wanted = s.begin(UUBeginFileName(text));
      continue;
    }
    if (!inside) continue;
    if (IsEndLine(text)) {
      if (wanted) s.done();
      inside = wanted = false;
      continue;
    }
    if (!wanted || text.empty()) continue;
    std::string bytes;
    const char* error = nullptr;
    try {
      bytes = UUDecodeLine(PrepareUULine(text), kMaxUULineBytes);
    } catch (const std::exception&) {
      error = "Invalid Character";
    }
    if (!s.line(bytes, error)) wanted = false;
  }
  if (inside && wanted) s.done();
}

}  // namespace

std::string PrepareUULine(std::string_view line) {
  std::string text(line);
  for (char& c : text)
    if (c == ' ') c = '`';
  if (text.empty()) return text;
  // The count character gives the number of bytes, and each 3 bytes take 4 characters. "M" is
  // 0x4D, so 45 bytes and a line of 1 + 60 = 61 characters; "$" means 4 bytes, which round up to
  // two groups, so 9. A count of 0 leaves the count character alone.
  const std::size_t count = static_cast<std::size_t>((text[0] - 0x20) & 0x3F);
  const std::size_t length = 1 + (count + 2) / 3 * 4;
  text.resize(length, '`');
  return text;
}

std::vector<TArchiveEntry> TUUArchiveReader::List() {
  std::unique_ptr<Stream> file;
  Stream& in = in_ ? *in_ : *(file = OpenArchiveFile(path_));
  std::vector<TArchiveEntry> entries;
  Sections s;
  s.begin = [&](const std::string& name) {
    if (entries.size() >= kMaxExtractEntries) throw EArchiveError("Too many entries in the uuencoded file");
    entries.push_back({name, 0, TEntryType::File, 0});
    return true;
  };
  s.line = [&](const std::string& bytes, const char*) {
    entries.back().Size += static_cast<std::int64_t>(bytes.size());
    return true;
  };
  s.done = [] {};
  try {
    ScanSections(in, s);
  } catch (const EArchiveError&) {
    // Passed on as it is, so the entry cap's message does not get the reading prefix below.
    throw;
  } catch (const std::exception& e) {
    throw EArchiveError(std::string("Cannot read the uuencoded file: ") + e.what());
  }
  return entries;
}

void TUUArchiveReader::Extract(const std::string* only, TExtractSink& sink) {
  std::unique_ptr<Stream> file;
  std::string name;
  Sections s;
  s.begin = [&](const std::string& entry_name) {
    name = entry_name;
    if (only && entry_name != *only) return false;
    // The size is given as -1 because the section's data has not been read yet at this point.
    return sink.Begin({entry_name, -1, TEntryType::File, 0});
  };
  s.line = [&](const std::string& bytes, const char* error) {
    if (error) {
      sink.Fail("Cannot extract " + name + ": " + error);
      return false;
    }
    return sink.Write(bytes.data(), bytes.size());
  };
  s.done = [&] { sink.End(); };
  s.more = [&] { return !sink.Stopped(); };
  try {
    // Opened inside the try, so a file that cannot be opened is also reported through the sink.
    Stream& in = in_ ? *in_ : *(file = OpenArchiveFile(path_));
    ScanSections(in, s);
  } catch (const std::exception& e) {
    sink.Fail(std::string("Cannot read the uuencoded file: ") + e.what());
  }
}

}  // namespace tesser
