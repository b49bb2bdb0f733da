// Error headers and diagnostic records: translation, message formatting,
// reading records and fields back, lifecycle and exhausted memory.
#include "qnsupp/diag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/failalloc.h"

namespace {

// Posts diagnostic records onto error headers and checks what comes back, mostly through
// GetDiagRec and GetDiagField and in places straight from the header's own fields. The fixture
// owns one memory handle and one ODBC 3 header, and make_header adds headers of another version
// from the same handle. A test posts with PostError or PostDalError, reads with read or
// field_text, and may clear the header to start over at record 1. The tests for exhausted memory
// add a fixed order: drain the block cache, arm the failure, post, then disarm before reading back
// or restoring. Without that order a cached block could hide the failure.
constexpr unsigned char kGuard = 0xAB;

class DiagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memory = qn_mem_alloc_handle(nullptr);
    ASSERT_NE(memory, nullptr);
    header = make_header(3);
  }
  void TearDown() override { qn_mem_release_handle(memory); }

  // The parent is a local that is gone when this returns, so the header has to carry the version
  // itself, which SetupAndClearResetTheHeader reads back from odbc_version. The version decides
  // whether states posted later are translated.
  ErrorHeader *make_header(int version) {
    diag_parent_object parent{};
    parent.odbc_version = version;
    ErrorHeader *h = CreateErrorHeader(memory, &parent);
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be used in
    // a function that returns one. Callers that go on to dereference the header rely on creation
    // having worked.
    EXPECT_NE(h, nullptr);
    return h;
  }

  // Record n read back with GetDiagRec into roomy buffers.
  struct Rec {
    SQLRETURN rc;
    std::string state;
    SQLINTEGER native;
    std::string message;
    SQLSMALLINT length;
  };
  // The buffers and the Rec start zeroed, so a call that answers SQL_NO_DATA or SQL_ERROR without
  // writing gives empty strings and native 0, which the record walk compares against. The message
  // buffer must stay larger than QN_DIAG_MESSAGE_MAX plus a terminator, or the limit test would
  // measure this buffer and not the limit.
  Rec read(ErrorHeader *h, int n) {
    SQLCHAR state[6] = {};
    SQLCHAR message[2048] = {};
    Rec r{};
    r.rc = GetDiagRec(h, n, state, &r.native, message, sizeof message, &r.length);
    r.state = reinterpret_cast<char *>(state);
    r.message = reinterpret_cast<char *>(message);
    return r;
  }

  // Fits text identifiers that the record or header can answer in full, since anything but
  // SQL_SUCCESS fails the test, a cut text included. The handle type is fixed to a statement
  // because SQL_DIAG_DYNAMIC_FUNCTION is refused for an environment handle.
  std::string field_text(ErrorHeader *h, int n, int id) {
    char buf[2048];
    SQLSMALLINT len = -1;
    EXPECT_EQ(GetDiagField(SQL_HANDLE_STMT, h, n, id, buf, sizeof buf, &len), SQL_SUCCESS);
    return buf;
  }

  // Backs the headers that make_header creates, so it has to outlive them. Tests that free such a
  // header do it before TearDown releases this handle.
  mem_handle *memory = nullptr;
  // An ODBC 3 header, so states posted to it read back exactly as posted.
  ErrorHeader *header = nullptr;
};

TEST_F(DiagTest, MapTableHasItsRowsInOrder) {
  int rows = 0;
  // A row with a null odbc3_state ends the table. The count leaves that row out, so rows is also
  // its index and can still be read below. The fixed indexes 0, 23 and 30 pin the order, so
  // inserting or moving a row means changing them as well.
  while (map_table[rows].odbc3_state) {
    EXPECT_EQ(std::strlen(map_table[rows].odbc3_state), 5u) << rows;
    EXPECT_EQ(std::strlen(map_table[rows].odbc2_state), 5u) << rows;
    rows++;
  }
  EXPECT_EQ(rows, QN_MAP_TABLE_ROWS);
  EXPECT_EQ(map_table[rows].odbc2_state, nullptr);
  EXPECT_STREQ(map_table[0].odbc3_state, "01001");
  EXPECT_STREQ(map_table[QN_MAP_TABLE_ROWS - 1].odbc2_state, "S1T00");
  // HY092 appears twice; the first row is the one a lookup reaches.
  EXPECT_STREQ(map_table[23].odbc3_state, "HY092");
  EXPECT_STREQ(map_table[23].odbc2_state, "S1009");
  EXPECT_STREQ(map_table[30].odbc3_state, "HY092");
  EXPECT_STREQ(map_table[30].odbc2_state, "S1092");
}

