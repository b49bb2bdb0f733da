/*
 * The evaluator as a back end (Backend=none, or no Backend setting): it runs
 * the parsed statement's rows of expressions (SELECT without FROM, VALUES)
 * with evaluate.c and hands each row out as value nodes, as any back end
 * does. It has no tables, so nothing to commit, no isolation level, no
 * outer joins and no catalog (the ODBC layer answers the catalog functions
 * with empty results of their shapes).
 *
 * A run evaluates every row at once: the rows of VALUES take their column's
 * common type, and the result is described from its values, each column as
 * wide as its widest row. Parameters of an array are run one set after
 * another and the ODBC layer gives all their rows as one result, described
 * once after the last set; so the description covers the rows of every run
 * since the statement was last described, and the first run after a
 * description starts afresh.
 */
#include <stdio.h>
#include <string.h>

#include "driver.h"

struct qn_bconn {
  mem_handle *memory; /* the connection's, and its statements' under it */
  int interrupted;    /* set by interrupt from any thread; read between rows */
};

struct qn_bstmt {
  qn_bconn *conn;
  mem_handle *memory; /* the statement's own handle */
  qs_query query;     /* the parsed statement: its rows and names are the ODBC layer's */
  /* The rows described: those of every run since the last description, in
   * runs of their own under kept. */
  mem_handle *kept;
  Value ***described;
  int32_t described_count, described_room;
  int description_given; /* describe was asked since the last run */
  int trial;             /* the rows described came with every parameter NULL */
  /* The last run's rows, which fetch hands out. */
  Value ***rows;
  int32_t row_count, next;
  int ran;
};

static SQLRETURN post(ErrorHeader *error, const char *state, const char *text) {
  return qs_post(error, state, "%s", text);
}

static SQLRETURN evaluator_connect(const qn_settings *settings, ErrorHeader *error,
                                   qn_bconn **out) {
  (void)settings;
  *out = NULL;
  mem_handle *memory = qn_mem_alloc_handle(NULL);
  qn_bconn *c = memory ? qn_mem_alloc(memory, sizeof *c) : NULL;
  if (c == NULL) {
    if (memory) qn_mem_release_handle(memory);
    return post(error, "HY001", "Memory allocation error");
  }
  memset(c, 0, sizeof *c);
  c->memory = memory;
  *out = c;
  return SQL_SUCCESS;
}

static void evaluator_disconnect(qn_bconn *conn) { qn_mem_release_handle(conn->memory); }

/* Nothing is stored, so there is nothing to commit or roll back. */
static SQLRETURN evaluator_set_autocommit(qn_bconn *conn, int on, ErrorHeader *error) {
  (void)conn, (void)on, (void)error;
  return SQL_SUCCESS;
}

static SQLRETURN evaluator_end_transaction(qn_bconn *conn, int commit, ErrorHeader *error) {
  (void)conn, (void)commit, (void)error;
  return SQL_SUCCESS;
}

static SQLUINTEGER evaluator_isolation(qn_bconn *conn, SQLUINTEGER *offered) {
  (void)conn;
  *offered = 0;
  return 0;
}

static SQLUINTEGER evaluator_outer_joins(qn_bconn *conn) {
  (void)conn;
  return 0;
}

/* Forgets the rows described so far; 0 when memory ran out. */
static int start_description(qn_bstmt *st) {
  if (st->kept != NULL) qn_mem_release_handle(st->kept);
  st->described = NULL;
  st->described_count = st->described_room = 0;
  st->description_given = 0;
  st->trial = 0;
  st->kept = qn_mem_alloc_handle(st->memory);
  return st->kept != NULL;
}

static SQLRETURN evaluator_prepare_tree(qn_bconn *conn, const qs_query *query, ErrorHeader *error,
                                        qn_bstmt **out) {
  *out = NULL;
  mem_handle *memory = qn_mem_alloc_handle(conn->memory);
  qn_bstmt *st = memory ? qn_mem_alloc(memory, sizeof *st) : NULL;
  if (st == NULL) {
    if (memory) qn_mem_release_handle(memory);
    return post(error, "HY001", "Memory allocation error");
  }
  memset(st, 0, sizeof *st);
  st->conn = conn;
  st->memory = memory;
  st->query = *query;
  if (!start_description(st)) {
    qn_mem_release_handle(memory);
    return post(error, "HY001", "Memory allocation error");
  }
  *out = st;
  return SQL_SUCCESS;
}

static int32_t evaluator_param_count(qn_bstmt *st) { return st->query.param_count; }

static int32_t evaluator_column_count(qn_bstmt *st) { return st->query.column_count; }

/* Evaluates every row with params into a run of its own, kept for the
 * description; the run's rows become the ones fetch hands out. */
