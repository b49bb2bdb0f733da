/* The ODBC Core calls through the driver manager: rowsets with
 * SQLFetchScroll (column-wise and row-wise, status and rows-fetched
 * words), arrays of parameters, values sent at execution time with
 * SQLParamData and SQLPutData, SQLDescribeParam, columns described before
 * SQLExecute, what the evaluator's results say of themselves (row counts,
 * widths over every parameter set), the descriptor calls over the implicit descriptors, the
 * privilege catalogs, statement attributes read back, and SQLGetFunctions
 * against the entry points the driver exports.
 * Usage: core DRIVER_PATH, with ODBCSYSINI/ODBCINI naming data source
 * "qnodbc". */
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Raised by CHECK and not reset between tests; main turns a nonzero count into exit status 1. A
   failed check does not stop the run, so later checks still report. */
static int failures;

/* The do/while wrapper makes the macro a single statement, so it can stand as the body of an
   unbraced for or if. The condition is evaluated once, which matters because many conditions are
   ODBC calls that move a cursor or send data. */
#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                                              \
    }                                                                          \
  } while (0)

/* Driver manager handles shared by the tests up to privileges. main opens them first and frees
   them before functions_match_exports, which works with handles of its own. */
static SQLHENV env;
static SQLHDBC dbc;

/* Needs dbc to be connected; the caller frees the result. A fresh statement starts with default
   attributes and no bindings, so array sizes and buffers set for one test do not reach the next. */
static SQLHSTMT new_statement(void) {
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  return stmt;
}

/* Reads the first diagnostic record of h into state, which needs room for six characters: five and
   the terminator. Clearing state first means that a handle without a record gives "", which
   matches no wanted state. Call it directly after the call under test, since the next ODBC call on
   the handle replaces its diagnostics. */
static void state_of(SQLSMALLINT type, SQLHANDLE h, char *state) {
  SQLINTEGER native;
  SQLSMALLINT length;
  char message[512];
  state[0] = '\0';
  SQLGetDiagRec(type, h, 1, (SQLCHAR *)state, &native, (SQLCHAR *)message, sizeof message, &length);
}

/* Gives 1 when the handle's first record carries the wanted state. It prints both states on a
   mismatch, because the message from CHECK shows only the condition's source text. */
static int has_state(SQLSMALLINT type, SQLHANDLE h, const char *want) {
  char state[6];
  state_of(type, h, state);
  if (strcmp(state, want) != 0) fprintf(stderr, "state %s, wanted %s\n", state, want);
  return strcmp(state, want) == 0;
}

/* Seven rows in rowsets of three: 3, 3, then 1 with two SQL_ROW_NOROW,
 * then SQL_NO_DATA; column-wise, then row-wise with a bind offset. */
static void rowsets(void) {
  SQLHSTMT stmt = new_statement();
  const char *sql =
      "VALUES (1, 'a'), (2, 'bb'), (3, 'ccc'), (4, 'd'), (5, 'e'), (6, 'f'), (7, 'g')";
  SQLINTEGER numbers[3];
  SQLLEN number_ind[3], text_ind[3];
  char texts[3][8];
  SQLUSMALLINT status[3];
  /* 99 is no possible count for a rowset of three, so a count that was not written fails the first
     comparison. */
  SQLULEN fetched = 99;
  /* The rowset size must match the arrays below: a fetch writes up to three elements of numbers,
     texts and their indicators, and three status words. */
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)3, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS) == SQL_SUCCESS);
  /* With column-wise binding the step from row to row is the element's size. A fixed-size C type
     implies it, hence length 0 here; for the text column the length passed, 8, is both the room
     for one value and the step to the next. */
  SQLBindCol(stmt, 1, SQL_C_SLONG, numbers, 0, number_ind);
  SQLBindCol(stmt, 2, SQL_C_CHAR, texts, sizeof texts[0], text_ind);
  static const SQLULEN want_fetched[] = {3, 3, 1};
  /* The number expected in the next row; it runs on across the rowsets from 1 to 7. */
  int next = 1;
  for (int set = 0; set < 3; set++) {
    /* The short last rowset still returns SQL_SUCCESS. That it holds one row shows only in fetched
       and in the status words. */
    CHECK(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0) == SQL_SUCCESS);
    CHECK(fetched == want_fetched[set]);
    for (SQLULEN i = 0; i < 3; i++) {
      if (i < fetched) {
        CHECK(status[i] == SQL_ROW_SUCCESS);
        CHECK(numbers[i] == next);
        /* Row n starts with the n-th letter, and the letter is repeated only in the first three
           rows. Row 3 is 'ccc' with length 3; row 5 is 'e' with length 1. */
        CHECK(texts[i][0] == "abcdefg"[next - 1] && text_ind[i] == (next <= 3 ? next : 1));
        next++;
      } else {
        CHECK(status[i] == SQL_ROW_NOROW);
      }
    }
  }
  CHECK(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0) == SQL_NO_DATA);
  /* Running off the end also writes the count: it falls from 1 to 0 instead of keeping the last
     rowset's value. */
  CHECK(fetched == 0);
  /* Closing the cursor lets the statement be executed again, but attributes and bindings stay.
     That is why the second half sets the row size, status pointer and bindings anew, and why
     fetched goes on being written. */
  SQLCloseCursor(stmt);

  /* Row-wise into structs, shifted by a bind offset; SQLFetch takes the
   * rowset size too. */
  struct row {
    SQLINTEGER number;
    SQLLEN number_ind;
    char text[8];
    SQLLEN text_ind;
  } rows[4 + 2];
  /* Zeroed so that the check on rows[0] and rows[1] can show that nothing was written in front of
     the offset. */
  memset(rows, 0, sizeof rows);
  /* The offset is in bytes and is added to the bound data and indicator addresses alike. The
     bindings name rows[0], so with two structs of offset the first row lands in rows[2] and the
     fourth in rows[5], the last element. The driver is given the variable's address, so it has to
     outlive the fetch. */
  SQLULEN offset = 2 * sizeof(struct row);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)4, 0);
  /* The status array has three elements and the rowset now has four, so the old pointer must go
     before the next fetch or a status would be written past its end. */
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, NULL, 0);
  /* A nonzero bind type is the step in bytes between rows, used for data and indicators both; the
     buffer length of the text column then means only the room for one value. */
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)sizeof(struct row), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0);
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS) == SQL_SUCCESS);
  /* These replace the column-wise bindings before the first fetch. The old arrays hold three rows,
     and the struct-sized step would run far outside them. */
  SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].number, 0, &rows[0].number_ind);
  SQLBindCol(stmt, 2, SQL_C_CHAR, rows[0].text, sizeof rows[0].text, &rows[0].text_ind);
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  CHECK(fetched == 4);
  CHECK(rows[0].number == 0 && rows[1].number == 0);
  /* Row i of the rowset carries number i + 1 and stands at index 2 + i, so numbers 1 to 4 are in
     rows[2] to rows[5]. */
  for (int i = 0; i < 4; i++) CHECK(rows[2 + i].number == i + 1);
  CHECK(strcmp(rows[2 + 2].text, "ccc") == 0 && rows[2 + 2].text_ind == 3);

  /* Only the next rowset of a forward-only cursor. */
  CHECK(SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0) == SQL_ERROR);
  /* HY106 is ODBC's state for a fetch type out of range, here a backward move on a forward-only
     cursor. */
  CHECK(has_state(SQL_HANDLE_STMT, stmt, "HY106"));
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Four parameter sets, one of which fails: its status is SQL_PARAM_ERROR,
 * the others' rows come back in order in one result. Then row-wise
 * parameters with one set ignored, and rows packed without padding. */
