/*
 * Sorts a message's parts into banned, filtered and kept while the message is decoded, scores the
 * text of kept parts against weighted phrases, and records what a later rewrite needs. ScanStream
 * clears the last findings, tidies the profile lists and runs the decoder, whose events call back
 * into this class. ScanPartHeader decides each part's fate and sets the handlers that collect its
 * lines and close it. The part marks are the link between scan and rewrite: part-end offsets with
 * "REMOVE" and "TEXT" entries between them. A rewrite therefore needs the same message that was
 * scanned last.
 */
#include "manager/ContentScanner.h"

#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "mail/TempFileStream.h"
#include "platform/AsciiText.h"

namespace tesser {
namespace {

constexpr char kControlledReason[] = "Message Contains controlled word(s)/phrase(s) ";

// The extension with its dot, as the file name spells it; "" without one.
std::string_view ExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot in a folder name does not count: "A.TAR.GZ" gives ".GZ", but "DIR.D/FILE" gives "". The
  // result is a view into name, so the caller's string must outlive it.
  if (dot == std::string_view::npos || name.find_first_of("/\\", dot) != std::string_view::npos) return {};
  return name.substr(dot);
}

bool Listed(const std::vector<std::string>& list, std::string_view upper) {
  // A part without a file name or extension offers an empty candidate, which must match no entry.
  if (upper.empty()) return false;
  for (const std::string& entry : list)
    if (SameTextAscii(entry, upper)) return true;
  return false;
}

// A weight that is not a whole decimal number counts 50.
std::int64_t WeightOf(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters, a leading "+" or blank, and values beyond 32 bits all fail here: "5x"
  // counts 50, while "-5" is taken as -5.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 50;
  return value;
}

// Letters only, in upper case, every run of anything else one blank: what phrases are looked for in.
std::string WordText(const std::string& text) {
  std::string words;
  words.reserve(text.size());
  // Starting at false lets a text that opens with a non-letter begin with one blank. "Buy  now,
  // 50% off" becomes "BUY NOW OFF", so a phrase holding digits or punctuation finds no match.
  bool blank = false;
  for (const char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      words += UpperAscii(c);
      blank = false;
    } else if (!blank) {
      words += ' ';
      blank = true;
    }
  }
  return words;
}

}  // namespace

TContentScanner::TContentScanner() { ResetFindings(); }

// Defined here, where TTempFileStream is complete, because the header only declares it and the
// unique_ptr must be able to delete it.
TContentScanner::~TContentScanner() { FreeBuffers(); }

void TContentScanner::LoadProfile(const std::string& path) { profile_ = ReadScanProfile(path); }

void TContentScanner::ResetFindings() {
  FreeBuffers();
  score_ = 0;
  matched_phrases_.clear();
  controlled_words_ = part_banned_ = part_filtered_ = changed_ = false;
  reason_.clear();
  part_marks_.clear();
  from_text_.clear();
  to_text_.clear();
  subject_text_.clear();
  date_text_.clear();
  body_text_.clear();
  attachment_log_.clear();
  // The handlers capture this, which is why the class cannot be copied. The two part handlers are
  // cleared below so that the first part does not inherit one from the previous scan.
  decoder_.OnHeaderBegin = [this](TMimeDecode2& sender) { ScanPartHeader(sender); };
  decoder_.OnPartHeaderEnd = [this](TMimeDecode2& sender) { ScanPartHeader(sender); };
  decoder_.OnHeaderEnd = [this](TMimeDecode2& sender) { CopyHeaderFields(sender); };
  decoder_.OnPartLine = nullptr;
  decoder_.OnPartEnd = nullptr;
}

void TContentScanner::FreeBuffers() {
  // The decoder holds only a plain pointer to the attachment buffer, so it is detached before the
  // buffer is destroyed.
  decoder_.SetOutputStream(nullptr);
  attachment_buffer_.reset();
  text_buffer_.reset();
}

void TContentScanner::TidyLists() {
  std::erase(profile_.banned_files, std::string());
  std::erase(profile_.filter_files, std::string());
  std::vector<std::string> phrases, weights;
  // Weights belong to phrases by index, so both lists are rebuilt together: phrases "a", "", "b"
  // with weights 10, 20, 30 become "A", "B" with 10, 30. Upper case is needed because ScoreText
  // searches upper-case text.
  for (std::size_t i = 0; i < profile_.text_phrases.size(); ++i) {
    if (profile_.text_phrases[i].empty()) continue;
    phrases.push_back(UpperAscii(profile_.text_phrases[i]));
    if (i < profile_.text_phrase_weights.size()) weights.push_back(profile_.text_phrase_weights[i]);
  }
  profile_.text_phrases = std::move(phrases);
  profile_.text_phrase_weights = std::move(weights);
}

