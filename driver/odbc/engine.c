/*
 * Statements on the connection's back end (driver/backend/backend.h; the
 * evaluator when the data source names none): preparing the text to send or
 * the parsed statement, running it with the bound parameters as value
 * nodes, reading its rows one at a time, and the catalog functions.
 *
 * A result is read as it is fetched: each row's values live in a memory
 * handle of their own under the execution's, released when the next row is
 * read, so a result of any length costs one row of memory. Where a whole
 * result must be held (an array of parameters gathers the rows of every set
 * into one result) the rows are read into the execution's handle instead.
 */
#include <stdio.h>
#include <string.h>

#include "driver.h"

static SQLRETURN post(qs_stmt *s, const char *state, const char *text) {
  return qs_post(s->error, state, "%s", text);
}

void qs_engine_finalize(qs_stmt *s) {
  if (s->bstmt == NULL) return;
  s->dbc->backend->finalize(s->bstmt);
  s->bstmt = NULL;
}

void qs_engine_close(qs_stmt *s) {
  if (s->bstmt != NULL && s->streaming) s->dbc->backend->close(s->bstmt);
  s->streaming = 0;
  s->at_end = 0;
  s->row = NULL;
  s->row_memory = NULL;
}

/* Takes the back end's prepared statement and its counts. */
static SQLRETURN adopt(qs_stmt *s, qn_bstmt *prepared, SQLRETURN rc) {
  const qn_backend *b = s->dbc->backend;
  s->bstmt = prepared;
  /* The back end counts the lifted literals' markers too: they come last. */
  s->query.param_count = b->param_count(prepared) - s->query.lifted_count;
  if (s->query.param_count < 0) s->query.param_count = 0;
  s->query.column_count = b->column_count(prepared);
  s->query.row_count = 0;
  return rc;
}

SQLRETURN qs_engine_prepare(qs_stmt *s, const char *text, size_t length) {
  qs_engine_finalize(s);
  qn_bstmt *prepared = NULL;
  SQLRETURN rc = s->dbc->backend->prepare(s->dbc->bconn, text, length, s->error, &prepared);
  if (!SQL_SUCCEEDED(rc)) return rc;
  return adopt(s, prepared, rc);
}

SQLRETURN qs_engine_prepare_tree(qs_stmt *s) {
  qs_engine_finalize(s);
  qn_bstmt *prepared = NULL;
  SQLRETURN rc = s->dbc->backend->prepare_tree(s->dbc->bconn, &s->query, s->error, &prepared);
  if (!SQL_SUCCEEDED(rc)) return rc;
  return adopt(s, prepared, rc);
}

/* What a fetch of a column of this type and size can return: bytes as
 * SQL_C_CHAR (text in UTF-8, up to four bytes a character) or as its C
 * form, and characters as text. */
static void sizes_of(qs_column *col) {
  SQLLEN size =
      col->column_size > (SQLULEN)(INT32_MAX / 4) ? INT32_MAX / 4 : (SQLLEN)col->column_size;
  switch (col->sql_type) {
    case SQL_BIT:
      col->octet_length = col->display_size = 1;
      break;
    case SQL_TINYINT:
      col->octet_length = 1;
      col->display_size = 4;
      break;
    case SQL_SMALLINT:
      col->octet_length = 2;
      col->display_size = 6;
      break;
    case SQL_INTEGER:
      col->octet_length = 4;
      col->display_size = 11;
      break;
    case SQL_BIGINT:
      col->octet_length = 8;
      col->display_size = 20;
      break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      col->octet_length = 8;
      col->display_size = 24;
      break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      col->display_size = size + 2; /* sign and point */
      col->octet_length = col->display_size;
      break;
    case SQL_TYPE_DATE:
      col->octet_length = sizeof(SQL_DATE_STRUCT);
      col->display_size = 10;
      break;
    case SQL_TYPE_TIME:
      col->octet_length = sizeof(SQL_TIME_STRUCT);
      col->display_size = 8;
      break;
    case SQL_TYPE_TIMESTAMP:
      col->octet_length = sizeof(SQL_TIMESTAMP_STRUCT);
      col->display_size = 29;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      col->octet_length = size;
      col->display_size = 2 * size;
      break;
    default: /* texts */
      col->octet_length = 4 * size;
      col->display_size = size;
  }
}

/* Copies src into dst of size bytes, cut to fit. */
static void copy_text(char *dst, size_t size, const char *src) {
  size_t n = strlen(src);
  if (n >= size) n = size - 1;
  memcpy(dst, src, n);
  dst[n] = '\0';
}

