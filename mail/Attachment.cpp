/*
 * Fills and copies attachment items and turns a file name from mail into one usable on disk.
 * Setting a name derives the content type, and the type decides the transfer encoding, so a caller
 * that wants other values must set them after the name. Assign copies the fields directly and
 * skips that derivation.
 */
#include "mail/Attachment.h"

#include "mail/ContentTypes.h"
#include "mail/MailText.h"

namespace tesser {

const char* AttEncodingName(std::uint8_t encoding) {
  switch (encoding) {
    case aeBase64:
      return "Base64";
    case aeQuotedPrintable:
      return "Quoted-Printable";
    default:
      return "7 bit";
  }
}

void TmsAttItem::SetFileName(std::string_view fileName) {
  fileName_ = CutToField(fileName);
  // An empty name leaves the type and encoding as they were.
  if (fileName_.empty()) return;
  SetContentType(ContentTypeOfFile(fileName_));
  const std::string type = UpperCase(contentType_);
  if (type == "TEXT/PLAIN" || type == "TEXT/RTF" || type == "TEXT/HTML")
    encoding_ = aeQuotedPrintable;
  else if (type == "MESSAGE/RFC822")
    encoding_ = aeSevenBit;
  else
    encoding_ = aeBase64;
}

void TmsAttItem::SetContentType(std::string_view contentType) { contentType_ = CutToField(contentType); }

void TmsAttItem::Assign(const TmsAttItem& source) {
  if (this == &source) return;
  data_ = MemoryStream(source.data_.Bytes());
  fileName_ = source.fileName_;
  contentType_ = source.contentType_;
  encoding_ = source.encoding_;
}

void TmsAttList::Assign(const TmsAttList& source) {
  if (this == &source) return;
  items_.clear();
  for (const TmsAttItem& item : source.items_) Add(item);
}

std::string SafeAttachmentFileName(std::string_view fileName, int index) {
  std::string name;
  for (const char c : FileNamePart(fileName))
    if (static_cast<unsigned char>(c) >= 32 && c != 127) name.push_back(c);
  // A name of "../.." is reduced to "..", which with index 3 becomes "att.3".
  if (name.empty() || name == "." || name == "..") name = "att." + std::to_string(index);
  return name;
}

}  // namespace tesser