// Version 0 is translated like version 2, while version 3 keeps the posted text. The match is
// exact in case and length: "hyt00" and "HYT0" find no row and are stored unchanged. For HY092 the
// result is S1009 from row 23, not S1092 from row 30.
TEST_F(DiagTest, PostedStatesTranslateForOdbc2Only) {
  struct Case {
    int version;
    const char *posted;
    const char *stored;
  } cases[] = {
      {2, "HYT00", "S1T00"}, {2, "HY092", "S1009"}, {2, "42000", "37000"}, {2, "01001", "01S03"},
      {2, "HY019", "22003"}, {2, "01004", "01004"}, {2, "hyt00", "hyt00"}, {2, "HYT0", "HYT0"},
      {0, "HY000", "S1000"}, {3, "HYT00", "HYT00"}, {3, "HY092", "HY092"}, {3, "42000", "42000"},
  };
  // Each case gets its own header because the version is fixed when the header is created.
  for (const Case &c : cases) {
    ErrorHeader *h = make_header(c.version);
    PostError(h, QN_CLASS_ODBC3, 0, nullptr, 0, 0, "ODBC 3.0", c.posted, "x");
    EXPECT_EQ(read(h, 1).state, c.stored) << c.version << " " << c.posted;
    FreeErrorHeader(h);
  }
}

