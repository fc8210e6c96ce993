/*
 * Answers the questions around opening mail: whether a size may be opened, which own key belongs
 * to an address and which controls apply to it. The answers come from the engine's options and key
 * tables, and a look-up that raises a standard exception counts as nothing found.
 */
#include "engine/KeyDB.h"
#include "proxy/EnvelopeSet.h"

namespace tesser {
namespace {

constexpr char kNoKey[] = "NO KEY";
constexpr char kControlKeyType[] = "CTL";
constexpr char kAnyAddress[] = "*@*";

std::span<const std::uint8_t> RawBlock(const std::vector<std::uint8_t>& block, std::int32_t length) {
  // The stored length is held to the block's real size and a negative one becomes 0, because
  // first() must not be asked for more than there is.
  const std::size_t size = length <= 0 ? 0 : std::min(block.size(), static_cast<std::size_t>(length));
  return std::span<const std::uint8_t>(block).first(size);
}

}  // namespace

bool TEnvelopeSet::DecryptionEnabled(std::int64_t size) const {
  switch (engine_.Options.EncType) {
    case 0:
      return true;
    case 2:
      return size <= engine_.Options.EncSize;
    default:
      return false;
  }
}

void TEnvelopeSet::OwnKeyRefForAddress(std::string_view address, std::string& key_ref) {
  std::string key_id;
  try {
    key_id = engine_.OwnKeyIdForAddress(address);
  } catch (const std::exception&) {
    key_id.clear();
  }
  key_ref = key_id.empty() ? kNoKey : key_id;
}

void TEnvelopeSet::LoadControlRecord(std::string_view address) {
  InboundControl = {};
  OutboundControl = {};
  try {
    TKeysDB db;
    engine_.OpenKeysDB(db, engine_.RecipientsFile, engine_.SharedRecipientsFile);
    std::string key_id = db.FindKeyIdByAddress(address, kControlKeyType, true);
    if (key_id.empty()) key_id = db.FindKeyIdByAddress(kAnyAddress, kControlKeyType, false);
    TKeyRecord record;
    if (!key_id.empty() && db.FindKey(key_id, record)) {
      InboundControl = ReadRuleRecord(RawBlock(record.Block1, record.Block1Len));
      OutboundControl = ReadRuleRecord(RawBlock(record.Block2, record.Block2Len));
    }
    db.Close();
  } catch (const std::exception&) {
    // The second rule record can fail after the first was filled, so both are emptied again.
    InboundControl = {};
    OutboundControl = {};
  }
}

}  // namespace tesser