static SQLRETURN run(qn_bstmt *st, Value *const *params, int32_t count, driver_statement *statement,
                     ErrorHeader *error) {
  st->ran = 0;
  st->rows = NULL;
  st->row_count = st->next = 0;
  if ((st->description_given || st->kept == NULL) && !start_description(st))
    return post(error, "HY001", "Memory allocation error");
  __atomic_store_n(&st->conn->interrupted, 0, __ATOMIC_SEQ_CST);
  mem_handle *memory = qn_mem_alloc_handle(st->kept);
  if (memory == NULL) return post(error, "HY001", "Memory allocation error");
  Value ***values = NULL;
  SQLRETURN rc = qs_evaluate_rows(&st->query, params, count, statement, error, memory,
                                  &st->conn->interrupted, &values);
  if (rc != SQL_SUCCESS) {
    qn_mem_release_handle(memory);
    return rc;
  }
  int32_t rows = st->query.row_count;
  if (rows > st->described_room - st->described_count) {
    int32_t room = st->described_room ? st->described_room : 16;
    while (room - st->described_count < rows) {
      if (room > INT32_MAX / 2) return post(error, "HY001", "Memory allocation error");
      room *= 2;
    }
    Value ***grown = qn_mem_alloc(st->kept, sizeof(Value **) * (size_t)room);
    if (grown == NULL) return post(error, "HY001", "Memory allocation error");
    if (st->described_count > 0)
      memcpy(grown, st->described, sizeof(Value **) * (size_t)st->described_count);
    if (st->described != NULL) qn_mem_free(st->kept, st->described);
    st->described = grown;
    st->described_room = room;
  }
  memcpy(st->described + st->described_count, values, sizeof(Value **) * (size_t)rows);
  st->described_count += rows;
  st->rows = values;
  st->row_count = rows;
  st->ran = 1;
  return SQL_SUCCESS;
}

static SQLRETURN evaluator_execute(qn_bstmt *st, Value *const *params, int32_t count,
                                   driver_statement *statement, ErrorHeader *error) {
  return run(st, params, count, statement, error);
}

/* The result types are learnt by evaluating: a statement with markers is
 * run with every one NULL (the application may not have bound them yet). */
static SQLRETURN evaluator_describe_unrun(qn_bstmt *st, driver_statement *statement,
                                          ErrorHeader *error) {
  int32_t count = st->query.param_count;
  mem_handle *scratch = qn_mem_alloc_handle(st->memory);
  Value **params =
      scratch ? qn_mem_alloc(scratch, sizeof(Value *) * (size_t)(count > 0 ? count : 1)) : NULL;
  if (params == NULL) {
    if (scratch) qn_mem_release_handle(scratch);
    return post(error, "HY001", "Memory allocation error");
  }
  for (int32_t p = 0; p < count; p++) {
    params[p] = qn_new_value(scratch, VT_NULL, 0);
    if (params[p] == NULL) {
      qn_mem_release_handle(scratch);
      return post(error, "HY001", "Memory allocation error");
    }
    params[p]->null_indicator = SQL_NULL_DATA;
  }
  st->description_given = 1; /* a trial describes itself alone */
  SQLRETURN rc = run(st, params, count, statement, error);
  qn_mem_release_handle(scratch);
  st->trial = rc == SQL_SUCCESS && count > 0;
  if (rc != SQL_SUCCESS) st->description_given = 1; /* the next run starts afresh */
  /* nothing to fetch: the statement has not been run by the application */
  st->ran = 0;
  st->rows = NULL;
  st->row_count = st->next = 0;
  return rc;
}

static int is_null(const Value *v) { return v->null_indicator != 0 || v->value_type == VT_NULL; }

/* A column described from the rows' values. The rows share one type
 * (unified in each run); the column is as wide as its widest row: the
 * longest text, the most digits before and after the point. A long row
 * makes the column long. */