TEST_F(DiagTest, MessagesCarryTheBracketedOriginAndAreFormatted) {
  PostError(header, 1, 0, nullptr, 0, 0, "ODBC 3.0", "HYT00", "Timeout Expired");
  PostError(header, 1, 0, "drv", 0, 0, "ODBC 3.0", "HY000", "row %d of %s", 7, "t1");
  // The origin holds conversions of its own to show that it is copied as plain text. If it were
  // joined to the format before formatting, its %s would consume "x" and its %n would write
  // through an argument that was not passed.
  PostError(header, 1, 0, "a%sb%n%d", 0, 0, "ODBC 3.0", "HY000", "%s", "x");
  PostError(header, 1, 0, "drv", 0, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(read(header, 1).message, "[Quarnel ODBC]Timeout Expired");
  EXPECT_EQ(field_text(header, 1, SQL_DIAG_CONNECTION_NAME), "Quarnel ODBC");
  EXPECT_EQ(read(header, 2).message, "[drv]row 7 of t1");
  EXPECT_EQ(read(header, 3).message, "[a%sb%n%d]x");
  EXPECT_EQ(field_text(header, 3, SQL_DIAG_CONNECTION_NAME), "a%sb%n%d");
  // Null texts read as empty.
  EXPECT_EQ(read(header, 4).message, "[drv]");
  EXPECT_EQ(read(header, 4).state, "");
  EXPECT_EQ(field_text(header, 4, SQL_DIAG_SUBCLASS_ORIGIN), "");
}

// The limit counts the bracketed origin along with the text. A default origin takes 14 bytes,
// which leaves QN_DIAG_MESSAGE_MAX - 14 for the body. An origin of 3000 bytes uses up the whole
// limit: the opening bracket and QN_DIAG_MESSAGE_MAX - 1 letters remain, while the closing bracket
// and "tail" are lost.
TEST_F(DiagTest, LongMessagesAreCutAtTheLimit) {
  const std::string body(5000, 'x');
  const std::string origin(3000, 'o');
  PostError(header, 1, 0, nullptr, 0, 0, "", "HY000", "%s", body.c_str());
  PostError(header, 1, 0, origin.c_str(), 0, 0, "", "HY000", "%s", "tail");
  // Prefix and text together are exactly QN_DIAG_MESSAGE_MAX bytes, the longest message that must
  // come through without losing a byte. It catches a limit that is off by one because of the
  // terminator.
  std::string exact(QN_DIAG_MESSAGE_MAX - std::strlen("[Quarnel ODBC]"), 'y');
  PostError(header, 1, 0, nullptr, 0, 0, "", "HY000", "%s", exact.c_str());

  Rec cut = read(header, 1);
  EXPECT_EQ(cut.length, QN_DIAG_MESSAGE_MAX);
  EXPECT_EQ(cut.message, "[Quarnel ODBC]" + body.substr(0, QN_DIAG_MESSAGE_MAX - 14));
  Rec long_origin = read(header, 2);
  EXPECT_EQ(long_origin.message, "[" + origin.substr(0, QN_DIAG_MESSAGE_MAX - 1));
  // Looks into the second record directly, since 3000 bytes would not fit the 2048 byte buffer of
  // field_text. The null check has to stop the test, because building a std::string from a null
  // pointer is undefined.
  ASSERT_NE(header->first_record->next->origin, nullptr);
  EXPECT_EQ(std::string(header->first_record->next->origin), origin);  // stored whole
  EXPECT_EQ(read(header, 3).message, "[Quarnel ODBC]" + exact);
}

// Records are numbered from 1 and new ones go to the end, whatever their state or native code. One
// past the last is SQL_NO_DATA, which lets a caller loop until it sees that code, while 0 and
// negative numbers are SQL_ERROR. With no message buffer the answer is SQL_SUCCESS_WITH_INFO, as
// the text could not be delivered.
TEST_F(DiagTest, GetDiagRecWalksRecordsInPostingOrder) {
  PostError(header, 1, 0, nullptr, 11, 0, "", "01004", "first");
  PostError(header, 1, 0, nullptr, 22, 0, "", "HY000", "second");
  PostError(header, 1, 0, nullptr, 33, 0, "", "42S02", "third");
  struct Case {
    int record;
    SQLRETURN rc;
    const char *state;
    SQLINTEGER native;
    const char *message;
  } cases[] = {
      {1, SQL_SUCCESS, "01004", 11, "[Quarnel ODBC]first"},
      {2, SQL_SUCCESS, "HY000", 22, "[Quarnel ODBC]second"},
      {3, SQL_SUCCESS, "42S02", 33, "[Quarnel ODBC]third"},
      {4, SQL_NO_DATA, "", 0, ""},
      {0, SQL_ERROR, "", 0, ""},
      {-1, SQL_ERROR, "", 0, ""},
  };
  for (const Case &c : cases) {
    Rec r = read(header, c.record);
    EXPECT_EQ(r.rc, c.rc) << c.record;
    EXPECT_EQ(r.state, c.state) << c.record;
    EXPECT_EQ(r.native, c.native) << c.record;
    EXPECT_EQ(r.message, c.message) << c.record;
  }
  // Null out-pointers are skipped.
  EXPECT_EQ(GetDiagRec(header, 2, nullptr, nullptr, nullptr, 0, nullptr), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(GetDiagRec(nullptr, 1, nullptr, nullptr, nullptr, 0, nullptr), SQL_ERROR);
}

TEST_F(DiagTest, GetDiagRecCutsIntoShortBuffers) {
  // "[Quarnel ODBC]" is 14 bytes; the message is 30.
  PostError(header, 1, 0, nullptr, 0, 0, "", "HY000", "%s", "abcdefghijklmnop");
  // The buffer length includes the terminator. Length 10 gives 9 characters, length 30 still loses
  // the last one, and 31 is the first that holds all 30. Length 1 leaves room for the terminator
  // alone, and length 0 writes nothing at all, shown here by a null text. The reported length
  // stays 30 in each case so a caller can size a second try.
  struct Case {
    int32_t buffer_length;
    SQLRETURN rc;
    const char *text;
  } cases[] = {
      {10, SQL_SUCCESS_WITH_INFO, "[Quarnel "},
      {30, SQL_SUCCESS_WITH_INFO, "[Quarnel ODBC]abcdefghijklmno"},
      {31, SQL_SUCCESS, "[Quarnel ODBC]abcdefghijklmnop"},
      {1, SQL_SUCCESS_WITH_INFO, ""},
      {0, SQL_SUCCESS_WITH_INFO, nullptr},
  };
  for (const Case &c : cases) {
    unsigned char area[64];
    std::memset(area, kGuard, sizeof area);
    // The state is written from index 1: five characters and a terminator fill bytes 1 to 6, which
    // leaves one guard byte on either side.
    unsigned char state[8];
    std::memset(state, kGuard, sizeof state);
    SQLSMALLINT length = -1;
    SQLRETURN rc = GetDiagRec(header, 1, state + 1, nullptr, area + 8, c.buffer_length, &length);
    EXPECT_EQ(rc, c.rc) << c.buffer_length;
    EXPECT_EQ(length, 30) << c.buffer_length;
    // Counts the terminator, so the guard loop below starts checking right behind it. It is 0 when
    // nothing may be written, and then the whole area must still hold the guard value.
    size_t written = c.text ? std::strlen(c.text) + 1 : 0;
    if (c.text) {
      EXPECT_STREQ(reinterpret_cast<char *>(area + 8), c.text);
    }
    for (size_t i = 0; i < sizeof area; i++)
      if (i < 8 || i >= 8 + written) {
        EXPECT_EQ(area[i], kGuard) << c.buffer_length << " @" << i;
      }
    EXPECT_STREQ(reinterpret_cast<char *>(state + 1), "HY000");
    EXPECT_EQ(state[0], kGuard);
    EXPECT_EQ(state[7], kGuard);
  }
}

// Every identifier of GetDiagField, with the integer answers checked at their
// ODBC width between guard bytes.
TEST_F(DiagTest, GetDiagFieldAnswersEveryIdentifier) {
  // Has to come before the other calls, because setting up a header drops its records and resets
  // the return code and row count.
  SetupErrorHeader(header, SQL_DIAG_INSERT);
  SetReturnCode(header, SQL_ERROR);
  // This value is answered as SQL_DIAG_ROW_COUNT. It is separate from the number of records, which
  // SQL_DIAG_NUMBER reports as 2 after the two posts below.
  SetErrorCount(header, -1);
  PostError(header, QN_CLASS_ODBC3, 3, "drvA", 11, 5, "ODBC 3.0", "HY000", "first");
  PostError(header, QN_CLASS_ISO, 4, nullptr, -7, SQL_ROW_NUMBER_UNKNOWN, "ISO 9075", "42S02",
            "second %d", 2);

  // Says how many bytes an answer may touch. A count of 2 written as SQLLEN where SQLINTEGER is
  // due would still read correctly on a little-endian 64-bit machine, but its upper four bytes
  // would overwrite guard bytes and fail the test.
  enum Width { kNone, kReturn, kInteger, kLen, kText };
  // Header fields accept any record number in range, as the return code asked for with record 2
  // shows, but record fields refuse record 0. The row counts and the dynamic function fields are
  // refused for the other handle types tried here. The record number is checked before the
  // identifier: unknown identifier 13 gives SQL_ERROR with record 1 but SQL_NO_DATA with record 3.
  struct Case {
    int handle_type;
    int record;
    int id;
    SQLRETURN rc;
    Width width;
    long long number;
    const char *text;
  } cases[] = {
      {SQL_HANDLE_STMT, 0, SQL_DIAG_RETURNCODE, SQL_SUCCESS, kReturn, SQL_ERROR, nullptr},
      {SQL_HANDLE_DBC, 2, SQL_DIAG_RETURNCODE, SQL_SUCCESS, kReturn, SQL_ERROR, nullptr},
      {SQL_HANDLE_ENV, 0, SQL_DIAG_NUMBER, SQL_SUCCESS, kInteger, 2, nullptr},
      {SQL_HANDLE_STMT, 0, SQL_DIAG_ROW_COUNT, SQL_SUCCESS, kLen, -1, nullptr},
      {SQL_HANDLE_DBC, 0, SQL_DIAG_ROW_COUNT, SQL_ERROR, kNone, 0, nullptr},
      {SQL_HANDLE_STMT, 1, SQL_DIAG_SQLSTATE, SQL_SUCCESS, kText, 0, "HY000"},
      {SQL_HANDLE_DBC, 2, SQL_DIAG_SQLSTATE, SQL_SUCCESS, kText, 0, "42S02"},
      {SQL_HANDLE_STMT, 0, SQL_DIAG_SQLSTATE, SQL_ERROR, kNone, 0, nullptr},
      {SQL_HANDLE_STMT, 2, SQL_DIAG_NATIVE, SQL_SUCCESS, kInteger, -7, nullptr},
      {SQL_HANDLE_STMT, 0, SQL_DIAG_NATIVE, SQL_ERROR, kNone, 0, nullptr},
      {SQL_HANDLE_STMT, 2, SQL_DIAG_MESSAGE_TEXT, SQL_SUCCESS, kText, 0, "[Quarnel ODBC]second 2"},
      {SQL_HANDLE_STMT, 0, SQL_DIAG_DYNAMIC_FUNCTION, SQL_SUCCESS, kText, 0, "INSERT"},
      {SQL_HANDLE_ENV, 0, SQL_DIAG_DYNAMIC_FUNCTION, SQL_ERROR, kNone, 0, nullptr},
      {SQL_HANDLE_STMT, 1, SQL_DIAG_CLASS_ORIGIN, SQL_SUCCESS, kText, 0, "ODBC 3.0"},
      {SQL_HANDLE_STMT, 2, SQL_DIAG_CLASS_ORIGIN, SQL_SUCCESS, kText, 0, "ISO 9075"},
      {SQL_HANDLE_STMT, 1, SQL_DIAG_SUBCLASS_ORIGIN, SQL_SUCCESS, kText, 0, "ODBC 3.0"},
      {SQL_HANDLE_STMT, 2, SQL_DIAG_SUBCLASS_ORIGIN, SQL_SUCCESS, kText, 0, "ISO 9075"},
      {SQL_HANDLE_STMT, 1, SQL_DIAG_CONNECTION_NAME, SQL_SUCCESS, kText, 0, "drvA"},
      {SQL_HANDLE_STMT, 2, SQL_DIAG_CONNECTION_NAME, SQL_SUCCESS, kText, 0, "Quarnel ODBC"},
      {SQL_HANDLE_STMT, 1, SQL_DIAG_SERVER_NAME, SQL_SUCCESS, kText, 0, "Quarnel ODBC 3.0"},
      {SQL_HANDLE_STMT, 0, SQL_DIAG_SERVER_NAME, SQL_ERROR, kNone, 0, nullptr},
      {SQL_HANDLE_STMT, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, SQL_SUCCESS, kInteger, 50, nullptr},
      {SQL_HANDLE_DESC, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, SQL_ERROR, kNone, 0, nullptr},
      {SQL_HANDLE_STMT, 0, SQL_DIAG_CURSOR_ROW_COUNT, SQL_SUCCESS, kLen, 0, nullptr},
      {SQL_HANDLE_DBC, 0, SQL_DIAG_CURSOR_ROW_COUNT, SQL_ERROR, kNone, 0, nullptr},
      {SQL_HANDLE_STMT, 1, SQL_DIAG_ROW_NUMBER, SQL_SUCCESS, kLen, 5, nullptr},
      {SQL_HANDLE_STMT, 2, SQL_DIAG_ROW_NUMBER, SQL_SUCCESS, kLen, SQL_ROW_NUMBER_UNKNOWN, nullptr},
      {SQL_HANDLE_STMT, 1, SQL_DIAG_COLUMN_NUMBER, SQL_SUCCESS, kInteger, 3, nullptr},
      {SQL_HANDLE_STMT, 0, SQL_DIAG_COLUMN_NUMBER, SQL_ERROR, kNone, 0, nullptr},
      {SQL_HANDLE_STMT, 1, 13, SQL_ERROR, kNone, 0, nullptr},
      {SQL_HANDLE_STMT, 0, 0, SQL_ERROR, kNone, 0, nullptr},
      // Record numbers past the count, or negative, whatever the identifier.
      {SQL_HANDLE_STMT, 3, SQL_DIAG_NUMBER, SQL_NO_DATA, kNone, 0, nullptr},
      {SQL_HANDLE_STMT, 3, SQL_DIAG_SQLSTATE, SQL_NO_DATA, kNone, 0, nullptr},
      {SQL_HANDLE_STMT, 3, 13, SQL_NO_DATA, kNone, 0, nullptr},
      {SQL_HANDLE_STMT, -1, SQL_DIAG_NUMBER, SQL_ERROR, kNone, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "id " << c.id << " record " << c.record << " handle " << c.handle_type);
    unsigned char area[48];
    std::memset(area, kGuard, sizeof area);
    SQLSMALLINT length = -1;
    SQLRETURN rc = GetDiagField(c.handle_type, header, c.record, c.id, area + 8, 32, &length);
    EXPECT_EQ(rc, c.rc);
    size_t width = 0;
    long long got = 0;
    // Each integer is copied out with memcpy at its own width, since a byte array need not be
    // aligned for SQLLEN. The width then tells the guard loop where the answer ends.
    switch (c.width) {
      case kReturn: {
        SQLRETURN v;
        std::memcpy(&v, area + 8, sizeof v);
        got = v;
        width = sizeof v;
        break;
      }
      case kInteger: {
        SQLINTEGER v;
        std::memcpy(&v, area + 8, sizeof v);
        got = v;
        width = sizeof v;
        break;
      }
      case kLen: {
        SQLLEN v;
        std::memcpy(&v, area + 8, sizeof v);
        got = v;
        width = sizeof v;
        break;
      }
      case kText:
        EXPECT_STREQ(reinterpret_cast<char *>(area + 8), c.text);
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(c.text)));
        width = std::strlen(c.text) + 1;
        break;
      case kNone:
        break;
    }
    if (c.width != kText && c.width != kNone) {
      EXPECT_EQ(got, c.number);
    }
    // The call was told it had 32 bytes, yet those behind the answer must keep the guard value
    // too. So a short text may not be padded to the buffer length, and a refused call may not
    // write anything.
    for (size_t i = 0; i < sizeof area; i++)
      if (i < 8 || i >= 8 + width) {
        EXPECT_EQ(area[i], kGuard) << "byte " << i;
      }
  }
}