/* Copies the back end's column descriptions into the execution's handle. */
static SQLRETURN describe(qs_stmt *s) {
  const qn_backend *b = s->dbc->backend;
  int32_t count = b->column_count(s->bstmt);
  s->query.column_count = count;
  s->columns = qn_mem_alloc(s->exec_memory, sizeof(qs_column) * (size_t)(count + 1));
  if (s->columns == NULL) return post(s, "HY001", "Memory allocation error");
  memset(s->columns, 0, sizeof(qs_column) * (size_t)(count + 1));
  for (int32_t c = 0; c < count; c++) {
    qn_column_info info;
    memset(&info, 0, sizeof info);
    b->describe(s->bstmt, c, &info);
    qs_column *col = &s->columns[c];
    const char *name = info.name;
    if (s->catalog_result && s->head.odbc_version == 2)
      name = qs_odbc2_name(name, s->catalog_result == 2);
    copy_text(col->name, sizeof col->name, name);
    copy_text(col->type_name, sizeof col->type_name, info.type_name);
    copy_text(col->table_name, sizeof col->table_name, info.table_name);
    col->sql_type = info.sql_type;
    col->column_size = info.column_size;
    col->decimal_digits = info.decimal_digits;
    col->nullable = info.nullable;
    col->auto_increment = info.auto_increment;
    sizes_of(col);
    /* A back end that knows its values' lengths says them. */
    if (info.octet_length > 0) col->octet_length = info.octet_length;
    if (info.display_size > 0) col->display_size = info.display_size;
  }
  return SQL_SUCCESS;
}

/* The clock and deadline of a run starting now. */
void qs_start_clock(qs_stmt *s) {
  s->stmt.clock = time(NULL);
  s->stmt.deadline = s->query_timeout ? s->stmt.clock + (time_t)s->query_timeout : 0;
  s->stmt.state = 2;
}

SQLRETURN qs_engine_describe(qs_stmt *s) {
  if (s->exec_memory == NULL) {
    s->exec_memory = qn_mem_alloc_handle(s->memory);
    if (s->exec_memory == NULL) return post(s, "HY001", "Memory allocation error");
  }
  return describe(s);
}

SQLRETURN qs_engine_describe_prepared(qs_stmt *s) {
  const qn_backend *b = s->dbc->backend;
  if (b->describe_unrun != NULL) {
    /* The statement stays unexecuted: the trial leaves nothing to fetch. */
    qs_begin_running(s);
    qs_start_clock(s);
    SQLRETURN rc = b->describe_unrun(s->bstmt, &s->stmt, s->error);
    s->stmt.state = 1;
    qs_end_running(s);
    if (!SQL_SUCCEEDED(rc)) return rc;
  }
  return qs_engine_describe(s);
}

/* The value nodes of the current parameter set, from s->params, followed by
 * the statement's lifted literals. */
static SQLRETURN parameter_values(qs_stmt *s, Value ***out) {
  int32_t count = s->query.param_count, lifted = s->query.lifted_count;
  *out = NULL;
  if (count + lifted == 0) return SQL_SUCCESS;
  Value **params = qn_mem_alloc(s->exec_memory, sizeof(Value *) * (size_t)(count + lifted));
  if (params == NULL) return post(s, "HY001", "Memory allocation error");
  for (int32_t p = 0; p < count; p++) {
    params[p] = qs_param_value(s, p + 1, s->exec_memory);
    if (params[p] == NULL) return SQL_ERROR; /* posted */
  }
  if (lifted > 0 &&
      qs_lifted_values(s, params, count, params + count, s->exec_memory) != SQL_SUCCESS)
    return SQL_ERROR;
  *out = params;
  return SQL_SUCCESS;
}

SQLRETURN qs_lifted_values(qs_stmt *s, Value *const *params, int32_t count, Value **out,
                           mem_handle *memory) {
  for (int32_t k = 0; k < s->query.lifted_count; k++) {
    node_header *call = s->query.lifted_functions ? s->query.lifted_functions[k] : NULL;
    if (call == NULL) {
      out[k] = s->query.lifted[k];
      continue;
    }
    /* The call evaluated as the evaluator evaluates a one-column row, with
     * the application's values for its markers. */
    node_header *cells[1] = {call};
    node_header **rows[1] = {cells};
    qs_query one;
    memset(&one, 0, sizeof one);
    one.route = QS_ROUTE_ROWS;
    one.row_count = 1;
    one.column_count = 1;
    one.rows = rows;
    Value ***values = NULL;
    SQLRETURN rc = qs_evaluate_rows(&one, params, count, &s->stmt, s->error, memory, NULL, &values);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return SQL_ERROR;
    out[k] = values[0][0];
  }
  return SQL_SUCCESS;
}

/* Runs the prepared statement once with the current parameters. */
static SQLRETURN run(qs_stmt *s) {
  const qn_backend *b = s->dbc->backend;
  if (s->exec_memory == NULL) {
    s->exec_memory = qn_mem_alloc_handle(s->memory);
    if (s->exec_memory == NULL) return post(s, "HY001", "Memory allocation error");
  }
  Value **params = NULL;
  SQLRETURN rc = parameter_values(s, &params);
  if (rc != SQL_SUCCESS) return rc;
  qs_start_clock(s);
  rc = b->execute(s->bstmt, params, s->query.param_count + s->query.lifted_count, &s->stmt,
                  s->error);
  s->stmt.state = SQL_SUCCEEDED(rc) ? 3 : 1;
  if (SQL_SUCCEEDED(rc)) {
    SQLLEN changed = b->row_count(s->bstmt);
    if (changed >= 0) s->rows_changed = (s->rows_changed > 0 ? s->rows_changed : 0) + changed;
  }
  return rc;
}

