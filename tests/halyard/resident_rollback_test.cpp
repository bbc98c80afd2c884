// A holder of the store that departs without ClientLeave leaves the store as
// it was at its ClientEnter; the logs keep only their latest records.
#include <gtest/gtest.h>

#include <string>

#include "binding/core_services.h"
#include "binding/macro_services.h"
#include "protocol/layout.h"
#include "tests/halyard/resident_rig.h"

namespace {

// Fills a slot and the file name as a KEYSTOW run would.
void load(rig::Client& c, uint16_t slot, const std::string& text, const std::string& name) {
  // MacroSetDescription takes no length, so the text is padded with blanks, or cut, to exactly
  // kDescriptionSize before it goes into the segment.
  std::string description = text;
  description.resize(protocol::kDescriptionSize, ' ');
  binding::MacroSetDescription(c.b(), slot, c.put(description), 0x41);
  binding::MacroSetBody(c.b(), slot, c.put(text), static_cast<uint16_t>(text.size()));
  // The file name is stored as the body of a slot of its own, so each load replaces the name the
  // previous one left.
  binding::MacroSetBody(c.b(), static_cast<uint16_t>(protocol::kFileNameSlot), c.put(name),
                        static_cast<uint16_t>(name.size()));
}

// The first client loads two slots and leaves; each test then lets other_ change the store and
// depart in its own way. other_ is declared after r_, so it is built on a live resident and
// destroyed before it.
class Rollback : public ::testing::Test {
 protected:
  // ClientLeave comes before the two snapshots: it makes the load permanent and frees the store,
  // so that other_ can enter it in the tests.
  Rollback() {
    binding::ClientEnter(r_.client().b());
    load(r_.client(), 0, "first body", "A.ksm");
    load(r_.client(), 1, "second body", "A.ksm");
    binding::ClientLeave(r_.client().b());
    loaded_ = r_.resident().slots_json();
    slots_text_ = r_.resident().slots_text();
  }
  rig::Rig r_;
  std::unique_ptr<rig::Client> other_ = r_.another_client();
  std::string loaded_;
  std::string slots_text_;
};

TEST_F(Rollback, AHolderThatDepartsWithoutLeavingChangesNothing) {
  ASSERT_EQ(binding::ClientEnter(other_->b()), 0);
  load(*other_, 0, "half", "B.ksm");
  // Offset 0 with length 0 passes an empty body, so by now the holder has rewritten slot 0, the
  // file name and slot 1.
  binding::MacroSetBody(other_->b(), 1, 0, 0);
  // Half a load is never shown: the store as the holder found it is.
  EXPECT_EQ(r_.resident().slots_json(), loaded_);
  EXPECT_EQ(r_.resident().slots_text(), slots_text_);
  // Destroying the client is the departure without ClientLeave. The same snapshot must match
  // again, now that no holder is left.
  other_.reset();
  EXPECT_EQ(r_.resident().slots_json(), loaded_);
}

TEST_F(Rollback, GoesBackToTheFirstClientEnterOfTheHolder) {
  ASSERT_EQ(binding::ClientEnter(other_->b()), 0);
  load(*other_, 2, "more", "B.ksm");
  // Entering again while already the holder succeeds but must not move the point of return. If it
  // did, slot 2 with "more" would survive the release below.
  ASSERT_EQ(binding::ClientEnter(other_->b()), 0);
  load(*other_, 3, "again", "B.ksm");
  // Releases the session directly while the client object lives on, where the other tests destroy
  // the client.
  r_.resident().release(other_->session());
  EXPECT_EQ(r_.resident().slots_json(), loaded_);
}

TEST_F(Rollback, WhatAHolderLeftIsKept) {
  ASSERT_EQ(binding::ClientEnter(other_->b()), 0);
  load(*other_, 0, "kept", "B.ksm");
  ASSERT_EQ(binding::ClientLeave(other_->b()), 0);
  const std::string kept = r_.resident().slots_json();
  other_.reset();
  EXPECT_EQ(r_.resident().slots_json(), kept);
  // Shows that the load did change the store; otherwise the comparison above would hold even if
  // the departure had undone it.
  EXPECT_NE(kept, loaded_);
}

TEST_F(Rollback, AClientThatNeverEnteredChangesNothingByDeparting) {
  // These calls come without a ClientEnter, so there is no earlier state to go back to and the
  // changes must outlast the client.
  load(*other_, 5, "outside", "C.ksm");
  const std::string changed = r_.resident().slots_json();
  other_.reset();
  EXPECT_EQ(r_.resident().slots_json(), changed);
}

TEST(BoundedLogs, TheTraceKeepsItsLatestRecords) {
  rig::Rig r(halyard::Options{.trace = true, .trace_records = 2});
  // Three calls against room for two records: the one for 65 is dropped, and 66 and 67 stay in the
  // order they were made.
  for (uint16_t value : {65, 66, 67}) binding::KeyCodeFor(r.client().b(), value);
  EXPECT_EQ(r.resident().trace_text(), "82 KeyCodeFor 66\n82 KeyCodeFor 67\n");
}

TEST(BoundedLogs, ThePlayedLogKeepsItsLatestRunsWithinItsCountAndBytes) {
  struct Case {
    size_t records, bytes;
    const char* played;
  };
  // The bodies run are "A", "BB" and "CCC", of 1, 2 and 3 bytes. With 4 bytes allowed, CCC fits
  // but BB would make 5, so CCC stands alone. With 2 allowed even CCC is too big, and the log ends
  // empty although the older A or BB would have fitted.
  for (const Case& test : {Case{2, 100, "1 4242\n2 434343\n"}, Case{10, 4, "2 434343\n"},
                           Case{10, 2, ""}, Case{10, 100, "0 41\n1 4242\n2 434343\n"}}) {
    rig::Rig r(halyard::Options{.played_records = test.records, .played_bytes = test.bytes});
    rig::Client& c = r.client();
    for (uint16_t slot : {0, 1, 2}) {
      const std::string body(slot + 1u, static_cast<char>('A' + slot));
      binding::MacroSetBody(c.b(), slot, c.put(body), static_cast<uint16_t>(body.size()));
      binding::MacroRun(c.b(), slot);
    }
    EXPECT_EQ(r.resident().played_text(halyard::BodyForm::kHex), test.played)
        << test.records << " " << test.bytes;
  }
}

// A failed close still closes, but only a handle block that lies inside
// the client's segment: one that runs past its end is never read.
TEST(FailRules, AFailedCloseOfABlockPastTheSegmentReadsNothingBeyondIt) {
  halyard::Options options;
  halyard::FailRule rule;
  ASSERT_TRUE(halyard::parse_fail_rule("FileClose:1:29", rule));
  options.fails.push_back(rule);
  rig::Rig r(options);
  // The block starts 16 bytes before the segment's end, too close for a whole handle block.
  const uint16_t past_the_end = static_cast<uint16_t>(protocol::kSegmentSize - 16);
  EXPECT_EQ(binding::FileClose(r.client().b(), past_the_end), 29);
  // An ordinary call afterwards shows that the resident still serves this client after the failed
  // close.
  EXPECT_EQ(binding::KeyCodeFor(r.client().b(), 65), 65);
}

}  // namespace
