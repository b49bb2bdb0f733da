// Cursor names: insertion into emptied slots, generation that skips names in
// use, exact lookup, removal, the bounded name area and allocation failure.
#include "qnsupp/cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qnsupp/list.h"
#include "support/failalloc.h"

namespace {

// Gives each test one connection and four statements that point to it, all zeroed, so a test
// begins with no cursor list, a counter of 0 and empty names. Tests pass statements to the cursor
// functions and then check two things that must agree: the name held in each statement and the
// order of statements in the connection's list, which slots() turns into plain indexes.
class CursorNames : public ::testing::Test {
 protected:
  void SetUp() override {
    connection.memory = qn_mem_alloc_handle(nullptr);
    ASSERT_NE(connection.memory, nullptr);
    // A statement is the only way into the cursor functions here, so each one needs its connection
    // before the first call.
    for (auto &s : stmts) s.connection = &connection;
  }
  void TearDown() override { qn_mem_release_handle(connection.memory); }

  // Which statement each slot holds: its index in stmts, or -1 for empty.
  std::vector<int> slots() const {
    std::vector<int> out;
    for (ListNode *e = ListFirst(connection.cursor_list); e; e = ListNext(e)) {
      auto *s = static_cast<const driver_statement *>(ListData(e));
      // The subtraction is valid only for statements inside stmts, so a statement from elsewhere
      // must not be put on this connection.
      out.push_back(s ? static_cast<int>(s - stmts) : -1);
    }
    return out;
  }