SQLRETURN qs_engine_execute(qs_stmt *s) {
  s->rows_changed = -1;
  SQLRETURN rc = run(s);
  if (!SQL_SUCCEEDED(rc)) return rc;
  SQLRETURN described = describe(s);
  if (described != SQL_SUCCESS) return described;
  s->row = qn_mem_alloc(s->exec_memory, sizeof(Value *) * (size_t)(s->query.column_count + 1));
  if (s->row == NULL) return post(s, "HY001", "Memory allocation error");
  s->streaming = 1;
  s->at_end = 0;
  s->result_rows = 0;
  return rc;
}

SQLRETURN qs_engine_run_held(qs_stmt *s) {
  const qn_backend *b = s->dbc->backend;
  mem_handle *held = qn_mem_alloc_handle(s->memory);
  if (held == NULL) return post(s, "HY001", "Memory allocation error");
  if (s->exec_memory) qn_mem_release_handle(s->exec_memory);
  s->exec_memory = held;
  SQLRETURN rc = run(s);
  if (!SQL_SUCCEEDED(rc)) return rc;
  int32_t columns = b->column_count(s->bstmt);
  s->query.column_count = columns;
  int32_t capacity = 16, rows = 0;
  Value ***values = qn_mem_alloc(held, sizeof(Value **) * (size_t)capacity);
  if (values == NULL) return post(s, "HY001", "Memory allocation error");
  for (;;) {
    Value **row = qn_mem_alloc(held, sizeof(Value *) * (size_t)(columns + 1));
    if (row == NULL) return post(s, "HY001", "Memory allocation error");
    SQLRETURN got = b->fetch(s->bstmt, held, row, &s->stmt, s->error);
    if (got == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(got)) return got;
    if (rows == capacity) {
      if (capacity > INT32_MAX / 2) return post(s, "HY001", "Memory allocation error");
      Value ***grown = qn_mem_alloc(held, sizeof(Value **) * (size_t)capacity * 2);
      if (grown == NULL) return post(s, "HY001", "Memory allocation error");
      memcpy(grown, values, sizeof(Value **) * (size_t)rows);
      qn_mem_free(held, values);
      values = grown;
      capacity *= 2;
    }
    values[rows++] = row;
  }
  b->close(s->bstmt);
  s->values = values;
  s->query.row_count = rows;
  return rc;
}

int qs_engine_next_row(qs_stmt *s) {
  const qn_backend *b = s->dbc->backend;
  if (s->at_end) return 0;
  if (s->max_rows > 0 && (SQLULEN)s->current_row >= s->max_rows) {
    s->at_end = 1;
    return 0;
  }
  if (s->row_memory != NULL) qn_mem_release_handle(s->row_memory);
  s->row_memory = qn_mem_alloc_handle(s->exec_memory);
  if (s->row_memory == NULL) {
    post(s, "HY001", "Memory allocation error");
    return -1;
  }
  SQLRETURN rc = b->fetch(s->bstmt, s->row_memory, s->row, &s->stmt, s->error);
  if (rc == SQL_NO_DATA) {
    s->at_end = 1;
    return 0;
  }
  if (!SQL_SUCCEEDED(rc)) return -1;
  s->current_row++;
  return 1;
}

Value **qs_current_row(qs_stmt *s) { return s->streaming ? s->row : s->values[s->current_row - 1]; }

SQLRETURN qs_engine_catalog(qs_stmt *s, qn_catalog which, const qn_catalog_args *args) {
  const qn_backend *b = s->dbc->backend;
  qn_bstmt *result = NULL;
  s->exec_memory = qn_mem_alloc_handle(s->memory);
  if (s->exec_memory == NULL) return post(s, "HY001", "Memory allocation error");
  SQLRETURN rc = b->catalog(s->dbc->bconn, which, args, &s->stmt, s->error, &result);
  if (!SQL_SUCCEEDED(rc)) return rc;
  s->bstmt = result;
  s->prepared = 1;
  s->catalog_result = which == QN_CATALOG_STATISTICS ? 2 : 1;
  SQLRETURN described = describe(s);
  if (described != SQL_SUCCESS) return described;
  s->row = qn_mem_alloc(s->exec_memory, sizeof(Value *) * (size_t)(s->query.column_count + 1));
  if (s->row == NULL) return post(s, "HY001", "Memory allocation error");
  s->streaming = 1;
  s->at_end = 0;
  s->executed = s->has_result = 1;
  s->current_row = 0;
  s->getdata_column = -1;
  return rc;
}
