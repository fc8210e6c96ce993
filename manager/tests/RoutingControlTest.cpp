/*
 * Takes routing controls from the page to the key database and on to the proxy.
 * PrepareRoutingControl fills a record and derives its id from the time, SaveRoutingControl stores
 * it with the form's values, and TEnvelopeSet then looks it up by mail address as the proxy does.
 * The tests pin the id's make-up, what happens when two ids collide, and the refusal of a nameless
 * control.
 */
#include <gtest/gtest.h>

#include "engine/KeyDB.h"
#include "engine/tests/KeyEngineBed.h"
#include "manager/RoutingControl.h"
#include "proxy/EnvelopeSet.h"

namespace tesser {
namespace {

class RoutingControlTest : public testing::KeyEngineBed {
 protected:
  void SetUp() override {
    KeyEngineBed::SetUp();
    engine = LogOn("Alice");
  }

  // A control made on the page at the time and saved with the form.
  std::string Save(TDateTime made, TRoutingControlForm form, TKeyRecord& record) {
    InitKeyRecord(record);
    PrepareRoutingControl(record, made);
    // The id comes from the record just prepared, so the form passed in can leave RouteId empty.
    // The final true marks a new control, whose id gets a suffix if it is taken.
    form.RouteId = RoutingControlForm(record).RouteId;
    return SaveRoutingControl(*engine, record, form, true);
  }

  std::unique_ptr<TTesserCrypto> engine;
  const TDateTime made = EncodeDate(2026, 12, 13) + EncodeTime(4, 5, 9, 0);
};

TEST_F(RoutingControlTest, TheRouteIdIsSecondsYearHourDay) {
  // For 2026-12-13 04:05:09 the parts are seconds 09, year 26, hour 04 and day 13, joined as
  // 09260413.
  EXPECT_EQ(RouteIdOf(made), "09260413");
  TKeyRecord record;
  InitKeyRecord(record);
  // Leftovers from an earlier record: preparing must reset the source to 0 and leave the form's
  // name empty.
  record.OwnerName = "old";
  record.Source = 1;
  PrepareRoutingControl(record, made);
  EXPECT_EQ(record.KeyId, "09260413");
  EXPECT_EQ(record.KeyType, "CTL");
  EXPECT_EQ(record.GroupName, "Routing Control");
  EXPECT_EQ(record.KeyClass, 5);
  EXPECT_EQ(record.Source, 0);
  const TRoutingControlForm form = RoutingControlForm(record);
  EXPECT_EQ(form.Name, "");
  EXPECT_EQ(form.Inbound, TControlEntry{});
  EXPECT_EQ(form.Outbound, TControlEntry{});
}

TEST_F(RoutingControlTest, ASavedControlIsWhatTheProxyFindsForEachAddress) {
  TRoutingControlForm form;
  form.Name = "Legal desk";
  form.Aliases = "joe@corp.example,*@legal.example";
  form.Inbound = {1, "desk@corp.example", "copy@corp.example", 0};
  form.Outbound = {0, std::string(120, 'r'), "", 1};
  TKeyRecord record;
  ASSERT_EQ(Save(made, form, record), "");

  TEnvelopeSet set(*engine);
  TControlEntry outbound = form.Outbound;
  // The stored address is cut at MaxAddressLength, so the expected one is cut the same way before
  // comparing.
  outbound.RouteTo.resize(TControlEntry::MaxAddressLength);
  // The first address matches an alias literally, the second through the wildcard *@legal.example;
  // both must lead to the same control.
  for (const char* address : {"joe@corp.example", "ann@legal.example"}) {
    SCOPED_TRACE(address);
    set.LoadControlRecord(address);
    EXPECT_EQ(set.InboundControl, form.Inbound);
    EXPECT_EQ(set.OutboundControl, outbound);
  }

  TKeyRecord stored;
  ASSERT_TRUE(ReadKeyRecord(engine->RecipientsFile, "09260413", stored));
  EXPECT_EQ(stored.KeyType, "CTL");
  EXPECT_EQ(stored.GroupName, "Routing Control");
  EXPECT_EQ(stored.Version, "CTL Routing");
  EXPECT_EQ(stored.OwnerName, "Legal desk");
  // The two blocks have equal length although one address is short and the other is cut at the
  // limit: an entry's size does not depend on its text.
  EXPECT_EQ(stored.Block1Len, 204);
  EXPECT_EQ(stored.Block2Len, 204);
  EXPECT_EQ(RoutingControlForm(stored).Inbound, form.Inbound);
}

TEST_F(RoutingControlTest, TwoControlsOfOneSecondGetTwoIdsAndBothSurvive) {
  TKeyRecord first, second, third;
  ASSERT_EQ(Save(made, {"First", "a@x.example", "", {1, "", "", 0}, {}}, first), "");
  ASSERT_EQ(Save(made, {"Second", "b@x.example", "", {0, "", "", 1}, {}}, second), "");
  // The same second of another month and minute: the id holds neither.
  ASSERT_EQ(
      Save(EncodeDate(2026, 11, 13) + EncodeTime(4, 42, 9, 0), {"Third", "c@x.example", "", {}, {}}, third),
      "");
  EXPECT_EQ(first.KeyId, "09260413");
  EXPECT_EQ(second.KeyId, "09260413-1");
  // Second 09, year 26, hour 04 and day 13 give the same base id again, and -1 is taken by then,
  // so the third control gets -2.
  EXPECT_EQ(third.KeyId, "09260413-2");
  TEnvelopeSet set(*engine);
  set.LoadControlRecord("a@x.example");
  EXPECT_EQ(set.InboundControl.Block, 1);
  set.LoadControlRecord("b@x.example");
  EXPECT_EQ(set.InboundControl.Filter, 1);

  // Saving a stored control again keeps its id.
  TRoutingControlForm again = RoutingControlForm(second);
  again.Name = "Second, renamed";
  ASSERT_EQ(SaveRoutingControl(*engine, second, again, false), "");
  TKeyRecord stored;
  ASSERT_TRUE(ReadKeyRecord(engine->RecipientsFile, "09260413-1", stored));
  EXPECT_EQ(stored.OwnerName, "Second, renamed");
  // Had the second save been treated as a new control, -3 would have been the next free id.
  EXPECT_FALSE(ReadKeyRecord(engine->RecipientsFile, "09260413-3", stored));
}

TEST_F(RoutingControlTest, AnEmptyNameStoresNothing) {
  TKeyRecord record;
  EXPECT_EQ(Save(made, {"", "a@x.example", "", {1, "", "", 0}, {}}, record), kRouteNameMissing);
  TKeyRecord stored;
  EXPECT_FALSE(ReadKeyRecord(engine->RecipientsFile, "09260413", stored));
}

}  // namespace
}  // namespace tesser