// A buffer of 6 holds five characters and the terminator, hence "[Quar", while the length still
// reports 30. Asking with a null buffer of length 0 reports the full length in the same way, here
// 5 for a state.
TEST_F(DiagTest, GetDiagFieldCutsTextsIntoShortBuffers) {
  PostError(header, 1, 0, nullptr, 0, 0, "", "HY000", "%s", "abcdefghijklmnop");
  char buf[8];
  SQLSMALLINT length = -1;
  EXPECT_EQ(GetDiagField(SQL_HANDLE_STMT, header, 1, SQL_DIAG_MESSAGE_TEXT, buf, 6, &length),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(buf, "[Quar");
  EXPECT_EQ(length, 30);
  EXPECT_EQ(GetDiagField(SQL_HANDLE_STMT, header, 1, SQL_DIAG_SQLSTATE, nullptr, 0, &length),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(length, 5);
  // An integer answer with no value buffer writes nothing and succeeds.
  EXPECT_EQ(GetDiagField(SQL_HANDLE_STMT, header, 0, SQL_DIAG_NUMBER, nullptr, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(GetDiagField(SQL_HANDLE_STMT, nullptr, 0, SQL_DIAG_NUMBER, buf, 8, nullptr), SQL_ERROR);
}

TEST_F(DiagTest, SetupAndClearResetTheHeader) {
  diag_parent_object parent{};
  parent.odbc_version = 2;
  ErrorHeader *h = CreateErrorHeader(memory, &parent);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->odbc_version, 2);
  EXPECT_EQ(h->function_code, 0);  // not the node kind
  EXPECT_EQ(h->memory, memory);
  EXPECT_EQ(h->first_record, nullptr);

  SetupErrorHeader(h, SQL_DIAG_INSERT);
  SetReturnCode(h, SQL_SUCCESS_WITH_INFO);
  SetErrorCount(h, 12);
  PostError(h, 1, 0, nullptr, 0, 0, "", "HY000", "a");
  PostError(h, 1, 0, nullptr, 0, 0, "", "HY000", "b");
  EXPECT_EQ(field_text(h, 0, SQL_DIAG_DYNAMIC_FUNCTION), "INSERT");

  // Setting up a header that is already in use does the clearing as well, so the two records, the
  // return code and the row count of the previous function are gone before the new function code
  // is read.
  SetupErrorHeader(h, SQL_DIAG_UPDATE_WHERE);
  EXPECT_EQ(h->record_count, 0);
  EXPECT_EQ(h->return_code, 0);
  EXPECT_EQ(h->row_count, 0);
  EXPECT_EQ(h->function_code, SQL_DIAG_UPDATE_WHERE);
  EXPECT_EQ(field_text(h, 0, SQL_DIAG_DYNAMIC_FUNCTION), "UPDATE WHERE");

  PostError(h, 1, 0, nullptr, 0, 0, "", "HY000", "c");
  // Clearing also forgets the function code, so its text becomes empty, but it keeps the version
  // and the memory handle. Both are needed afterwards: the next post allocates from that handle
  // and still turns HYT00 into S1T00.
  ClearErrorHeader(h);
  EXPECT_EQ(field_text(h, 0, SQL_DIAG_DYNAMIC_FUNCTION), "");
  EXPECT_EQ(h->record_count, 0);
  EXPECT_EQ(h->first_record, nullptr);
  EXPECT_EQ(h->last_record, nullptr);
  EXPECT_EQ(h->odbc_version, 2);
  EXPECT_EQ(h->memory, memory);
  EXPECT_EQ(read(h, 1).rc, SQL_NO_DATA);
  // Posting after a clear starts again at record 1.
  PostError(h, 1, 0, nullptr, 0, 0, "", "HYT00", "d");
  EXPECT_EQ(read(h, 1).state, "S1T00");
  FreeErrorHeader(h);

  // With no parent the version falls back to 3. The memory handle has no such fallback, and
  // without one no header is created.
  ErrorHeader *orphan = CreateErrorHeader(memory, nullptr);
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->odbc_version, 3);
  EXPECT_EQ(CreateErrorHeader(nullptr, &parent), nullptr);
}

// The counter starts before the handle is made, so the fixture's own handle and header stay out of
// it. Clearing halfway matters: a text or record that ClearErrorHeader lost would keep the count
// above 1 after the header is freed. The header has to be freed before its handle is released.
TEST_F(DiagTest, HeadersAndRecordsLeaveNothingBehind) {
  qntest::LiveBlocks live;
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  ErrorHeader *e = CreateErrorHeader(h, nullptr);
  ASSERT_NE(e, nullptr);
  for (int i = 0; i < 5; i++) PostError(e, 1, i, "o", i, i, "s", "HY000", "m%d", i);
  ClearErrorHeader(e);
  PostError(e, 1, 0, "o", 0, 0, "s", "HY000", "again");
  FreeErrorHeader(e);
  EXPECT_EQ(live.count(), 1);  // the handle itself
  qn_mem_release_handle(h);
  EXPECT_EQ(live.count(), 0);
}

// The header keeps all 32 bits while the answer is the low 16 read as a signed number. 0x1FFFF has
// low bits 0xFFFF and answers -1, and -65536 has low bits 0 and answers 0. A null header stores
// nothing but the code is still answered, so a caller can return the result directly.
TEST_F(DiagTest, SetReturnCodeKeepsTheCodeAndAnswersItsLow16Bits) {
  struct Case {
    int32_t code;
    SQLRETURN answer;
  } cases[] = {
      {100, 100}, {-1, -1}, {0, 0}, {0x10001, 1}, {0x1FFFF, -1}, {65535, -1}, {-65536, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SetReturnCode(header, c.code), c.answer) << c.code;
    EXPECT_EQ(header->return_code, c.code);
  }
  EXPECT_EQ(SetReturnCode(nullptr, SQL_NO_DATA), SQL_NO_DATA);
}

// Needs no header, hence no fixture. Codes without a name must give an empty string and not null,
// which EXPECT_STREQ tells apart.
TEST(FunctionString, NamesEveryDynamicFunctionCode) {
  struct Case {
    int32_t code;
    const char *text;
  } cases[] = {
      {SQL_DIAG_DROP_INDEX, "DROP INDEX"},
      {SQL_DIAG_CREATE_INDEX, "CREATE INDEX"},
      {SQL_DIAG_ALTER_TABLE, "ALTER TABLE"},
      {SQL_DIAG_DELETE_WHERE, "DELETE WHERE"},
      {SQL_DIAG_DROP_TABLE, "DROP TABLE"},
      {SQL_DIAG_DROP_VIEW, "DROP VIEW"},
      {SQL_DIAG_DYNAMIC_DELETE_CURSOR, "DYNAMIC DELETE CURSOR"},
      {SQL_DIAG_GRANT, "GRANT"},
      {SQL_DIAG_INSERT, "INSERT"},
      {SQL_DIAG_REVOKE, "REVOKE"},
      {SQL_DIAG_CREATE_TABLE, "CREATE TABLE"},
      {SQL_DIAG_DYNAMIC_UPDATE_CURSOR, "DYNAMIC UPDATE CURSOR"},
      {SQL_DIAG_UPDATE_WHERE, "UPDATE WHERE"},
      {SQL_DIAG_CREATE_VIEW, "CREATE VIEW"},
      {SQL_DIAG_SELECT_CURSOR, "SELECT CURSOR"},
      {0, ""},
      {1, ""},
      {-3, ""},
      {86, ""},
  };
  for (const Case &c : cases) EXPECT_STREQ(function_string(c.code), c.text) << c.code;
}

TEST_F(DiagTest, PostDalErrorFindsTheHeaderByKind) {
  ErrorHeader *h200 = make_header(3);
  ErrorHeader *h201 = make_header(2);
  ErrorHeader *h202 = make_header(3);
  dal_object_200 o200{};
  o200.kind = DAL_OBJECT_200;
  o200.error_header = h200;
  dal_object_201 o201{};
  o201.kind = DAL_OBJECT_201;
  o201.error_header = h201;
  dal_object_202 o202{};
  o202.kind = DAL_OBJECT_202;
  o202.error_header = h202;
  // Has the layout of a known object and a valid header but an unknown kind, so it shows that the
  // kind alone decides. Posting to it must leave the fixture's header without a record or a return
  // code.
  dal_object_200 o199{};
  o199.kind = 199;
  o199.error_header = header;

  // The text is taken literally and its %s and %d come out unchanged. Used as a format it would
  // read arguments that do not exist. Besides adding the record, the call sets the header's return
  // code to SQL_ERROR.
  PostDalError(&o200, "net", 42, "08S01", "link %s%d down");
  PostDalError(&o201, nullptr, 0, "HY001", "Memory allocation error");
  PostDalError(&o202, "x", 0, "HY000", nullptr);
  PostDalError(&o199, "x", 0, "HY000", "never");
  PostDalError(nullptr, "x", 0, "HY000", "never");

  Rec r = read(h200, 1);
  EXPECT_EQ(r.message, "[net]link %s%d down");
  EXPECT_EQ(r.native, 42);
  EXPECT_EQ(r.state, "08S01");
  EXPECT_EQ(h200->return_code, SQL_ERROR);
  EXPECT_EQ(field_text(h200, 1, SQL_DIAG_CLASS_ORIGIN), "ISO 9075");
  EXPECT_EQ(field_text(h200, 1, SQL_DIAG_SUBCLASS_ORIGIN), "ISO 9075");

  EXPECT_EQ(read(h201, 1).state, "S1001");  // an ODBC 2 header translates
  EXPECT_EQ(read(h201, 1).message, "[Quarnel ODBC]Memory allocation error");
  EXPECT_EQ(h201->return_code, SQL_ERROR);
  EXPECT_EQ(read(h202, 1).message, "[x]");

  EXPECT_EQ(header->record_count, 0);
  EXPECT_EQ(header->return_code, 0);
}

// Covers a post of state 42000, which has no ready record to fall back on. If the record cannot be
// allocated the list stays as it was, and if one of its texts cannot, the record is still added
// with that text empty. The sweep moves the failure along until a try reads back complete, and the
// two flags prove that both outcomes were met on the way.
TEST_F(DiagTest, PostErrorSurvivesEveryAllocationFailure) {
  ErrorHeader *h = make_header(3);
  PostError(h, 1, 0, "o", 0, 0, "", "HY000", "kept");
  const DiagRecord *last = h->last_record;
  bool record_failed = false, text_failed = false;
  long done = qntest::sweep_alloc_failures([&](long) {
    qn::mem_cache_drain();  // the record must really be allocated
    PostError(h, 1, 0, "origin", 0, 0, "sub", "42000", "message %d", 9);
    qn::alloc_fail_clear();      // reading back and restoring must not fail
    if (h->record_count == 1) {  // the record itself failed: nothing changed
      EXPECT_EQ(h->last_record, last);
      EXPECT_EQ(h->first_record, last);
      record_failed = true;
      return false;
    }
    EXPECT_EQ(h->record_count, 2);
    std::string texts[] = {
        field_text(h, 2, SQL_DIAG_CONNECTION_NAME), field_text(h, 2, SQL_DIAG_SQLSTATE),
        field_text(h, 2, SQL_DIAG_SUBCLASS_ORIGIN), field_text(h, 2, SQL_DIAG_MESSAGE_TEXT)};
    const char *full[] = {"origin", "42000", "sub", "[origin]message 9"};
    bool complete = true;
    for (int i = 0; i < 4; i++) {
      // None of the four expected texts is empty, so an empty one can only mean that its copy
      // failed. A text that is present must be whole, never a part of it.
      if (texts[i].empty()) {
        complete = false;
      } else {
        EXPECT_EQ(texts[i], full[i]);
      }
    }
    if (!complete) text_failed = true;
    // Drop the new record again so every try starts from one record.
    ClearErrorHeader(h);
    PostError(h, 1, 0, "o", 0, 0, "", "HY000", "kept");
    // Clearing released the record that last pointed to, so the pointer has to be taken again for
    // the next try to compare against.
    last = h->last_record;
    return complete;
  });
  EXPECT_GT(done, 1);
  EXPECT_TRUE(record_failed);
  EXPECT_TRUE(text_failed);
}

// The only failure allowed is a null result. The final count covers the failed tries too, so a
// header left half built would show up there. Draining first is needed because a header can be
// served from the free cache without any allocation.
TEST_F(DiagTest, CreateErrorHeaderFailsCleanly) {
  qntest::LiveBlocks live;
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  ASSERT_NE(h, nullptr);
  long done = qntest::sweep_alloc_failures([&](long) {
    qn::mem_cache_drain();
    ErrorHeader *e = CreateErrorHeader(h, nullptr);
    if (!e) return false;
    FreeErrorHeader(e);
    return true;
  });
  EXPECT_GT(done, 1);
  qn_mem_release_handle(h);
  EXPECT_EQ(live.count(), 0);
}

// ---- out-of-memory reports ---------------------------------------------------

// The four texts of record n as an application reads them.
struct Texts {
  std::string origin, state, subclass, message;
};

// Unlike other states, HY001 must be reported in full whichever allocation fails, with its
// arguments formatted and, for version 2, its state translated to S1001. Each pass makes the nth
// allocation of one post fail, with n rising from 1.
TEST_F(DiagTest, OutOfMemoryReportsArePostedWholeUnderEveryFailure) {
  qntest::LiveBlocks live;
  mem_handle *own = qn_mem_alloc_handle(nullptr);
  ASSERT_NE(own, nullptr);
  for (int version : {3, 2}) {
    diag_parent_object parent{};
    parent.odbc_version = version;
    ErrorHeader *h = CreateErrorHeader(own, &parent);
    ASSERT_NE(h, nullptr);
    const char *state = version == 3 ? "HY001" : "S1001";
    bool failed_somewhere = false;
    for (long n = 1; n < 20; n++) {
      // Clearing also frees the header's ready record, which serves once per clearing. Without it
      // a later pass would find that record taken and its report would be dropped.
      ClearErrorHeader(h);
      qn::mem_cache_drain();  // the record must really be allocated
      qn::alloc_fail_at(n);
      PostError(h, 1, 0, nullptr, 7, 0, "ODBC3.0", "HY001", "Memory allocation error %s", "zimp");
      // Taken right after the post, so that it stands for the attempts of the post and not for
      // those of reading back.
      const long attempts = qn::alloc_attempts();
      qn::alloc_fail_clear();
      ASSERT_EQ(h->record_count, 1) << "version " << version << " n=" << n;
      Texts t{field_text(h, 1, SQL_DIAG_CONNECTION_NAME), field_text(h, 1, SQL_DIAG_SQLSTATE),
              field_text(h, 1, SQL_DIAG_SUBCLASS_ORIGIN), field_text(h, 1, SQL_DIAG_MESSAGE_TEXT)};
      EXPECT_EQ(t.origin, QN_DIAG_DEFAULT_ORIGIN) << "n=" << n;
      EXPECT_EQ(t.state, state) << "n=" << n;
      EXPECT_EQ(t.subclass, "ODBC3.0") << "n=" << n;
      EXPECT_EQ(t.message, "[" QN_DIAG_DEFAULT_ORIGIN "]Memory allocation error zimp") << "n=" << n;
      Rec r = read(h, 1);
      EXPECT_EQ(r.native, 7);
      EXPECT_EQ(r.state, state);
      // Fewer attempts than n means the post finished before the failure was due. If a post needed
      // 3 allocations, passes 1 to 3 would fail somewhere and pass 4 would see 3 attempts and
      // stop.
      if (attempts < n) break;  // no failure was reached: done
      failed_somewhere = true;
    }
    EXPECT_TRUE(failed_somewhere);
    FreeErrorHeader(h);
  }
  qn_mem_release_handle(own);
  EXPECT_EQ(live.count(), 0);
}

// The header has one ready record for HY001 when nothing can be allocated. Draining the cache
// first makes sure that the first post really has to use it.
TEST_F(DiagTest, TheReadyRecordServesOnceUntilTheHeaderIsCleared) {
  qn::mem_cache_drain();
  {
    qntest::FailAllocAt nothing(1);
    PostError(header, 1, 0, nullptr, 0, 0, "", "HY001", "first");
    PostError(header, 1, 0, nullptr, 0, 0, "", "HY001", "second");  // already told
    PostError(header, 1, 0, nullptr, 0, 0, "", "42000", "other");   // no reserve for it
  }
  ASSERT_EQ(header->record_count, 1);
  EXPECT_EQ(read(header, 1).message, "[" QN_DIAG_DEFAULT_ORIGIN "]first");

  // With memory, the report is a record of its own and the reserve stays
  // free for the next shortage.
  PostError(header, 1, 0, nullptr, 0, 0, "", "HY001", "with memory");
  {
    qntest::FailAllocAt nothing(1);
    PostError(header, 1, 0, nullptr, 0, 0, "", "HY001", "third");
  }
  // The two are "first", held in the ready record, and "with memory", which was allocated. "third"
  // is dropped because "first" still occupies the ready record.
  EXPECT_EQ(header->record_count, 2);

  ClearErrorHeader(header);
  EXPECT_EQ(header->record_count, 0);
  std::string origin(100, 'o');
  std::string text(300, 'm');
  {
    qntest::FailAllocAt nothing(1);
    PostError(header, 2, 3, origin.c_str(), 0, 4, "ISO 9075", "HY001", "%s", text.c_str());
  }
  ASSERT_EQ(header->record_count, 1);
  // Its fixed areas cut what does not fit.
  EXPECT_EQ(field_text(header, 1, SQL_DIAG_CONNECTION_NAME), origin.substr(0, 63));
  // The message is built from the whole origin of 100 bytes, not from the copy cut to 63. Brackets
  // and origin take 102 bytes, so 25 of the 300 bytes of text fit before the cut at 127.
  const std::string message = read(header, 1).message;
  EXPECT_EQ(message.size(), 127u);
  EXPECT_EQ(message, ("[" + origin + "]" + text).substr(0, 127));
  EXPECT_EQ(field_text(header, 1, SQL_DIAG_CLASS_ORIGIN), "ISO 9075");
  SQLINTEGER column = 0;
  EXPECT_EQ(GetDiagField(SQL_HANDLE_STMT, header, 1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(column, 3);

  // A header recycled through the free cache starts with its reserve free.
  FreeErrorHeader(header);
  header = make_header(3);
  {
    qntest::FailAllocAt nothing(1);
    PostError(header, 1, 0, nullptr, 0, 0, "", "HY001", "again");
  }
  EXPECT_EQ(header->record_count, 1);
}

}  // namespace