static void parameter_arrays(void) {
  SQLHSTMT stmt = new_statement();
  /* The divisors of 10 / ?: 10 / 1 = 10, 10 / 0 fails, 10 / 5 = 2 and 10 / 2 = 5. The failing set
     stands between good ones, so the test also shows that execution goes on after it. */
  SQLINTEGER values[4] = {1, 0, 5, 2};
  SQLLEN ind[4] = {0, 0, 0, 0};
  SQLUSMALLINT status[4];
  SQLULEN processed = 0;
  /* The size counts elements of values, ind and status together; the three arrays must be at least
     this long when the statement is executed. */
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)4, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, status, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
  CHECK(SQLPrepare(stmt, (SQLCHAR *)"SELECT 10 / ?", SQL_NTS) == SQL_SUCCESS);
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0, ind);
  /* One bad set among good ones makes the whole call SQL_SUCCESS_WITH_INFO, not SQL_ERROR. The
     failed set still counts as processed, so the count is 4 and the status array tells which one
     failed. */
  CHECK(SQLExecute(stmt) == SQL_SUCCESS_WITH_INFO);
  CHECK(processed == 4);
  CHECK(status[0] == SQL_PARAM_SUCCESS && status[1] == SQL_PARAM_ERROR &&
        status[2] == SQL_PARAM_SUCCESS && status[3] == SQL_PARAM_SUCCESS);
  /* 22012 is division by zero, raised by the second set. It has to be read here, before the
     fetches replace the diagnostics. */
  CHECK(has_state(SQL_HANDLE_STMT, stmt, "22012"));
  /* The failed set leaves no row and no gap: the row after 10 is the third set's 2. */
  static const SQLINTEGER want[] = {10, 2, 5};
  for (int i = 0; i < 3; i++) {
    SQLINTEGER got = -1;
    CHECK(SQLFetch(stmt) == SQL_SUCCESS);
    CHECK(SQLGetData(stmt, 1, SQL_C_SLONG, &got, 0, NULL) == SQL_SUCCESS && got == want[i]);
  }
  CHECK(SQLFetch(stmt) == SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);

  stmt = new_statement();
  /* One parameter set per struct. In the third set a_ind is SQL_NULL_DATA, which makes the marker
     NULL whatever value a holds, while its text is still sent. */
  struct set {
    SQLINTEGER a;
    SQLLEN a_ind;
    char b[8];
    SQLLEN b_ind;
  } sets[3] = {{1, 0, "x", SQL_NTS}, {2, 0, "yy", SQL_NTS}, {3, SQL_NULL_DATA, "zzz", SQL_NTS}};
  /* Read at execution, one word for each set; the second set is skipped without its values being
     used. */
  SQLUSMALLINT operation[3] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED};
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
  /* Only the addresses in sets[0] are bound below. The struct's size is the step that leads from
     them to the values and indicators of the later sets. */
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)sizeof(struct set), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operation, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, status, 0);
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sets[0].a, 0,
                   &sets[0].a_ind);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, sets[0].b,
                   sizeof sets[0].b, &sets[0].b_ind);
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)"SELECT ?, {fn CONCAT(?, '!')}", SQL_NTS) == SQL_SUCCESS);
  /* A skipped set reports SQL_PARAM_UNUSED, which sets it apart from one that ran and from one
     that failed. */
  CHECK(status[0] == SQL_PARAM_SUCCESS && status[1] == SQL_PARAM_UNUSED &&
        status[2] == SQL_PARAM_SUCCESS);
  SQLINTEGER a = 0;
  SQLLEN a_ind = 0;
  char b[16];
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  SQLGetData(stmt, 1, SQL_C_SLONG, &a, 0, &a_ind);
  SQLGetData(stmt, 2, SQL_C_CHAR, b, sizeof b, NULL);
  CHECK(a == 1 && strcmp(b, "x!") == 0);
  /* The second row comes from the third set, as the skipped one gives no row. Its number is NULL,
     so a_ind is what counts; the text is 'zzz' with '!' added. */
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  SQLGetData(stmt, 1, SQL_C_SLONG, &a, 0, &a_ind);
  SQLGetData(stmt, 2, SQL_C_CHAR, b, sizeof b, NULL);
  CHECK(a_ind == SQL_NULL_DATA && strcmp(b, "zzz!") == 0);
  CHECK(SQLFetch(stmt) == SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);

  /* Rows packed without padding, as some clients lay them out: every word
   * stands at an odd address, and is read all the same. */
  stmt = new_statement();
#pragma pack(push, 1)
  /* Under pack(1) the single pad byte moves n to offset 1, and the members after it follow without
     gaps, so they lose their natural alignment. */
  struct packed {
    char pad;
    SQLINTEGER n;
    SQLLEN n_ind;
    SQLWCHAR w[4];
    SQLLEN w_ind;
  } packed[2];