void TContentScanner::ScanFile(const std::string& path) {
  FileStream input(path, FileMode::OpenRead);
  ScanStream(input);
}

void TContentScanner::ScanStream(Stream& input) {
  ResetFindings();
  TidyLists();
  // The guard frees the buffers also when decoding throws, or when a part's end was never
  // reported.
  struct TFree {
    TContentScanner& scanner;
    ~TFree() { scanner.FreeBuffers(); }
  } free_after{*this};
  decoder_.DecodeStream(input);
}

void TContentScanner::RewriteFile(const std::string& input_path, const std::string& output_path) {
  FileStream input(input_path, FileMode::OpenRead);
  // Making the output would empty the message before it was read.
  std::error_code ignored;
  // For an output that does not exist yet this answers false and the error is ignored, so a new
  // file passes.
  if (std::filesystem::equivalent(input_path, output_path, ignored))
    throw EContentScanError("Cannot write the copy of " + input_path + " over the message itself.");
  // The marks are checked before the output is made.
  CheckPartMarks(part_marks_, input);
  FileStream output(output_path, FileMode::Create);
  RewriteMessage(input, output);
}

void TContentScanner::RewriteMessage(Stream& input, Stream& output) {
  RewriteByPartMarks(part_marks_, input, output);
}

void TContentScanner::CopyHeaderFields(TMimeDecode2& sender) {
  from_text_ = sender.HdrFrom();
  to_text_ = sender.HdrTo();
  subject_text_ = sender.HdrSubject();
  date_text_ = sender.HdrDate();
}

void TContentScanner::ScanPartHeader(TMimeDecode2& sender) {
  sender.OnPartLine = nullptr;
  const std::string file_name = UpperAscii(sender.PartFileNameParam());
  const std::string type = UpperAscii(sender.PartType());
  // The candidates go from specific to general, and the first hit decides. With "INVOICE.EXE"
  // filtered and ".EXE" banned, that file is filtered, since its full name is tried first.
  // OnPartEnd is not cleared in this method, so a removed part is closed by the handler an earlier
  // part set.
  for (const std::string_view candidate :
       {std::string_view(file_name), ExtensionOf(file_name), std::string_view(type)}) {
    if (Listed(profile_.banned_files, candidate)) return BanPart();
    if (Listed(profile_.filter_files, candidate)) return FilterPart();
  }
  if (!sender.PartFileNameParam().empty() || !sender.PartDispositionType().empty()) {
    // Assigning the new buffer destroys the old one, so the decoder must let go of it first.
    sender.SetOutputStream(nullptr);
    attachment_buffer_ = std::make_unique<TTempFileStream>("CS");
    sender.SetOutputStream(attachment_buffer_.get());
    sender.OnPartEnd = [this](TMimeDecode2& decoder) { AttachmentDone(decoder); };
    if (profile_.logging.attach) {
      if (!attachment_log_.empty()) attachment_log_ += " , ";
      attachment_log_ += sender.PartFileNameParam() + "(" + sender.PartDispositionType() + ")";
    }
  }
  const std::string& encoding = sender.PartTransferEncoding();
  // Only parts in these encodings have their lines collected for scoring. A part can have both
  // buffers; the handler set here then replaces AttachmentDone, which does the same work.
  if (encoding == "7bit" || encoding == "8bit" || encoding == "quoted-printable" || encoding.empty()) {
    text_buffer_ = std::make_unique<MemoryStream>();
    sender.OnPartLine = [this](TMimeDecode2& decoder, const char* data, std::size_t length) {
      CollectTextLine(decoder, data, length);
    };
    sender.OnPartEnd = [this](TMimeDecode2& decoder) { ScorePartText(decoder); };
  }
}

void TContentScanner::CollectTextLine(TMimeDecode2&, const char* data, std::size_t length) {
  if (!text_buffer_) return;
  text_buffer_->WriteBuffer(data, length);
  // The line end keeps words of neighbouring lines apart: "buy" and "now" on two lines still match
  // "BUY NOW".
  text_buffer_->WriteBuffer("\r\n", 2);
  if (profile_.logging.body) body_text_.append(data, length).append("\r\n");
}

