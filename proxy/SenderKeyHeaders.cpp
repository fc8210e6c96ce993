/*
 * Builds the header lines that carry a sender's public key and writes them at the head of an
 * outgoing message. The policy decides whether they are sent and for which address; that address
 * is looked up in the key databases, and the record found is kept in engine_.OwnKey, from which
 * the lines are made. Failures come back as false, with the text in engine_.LastError when an
 * exception or a bad address caused them.
 */
#include "proxy/SenderKeyHeaders.h"

#include <algorithm>

#include "engine/KeyBlock.h"
#include "engine/KeyDB.h"
#include "platform/TextWidth.h"
#include "proxy/EnvelopeSet.h"

namespace tesser {
namespace {

constexpr char kTag[] = "KELD-QOR-";
constexpr std::size_t kOwnerWithSlash = 65;
constexpr std::size_t kAliasesWidth = 401;  // keeps the line within what mail servers pass
constexpr std::size_t kSignatureFirstPart = 70;

std::string Line(std::string_view tag, std::string_view value, std::string_view separator = ": ") {
  return kTag + std::string(tag) + std::string(separator) + std::string(value);
}

// The control's build runs the letters of a long key's PKY3 and PKY4 lines on from the colon.
std::string_view LetterSeparator(std::string_view tag, TEngineBuild build) {
  return build == TEngineBuild::Control && (tag == "PKY3" || tag == "PKY4") ? ":" : ": ";
}

void WriteLines(Stream& stream, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    stream.WriteBuffer(line.data(), line.size());
    stream.WriteBuffer("\r\n", 2);
  }
}

}  // namespace

std::vector<std::string> SenderKeyHeaderLines(const TKeyRecord& record, std::string_view low,
                                              std::string_view high, bool decrypt_notify, TEngineBuild build) {
  std::vector<std::string> lines;
  // The slash is added before the cut, so it counts toward the width, while the key id is appended
  // afterwards and is never shortened.
  lines.push_back(Line("PKYN", record.OwnerName.empty()
                                   ? record.DisplayName
                                   : CutToWidth(record.OwnerName + "/", kOwnerWithSlash) + record.KeyId));
  if (!record.Addresses.empty()) lines.push_back(Line("PKYA", CutToWidth(record.Addresses, kAliasesWidth)));
  lines.push_back(Line("PKYE", KeyExpiryText(record.Expires)));
  lines.push_back(Line("PKYR", record.KeyId));
  for (const TKeyLetterLine& letters : KeyLetterLines(low, high))
    lines.push_back(Line(letters.Tag, letters.Letters, LetterSeparator(letters.Tag, build)));
  lines.push_back(Line("VERS", KeyVersionText(record)));
  if (!record.Signature.empty()) {
    const std::string_view signature = record.Signature;
    lines.push_back(Line("XID1", signature.substr(0, kSignatureFirstPart)));
    // The min keeps substr from throwing on a short signature: 100 characters split into 70 and
    // 30, while 50 give a full XID1 and an XID2 with an empty value.
    lines.push_back(Line("XID2", signature.substr(std::min(signature.size(), kSignatureFirstPart))));
    lines.push_back(Line("XDSA", record.SignatureId));
  }
  if (decrypt_notify) lines.emplace_back(kDecryptNotifyLine);
  return lines;
}

bool TEnvelopeSet::AppendSenderKeyHeaders(Stream& stream, std::string_view sender) {
  const TPolicy& policy = engine_.Policy;
  if (policy.WhenKey == 1) return false;
  std::string address(policy.WhichKey == 1 ? std::string_view(policy.DefinedKey) : sender);
  if (address.empty()) address = engine_.DefaultEmail;
  if (address.empty()) return false;
  // The address can end up in the missing-key line below, where a line break would begin a further
  // header line of the message.
  if (address.find_first_of("\r\n") != std::string::npos) {
    engine_.LastError = "The sender address holds a line break";
    return false;
  }

  std::string low, high;
  bool found = false;
  // The lookup finishes before the stream is touched, so an exception here leaves the message as
  // it was.
  try {
    TKeysDB db;
    engine_.OpenKeysDB(db, engine_.MyKeysFile, engine_.SharedKeysFile);
    const std::string key_id = db.FindKeyIdByAddress(address, "QOR", true);
    // A key whose block does not open has nothing to send: it counts as missing.
    found = !key_id.empty() && db.FindKey(key_id, engine_.OwnKey) &&
            db.DecryptBlock1Letters(engine_.OwnKey, low, high);
    db.Close();
  } catch (const std::exception& e) {
    engine_.LastError = e.what();
    return false;
  }

  // Writing starts at the head whatever position the caller left; the early returns above do not
  // move it.
  stream.SetPosition(0);
  if (!found) {
    // The control's build writes nothing for a sender without an own key.
    if (engine_.Build != TEngineBuild::Control) WriteLines(stream, {kNoPrivateKeyLine + address});
    // False does not mean an unchanged stream: outside the control's build the missing-key line
    // has been written by now.
    return false;
  }
  WriteLines(stream, SenderKeyHeaderLines(engine_.OwnKey, low, high, policy.OutReceipts == 1, engine_.Build));
  return true;
}

}  // namespace tesser