#pragma pack(pop)
  memset(packed, 0, sizeof packed);
  /* Values are built in ordinary locals and copied in as bytes, so filling the structs does not
     depend on their alignment. */
  for (int i = 0; i < 2; i++) {
    SQLINTEGER n = 7 + i;
    /* Indicators for character data count bytes, not characters: two characters times the size of
       SQLWCHAR. */
    SQLLEN n_ind = 0, w_ind = 2 * (SQLLEN)sizeof(SQLWCHAR);
    /* The first set is 7 with "hi", the second 8 with "hj". The differing last letter shows that
       the step between packed sets is right for the text too. */
    SQLWCHAR w[4] = {'h', (SQLWCHAR)('i' + i), 0, 0};
    memcpy(&packed[i].n, &n, sizeof n);
    memcpy(&packed[i].n_ind, &n_ind, sizeof n_ind);
    memcpy(packed[i].w, w, sizeof w);
    memcpy(&packed[i].w_ind, &w_ind, sizeof w_ind);
  }
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)sizeof(struct packed), 0);
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &packed[0].n, 0,
                   &packed[0].n_ind);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 4, 0, packed[0].w,
                   sizeof packed[0].w, &packed[0].w_ind);
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)"SELECT ?, ?", SQL_NTS) == SQL_SUCCESS);
  for (int i = 0; i < 2; i++) {
    SQLINTEGER got = 0;
    char text[8] = "";
    CHECK(SQLFetch(stmt) == SQL_SUCCESS);
    SQLGetData(stmt, 1, SQL_C_SLONG, &got, 0, NULL);
    SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, NULL);
    /* The parameter went in as wide characters and is read back as narrow ones, so this also
       covers the conversion and the byte count in w_ind. */
    CHECK(got == 7 + i && text[0] == 'h' && text[1] == 'i' + i && text[2] == '\0');
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Values sent at execution time: a 70,000-byte text in uneven pieces, a
 * binary, and a NULL; other calls are refused while values are awaited,
 * and SQLCancel ends the wait. */
static void data_at_execution(void) {
  SQLHSTMT stmt = new_statement();
  /* More than 65,535, so a length held in 16 bits would come back as 4,464 and fail the
     comparison. */
  enum { LONG = 70000 };
  char *text = malloc(LONG + 1);
  /* Steps of seven letters (a, h, o, v, c, ...) repeat only after 26 bytes, so a piece that is
     lost, doubled or out of order generally shows in the memcmp at the end. */
  for (int i = 0; i < LONG; i++) text[i] = (char)('a' + (i * 7) % 26);
  text[LONG] = '\0';
  /* The indicators mark the parameters as sent later. The first also announces its total length,
     encoded by the macro as a negative number; the other two announce none. They are read at each
     SQLExecute, so the array must stay in place through both rounds. */
  SQLLEN at_exec[3] = {SQL_LEN_DATA_AT_EXEC(LONG), SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
  CHECK(SQLPrepare(stmt, (SQLCHAR *)"SELECT ?, ?, ?", SQL_NTS) == SQL_SUCCESS);
  /* The value pointers 1, 2 and 3 are not addresses. For a parameter sent later, the pointer is a
     token that SQLParamData hands back to say which value is wanted next. */
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, LONG, 0, (SQLPOINTER)1, 0,
                   &at_exec[0]);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 4, 0, (SQLPOINTER)2, 0,
                   &at_exec[1]);
  SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 4, 0, (SQLPOINTER)3, 0,
                   &at_exec[2]);
  /* The same prepared statement and bindings run twice. Round 0 is cancelled while the first value
     is awaited; round 1 sends everything, which also shows that the cancelled round left nothing
     behind. */
  for (int round = 0; round < 2; round++) {
    CHECK(SQLExecute(stmt) == SQL_NEED_DATA);
    SQLPOINTER token = NULL;
    CHECK(SQLParamData(stmt, &token) == SQL_NEED_DATA);
    CHECK(token == (SQLPOINTER)1);
    if (round == 0) {
      /* Only the data calls while a value is awaited; SQLCancel ends it. */
      CHECK(SQLFetch(stmt) == SQL_ERROR);
      /* HY010 is the function sequence error: a fetch cannot come between SQLExecute and the end
         of the data. */
      CHECK(has_state(SQL_HANDLE_STMT, stmt, "HY010"));
      CHECK(SQLCancel(stmt) == SQL_SUCCESS);
      /* With the wait over there is no parameter to take data, so the same call that works in
         round 1 is refused here. */
      CHECK(SQLPutData(stmt, "x", 1) == SQL_ERROR);
      continue;
    }
    /* Pieces grow as 1, 4, 13, 40, 121 and so on up to 29,524. These ten add up to 44,281, and the
       eleventh is cut from 88,573 to the 25,719 bytes that remain, so sent ends exactly at 70,000. */
    size_t sent = 0, piece = 1;
    while (sent < LONG) {
      size_t n = piece < LONG - sent ? piece : LONG - sent;
      CHECK(SQLPutData(stmt, text + sent, (SQLLEN)n) == SQL_SUCCESS);
      sent += n;
      piece = piece * 3 + 1;
    }
    /* This call closes the first parameter and names the second; there is no separate call to end
       a value. */
    CHECK(SQLParamData(stmt, &token) == SQL_NEED_DATA && token == (SQLPOINTER)2);
    /* Two pieces make one four-byte value. The second begins with a zero byte, so the explicit
       lengths decide where the data ends, not a terminator. */
    CHECK(SQLPutData(stmt, "\x01\x02", 2) == SQL_SUCCESS);
    CHECK(SQLPutData(stmt, "\x00\xff", 2) == SQL_SUCCESS);
    CHECK(SQLParamData(stmt, &token) == SQL_NEED_DATA && token == (SQLPOINTER)3);
    /* A NULL is sent as one call with SQL_NULL_DATA in place of a length, and no data pointer. */
    CHECK(SQLPutData(stmt, NULL, SQL_NULL_DATA) == SQL_SUCCESS);
    /* With no parameter left, this call runs the statement and returns what SQLExecute would have
       returned. */
    CHECK(SQL_SUCCEEDED(SQLParamData(stmt, &token)));
  }
  /* The row of round 1; the cancelled round gave none. */
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  char *got = malloc(LONG + 1);
  SQLLEN length = 0;
  /* The extra byte is for the terminator, which length does not count. Plain SQL_SUCCESS means
     that nothing was cut. */
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, got, LONG + 1, &length) == SQL_SUCCESS);
  CHECK(length == LONG && memcmp(got, text, LONG) == 0);
  unsigned char bytes[8];
  CHECK(SQLGetData(stmt, 2, SQL_C_BINARY, bytes, sizeof bytes, &length) == SQL_SUCCESS);
  CHECK(length == 4 && memcmp(bytes, "\x01\x02\x00\xff", 4) == 0);
  /* got is used again with a stated size of 8. A NULL is reported through length, so the buffer's
     content is not looked at. */
  CHECK(SQLGetData(stmt, 3, SQL_C_CHAR, got, 8, &length) == SQL_SUCCESS);
  CHECK(length == SQL_NULL_DATA);
  free(got);
  free(text);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Markers are described (bound type, or a text when unbound), and result
 * columns are known after SQLPrepare although the statement has markers. */