void TContentScanner::BanPart() {
  TMimeDecode2& sender = decoder_;
  part_banned_ = true;
  changed_ = true;
  // The rewrite accepts "REMOVE" only straight after an offset, here the previous part's end, and
  // "TEXT" entries only straight after "REMOVE" or one another. Nothing may be pushed between
  // them.
  part_marks_.push_back("REMOVE");
  // The removed stretch starts at the part's boundary line, so the notice has to bring that line
  // back.
  part_marks_.push_back("TEXT" + sender.BoundaryLine());
  part_marks_.push_back(
      "TEXTContent-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 7bit");
  // The rewrite adds a line end to each entry, so the one written here yields the blank line that
  // closes the notice's header.
  part_marks_.push_back("TEXTContent-Disposition: inline\r\n");
  part_marks_.push_back("TEXTRemoved Banned Attachment " + sender.PartFileNameParam() + " type " +
                        sender.PartType());
  if (profile_.logging.attach) {
    if (!attachment_log_.empty()) attachment_log_ += ",";
    attachment_log_ += "REMOVED - " + sender.PartFileNameParam() + " (" + sender.PartType() + ")";
  }
}

void TContentScanner::FilterPart() {
  TMimeDecode2& sender = decoder_;
  part_filtered_ = true;
  changed_ = true;
  // Without "TEXT" entries after it, the part vanishes from the copy and leaves no notice.
  part_marks_.push_back("REMOVE");
  if (profile_.logging.attach) {
    if (!attachment_log_.empty()) attachment_log_ += ",";
    attachment_log_ += "FILTERED - " + sender.PartFileNameParam() + " (" + sender.PartType() + ")";
  }
}

// An attachment's part ends as a text part's does: its end offset is marked (or a rewrite would take the
// parts after it for the removed part's) and its buffer freed.
void TContentScanner::AttachmentDone(TMimeDecode2& sender) { ScorePartText(sender); }

void TContentScanner::ScorePartText(TMimeDecode2& sender) {
  if (UpperAscii(sender.PartType()) == "APPLICATION/TESSERMAIL" && OnEncryptedPart && attachment_buffer_) {
    // Decoding left the position at the end of the data. The handler must finish with the stream
    // during the call, as the buffer is destroyed below.
    attachment_buffer_->SetPosition(0);
    OnEncryptedPart(*this, *attachment_buffer_);
  }
  if (sender.HdrContentType() == "application/x-pkcs7-mime" && OnNotice) OnNotice("Process SMIME");
  // Pushed whether or not there is text to score: this offset ends a removed part and is also what
  // a following "REMOVE" must stand behind.
  part_marks_.push_back(std::to_string(sender.LineOffset()));
  if (text_buffer_ && text_buffer_->Size() > 0) {
    const std::string text = text_buffer_->ToString();
    text_buffer_.reset();
    if (text.find("-----BEGIN PGP") != std::string::npos && OnNotice) OnNotice("PGP Data");
    ScoreText(text);
  }
  text_buffer_.reset();
  if (attachment_buffer_) {
    sender.SetOutputStream(nullptr);
    attachment_buffer_.reset();
  }
}

void TContentScanner::ScoreText(const std::string& text) {
  const std::string words = WordText(text);
  for (std::size_t i = 0; i < profile_.text_phrases.size(); ++i) {
    const std::string& phrase = profile_.text_phrases[i];
    // matched_phrases_ lasts for the whole message, so a phrase found again in a later part adds
    // nothing to the score.
    if (phrase.empty() || words.find(phrase) == std::string::npos ||
        matched_phrases_.find(phrase) != std::string::npos)
      continue;
    matched_phrases_ += phrase + ",";
    // A phrase without a weight entry counts 100 and reaches the limit alone; an unreadable weight
    // counts 50. Weights 60 and 50 give 110, which sets the flag. Once set, it stays for this scan
    // even if a negative weight lowers the score.
    score_ += i < profile_.text_phrase_weights.size() ? WeightOf(profile_.text_phrase_weights[i]) : 100;
    if (score_ >= 100) {
      controlled_words_ = true;
      reason_ = kControlledReason + matched_phrases_;
    }
  }
}

}  // namespace tesser