static void describe_values(qn_bstmt *st, int32_t c, qs_column *col) {
  Value ***values = st->described;
  int32_t rows = st->described_count;
  const qs_query *q = &st->query;
  memset(col, 0, sizeof *col);
  int described = 0;
  SQLULEN whole = 0;
  for (int32_t r = 0; r < rows; r++) {
    const Value *v = values[r][c];
    if (is_null(v)) continue;
    qs_column one;
    memset(&one, 0, sizeof one);
    qs_describe_value(v, &one);
    if (!described || (one.sql_type != col->sql_type &&
                       (one.sql_type == SQL_LONGVARCHAR || one.sql_type == SQL_LONGVARBINARY))) {
      SQLULEN size = described ? col->column_size : 0;
      SQLSMALLINT digits = described ? col->decimal_digits : 0;
      *col = one;
      if (size > col->column_size) col->column_size = size;
      if (digits > col->decimal_digits) col->decimal_digits = digits;
    } else {
      if (one.column_size > col->column_size) col->column_size = one.column_size;
      if (one.decimal_digits > col->decimal_digits) col->decimal_digits = one.decimal_digits;
    }
    SQLULEN left = one.column_size > (SQLULEN)one.decimal_digits
                       ? one.column_size - (SQLULEN)one.decimal_digits
                       : 0;
    if (left > whole) whole = left;
    described = 1;
  }
  if (!described && rows > 0) qs_describe_value(values[0][c], col);
  if (!described && rows == 0) {
    /* No row to learn the type from (every parameter set failed or was
     * ignored): a text column of unknown length. */
    col->sql_type = SQL_VARCHAR;
    col->nullable = SQL_NULLABLE_UNKNOWN;
  }
  /* sizes that hold every row's value, not only the first one's */
  for (int32_t r = 0; r < rows; r++) qs_widen_description(values[r][c], col);
  if (col->sql_type == SQL_NUMERIC) {
    /* Enough digits for every row, at most the 38 a numeric holds. */
    SQLULEN precision = whole + (SQLULEN)col->decimal_digits;
    if (precision > col->column_size) col->column_size = precision;
    if (col->column_size > 38) col->column_size = 38;
  }
  int all_null = 1;
  for (int32_t r = 0; r < rows; r++)
    if (is_null(values[r][c]))
      col->nullable = SQL_NULLABLE;
    else
      all_null = 0;
  /* A text column made of markers alone is described as the text a marker
   * is, whatever this execution sent: an application binds it once and
   * runs the statement again with longer values. So is one that came out
   * NULL when every marker was NULL: it depends on a value not known yet,
   * and is described long enough for what an execution may give. */
  int markers = q->rows != NULL && q->row_count > 0;
  for (int32_t r = 0; markers && r < q->row_count; r++)
    markers = q->rows[r] != NULL && q->rows[r][c] != NULL && q->rows[r][c]->kind == NODE_PARAMETER;
  int unknown = st->trial && all_null;
  if ((markers && col->column_size < QS_PARAM_TEXT_SIZE) || unknown) {
    if (col->sql_type == SQL_VARCHAR || col->sql_type == SQL_CHAR) {
      col->sql_type = SQL_VARCHAR;
      col->column_size = QS_PARAM_TEXT_SIZE;
      col->display_size = QS_PARAM_TEXT_SIZE;
      col->octet_length = 4 * (SQLLEN)QS_PARAM_TEXT_SIZE;
      col->nullable = SQL_NULLABLE;
    }
  }
}

static void evaluator_describe(qn_bstmt *st, int32_t column, qn_column_info *out) {
  qs_column col;
  describe_values(st, column, &col);
  st->description_given = 1;
  memset(out, 0, sizeof *out);
  const char *name = st->query.names ? st->query.names[column] : NULL;
  if (name != NULL)
    snprintf(out->name, sizeof out->name, "%s", name);
  else
    snprintf(out->name, sizeof out->name, "EXPR%d", (int)column + 1);
  out->sql_type = col.sql_type;
  out->column_size = col.column_size;
  out->decimal_digits = col.decimal_digits;
  out->nullable = col.nullable;
  out->octet_length = col.octet_length;
  out->display_size = col.display_size;
}

static SQLRETURN evaluator_fetch(qn_bstmt *st, mem_handle *memory, Value **row,
                                 driver_statement *statement, ErrorHeader *error) {
  (void)statement;
  if (!st->ran || st->next >= st->row_count) return SQL_NO_DATA;
  Value **values = st->rows[st->next];
  for (int32_t c = 0; c < st->query.column_count; c++) {
    row[c] = duplicate_value(memory, values[c]);
    if (row[c] == NULL) return post(error, "HY001", "Memory allocation error");
  }
  st->next++;
  return SQL_SUCCESS;
}

/* The rows of the last run: every one is known once it has run. */
static SQLLEN evaluator_row_count(qn_bstmt *st) { return st->ran ? st->row_count : -1; }

static void evaluator_close(qn_bstmt *st) { st->next = st->row_count; }

static void evaluator_finalize(qn_bstmt *st) { qn_mem_release_handle(st->memory); }

static void evaluator_interrupt(qn_bconn *conn) {
  __atomic_store_n(&conn->interrupted, 1, __ATOMIC_SEQ_CST);
}

const qn_backend qn_evaluator_backend = {
    .name = "none",
    .connect = evaluator_connect,
    .disconnect = evaluator_disconnect,
    .set_autocommit = evaluator_set_autocommit,
    .end_transaction = evaluator_end_transaction,
    .isolation = evaluator_isolation,
    .outer_joins = evaluator_outer_joins,
    .prepare = NULL,
    .param_count = evaluator_param_count,
    .column_count = evaluator_column_count,
    .describe = evaluator_describe,
    .execute = evaluator_execute,
    .fetch = evaluator_fetch,
    .row_count = evaluator_row_count,
    .close = evaluator_close,
    .finalize = evaluator_finalize,
    .interrupt = evaluator_interrupt,
    .catalog = NULL,
    .prepare_tree = evaluator_prepare_tree,
    .describe_unrun = evaluator_describe_unrun,
    .dialect = NULL,
    .escapes = NULL,
};