static void describe_before_execute(void) {
  SQLHSTMT stmt = new_statement();
  CHECK(SQLPrepare(stmt, (SQLCHAR *)"SELECT ? AS a, 1 + 1 AS b, 'xyz' AS c", SQL_NTS) ==
        SQL_SUCCESS);
  /* Start values that differ from the expected answers, so a call that leaves its output alone
     does not pass unseen. */
  SQLSMALLINT type = 0, digits = -1, nullable = -1, count = 0;
  SQLULEN size = 0;
  CHECK(SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable) == SQL_SUCCESS);
  CHECK(type == SQL_VARCHAR && size > 0 && nullable == SQL_NULLABLE);
  /* The statement has one marker, so number 2 is out of range and gives 07009, the invalid
     descriptor index. */
  CHECK(SQLDescribeParam(stmt, 2, &type, &size, &digits, &nullable) == SQL_ERROR);
  CHECK(has_state(SQL_HANDLE_STMT, stmt, "07009"));
  SQLINTEGER x = 41;
  /* The binding changes what the marker is described as, from a text to SQL_INTEGER, without a new
     SQLPrepare. The address of x is kept and its value read at SQLExecute; a NULL indicator
     pointer means that the value is not NULL. */
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &x, 0, NULL);
  CHECK(SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable) == SQL_SUCCESS);
  CHECK(type == SQL_INTEGER);

  /* Asked before SQLExecute, so count, name and type have to come from the prepared text. */
  CHECK(SQLNumResultCols(stmt, &count) == SQL_SUCCESS && count == 3);
  char name[32];
  SQLSMALLINT name_length;
  CHECK(SQLDescribeCol(stmt, 2, (SQLCHAR *)name, sizeof name, &name_length, &type, &size, &digits,
                       &nullable) == SQL_SUCCESS);
  CHECK(strcmp(name, "b") == 0 && type == SQL_INTEGER);
  /* The statement is not executed by being described (the driver manager
   * answers the fetch itself: the statement is only prepared). */
  CHECK(SQLFetch(stmt) == SQL_ERROR);
  CHECK(has_state(SQL_HANDLE_STMT, stmt, "HY010"));
  CHECK(SQLExecute(stmt) == SQL_SUCCESS);
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  SQLINTEGER got = 0;
  /* Column a is the marker itself, so it returns the bound 41. */
  CHECK(SQLGetData(stmt, 1, SQL_C_SLONG, &got, 0, NULL) == SQL_SUCCESS && got == 41);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* What the evaluator's results say of themselves. SQLRowCount is the rows
 * of a result: every set's for an array of parameters, and the driver's own
 * catalog results' too. An array's column is as wide as the widest row of
 * any set, not of the last one. A column that depends on a marker is
 * described before SQLExecute as long as a marker's text, afterwards as the
 * execution's values. The data source stores nothing: read-only, no
 * transactions. */
static void evaluator_results(void) {
  SQLHSTMT stmt = new_statement();
  /* Neither a real count nor -1, which ODBC uses for an unknown one, so an unwritten count is
     noticed. */
  SQLLEN rows = -2;
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)"VALUES (1), (2), (3)", SQL_NTS) == SQL_SUCCESS);
  CHECK(SQLRowCount(stmt, &rows) == SQL_SUCCESS && rows == 3);
  /* SQL_CLOSE ends the result and keeps the statement, which the rest of this function reuses. */
  SQLFreeStmt(stmt, SQL_CLOSE);

  char texts[3][8] = {"abcdef", "a", "abc"};
  SQLLEN ind[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, texts, sizeof texts[0],
                   ind);
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)"VALUES ('x' || ?), ('y')", SQL_NTS) == SQL_SUCCESS);
  /* Each of the three sets yields two rows, the joined text and 'y', so the count is 3 * 2 = 6. */
  CHECK(SQLRowCount(stmt, &rows) == SQL_SUCCESS && rows == 6);
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
  CHECK(SQLDescribeCol(stmt, 1, NULL, 0, NULL, &type, &size, NULL, NULL) == SQL_SUCCESS);
  /* The widest row comes from the first set: 'x' and the six letters of "abcdef" make 7. The last
     set alone would give 4, from "xabc". */
  CHECK(type == SQL_VARCHAR && size == 7);
  /* Rows come set by set, and within a set in the order of the VALUES list. */
  static const char *const want[] = {"xabcdef", "y", "xa", "y", "xabc", "y"};
  for (int i = 0; i < 6; i++) {
    char got[16] = "";
    CHECK(SQLFetch(stmt) == SQL_SUCCESS);
    CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, got, sizeof got, NULL) == SQL_SUCCESS &&
          strcmp(got, want[i]) == 0);
  }
  CHECK(SQLFetch(stmt) == SQL_NO_DATA);
  SQLFreeStmt(stmt, SQL_CLOSE);
  /* Closing the cursor does not drop parameter bindings, and neither call resets the set size.
     Left at 3, the next execution would read cd and four as arrays of three. */
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);

  CHECK(SQLPrepare(stmt, (SQLCHAR *)"SELECT 'ab' || ? AS t, ? + 1 AS n", SQL_NTS) == SQL_SUCCESS);
  CHECK(SQLDescribeCol(stmt, 1, NULL, 0, NULL, &type, &size, NULL, NULL) == SQL_SUCCESS);
  /* Before execution the marker has no value, so the length reported is the limit for a marker's
     text; the two letters of 'ab' are not added to it. */
  CHECK(type == SQL_VARCHAR && size == 65536);
  CHECK(SQLDescribeCol(stmt, 2, NULL, 0, NULL, &type, NULL, NULL, NULL) == SQL_SUCCESS);
  CHECK(type == SQL_INTEGER);
  char cd[3] = "cd";
  SQLINTEGER four = 4, n = 0;
  /* With a NULL indicator pointer, character data is taken as ending at its terminator, so the
     value is the two letters "cd". */
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 2, 0, cd, sizeof cd, NULL);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &four, 0, NULL);
  CHECK(SQLExecute(stmt) == SQL_SUCCESS);
  CHECK(SQLDescribeCol(stmt, 1, NULL, 0, NULL, &type, &size, NULL, NULL) == SQL_SUCCESS);
  /* The same column after execution: the actual text 'abcd' has length 4 in place of 65,536. */
  CHECK(type == SQL_VARCHAR && size == 4);
  char t[8] = "";
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  SQLGetData(stmt, 1, SQL_C_CHAR, t, sizeof t, NULL);
  SQLGetData(stmt, 2, SQL_C_SLONG, &n, 0, NULL);
  CHECK(strcmp(t, "abcd") == 0 && n == 5);
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);

  CHECK(SQLTables(stmt, NULL, 0, NULL, 0, NULL, 0, NULL, 0) == SQL_SUCCESS);
  CHECK(SQLRowCount(stmt, &rows) == SQL_SUCCESS && rows == 0);
  SQLFreeStmt(stmt, SQL_CLOSE);
  CHECK(SQLGetTypeInfo(stmt, SQL_ALL_TYPES) == SQL_SUCCESS);
  /* Counts the rows by fetching them and compares that with SQLRowCount. Requiring more than zero
     keeps two empty answers from agreeing. */
  SQLLEN types = 0;
  while (SQLFetch(stmt) == SQL_SUCCESS) types++;
  CHECK(SQLRowCount(stmt, &rows) == SQL_SUCCESS && rows == types && types > 0);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);

  /* 99 is not the expected SQL_TC_NONE, which is zero, so an output left unwritten fails. */
  SQLUSMALLINT capable = 99;
  CHECK(SQLGetInfo(dbc, SQL_TXN_CAPABLE, &capable, sizeof capable, NULL) == SQL_SUCCESS);
  CHECK(capable == SQL_TC_NONE);
  char read_only[4] = "";
  CHECK(SQLGetInfo(dbc, SQL_DATA_SOURCE_READ_ONLY, read_only, sizeof read_only, NULL) ==
        SQL_SUCCESS);
  CHECK(strcmp(read_only, "Y") == 0);
}

