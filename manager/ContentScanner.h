#pragma once
// TContentScanner: classifies each part of a message file by a scan profile (banned parts, filtered parts,
// the rest kept), scores the text parts by the profile's weighted words and phrases, and writes a copy of
// the message with banned parts replaced by a short notice part and filtered parts left out. Each scan
// starts afresh: score, flags, texts and part marks belong to the last message scanned.
//
// LoadProfile raises EIniFileException for a profile that cannot be read. ScanFile and RewriteFile raise
// EFOpenError for a file that cannot be opened or made, and the streams' errors. RewriteFile and
// RewriteMessage raise EContentScanError for part marks that do not lead forwards through the input, and
// RewriteFile for an output that is the input file; the output file is then not made or changed
// (RewriteMessage writes nothing).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "manager/ContentScannerRewrite.h"
#include "manager/MimeDecode2.h"
#include "manager/ScanProfileFile.h"
#include "platform/Stream.h"

namespace tesser {

class TTempFileStream;

class TContentScanner {
 public:
  // A part of type "application/tessermail", with the stream its data was decoded into.
  using TEncryptedPartEvent = std::function<void(TContentScanner& scanner, Stream& captured)>;
  // "Process SMIME" and "PGP Data": the scanner may run without anybody to show them to.
  using TNoticeEvent = std::function<void(const std::string& text)>;

  TContentScanner();
  ~TContentScanner();
  TContentScanner(const TContentScanner&) = delete;
  TContentScanner& operator=(const TContentScanner&) = delete;

  void LoadProfile(const std::string& path);
  void ScanFile(const std::string& path);
  // ScanFile's work on a stream at its start.
  void ScanStream(Stream& input);
  void RewriteFile(const std::string& input_path, const std::string& output_path);
  void RewriteMessage(Stream& input, Stream& output);

  std::vector<std::string>& BannedFiles() { return profile_.banned_files; }
  std::vector<std::string>& FilterFiles() { return profile_.filter_files; }
  std::vector<std::string>& TextPhrases() { return profile_.text_phrases; }
  std::vector<std::string>& TextPhraseWeight() { return profile_.text_phrase_weights; }
  const TScanProfileData& Profile() const { return profile_; }
  bool VirusEnabled() const { return profile_.virus_enabled; }
  std::int32_t VirusAction() const { return profile_.virus_action; }
  const TScanLogging& Logging() const { return profile_.logging; }

  // The last scan's findings.
  std::int64_t Score() const { return score_; }
  const std::string& MatchedPhrases() const { return matched_phrases_; }
  bool ControlledWords() const { return controlled_words_; }
  bool PartBanned() const { return part_banned_; }
  bool PartFiltered() const { return part_filtered_; }
  bool Changed() const { return changed_; }
  const std::string& Reason() const { return reason_; }
  // Part-end offsets, each banned or filtered part's "REMOVE" and a banned one's "TEXT" notice lines.
  const std::vector<std::string>& PartMarks() const { return part_marks_; }
  std::vector<std::string>& PartMarks() { return part_marks_; }

  const std::string& FromText() const { return from_text_; }
  const std::string& ToText() const { return to_text_; }
  const std::string& SubjectText() const { return subject_text_; }
  const std::string& DateText() const { return date_text_; }
  const std::string& BodyText() const { return body_text_; }
  const std::string& AttachmentLog() const { return attachment_log_; }

  TMimeDecode2& Decoder() { return decoder_; }

  TEncryptedPartEvent OnEncryptedPart;
  TNoticeEvent OnNotice;

  // The decoder's event handlers.
  void ScanPartHeader(TMimeDecode2& sender);
  void CollectTextLine(TMimeDecode2& sender, const char* data, std::size_t length);
  void ScorePartText(TMimeDecode2& sender);
  void CopyHeaderFields(TMimeDecode2& sender);
  void AttachmentDone(TMimeDecode2& sender);

 private:
  void BanPart();
  void FilterPart();
  void TidyLists();
  void ResetFindings();
  void FreeBuffers();
  void ScoreText(const std::string& text);

  TMimeDecode2 decoder_;
  TScanProfileData profile_;
  std::int64_t score_ = 0;
  std::string matched_phrases_;
  bool controlled_words_ = false;
  bool part_banned_ = false;
  bool part_filtered_ = false;
  bool changed_ = false;
  std::string reason_;
  std::vector<std::string> part_marks_;
  std::string from_text_, to_text_, subject_text_, date_text_, body_text_, attachment_log_;
  std::unique_ptr<MemoryStream> text_buffer_;
  std::unique_ptr<TTempFileStream> attachment_buffer_;
};

}  // namespace tesser