  // The braces matter: the tests rely on a null cursor_list and a zero counter at the start.
  driver_connection connection{};
  driver_statement stmts[4]{};
};

TEST_F(CursorNames, GeneratedNamesCountUpAndSkipNamesInUse) {
  EXPECT_EQ(generate_cursor_name(&stmts[0]), QN_CURSOR_OK);
  EXPECT_STREQ(get_cursor_name(&stmts[0]), "SQL_CUR00000000");
  EXPECT_EQ(generate_cursor_name(&stmts[1]), QN_CURSOR_OK);
  EXPECT_STREQ(get_cursor_name(&stmts[1]), "SQL_CUR00000001");
  EXPECT_EQ(connection.cursor_counter, 2u);

  // An application took the next two names itself.
  ASSERT_EQ(insert_cursor_name(&stmts[2], "SQL_CUR00000002"), QN_CURSOR_OK);
  // Frees name 0 and gives stmts[0] a different one. Generation counts up from the counter, so the
  // freed name is not handed out again here.
  remove_cursor_name(&stmts[0], "SQL_CUR00000000");
  ASSERT_EQ(insert_cursor_name(&stmts[0], "SQL_CUR00000003"), QN_CURSOR_OK);
  EXPECT_EQ(generate_cursor_name(&stmts[3]), QN_CURSOR_OK);
  EXPECT_STREQ(get_cursor_name(&stmts[3]), "SQL_CUR00000004");
  // The counter stood at 2. Names 2 and 3 are in use, 4 is free and taken, and the counter is left
  // one past it at 5.
  EXPECT_EQ(connection.cursor_counter, 5u);
  EXPECT_EQ(get_stmt_by_cursor(&stmts[0], "SQL_CUR00000004"), &stmts[3]);
}

TEST_F(CursorNames, CounterFormatsAsEightLowerCaseHexDigitsAndWraps) {
  struct Case {
    uint32_t counter;
    const char *name;
  };
  // The largest counter has to stay last, because the check after the loop expects the wrapped
  // value 0.
  const Case cases[] = {{0xabcdef12u, "SQL_CURabcdef12"},
                        {0x10u, "SQL_CUR00000010"},
                        {0xffffffffu, "SQL_CURffffffff"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the counter directly reaches large values without generating all the names before
    // them.
    connection.cursor_counter = c.counter;
    ASSERT_EQ(generate_cursor_name(&stmts[0]), QN_CURSOR_OK);
    EXPECT_STREQ(get_cursor_name(&stmts[0]), c.name);
    EXPECT_EQ(connection.cursor_counter, c.counter + 1u);
    // Each round must start with the name free and stmts[0] unnamed.
    remove_cursor_name(&stmts[0], c.name);
  }
  EXPECT_EQ(connection.cursor_counter, 0u);  // wrapped
}

TEST_F(CursorNames, LookupIsExactAndCaseSensitive) {
  ASSERT_EQ(insert_cursor_name(&stmts[0], "abc"), QN_CURSOR_OK);
  ASSERT_EQ(insert_cursor_name(&stmts[1], "orders"), QN_CURSOR_OK);
  struct Case {
    const char *name;
    int found;  // index into stmts, -1 for none
  };
  // "ab" and "abcd" catch a comparison that stops at the shorter string. The empty name must find
  // nothing, although stmts[2] and stmts[3] have empty names, since neither is in the list.
  const Case cases[] = {{"abc", 0}, {"ABC", -1}, {"ab", -1}, {"abcd", -1}, {"orders", 1}, {"", -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (auto &from : stmts)  // any statement of the connection will do
      EXPECT_EQ(get_stmt_by_cursor(&from, c.name), c.found < 0 ? nullptr : &stmts[c.found]);
  }
  EXPECT_EQ(get_stmt_by_cursor(&stmts[0], nullptr), nullptr);
  EXPECT_EQ(get_stmt_by_cursor(nullptr, "abc"), nullptr);
}

TEST_F(CursorNames, RemovalEmptiesTheSlotAndInsertionReusesIt) {
  ASSERT_EQ(insert_cursor_name(&stmts[0], "a"), QN_CURSOR_OK);
  ASSERT_EQ(insert_cursor_name(&stmts[1], "b"), QN_CURSOR_OK);
  ASSERT_EQ(insert_cursor_name(&stmts[2], "c"), QN_CURSOR_OK);
  EXPECT_EQ(slots(), (std::vector<int>{0, 1, 2}));

  remove_cursor_name(&stmts[2], "b");  // through another statement of the connection
  EXPECT_EQ(get_stmt_by_cursor(&stmts[0], "b"), nullptr);
  // The name is cleared in the statement that owned it, not in the one passed to the call.
  EXPECT_STREQ(get_cursor_name(&stmts[1]), "");
  EXPECT_EQ(slots(), (std::vector<int>{0, -1, 2}));

  remove_cursor_name(&stmts[0], "a");
  EXPECT_EQ(slots(), (std::vector<int>{-1, -1, 2}));
  ASSERT_EQ(insert_cursor_name(&stmts[3], "d"), QN_CURSOR_OK);  // first empty slot
  EXPECT_EQ(slots(), (std::vector<int>{3, -1, 2}));
  // Generated names take their slot by the same rule as inserted ones: slot 1 is the first empty
  // one.
  ASSERT_EQ(generate_cursor_name(&stmts[1]), QN_CURSOR_OK);
  EXPECT_EQ(slots(), (std::vector<int>{3, 1, 2}));
  ASSERT_EQ(insert_cursor_name(&stmts[0], "a2"), QN_CURSOR_OK);  // no slot free: grows
  // stmts[0] began in slot 0 and is now in slot 3, so a slot does not belong to a statement for
  // good.
  EXPECT_EQ(slots(), (std::vector<int>{3, 1, 2, 0}));

  remove_cursor_name(&stmts[0], "missing");
  EXPECT_EQ(slots(), (std::vector<int>{3, 1, 2, 0}));
  EXPECT_STREQ(get_cursor_name(&stmts[2]), "c");
}

// Lookup and removal must accept a null list and must not create one. An unnamed statement gives
// "", while a null statement gives a null pointer.
TEST_F(CursorNames, ConnectionWithoutListFindsNothing) {
  EXPECT_EQ(connection.cursor_list, nullptr);
  EXPECT_EQ(get_stmt_by_cursor(&stmts[0], "x"), nullptr);
  remove_cursor_name(&stmts[0], "x");
  EXPECT_EQ(connection.cursor_list, nullptr);
  EXPECT_STREQ(get_cursor_name(&stmts[0]), "");
  EXPECT_EQ(get_cursor_name(nullptr), nullptr);
}

TEST_F(CursorNames, NameMustFitTheArea) {
  ASSERT_EQ(insert_cursor_name(&stmts[0], "old"), QN_CURSOR_OK);
  remove_cursor_name(&stmts[0], "old");
  ASSERT_EQ(insert_cursor_name(&stmts[0], "kept"), QN_CURSOR_OK);
  ASSERT_EQ(slots(), (std::vector<int>{0}));  // the emptied slot was reused
  struct Case {
    size_t length;
    int result;
  };
  // The size includes the terminator, so SIZE - 1 characters fit and SIZE characters are one too
  // many.
  const Case cases[] = {{QN_CURSOR_NAME_SIZE - 1, QN_CURSOR_OK},
                        {QN_CURSOR_NAME_SIZE, QN_CURSOR_TOO_LONG},
                        {QN_CURSOR_NAME_SIZE + 500, QN_CURSOR_TOO_LONG}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    std::string name(c.length, 'n');
    EXPECT_EQ(insert_cursor_name(&stmts[1], name.c_str()), c.result);
    EXPECT_STREQ(get_cursor_name(&stmts[0]), "kept");  // the neighbour is untouched
    if (c.result == QN_CURSOR_OK) {
      EXPECT_EQ(get_cursor_name(&stmts[1]), name);
      EXPECT_EQ(get_stmt_by_cursor(&stmts[0], name.c_str()), &stmts[1]);
      remove_cursor_name(&stmts[1], name.c_str());
    } else {
      EXPECT_STREQ(get_cursor_name(&stmts[1]), "");  // keeps its old (empty) name
      // The -1 is the slot left by the first case, which fitted and was then removed. The refused
      // name does not claim it. Running a refused length first would give a different list.
      EXPECT_EQ(slots(), (std::vector<int>{0, -1}));
    }
  }
  EXPECT_EQ(insert_cursor_name(&stmts[1], nullptr), QN_CURSOR_BAD_ARGUMENT);
  EXPECT_EQ(insert_cursor_name(nullptr, "x"), QN_CURSOR_BAD_ARGUMENT);
}

TEST_F(CursorNames, FailedGrowthKeepsOldNameAndList) {
  ASSERT_EQ(insert_cursor_name(&stmts[0], "first"), QN_CURSOR_OK);
  ASSERT_EQ(insert_cursor_name(&stmts[1], "before"), QN_CURSOR_OK);
  remove_cursor_name(&stmts[1], "before");
  ASSERT_EQ(insert_cursor_name(&stmts[1], "second"), QN_CURSOR_OK);  // reused, no allocation
  {
    // The block ends the life of this object before the checks below run.
    qntest::FailAllocAt fail(1);
    // Both slots are occupied, so this insertion has to grow the list and meets the failed
    // allocation.
    ASSERT_EQ(insert_cursor_name(&stmts[2], "third"), QN_CURSOR_NO_MEMORY);
  }
  EXPECT_STREQ(get_cursor_name(&stmts[2]), "");
  EXPECT_EQ(get_stmt_by_cursor(&stmts[0], "third"), nullptr);
  EXPECT_EQ(slots(), (std::vector<int>{0, 1}));

  // A fresh connection whose first list cannot be made.
  driver_connection other{};
  // The handle is borrowed from the fixture, which releases it in TearDown, so it must not be
  // released here as well.
  other.memory = connection.memory;
  driver_statement s{};
  s.connection = &other;
  // The callback returns true once generation succeeds and false after a failure. Each attempt
  // reuses the same connection and statement, so a failed one must leave neither a partly built
  // list nor a name behind.
  qntest::sweep_alloc_failures([&](long) {
    int rc = generate_cursor_name(&s);
    if (rc == QN_CURSOR_OK) return true;
    EXPECT_EQ(rc, QN_CURSOR_NO_MEMORY);
    EXPECT_EQ(other.cursor_list, nullptr);
    EXPECT_STREQ(s.cursor_name, "");
    return false;
  });
  EXPECT_EQ(get_stmt_by_cursor(&s, s.cursor_name), &s);
}

}  // namespace