/* The implicit descriptors are views of the bindings and columns. */
static void descriptors(void) {
  SQLHSTMT stmt = new_statement();
  SQLHDESC ard = NULL, apd = NULL, ird = NULL, ipd = NULL;
  /* These four handles belong to the statement and go with it, so the function does not free them. */
  CHECK(SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, NULL) == SQL_SUCCESS);
  SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, NULL);
  SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, NULL);
  SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL);
  CHECK(ard && apd && ird && ipd && ard != apd && ird != ipd);

  /* SQLBindCol's binding is the ARD record. */
  SQLINTEGER number = 0;
  SQLLEN number_ind = 0;
  SQLBindCol(stmt, 1, SQL_C_SLONG, &number, 0, &number_ind);
  SQLPOINTER p = NULL;
  SQLSMALLINT small = 0;
  /* The field returns the bound address itself, not the data there, which is why p is compared
     with &number. */
  CHECK(SQLGetDescField(ard, 1, SQL_DESC_DATA_PTR, &p, 0, NULL) == SQL_SUCCESS && p == &number);
  CHECK(SQLGetDescField(ard, 1, SQL_DESC_CONCISE_TYPE, &small, 0, NULL) == SQL_SUCCESS &&
        small == SQL_C_SLONG);
  /* Record 0 is the header; its count is the highest bound column, 1 at this point and 2 once the
     second column is bound below. */
  CHECK(SQLGetDescField(ard, 0, SQL_DESC_COUNT, &small, 0, NULL) == SQL_SUCCESS && small == 1);

  /* A column bound through the descriptor fills like a bound one. */
  char text[16];
  SQLLEN text_ind = 0;
  /* The order matters: the type and length come first and SQL_DESC_DATA_PTR last, because it is
     the data pointer that binds the column. By ODBC's rules, changing a field such as the type
     afterwards would unbind the record again. */
  CHECK(SQLSetDescField(ard, 2, SQL_DESC_CONCISE_TYPE, (SQLPOINTER)SQL_C_CHAR, 0) == SQL_SUCCESS);
  CHECK(SQLSetDescField(ard, 2, SQL_DESC_OCTET_LENGTH, (SQLPOINTER)sizeof text, 0) == SQL_SUCCESS);
  CHECK(SQLSetDescField(ard, 2, SQL_DESC_INDICATOR_PTR, &text_ind, 0) == SQL_SUCCESS);
  CHECK(SQLSetDescField(ard, 2, SQL_DESC_DATA_PTR, text, 0) == SQL_SUCCESS);
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)"SELECT 7 AS seven, 'seven' AS word", SQL_NTS) ==
        SQL_SUCCESS);
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  /* One fetch fills the column bound by SQLBindCol and the one bound by descriptor fields.
     text_ind receives the length of "seven", 5, through the indicator pointer. */
  CHECK(number == 7 && strcmp(text, "seven") == 0 && text_ind == 5);

  /* The IRD answers as SQLDescribeCol does; it cannot be changed. */
  char name[32];
  SQLINTEGER length = 0;
  CHECK(SQLGetDescField(ird, 2, SQL_DESC_NAME, name, sizeof name, &length) == SQL_SUCCESS);
  CHECK(strcmp(name, "word") == 0 && length == 4);
  /* The IRD's count is the number of result columns; it agrees with the ARD's here only because
     both columns are bound. */
  CHECK(SQLGetDescField(ird, 0, SQL_DESC_COUNT, &small, 0, NULL) == SQL_SUCCESS && small == 2);
  SQLSMALLINT type = 0, sub = 0, precision = 0, scale = 0, nullable = 0, name_length = 0;
  SQLLEN octets = 0;
  CHECK(SQLGetDescRec(ird, 1, (SQLCHAR *)name, sizeof name, &name_length, &type, &sub, &octets,
                      &precision, &scale, &nullable) == SQL_SUCCESS);
  CHECK(strcmp(name, "seven") == 0 && type == SQL_INTEGER);
  CHECK(SQLSetDescField(ird, 1, SQL_DESC_CONCISE_TYPE, (SQLPOINTER)SQL_C_CHAR, 0) == SQL_ERROR);
  /* HY016 is ODBC's state for an attempt to modify an implementation row descriptor. */
  CHECK(has_state(SQL_HANDLE_DESC, ird, "HY016"));
  /* Record 3 lies above the ARD's count of 2, and that is reported as SQL_NO_DATA, not as an
     error. */
  CHECK(SQLGetDescField(ard, 3, SQL_DESC_DATA_PTR, &p, 0, NULL) == SQL_NO_DATA);
  SQLCloseCursor(stmt);

  /* SQLBindParameter's binding is an APD and an IPD record; an array size
   * set on the APD is SQL_ATTR_PARAMSET_SIZE. */
  SQLINTEGER x = 5;
  /* The C type and the SQL type differ on purpose of the checks below: the APD must answer
     SQL_C_SLONG and the IPD SQL_NUMERIC with scale 3, so a mix-up of the two records would show. */
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_NUMERIC, 12, 3, &x, 0, NULL);
  CHECK(SQLGetDescField(apd, 1, SQL_DESC_CONCISE_TYPE, &small, 0, NULL) == SQL_SUCCESS &&
        small == SQL_C_SLONG);
  CHECK(SQLGetDescField(ipd, 1, SQL_DESC_CONCISE_TYPE, &small, 0, NULL) == SQL_SUCCESS &&
        small == SQL_NUMERIC);
  CHECK(SQLGetDescField(ipd, 1, SQL_DESC_SCALE, &small, 0, NULL) == SQL_SUCCESS && small == 3);
  CHECK(SQLSetDescField(apd, 0, SQL_DESC_ARRAY_SIZE, (SQLPOINTER)6, 0) == SQL_SUCCESS);
  SQLULEN paramset = 0;
  SQLGetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, &paramset, 0, NULL);
  CHECK(paramset == 6);
  /* Back to one set, as x holds a single value and could not serve six. */
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);

  /* Copying an ARD gives another statement the same buffers. */
  SQLHSTMT other = new_statement();
  SQLHDESC other_ard = NULL;
  SQLGetStmtAttr(other, SQL_ATTR_APP_ROW_DESC, &other_ard, 0, NULL);
  /* The copy takes over the buffer addresses, not their contents. Both statements then write to
     the same locals of this function, which must outlive the fetches of either. */
  CHECK(SQLCopyDesc(ard, other_ard) == SQL_SUCCESS);
  /* Clears what the first statement's fetch left, so that 9 and "nine" can only come from the
     fetch on the other statement. */
  number = 0;
  text[0] = '\0';
  CHECK(SQLExecDirect(other, (SQLCHAR *)"SELECT 9, 'nine'", SQL_NTS) == SQL_SUCCESS);
  CHECK(SQLFetch(other) == SQL_SUCCESS);
  CHECK(number == 9 && strcmp(text, "nine") == 0);
  SQLFreeHandle(SQL_HANDLE_STMT, other);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Every settable statement attribute reads back what was set; MAX_ROWS
 * limits the rows a result gives. */
