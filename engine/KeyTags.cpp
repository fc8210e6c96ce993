/*
 * Turns tagged key lines into a TKeyTags record. ReadKeyTags looks for the leftmost kTags entry in
 * each line, FieldOf maps it to the member to fill, and TrimKeyText cleans the rest of the line.
 * Nothing is kept between calls, but line order matters because later lines overwrite or extend
 * earlier values.
 */
#include "engine/KeyTags.h"

#include <array>

namespace tesser {
namespace {

enum class TTag {
  Name,
  Addresses,
  ExtraAddress,
  Expiry,
  KeyId,
  Low,
  High,
  Low2,
  High2,
  Version,
  Idl2,
  Signature1,
  Signature2,
  CertifierId,
  OwnKeyId
};

struct TTagName {
  std::string_view text;
  TTag tag;
};

constexpr std::array<TTagName, 15> kTags = {{
    {"PKYN:", TTag::Name},
    {"PKYA:", TTag::Addresses},
    {"PKYI:", TTag::ExtraAddress},
    {"PKYE:", TTag::Expiry},
    {"PKYR:", TTag::KeyId},
    {"PKY1:", TTag::Low},
    {"PKY2:", TTag::High},
    {"PKY3:", TTag::Low2},
    {"PKY4:", TTag::High2},
    {"VERS:", TTag::Version},
    {"IDL2:", TTag::Idl2},
    {"XID1:", TTag::Signature1},
    {"XID2:", TTag::Signature2},
    {"XDSA:", TTag::CertifierId},
    {"XREF:", TTag::OwnKeyId},
}};

// Changes ASCII letters only and keeps the length, so a position found in the result is valid in
// the original line too.
std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string* FieldOf(TKeyTags& tags, TTag tag) {
  switch (tag) {
    case TTag::Name:
      return &tags.Name;
    case TTag::Addresses:
      return &tags.Addresses;
    case TTag::ExtraAddress:
      return &tags.ExtraAddress;
    case TTag::Expiry:
      return &tags.Expiry;
    case TTag::KeyId:
      return &tags.KeyId;
    case TTag::Low:
      return &tags.Low;
    case TTag::High:
      return &tags.High;
    case TTag::Low2:
      return &tags.Low2;
    case TTag::High2:
      return &tags.High2;
    case TTag::Version:
      return &tags.Version;
    case TTag::Signature1:
      return &tags.Signature1;
    case TTag::Signature2:
      return &tags.Signature2;
    case TTag::CertifierId:
      return &tags.CertifierId;
    case TTag::OwnKeyId:
      return &tags.OwnKeyId;
    // Null makes ReadKeyTags skip the whole line, so "IDL2: a PKYN: b" sets no name.
    case TTag::Idl2:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

// The cast keeps bytes above 127 from counting as negative and being trimmed. The result points
// into the caller's text.
std::string_view TrimKeyText(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

TKeyTags ReadKeyTags(std::span<const std::string> lines, TTagCase match) {
  TKeyTags tags;
  for (const std::string& line : lines) {
    const std::string searched = match == TTagCase::Ignore ? UpperAscii(line) : line;
    const TTagName* found = nullptr;
    std::size_t at = std::string::npos;
    for (const TTagName& name : kTags) {
      const std::size_t position = searched.find(name.text);
      // A missing tag gives npos, which is never below at, so found stays null when no tag
      // matches.
      if (position < at) {
        at = position;
        found = &name;
      }
    }
    if (!found) continue;
    std::string* field = FieldOf(tags, found->tag);
    if (!field) continue;
    // Cut from the original line, not the upper-cased copy, because the case of the value must
    // survive.
    const std::string_view value = TrimKeyText(std::string_view(line).substr(at + found->text.size()));
    if (found->tag == TTag::Low2)
      *field += value;
    else
      field->assign(value);
  }
  return tags;
}

}  // namespace tesser
