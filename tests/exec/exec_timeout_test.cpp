// The timeout and cancel check, with deadlines set against the current time.
#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "support/exec_fixture.h"

namespace {

// Drives check_timeout through a statement's state, deadline and cancel_requested fields, then
// reads the result from the return value and from the diagnostic header attached to the statement.
// A passed deadline counts in states 2 and 3 alone, is looked at before the cancel flag, and keeps
// firing until the test changes it. A cancel request counts in state 1 as well and is used up by
// the call that reports it. The last test sets the flag from a second thread to show that reading
// and clearing it lose no request.
class TimeoutTest : public qntest::ExecFixture {};

constexpr int32_t kFirst = QN_STMT_TIMEOUT_FIRST_STATE;  // 2
constexpr int32_t kLast = QN_STMT_TIMEOUT_LAST_STATE;    // 3
constexpr time_t kNone = 0;
constexpr time_t kPast = -3600;   // relative to now
constexpr time_t kFuture = 3600;  // relative to now

struct Check {
  int rc;
  const char *state;  // newest record after the call; null: nothing posted
};

// Two calls per case tell a lasting condition from a one-time one: a passed deadline gives HYT00
// twice, while a cancellation gives HY008 once and then QN_OK.
TEST_F(TimeoutTest, StopsOnAPassedDeadlineOrACancellation) {
  struct Case {
    const char *name;
    int32_t state;
    time_t deadline;  // kNone, or an offset from now
    int32_t cancel;
    Check first, second;
    // Expected flag after both calls. It stays 1 in "timeout before cancel", because the deadline
    // wins each time and the request is never reached.
    int32_t cancel_after;
  } cases[] = {
      {"state 1 ignores the deadline", 1, kPast, 0, {QN_OK, nullptr}, {QN_OK, nullptr}, 0},
      {"state 0 ignores the deadline", 0, kPast, 0, {QN_OK, nullptr}, {QN_OK, nullptr}, 0},
      {"state 4 ignores the deadline", 4, kPast, 0, {QN_OK, nullptr}, {QN_OK, nullptr}, 0},
      {"state 2 past deadline", kFirst, kPast, 0, {SQL_ERROR, "HYT00"}, {SQL_ERROR, "HYT00"}, 0},
      {"state 3 past deadline", kLast, kPast, 0, {SQL_ERROR, "HYT00"}, {SQL_ERROR, "HYT00"}, 0},
      {"state 2 future deadline", kFirst, kFuture, 0, {QN_OK, nullptr}, {QN_OK, nullptr}, 0},
      {"state 2 no deadline", kFirst, kNone, 0, {QN_OK, nullptr}, {QN_OK, nullptr}, 0},
      {"timeout before cancel", kLast, kPast, 1, {SQL_ERROR, "HYT00"}, {SQL_ERROR, "HYT00"}, 1},
      {"cancel without deadline", kFirst, kNone, 1, {SQL_ERROR, "HY008"}, {QN_OK, nullptr}, 0},
      {"cancel in state 1", 1, kPast, 7, {SQL_ERROR, "HY008"}, {QN_OK, nullptr}, 0},
      {"cancel with future deadline",
       kFirst,
       kFuture,
       1,
       {SQL_ERROR, "HY008"},
       {QN_OK, nullptr},
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearErrorHeader(header);
    // A value the check would not set itself, so a call that posts nothing can be seen to leave
    // the return code alone.
    SetReturnCode(header, SQL_SUCCESS_WITH_INFO);
    statement.state = c.state;
    // Zero in the statement means no deadline, so kNone is stored as it is and not added to the
    // current time.
    statement.deadline = c.deadline == kNone ? 0 : std::time(nullptr) + c.deadline;
    const time_t deadline = statement.deadline;
    statement.cancel_requested = c.cancel;
    // Running total of expected records: a call that returns QN_OK must leave the count where the
    // previous call put it.
    int posted = 0;
    for (const Check &expect : {c.first, c.second}) {
      EXPECT_EQ(check_timeout(&statement), expect.rc);
      if (expect.state) {
        posted++;
        EXPECT_EQ(last_sqlstate(), expect.state);
        EXPECT_EQ(header->return_code, SQL_ERROR);
      }
      EXPECT_EQ(header->record_count, posted);
    }
    if (!c.first.state) {
      EXPECT_EQ(header->return_code, SQL_SUCCESS_WITH_INFO);
    }
    EXPECT_EQ(statement.cancel_requested, c.cancel_after);
    // Reporting a timeout does not clear the deadline, which is why the second call times out
    // again.
    EXPECT_EQ(statement.deadline, deadline);
  }
}

TEST_F(TimeoutTest, DeadlineMustBeStrictlyEarlier) {
  statement.state = QN_STMT_TIMEOUT_FIRST_STATE;
  // Retry in the rare case the clock ticks over between setting and checking.
  for (int attempt = 0; attempt < 5; attempt++) {
    const time_t now = std::time(nullptr);
    statement.deadline = now;
    int rc = check_timeout(&statement);
    // If the second changed, the call may have seen a later time than the deadline, so its result
    // proves nothing and is thrown away.
    if (std::time(nullptr) != now) continue;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(header->record_count, 0);
    // One second earlier is enough. No clock check is needed here, as a later time only makes the
    // deadline more overdue.
    statement.deadline = now - 1;
    EXPECT_EQ(check_timeout(&statement), SQL_ERROR);
    EXPECT_EQ(last_sqlstate(), "HYT00");
    return;
  }
  FAIL() << "the clock moved on every attempt";
}

TEST_F(TimeoutTest, RecordsCarryTheirOriginsAndTranslateForOdbc2) {
  statement.state = QN_STMT_TIMEOUT_FIRST_STATE;
  statement.deadline = std::time(nullptr) + kPast;
  ASSERT_EQ(check_timeout(&statement), SQL_ERROR);
  // The deadline has to go first: while it is passed it outranks the cancellation, and the second
  // record would be another HYT00.
  statement.deadline = 0;
  statement.cancel_requested = 1;
  ASSERT_EQ(check_timeout(&statement), SQL_ERROR);

  struct Expect {
    const char *state, *message, *subclass;
  } expect[] = {{"HYT00", "[Quarnel ODBC]Timeout Expired", "ODBC 3.0"},
                {"HY008", "[Quarnel ODBC]Operation Canceled", "ISO 9075"}};
  // Records are linked in the order they were posted here, the timeout first and the cancellation
  // second.
  const DiagRecord *rec = header->first_record;
  for (const Expect &e : expect) {
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ(rec->sqlstate, e.state);
    EXPECT_STREQ(rec->message_text, e.message);
    EXPECT_STREQ(rec->subclass_origin, e.subclass);
    EXPECT_NE(rec->class_origin, QN_CLASS_ODBC3);  // "ISO 9075"
    EXPECT_EQ(rec->column_number, 0);
    EXPECT_EQ(rec->native_error, 0);
    EXPECT_EQ(rec->row_number, 0);
    rec = rec->next;
  }

  // The same two conditions under ODBC 2: HYT00 becomes S1T00 and HY008 becomes S1008.
  use_odbc_version(2);
  statement.deadline = std::time(nullptr) + kPast;
  ASSERT_EQ(check_timeout(&statement), SQL_ERROR);
  EXPECT_EQ(last_sqlstate(), "S1T00");
  statement.deadline = 0;
  statement.cancel_requested = 1;
  ASSERT_EQ(check_timeout(&statement), SQL_ERROR);
  EXPECT_EQ(last_sqlstate(), "S1008");
}

// With no header there is nowhere to post a record, yet the call must still return SQL_ERROR and
// use up the request. A null statement gives SQL_ERROR too.
TEST_F(TimeoutTest, StatementWithoutHeaderStillStops) {
  statement.error_header = nullptr;
  statement.cancel_requested = 1;
  EXPECT_EQ(check_timeout(&statement), SQL_ERROR);
  EXPECT_EQ(statement.cancel_requested, 0);
  EXPECT_EQ(check_timeout(nullptr), SQL_ERROR);
}

// The application cancels from its own thread while the statement's loop
// keeps checking: every request is reported exactly once, none is lost in
// the moment between reading and clearing the flag.
class TimeoutConcurrency : public qntest::ExecFixture {};

// ctest-label: concurrency
TEST_F(TimeoutConcurrency, EveryCancelFromAnotherThreadIsReportedOnce) {
  constexpr int kRequests = 500;
  statement.state = QN_STMT_TIMEOUT_FIRST_STATE;
  int32_t *flag = &statement.cancel_requested;
  std::thread canceller([flag] {
    for (int i = 0; i < kRequests; i++) {
      // The release store pairs with the acquire load below, and the flag is a plain int32_t, so
      // this thread reaches it only through atomic built-ins.
      __atomic_store_n(flag, 1, __ATOMIC_RELEASE);
      // The next request waits until this one was taken, so each is a
      // request of its own.
      while (__atomic_load_n(flag, __ATOMIC_ACQUIRE) != 0) std::this_thread::yield();
    }
  });
  int reported = 0;
  int other = 0;
  // Ends only after 500 reports, so a request cleared without being reported would leave the test
  // hanging here instead of failing an expectation.
  while (reported < kRequests) {
    int rc = check_timeout(&statement);
    if (rc == SQL_ERROR)
      reported++;
    else if (rc != QN_OK)
      other++;
  }
  canceller.join();
  EXPECT_EQ(check_timeout(&statement), QN_OK);  // nothing left pending
  EXPECT_EQ(other, 0);
  EXPECT_EQ(header->record_count, kRequests);
  EXPECT_EQ(last_sqlstate(), "HY008");
}

}  // namespace