static void statement_attributes(void) {
  SQLHSTMT stmt = new_statement();
  /* Pairs set and read back in order on one statement. The values stay in force after the loop,
     and the MAX_ROWS of 2 is relied on at the end of the function. */
  static const struct {
    SQLINTEGER attribute;
    SQLULEN value;
  } cases[] = {
      {SQL_ATTR_QUERY_TIMEOUT, 30},
      {SQL_ATTR_MAX_LENGTH, 4096},
      {SQL_ATTR_MAX_ROWS, 2},
      {SQL_ATTR_ROW_ARRAY_SIZE, 1},
      {SQL_ATTR_PARAMSET_SIZE, 1},
      {SQL_ATTR_NOSCAN, SQL_NOSCAN_ON},
      {SQL_ATTR_METADATA_ID, SQL_TRUE},
      {SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN},
      {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY},
      {SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    CHECK(SQLSetStmtAttr(stmt, cases[i].attribute, (SQLPOINTER)cases[i].value, 0) == SQL_SUCCESS);
    /* A value that no case uses, so an answer that was not written cannot match. */
    SQLULEN got = 12345;
    CHECK(SQLGetStmtAttr(stmt, cases[i].attribute, &got, 0, NULL) == SQL_SUCCESS);
    if (got != cases[i].value)
      fprintf(stderr, "statement attribute %d: set %lu, read %lu\n", (int)cases[i].attribute,
              (unsigned long)cases[i].value, (unsigned long)got);
    CHECK(got == cases[i].value);
  }
  /* A value the driver cannot keep: 01S02 and the value it uses. */
  CHECK(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0) ==
        SQL_SUCCESS_WITH_INFO);
  CHECK(has_state(SQL_HANDLE_STMT, stmt, "01S02"));
  SQLULEN got = 0;
  SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &got, 0, NULL);
  /* The request for a static cursor was replaced, not refused, so the attribute reads as
     forward-only. */
  CHECK(got == SQL_CURSOR_FORWARD_ONLY);
  CHECK(SQLSetStmtAttr(stmt, 99999, (SQLPOINTER)1, 0) == SQL_ERROR);
  /* HY092 marks an attribute identifier that is not known, as opposed to a bad value for a known
     one. */
  CHECK(has_state(SQL_HANDLE_STMT, stmt, "HY092"));

  /* Four rows are on offer, but the MAX_ROWS of 2 set in the loop ends the result after the second
     fetch. */
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)"VALUES (1), (2), (3), (4)", SQL_NTS) == SQL_SUCCESS);
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  CHECK(SQLFetch(stmt) == SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Both privilege catalogs succeed with an empty result that still has ODBC's full shape: seven
   columns for tables, and eight for columns, which adds the column's name. An application can thus
   bind and fetch as usual and simply finds no rows. */
static void privileges(void) {
  SQLHSTMT stmt = new_statement();
  SQLSMALLINT columns = 0;
  CHECK(SQLTablePrivileges(stmt, NULL, 0, NULL, 0, (SQLCHAR *)"%", SQL_NTS) == SQL_SUCCESS);
  CHECK(SQLNumResultCols(stmt, &columns) == SQL_SUCCESS && columns == 7);
  CHECK(SQLFetch(stmt) == SQL_NO_DATA);
  /* The open result has to be closed before the statement can take the second catalog call. */
  SQLCloseCursor(stmt);
  CHECK(SQLColumnPrivileges(stmt, NULL, 0, NULL, 0, (SQLCHAR *)"t", SQL_NTS, (SQLCHAR *)"%",
                            SQL_NTS) == SQL_SUCCESS);
  CHECK(SQLNumResultCols(stmt, &columns) == SQL_SUCCESS && columns == 8);
  CHECK(SQLFetch(stmt) == SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Reads an entry point of lib into a function pointer (ISO C has no cast
 * between the two kinds of pointer). */
static void load(void *lib, const char *name, void *fn, size_t size) {
  void *p = dlsym(lib, name);
  /* The caller would otherwise go on to call through a null pointer, so a missing entry point ends
     the program here instead of counting as a failed check. */
  if (p == NULL) {
    fprintf(stderr, "%s not exported\n", name);
    exit(1);
  }
  /* size is that of the caller's function pointer and must not exceed that of p, since the bytes
     are read from p itself. */
  memcpy(fn, &p, size);
}

/* The driver's own SQLGetFunctions (called without the driver manager,
 * which answers for itself) says TRUE exactly for the entry points the
 * driver exports. */
static void functions_match_exports(const char *driver_path) {
  /* Pairs the exported name with the id that SQLGetFunctions knows it by. An entry is useful
     whether or not the driver has the function, since the loop below compares the two answers and
     does not demand that either be true. */
  static const struct {
    const char *name;
    SQLUSMALLINT id;
  } api[] = {
      {"SQLAllocHandle", SQL_API_SQLALLOCHANDLE},
      {"SQLBindCol", SQL_API_SQLBINDCOL},
      {"SQLBindParameter", SQL_API_SQLBINDPARAMETER},
      {"SQLBrowseConnect", SQL_API_SQLBROWSECONNECT},
      {"SQLBulkOperations", SQL_API_SQLBULKOPERATIONS},
      {"SQLCancel", SQL_API_SQLCANCEL},
      {"SQLCloseCursor", SQL_API_SQLCLOSECURSOR},
      {"SQLColAttribute", SQL_API_SQLCOLATTRIBUTE},
      {"SQLColumnPrivileges", SQL_API_SQLCOLUMNPRIVILEGES},
      {"SQLColumns", SQL_API_SQLCOLUMNS},
      {"SQLConnect", SQL_API_SQLCONNECT},
      {"SQLCopyDesc", SQL_API_SQLCOPYDESC},
      {"SQLDescribeCol", SQL_API_SQLDESCRIBECOL},
      {"SQLDescribeParam", SQL_API_SQLDESCRIBEPARAM},
      {"SQLDisconnect", SQL_API_SQLDISCONNECT},
      {"SQLDriverConnect", SQL_API_SQLDRIVERCONNECT},
      {"SQLEndTran", SQL_API_SQLENDTRAN},
      {"SQLExecDirect", SQL_API_SQLEXECDIRECT},
      {"SQLExecute", SQL_API_SQLEXECUTE},
      {"SQLExtendedFetch", SQL_API_SQLEXTENDEDFETCH},
      {"SQLFetch", SQL_API_SQLFETCH},
      {"SQLFetchScroll", SQL_API_SQLFETCHSCROLL},
      {"SQLForeignKeys", SQL_API_SQLFOREIGNKEYS},
      {"SQLFreeHandle", SQL_API_SQLFREEHANDLE},
      {"SQLFreeStmt", SQL_API_SQLFREESTMT},
      {"SQLGetConnectAttr", SQL_API_SQLGETCONNECTATTR},
      {"SQLGetCursorName", SQL_API_SQLGETCURSORNAME},
      {"SQLGetData", SQL_API_SQLGETDATA},
      {"SQLGetDescField", SQL_API_SQLGETDESCFIELD},
      {"SQLGetDescRec", SQL_API_SQLGETDESCREC},
      {"SQLGetDiagField", SQL_API_SQLGETDIAGFIELD},
      {"SQLGetDiagRec", SQL_API_SQLGETDIAGREC},
      {"SQLGetEnvAttr", SQL_API_SQLGETENVATTR},
      {"SQLGetFunctions", SQL_API_SQLGETFUNCTIONS},
      {"SQLGetInfo", SQL_API_SQLGETINFO},
      {"SQLGetStmtAttr", SQL_API_SQLGETSTMTATTR},
      {"SQLGetTypeInfo", SQL_API_SQLGETTYPEINFO},
      {"SQLMoreResults", SQL_API_SQLMORERESULTS},
      {"SQLNativeSql", SQL_API_SQLNATIVESQL},
      {"SQLNumParams", SQL_API_SQLNUMPARAMS},
      {"SQLNumResultCols", SQL_API_SQLNUMRESULTCOLS},
      {"SQLParamData", SQL_API_SQLPARAMDATA},
      {"SQLPrepare", SQL_API_SQLPREPARE},
      {"SQLPrimaryKeys", SQL_API_SQLPRIMARYKEYS},
      {"SQLProcedureColumns", SQL_API_SQLPROCEDURECOLUMNS},
      {"SQLProcedures", SQL_API_SQLPROCEDURES},
      {"SQLPutData", SQL_API_SQLPUTDATA},
      {"SQLRowCount", SQL_API_SQLROWCOUNT},
      {"SQLSetConnectAttr", SQL_API_SQLSETCONNECTATTR},
      {"SQLSetCursorName", SQL_API_SQLSETCURSORNAME},
      {"SQLSetDescField", SQL_API_SQLSETDESCFIELD},
      {"SQLSetDescRec", SQL_API_SQLSETDESCREC},
      {"SQLSetEnvAttr", SQL_API_SQLSETENVATTR},
      {"SQLSetPos", SQL_API_SQLSETPOS},
      {"SQLSetStmtAttr", SQL_API_SQLSETSTMTATTR},
      {"SQLSpecialColumns", SQL_API_SQLSPECIALCOLUMNS},
      {"SQLStatistics", SQL_API_SQLSTATISTICS},
      {"SQLTablePrivileges", SQL_API_SQLTABLEPRIVILEGES},
      {"SQLTables", SQL_API_SQLTABLES},
      /* The wide forms share their narrow forms' ids: each is exported
       * exactly when its narrow form is. */
      {"SQLBrowseConnectW", SQL_API_SQLBROWSECONNECT},
      {"SQLColAttributeW", SQL_API_SQLCOLATTRIBUTE},
      {"SQLColumnPrivilegesW", SQL_API_SQLCOLUMNPRIVILEGES},
      {"SQLColumnsW", SQL_API_SQLCOLUMNS},
      {"SQLConnectW", SQL_API_SQLCONNECT},
      {"SQLDescribeColW", SQL_API_SQLDESCRIBECOL},
      {"SQLDriverConnectW", SQL_API_SQLDRIVERCONNECT},
      {"SQLExecDirectW", SQL_API_SQLEXECDIRECT},
      {"SQLForeignKeysW", SQL_API_SQLFOREIGNKEYS},
      {"SQLGetConnectAttrW", SQL_API_SQLGETCONNECTATTR},
      {"SQLGetCursorNameW", SQL_API_SQLGETCURSORNAME},
      {"SQLGetDescFieldW", SQL_API_SQLGETDESCFIELD},
      {"SQLGetDescRecW", SQL_API_SQLGETDESCREC},
      {"SQLGetDiagFieldW", SQL_API_SQLGETDIAGFIELD},
      {"SQLGetDiagRecW", SQL_API_SQLGETDIAGREC},
      {"SQLGetInfoW", SQL_API_SQLGETINFO},
      {"SQLGetStmtAttrW", SQL_API_SQLGETSTMTATTR},
      {"SQLGetTypeInfoW", SQL_API_SQLGETTYPEINFO},
      {"SQLNativeSqlW", SQL_API_SQLNATIVESQL},
      {"SQLPrepareW", SQL_API_SQLPREPARE},
      {"SQLPrimaryKeysW", SQL_API_SQLPRIMARYKEYS},
      {"SQLProcedureColumnsW", SQL_API_SQLPROCEDURECOLUMNS},
      {"SQLProceduresW", SQL_API_SQLPROCEDURES},
      {"SQLSetConnectAttrW", SQL_API_SQLSETCONNECTATTR},
      {"SQLSetCursorNameW", SQL_API_SQLSETCURSORNAME},
      {"SQLSetDescFieldW", SQL_API_SQLSETDESCFIELD},
      {"SQLSetStmtAttrW", SQL_API_SQLSETSTMTATTR},
      {"SQLSpecialColumnsW", SQL_API_SQLSPECIALCOLUMNS},
      {"SQLStatisticsW", SQL_API_SQLSTATISTICS},
      {"SQLTablePrivilegesW", SQL_API_SQLTABLEPRIVILEGES},
      {"SQLTablesW", SQL_API_SQLTABLES},
  };
  /* RTLD_LOCAL keeps the driver's symbols out of the global scope, where the driver manager has
     functions of the same names. RTLD_NOW resolves function references at once, so an unresolved
     one fails here and not in the middle of the test. */
  void *lib = dlopen(driver_path, RTLD_NOW | RTLD_LOCAL);
  CHECK(lib != NULL);
  if (lib == NULL) return;
  /* dlsym gives untyped addresses, so nothing checks these types against the driver; they have to
     agree with the ODBC prototypes. */
  typedef SQLRETURN (*alloc_fn)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
  typedef SQLRETURN (*connect_fn)(SQLHDBC, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                                  SQLCHAR *, SQLSMALLINT);
  typedef SQLRETURN (*functions_fn)(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT *);
  typedef SQLRETURN (*free_fn)(SQLSMALLINT, SQLHANDLE);
  typedef SQLRETURN (*disconnect_fn)(SQLHDBC);
  alloc_fn alloc;
  load(lib, "SQLAllocHandle", &alloc, sizeof alloc);
  connect_fn connect;
  load(lib, "SQLConnect", &connect, sizeof connect);
  functions_fn functions;
  load(lib, "SQLGetFunctions", &functions, sizeof functions);
  free_fn release;
  load(lib, "SQLFreeHandle", &release, sizeof release);
  disconnect_fn disconnect;
  load(lib, "SQLDisconnect", &disconnect, sizeof disconnect);
  /* Handles made by the driver itself. They mean nothing to the driver manager, so they are used
     only through the pointers loaded above, not through the linked SQL functions. */
  SQLHANDLE e = NULL, c = NULL;
  alloc(SQL_HANDLE_ENV, NULL, &e);
  alloc(SQL_HANDLE_DBC, e, &c);
  CHECK(SQL_SUCCEEDED(connect(c, (SQLCHAR *)"qnodbc", SQL_NTS, NULL, 0, NULL, 0)));
  /* A bitmap with sixteen ids to a word, filled by one call that asks for all functions. */
  SQLUSMALLINT all[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
  CHECK(functions(c, SQL_API_ODBC3_ALL_FUNCTIONS, all) == SQL_SUCCESS);
  for (size_t i = 0; i < sizeof api / sizeof api[0]; i++) {
    int exported = dlsym(lib, api[i].name) != NULL;
    /* The upper bits of the id choose the word and the low four the bit: id 1001 is word 62, bit
       9, as 62 * 16 + 9 = 1001. */
    int said = (all[api[i].id >> 4] >> (api[i].id & 0xF)) & 1;
    /* Neither SQL_TRUE nor SQL_FALSE, so an answer that was not written differs from said and
       fails. */
    SQLUSMALLINT one = 2;
    functions(c, api[i].id, &one);
    if (exported != said || one != said)
      fprintf(stderr, "%s: exported %d, SQLGetFunctions says %d (alone %d)\n", api[i].name,
              exported, said, (int)one);
    /* Three answers must agree: the symbol table, the bitmap, and the question about this id
       alone. */
    CHECK(exported == said && one == said);
  }
  /* Taken down in reverse: connection closed, connection freed, environment freed. The library is
     unloaded last, because the function pointers lead into it. */
  disconnect(c);
  release(SQL_HANDLE_DBC, c);
  release(SQL_HANDLE_ENV, e);
  dlclose(lib);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: core DRIVER_PATH\n");
    return 2;
  }
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  /* The ODBC version has to be declared before a connection can be allocated from the environment. */
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  /* The tests below share this connection, so without it the program stops at once with status 1. */
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR *)"qnodbc", SQL_NTS, NULL, 0, NULL, 0))) {
    fprintf(stderr, "cannot connect\n");
    return 1;
  }
  /* Each of these tests makes and frees its own statements, so a test does not depend on what an
     earlier one left set. */
  rowsets();
  parameter_arrays();
  data_at_execution();
  describe_before_execute();
  evaluator_results();
  descriptors();
  statement_attributes();
  privileges();
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  /* Runs after the driver manager's handles are gone and loads the driver directly from the path
     on the command line. */
  functions_match_exports(argv[1]);
  if (failures) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  puts("core: all checks passed");
  return 0;
}
