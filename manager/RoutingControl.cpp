/*
 * Builds, shows and stores routing controls as rows of the recipient table. A control is prepared
 * with empty rules, turned into a form for editing and written back from that form on saving. The
 * two rules travel as byte records in Block1 and Block2, each with its own length. A new control
 * also gets an id that is free in both recipient tables.
 */
#include "manager/RoutingControl.h"

#include <algorithm>

#include "engine/KeyDB.h"
#include "platform/TextWidth.h"

namespace tesser {
namespace {

// The stored length is limited to what the block holds: 300 for a block of 100 bytes gives 100,
// and a negative length gives an empty span.
std::span<const std::uint8_t> RuleBytes(const std::vector<std::uint8_t>& block, std::int32_t length) {
  const std::size_t size = length <= 0 ? 0 : std::min(block.size(), static_cast<std::size_t>(length));
  return std::span<const std::uint8_t>(block).first(size);
}

void PutRule(std::vector<std::uint8_t>& block, std::int32_t& length, const TControlEntry& entry) {
  const auto record = WriteRuleRecord(entry);
  EnsureKeyBuffer(block, record.size());
  // The buffer may be larger than the record, so all of it is zeroed and no bytes of an earlier
  // rule remain behind the new one.
  std::fill(block.begin(), block.end(), 0);
  std::copy(record.begin(), record.end(), block.begin());
  length = static_cast<std::int32_t>(record.size());
}

}  // namespace

// Second 9 of year 2003, hour 14, day 17 gives "09031417".
std::string RouteIdOf(TDateTime when) { return FormatDateTime("ssyyhhdd", when); }

std::optional<std::string> FreeRouteId(TTesserCrypto& engine, std::string_view id) {
  try {
    TKeysDB db;
    engine.OpenKeysDB(db, engine.RecipientsFile, engine.SharedRecipientsFile);
    const auto taken = [&](const std::string& candidate) {
      TKeyRecord record;
      return db.FindKey(candidate, record);
    };
    std::string candidate(id);
    // Each number is added to the original id, so a taken "09031417" leads to "09031417-1", then
    // "09031417-2".
    for (int n = 1; taken(candidate); ++n) candidate = std::string(id) + "-" + std::to_string(n);
    db.Close();
    return candidate;
  } catch (const std::exception& e) {
    engine.LastError = e.what();
    return std::nullopt;
  }
}

void PrepareRoutingControl(TKeyRecord& record, TDateTime now) {
  record.OwnerName.clear();
  record.Addresses.clear();
  record.KeyClass = kRoutingControlKeyNumber;
  record.GroupName = kRoutingControlGroup;
  record.KeyType = kRoutingControlType;
  record.KeyId = RouteIdOf(now);
  record.Source = 0;
  PutRule(record.Block1, record.Block1Len, {});
  PutRule(record.Block2, record.Block2Len, {});
}

TRoutingControlForm RoutingControlForm(const TKeyRecord& record) {
  TRoutingControlForm form;
  form.Name = record.OwnerName;
  form.Aliases = record.Addresses;
  form.RouteId = record.KeyId;
  form.Inbound = ReadRuleRecord(RuleBytes(record.Block1, record.Block1Len));
  form.Outbound = ReadRuleRecord(RuleBytes(record.Block2, record.Block2Len));
  return form;
}

std::string SaveRoutingControl(TTesserCrypto& engine, TKeyRecord& record, const TRoutingControlForm& form,
                               bool new_control) {
  if (form.Name.empty()) return kRouteNameMissing;
  // All changes go into a copy, so the caller's record stays as it was when saving fails.
  TKeyRecord stored = record;
  stored.OwnerName = CutToWidth(form.Name, TKeyRecordWidth::OwnerName);
  stored.Addresses = form.Aliases;
  stored.KeyId = CutToWidth(form.RouteId, TKeyRecordWidth::KeyId);
  stored.Version = kRoutingControlVersion;
  stored.KeyType = kRoutingControlType;
  stored.GroupName = kRoutingControlGroup;
  stored.KeyClass = kRoutingControlKeyNumber;
  PutRule(stored.Block1, stored.Block1Len, form.Inbound);
  PutRule(stored.Block2, stored.Block2Len, form.Outbound);
  if (new_control) {
    // The search uses the id already cut to its width, the form in which it would be stored.
    const auto free = FreeRouteId(engine, stored.KeyId);
    if (!free) return engine.LastError;
    stored.KeyId = *free;
  }
  engine.LastError.clear();
  if (!engine.StoreRecipientKey(stored)) {
    return engine.LastError.empty() ? "The routing control could not be stored" : engine.LastError;
  }
  record = std::move(stored);
  return {};
}

}  // namespace tesser
