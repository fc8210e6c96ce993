// The routers' look-ups: whether to open received mail, the own key of an address, routing controls.
#include <gtest/gtest.h>

#include <string>

#include "engine/KeyTables.h"
#include "proxy/ControlEntry.h"
#include "proxy/tests/EnvelopeTestBed.h"

namespace tesser::testing {
namespace {

// The record has fixed places: a number at 0, the length of RouteTo at 1 with 100 bytes after it,
// the length of CopyTo at 102 with 100 bytes after it, and a number at 203. Changing any of them
// makes stored records unreadable.
TEST(RuleRecord, RoundTripsAndCutsLengthsAbove100) {
  const TControlEntry entry{1, "route@x", std::string(100, 'c'), 1};
  const auto record = WriteRuleRecord(entry);
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[1], 7);
  EXPECT_EQ(record[102], 100);
  EXPECT_EQ(record[203], 1);
  EXPECT_EQ(ReadRuleRecord(record), entry);

  auto hostile = record;
  hostile[1] = 255;  // RouteTo would run into CopyTo and beyond the record
  EXPECT_EQ(ReadRuleRecord(hostile).RouteTo.size(), 100u);
  // The length is cut to 100, the size of the field, so the full CopyTo comes back and the number
  // at 203 is not drawn into it.
  hostile[102] = 200;
  EXPECT_EQ(ReadRuleRecord(hostile).CopyTo, std::string(100, 'c'));

  // A short record reads as zeros where it ends.
  EXPECT_EQ(ReadRuleRecord(std::span(record).first(50)), (TControlEntry{1, "route@x", "", 0}));
  // With no bytes at all the result equals a new entry, the end case of the rule above.
  EXPECT_EQ(ReadRuleRecord({}), TControlEntry{});
}

// Routing controls are rows of the recipients' key file, so the fixture writes them as key records
// of type "CTL".
class LookupsTest : public EnvelopeTestBed {
 protected:
  // A routing control row keyed by the addresses, with its two rule records unsealed.
  void AddControl(EnvelopeEngine& engine, const std::string& key_id, const std::string& addresses,
                  const TControlEntry& inbound, const TControlEntry& outbound) {
    TKeyRecord record;
    InitKeyRecord(record);
    record.KeyId = key_id;
    record.KeyType = "CTL";
    record.OwnerName = "Control " + key_id;
    record.GroupName = "Routing Control";
    record.Version = "CTL Routing";
    record.Addresses = addresses;
    const auto in = WriteRuleRecord(inbound);
    const auto out = WriteRuleRecord(outbound);
    // Block1 carries the inbound rule and Block2 the outbound one. Swapping them would exchange
    // the two directions when the row is loaded.
    std::copy(in.begin(), in.end(), record.Block1.begin());
    std::copy(out.begin(), out.end(), record.Block2.begin());
    record.Block1Len = record.Block2Len = TControlEntry::RecordSize;
    // ASSERT leaves only this helper, not the test that called it, and needs a function that
    // returns void.
    ASSERT_TRUE(WriteKeyRecord(engine.RecipientsFile, record, true));
  }
};

TEST_F(LookupsTest, DecryptionFollowsEncTypeAndEncSize) {
  auto engine = Engine();
  struct Case {
    int enc_type;
    std::int64_t size;
    bool enabled;
  };
  // Type 0 opens mail of any size tried, and type 2 opens it up to and including 16000 bytes. The
  // other values, unknown and negative ones among them, leave it closed.
  const Case cases[] = {{0, 1 << 30, true}, {1, 0, false},    {1, 100, false},   {7, 0, false},
                        {2, 15999, true},   {2, 16000, true}, {2, 16001, false}, {-1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.enc_type << " " << c.size);
    Users().WriteInteger(kUser, "ENCTYPE", c.enc_type);
    // One engine serves all the cases, so each stored value has to be loaded before it is asked
    // for.
    engine->LoadUserSettings();
    EXPECT_EQ(engine->DecryptionEnabled(c.size), c.enabled);
  }
}

TEST_F(LookupsTest, OwnKeyRefForAnAddressItsDomainOrNone) {
  auto engine = Engine();
  AddOwnKey(*engine, StrongPair(0), "bob@x.example");
  AddOwnKey(*engine, StrongPair(1), "*@team.example", 1);
  const std::pair<const char*, std::string> cases[] = {
      {"bob@x.example", StrongPair(0).KeyId},
      {"anyone@team.example", StrongPair(1).KeyId},
      {"carol@y.example", "NO KEY"},
  };
  for (const auto& [address, expected] : cases) {
    // The old text shows that the look-up replaces the reference even when nothing matches, where
    // it becomes "NO KEY".
    std::string key_ref = "stale";
    engine->OwnKeyRefForAddress(address, key_ref);
    EXPECT_EQ(key_ref, expected) << address;
  }
}

TEST_F(LookupsTest, ControlsOfTheAddressThenItsDomainThenEveryAddress) {
  auto engine = Engine();
  const TControlEntry exact_in{1, "", "copy@x", 0};
  const TControlEntry exact_out{0, "route@x", "", 1};
  const TControlEntry domain_in{0, "desk@corp.example", "", 0};
  const TControlEntry any_out{0, "", "", 1};

  // Nothing stored yet.
  engine->InboundControl = exact_in;
  // The inbound control was filled just before, so the empty results show that a look-up without a
  // match clears what was there.
  engine->LoadControlRecord("joe@corp.example");
  EXPECT_EQ(engine->InboundControl, TControlEntry{});
  EXPECT_EQ(engine->OutboundControl, TControlEntry{});

  AddControl(*engine, "ctl1", "joe@corp.example", exact_in, exact_out);
  AddControl(*engine, "ctl2", "*@corp.example", domain_in, {});
  AddControl(*engine, "ctl3", "*@*", {}, any_out);
  // Joe matches all three rows and gets the exact one. Ann's domain row has an empty outbound
  // rule, and it stays empty: one row gives both directions, and gaps are not filled from the
  // "*@*" row.
  const std::tuple<const char*, TControlEntry, TControlEntry> cases[] = {
      {"joe@corp.example", exact_in, exact_out},
      {"ann@corp.example", domain_in, {}},
      {"someone@elsewhere.example", {}, any_out},
  };
  for (const auto& [address, inbound, outbound] : cases) {
    SCOPED_TRACE(address);
    engine->LoadControlRecord(address);
    EXPECT_EQ(engine->InboundControl, inbound);
    EXPECT_EQ(engine->OutboundControl, outbound);
  }
}

}  // namespace
}  // namespace tesser::testing
