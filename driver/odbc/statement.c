/*
 * Statement handles: preparing and executing, parameters, result columns,
 * fetching, SQLGetData, cursor names, statement attributes, SQLNativeSql,
 * SQLGetTypeInfo and the catalog functions (the back end's, or empty result
 * sets of the right shape for a back end without tables).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver.h"
#include "sql/sql.h"

/* Implements the statement half of an ODBC driver: each entry point checks the handle, clears old
   diagnostics and then works on one qs_stmt. Text goes through prepare, which parses it and hands
   the back end a tree or dialect text; execute runs it, and fetch_rowset walks the rows through
   advance into bound columns. The driver can also build a result itself with open_result, for type
   information and for back ends without a catalog, and those rows are fetched the same way. Memory
   is layered by lifetime: the statement's own handle, parse_memory for one prepared statement and
   exec_memory for one execution. close_cursor and drop_prepared undo the last two, and a new
   prepare or catalog call runs both before it builds anything. */
static int valid(void *handle) {
  return handle != NULL && ((diag_parent_object *)handle)->kind == QS_STMT;
}

int qs_valid_stmt(void *handle) { return valid(handle); }

/* Starts a statement call. While values are awaited at execution time only
 * SQLParamData, SQLPutData, SQLCancel and the diagnostics may be called. */
#define ENTER(h)                            \
  if (!valid(h)) return SQL_INVALID_HANDLE; \
  qs_stmt *s = (qs_stmt *)(h);              \
  SetupErrorHeader(s->error, 0);            \
  if (s->dae != NULL && s->dae->started) return post(s, "HY010", "Function sequence error")

/* Passes text through "%s" rather than as the format itself, so a percent sign in it, for instance
   in a refusal message supplied by a back end, is not read as a conversion. It hands back the
   result of qs_post, so a caller can post and leave in one return statement. */
static SQLRETURN post(qs_stmt *s, const char *state, const char *text) {
  return qs_post(s->error, state, "%s", text);
}

/* Gives the statement a memory handle of its own under the connection's and places the qs_stmt
   inside it, so releasing that one handle frees the statement and what hangs below it. Failures
   are posted on the connection, because the caller gets no statement to read diagnostics from, and
   *out is written only on success. */
SQLRETURN qs_alloc_stmt(qs_dbc *dbc, SQLHANDLE *out) {
  SetupErrorHeader(dbc->error, 0);
  if (!dbc->connected) return qs_post(dbc->error, "08003", "Connection does not exist");
  mem_handle *memory = qn_mem_alloc_handle(dbc->memory);
  qs_stmt *s = memory ? qn_mem_alloc(memory, sizeof *s) : NULL;
  if (s == NULL) {
    if (memory) qn_mem_release_handle(memory);
    return qs_post(dbc->error, "HY001", "Memory allocation error");
  }
  /* Zeroing makes the binding arrays, memory handles, dae and the attribute pointers start out
     null; code further down tests them for null before use. The fields that need another start
     value are set after this, so the order matters. */
  memset(s, 0, sizeof *s);
  s->head.kind = QS_STMT;
  s->head.odbc_version = dbc->head.odbc_version;
  s->dbc = dbc;
  s->memory = memory;
  s->error = CreateErrorHeader(memory, s);
  if (s->error == NULL) {
    qn_mem_release_handle(memory);
    return qs_post(dbc->error, "HY001", "Memory allocation error");
  }
  s->stmt.connection = &dbc->conn;
  s->stmt.error_header = s->error;
  s->stmt.state = 1;
  /* Array sizes count rows and parameter sets, so their neutral value is 1, not 0;
     qs_SQLSetStmtAttr refuses 0 for both. */
  s->row_array_size = 1;
  s->paramset_size = 1;
  s->retrieve_data = SQL_RD_ON;
  s->metadata_id = dbc->metadata_id;
  /* -1 stands for a row count that is not known; qs_SQLRowCount hands it out as it is until an
     execution or a driver-made result replaces it. */
  s->rows_changed = -1;
  *out = s;
  return SQL_SUCCESS;
}

/* Returns the statement to the point before execution: the result, its column descriptions and the
   SQLGetData progress go, while bindings, attributes and the prepared text stay, so the statement
   can be executed again. It can be called when nothing is open, as prepare and execute do at their
   start. */
static void close_cursor(qs_stmt *s) {
  qs_end_data_at_execution(s);
  qs_engine_close(s);
  if (s->exec_memory != NULL) qn_mem_release_handle(s->exec_memory);
  s->exec_memory = NULL;
  /* These two are cleared together with exec_memory, since a result made by open_result has both
     arrays in that handle. A null columns also tells need_columns to describe the statement anew. */
  s->values = NULL;
  s->columns = NULL;
  s->executed = 0;
  s->has_result = 0;
  s->current_row = 0;
  s->result_rows = 0;
  s->getdata_column = -1;
  s->getdata_offset = 0;
  s->getdata_hex_pending = 0;
  s->stmt.state = s->prepared ? 1 : 0;
}

/* The cursor name is removed and the engine finalized while s can still be read. s lies in the
   memory handle released last, so nothing may touch it after that line, and the kind has to be
   wiped before it. */
SQLRETURN qs_free_stmt(qs_stmt *s) {
  qs_engine_close(s);
  qs_engine_finalize(s);
  if (s->stmt.cursor_name[0]) remove_cursor_name(&s->stmt, s->stmt.cursor_name);
  s->head.kind = 0;
  qn_mem_release_handle(s->memory);
  return SQL_SUCCESS;
}

/* Forgets the prepared statement: its text, tree and names go with their
 * handle, so a statement handle holds one prepared statement's memory however
 * many it has run. */
static void drop_prepared(qs_stmt *s) {
  /* The engine lets go of its statement first, while the text and tree it was prepared from still
     exist; the release of parse_memory below takes those away. */
  qs_engine_finalize(s);
  s->catalog_result = 0;
  qn_mem_release_handle(s->parse_memory);
  s->parse_memory = NULL;
  s->text = NULL;
  s->prepared = 0;
  /* Zeroes the counts, the route and the pointers into the released parse memory, lifted literals
     included, so param_count and column_count read 0 until the next prepare fills them in. */
  memset(&s->query, 0, sizeof s->query);
}

static char *text_for_backend(qs_stmt *s, char *text, int lift);

/* Parses text into a fresh parse handle under the statement's, after the
 * previous statement's has been released. */
static SQLRETURN prepare(qs_stmt *s, const SQLCHAR *text, SQLINTEGER length) {
  /* The old cursor and prepared statement go before the new text is looked at. A call that then
     fails, even with a null text, leaves the statement unprepared rather than still holding the
     previous one. */
  close_cursor(s);
  drop_prepared(s);
  if (text == NULL) return post(s, "HY009", "Invalid use of null pointer");
  /* SQL_NTS is itself a negative number (-3), so it is tested first; any other negative length
     counts as 0 and gives an empty statement. A length of 6 for "SELECT 1" takes just "SELECT". */
  size_t n = length == SQL_NTS ? strlen((const char *)text) : (size_t)(length < 0 ? 0 : length);
  s->parse_memory = qn_mem_alloc_handle(s->memory);
  char *copy = s->parse_memory ? qn_mem_alloc(s->parse_memory, n + 1) : NULL;
  if (copy == NULL) {
    drop_prepared(s);
    return post(s, "HY001", "Memory allocation error");
  }
  /* The copy lets the application reuse its buffer as soon as the call returns, and supplies the
     terminator that a text given with an explicit length need not have. */
  memcpy(copy, text, n);
  copy[n] = '\0';
  s->text = copy;
  if (s->dbc->backend->prepare_tree != NULL) {
    /* A back end that runs parse trees takes the parsed statement; what the
     * parser refuses is refused here. */
    SQLRETURN rc = qs_parse(s, copy);
    if (rc == SQL_SUCCESS) rc = qs_engine_prepare_tree(s);
    if (!SQL_SUCCEEDED(rc)) {
      drop_prepared(s);
      return rc;
    }
    s->prepared = 1;
    s->stmt.state = 1;
    return rc;
  }
  /* Any other prepares what the statement becomes in its dialect and
   * counts its markers and columns. */
  char *sent_text = text_for_backend(s, copy, 1);
  /* text_for_backend has already posted the reason for a null, so only the return code is added
     here. */
  if (sent_text == NULL) {
    drop_prepared(s);
    return SQL_ERROR;
  }
  SQLRETURN sent = qs_engine_prepare(s, sent_text, strlen(sent_text));
  if (!SQL_SUCCEEDED(sent)) {
    drop_prepared(s);
    return sent;
  }
  s->prepared = 1;
  s->stmt.state = 1;
  return sent;
}

/* Completes an execution that qs_execute_sets has carried out. Codes other than the two successes,
   such as SQL_NO_DATA or SQL_ERROR, pass straight through and leave the statement without a
   result. On success the columns are described before the flags are set, so a failed description
   opens no cursor. */
SQLRETURN qs_finish_execution(qs_stmt *s, SQLRETURN rc) {
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
  SQLRETURN described = qs_engine_describe(s);
  if (described != SQL_SUCCESS) return described;
  s->executed = 1;
  s->has_result = 1;
  s->current_row = 0;
  s->getdata_column = -1;
  /* Diagnostics collected on the way raise a plain success to SQL_SUCCESS_WITH_INFO, so the
     application knows there are records to read. */
  return rc == SQL_SUCCESS_WITH_INFO || s->error->record_count > 0 ? SQL_SUCCESS_WITH_INFO
                                                                   : SQL_SUCCESS;
}

void qs_begin_running(qs_stmt *s) {
  /* A cancellation counts only for the execution it interrupts. */
  __atomic_store_n(&s->stmt.cancel_requested, 0, __ATOMIC_SEQ_CST);
  /* Stored after the cancel flag has been cleared. qs_SQLCancel raises that flag only once it sees
     running, so a cancel arriving between the two stores cannot be wiped out; in the opposite
     order it could be lost. */
  __atomic_store_n(&s->running, 1, __ATOMIC_SEQ_CST);
}

void qs_end_running(qs_stmt *s) { __atomic_store_n(&s->running, 0, __ATOMIC_SEQ_CST); }

/* Runs the prepared statement from a closed cursor. The checks for a missing prepare and for
   unbound parameters come before qs_begin_running, so an early return cannot leave the running
   flag set. One plain set of parameters goes straight to the engine; arrays and values sent at
   execution time go through qs_execute_sets. */
static SQLRETURN execute(qs_stmt *s) {
  close_cursor(s);
  if (!s->prepared) return post(s, "HY010", "Function sequence error");
  /* Every marker needs a binding, whatever order they were bound in. With three markers and only 1
     and 3 bound, number 2 fails with 07002; a marker past param_capacity has no record at all, so
     that is tested before the array is read. */
  for (int32_t i = 1; i <= s->query.param_count; i++)
    if (i > s->param_capacity || !s->params[i - 1].bound)
      return post(s, "07002", "COUNT field incorrect");
  SQLRETURN rc;
  s->rows_changed = -1;
  qs_begin_running(s);
  if (qs_needs_sets(s)) {
    /* Arrays of parameters, or values sent at execution time. */
    rc = qs_execute_sets(s);
    /* Cleared even when values are still awaited. During that wait qs_SQLCancel therefore finds
       nothing running and takes its other branch, which ends the wait. */
    qs_end_running(s);
    /* Not an end but a pause: the cursor flags stay unset, and qs_finish_execution sets them only
       for an execution that has completed. */
    if (rc == SQL_NEED_DATA) return rc;
    return qs_finish_execution(s, rc);
  }
  rc = qs_engine_execute(s);
  qs_end_running(s);
  if (!SQL_SUCCEEDED(rc)) return rc;
  s->executed = 1;
  s->has_result = 1;
  s->current_row = 0;
  s->getdata_column = -1;
  /* ENTER emptied the diagnostics at the start of the call, so a record present here was posted
     during it and turns success into SQL_SUCCESS_WITH_INFO. */
  return s->error->record_count > 0 ? SQL_SUCCESS_WITH_INFO : rc;
}

SQLRETURN qs_SQLPrepare(SQLHSTMT handle, SQLCHAR *text, SQLINTEGER length) {
  ENTER(handle);
  SQLRETURN rc = prepare(s, text, length);
  return rc;
}

SQLRETURN qs_SQLExecute(SQLHSTMT handle) {
  ENTER(handle);
  SQLRETURN rc = execute(s);
  return rc;
}

SQLRETURN qs_SQLExecDirect(SQLHSTMT handle, SQLCHAR *text, SQLINTEGER length) {
  ENTER(handle);
  SQLRETURN rc = prepare(s, text, length);
  if (rc == SQL_SUCCESS) rc = execute(s);
  return rc;
}

/* Returns the record for a 1-based number, growing the array when it is too short. Numbers may
   arrive in any order: number 3 on an empty array allocates 11 records, 4 to 11 then fit, and 12
   grows it to 20. Growth moves the records, so a pointer obtained earlier must not be kept across
   a call that may grow the same array. Null means memory ran out, and the old array is then
   untouched. */
static qs_binding *binding(qs_stmt *s, qs_binding **array, int32_t *capacity, int32_t number) {
  if (number > *capacity) {
    int32_t grown = number + 8;
    qs_binding *n = qn_mem_alloc(s->memory, sizeof(qs_binding) * (size_t)grown);
    if (n == NULL) return NULL;
    /* Zeroed so that the records between the old end and the requested number read as not bound. */
    memset(n, 0, sizeof(qs_binding) * (size_t)grown);
    if (*array) {
      memcpy(n, *array, sizeof(qs_binding) * (size_t)*capacity);
      qn_mem_free(s->memory, *array);
    }
    *array = n;
    *capacity = grown;
  }
  return &(*array)[number - 1];
}

/* Opens the growing arrays to code outside this file: nonzero columns picks the result column
   bindings, zero the parameter bindings. As with binding, number starts at 1 and a null return
   means no memory. */
qs_binding *qs_binding_record(qs_stmt *s, int columns, int32_t number) {
  return columns ? binding(s, &s->cols, &s->col_capacity, number)
                 : binding(s, &s->params, &s->param_capacity, number);
}

/* Records where a parameter's value will be found; the value itself is not read here, so the
   application's buffer and indicator must still be in place at execution. Binding the same number
   again overwrites the earlier record. Only input parameters are taken, the other directions
   answering HYC00. */
SQLRETURN qs_SQLBindParameter(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT io_type,
                              SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN column_size,
                              SQLSMALLINT decimal_digits, SQLPOINTER data, SQLLEN buffer_length,
                              SQLLEN *indicator) {
  ENTER(handle);
  if (number < 1) return post(s, "07009", "Invalid descriptor index");
  if (io_type != SQL_PARAM_INPUT) return post(s, "HYC00", "Optional feature not implemented");
  qs_binding *b = binding(s, &s->params, &s->param_capacity, number);
  if (b == NULL) return post(s, "HY001", "Memory allocation error");
  b->bound = 1;
  b->c_type = c_type;
  b->sql_type = sql_type;
  b->column_size = column_size;
  b->decimal_digits = decimal_digits;
  b->data = data;
  b->buffer_length = buffer_length;
  /* One argument fills two fields, the indicator and the length pointer, which a binding record
     keeps apart. */
  b->indicator = indicator;
  b->length_ptr = indicator;
  return SQL_SUCCESS;
}

SQLRETURN qs_SQLNumParams(SQLHSTMT handle, SQLSMALLINT *count) {
  ENTER(handle);
  if (!s->prepared) return post(s, "HY010", "Function sequence error");
  if (count) *count = (SQLSMALLINT)s->query.param_count;
  return SQL_SUCCESS;
}

/* Needs a prepared statement, not an executed one. Results made by open_result count as prepared,
   so their columns can be counted here too. */
SQLRETURN qs_SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT *count) {
  ENTER(handle);
  if (!s->prepared) return post(s, "HY010", "Function sequence error");
  if (count) *count = (SQLSMALLINT)s->query.column_count;
  return SQL_SUCCESS;
}

/* Describes a prepared statement whose columns are asked before SQLExecute;
 * the statement stays unexecuted. */
static SQLRETURN need_columns(qs_stmt *s) {
  /* Column descriptions are kept until close_cursor clears them, so describing ten columns one
     after another asks the engine at most once. */
  if (s->columns != NULL) return SQL_SUCCESS;
  if (!s->prepared) return post(s, "HY010", "Function sequence error");
  return qs_engine_describe_prepared(s);
}

SQLRETURN qs_SQLDescribeCol(SQLHSTMT handle, SQLUSMALLINT column, SQLCHAR *name,
                            SQLSMALLINT name_size, SQLSMALLINT *name_length, SQLSMALLINT *sql_type,
                            SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable) {
  /* The numeric answers are filled in before truncation is looked at, so a caller whose name
     buffer was too short still gets the type, size and the rest. A null name is not a truncation:
     the caller wants only the other values, and no 01004 is posted. */
  ENTER(handle);
  SQLRETURN rc = need_columns(s);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
  if (column < 1 || column > s->query.column_count)
    return post(s, "07009", "Invalid descriptor index");
  qs_column *col = &s->columns[column - 1];
  int16_t n = 0;
  int cut = copy_str_buffer((char *)name, name_size, &n, col->name);
  if (name_length) *name_length = n;
  if (sql_type) *sql_type = col->sql_type;
  if (size) *size = col->column_size;
  if (digits) *digits = col->decimal_digits;
  if (nullable) *nullable = col->nullable;
  if (cut == QN_TRUNCATED && name != NULL) {
    PostError(s->error, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", "01004",
              "String data, right truncated");
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

SQLRETURN qs_SQLColAttribute(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field,
                             SQLPOINTER text, SQLSMALLINT text_size, SQLSMALLINT *text_length,
                             SQLLEN *number) {
  ENTER(handle);
  return qs_column_attribute(s, column, field, text, text_size, text_length, number);
}

/* Answers one descriptor field, either as text or as a number. The switch sets answer for a text
   field and n for a numeric one; a non-null answer afterwards sends the result to text and
   text_length, otherwise it goes to number. A new field has to set just the one that fits its
   type. */
SQLRETURN qs_column_attribute(qs_stmt *s, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                              SQLSMALLINT text_size, SQLSMALLINT *text_length, SQLLEN *number) {
  SQLRETURN rc = need_columns(s);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
  /* The count belongs to the whole result, so it is answered before the column number is checked;
     column 0 is accepted here and refused for the other fields. */
  if (field == SQL_DESC_COUNT) {
    if (number) *number = s->query.column_count;
    return SQL_SUCCESS;
  }
  if (column < 1 || column > s->query.column_count)
    return post(s, "07009", "Invalid descriptor index");
  qs_column *col = &s->columns[column - 1];
  const char *answer = NULL;
  SQLLEN n = 0;
  switch (field) {
    case SQL_DESC_NAME:
    case SQL_DESC_LABEL:
    case SQL_COLUMN_NAME:
    case SQL_DESC_BASE_COLUMN_NAME:
      answer = col->name;
      break;
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME:
      answer = "";
      break;
    case SQL_DESC_TYPE_NAME:
      switch (col->sql_type) {
        case SQL_INTEGER:
          answer = "INTEGER";
          break;
        case SQL_BIGINT:
          answer = "BIGINT";
          break;
        case SQL_DOUBLE:
          answer = "DOUBLE PRECISION";
          break;
        case SQL_NUMERIC:
          answer = "NUMERIC";
          break;
        case SQL_BIT:
          answer = "BIT";
          break;
        case SQL_TYPE_DATE:
          answer = "DATE";
          break;
        case SQL_TYPE_TIME:
          answer = "TIME";
          break;
        case SQL_TYPE_TIMESTAMP:
          answer = "TIMESTAMP";
          break;
        case SQL_VARBINARY:
          answer = "VARBINARY";
          break;
        case SQL_LONGVARCHAR:
          answer = "LONG VARCHAR";
          break;
        case SQL_LONGVARBINARY:
          answer = "LONG VARBINARY";
          break;
        case SQL_VARCHAR:
          answer = "VARCHAR";
          break;
        case SQL_CHAR:
          answer = "CHAR";
          break;
        case SQL_DECIMAL:
          answer = "DECIMAL";
          break;
        case SQL_TINYINT:
          answer = "TINYINT";
          break;
        case SQL_SMALLINT:
          answer = "SMALLINT";
          break;
        case SQL_REAL:
          answer = "REAL";
          break;
        case SQL_FLOAT:
          answer = "FLOAT";
          break;
        case SQL_BINARY:
          answer = "BINARY";
          break;
        case SQL_INTERVAL_YEAR:
        case SQL_INTERVAL_MONTH:
        case SQL_INTERVAL_DAY:
        case SQL_INTERVAL_HOUR:
        case SQL_INTERVAL_MINUTE:
        case SQL_INTERVAL_SECOND:
        case SQL_INTERVAL_YEAR_TO_MONTH:
        case SQL_INTERVAL_DAY_TO_HOUR:
        case SQL_INTERVAL_DAY_TO_MINUTE:
        case SQL_INTERVAL_DAY_TO_SECOND:
        case SQL_INTERVAL_HOUR_TO_MINUTE:
        case SQL_INTERVAL_HOUR_TO_SECOND:
        case SQL_INTERVAL_MINUTE_TO_SECOND:
          answer = "INTERVAL";
          break;
        default:
          /* A type without a name of its own is named by no word rather
           * than by another type's. */
          answer = "";
      }
      break;
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE:
      n = col->sql_type;
      break;
    case SQL_DESC_LENGTH:
    case SQL_DESC_PRECISION:
    case SQL_COLUMN_PRECISION:
      n = (SQLLEN)col->column_size;
      break;
    case SQL_COLUMN_LENGTH: /* ODBC 2: the bytes a transfer takes */
    case SQL_DESC_OCTET_LENGTH:
      n = col->octet_length;
      break;
    case SQL_DESC_DISPLAY_SIZE: /* what a fetch as text can return (convert.c) */
      n = col->display_size;
      break;
    case SQL_DESC_SCALE:
    case SQL_COLUMN_SCALE:
      n = col->decimal_digits;
      break;
    case SQL_DESC_NULLABLE:
    case SQL_COLUMN_NULLABLE:
      n = col->nullable;
      break;
    case SQL_DESC_UNSIGNED:
      /* TRUE for unsigned and for non-numeric types; every numeric type
       * this driver describes is signed. */
      switch (col->sql_type) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_NUMERIC:
        case SQL_DECIMAL:
          n = SQL_FALSE;
          break;
        default:
          n = SQL_TRUE;
      }
      break;
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_CASE_SENSITIVE:
    case SQL_DESC_FIXED_PREC_SCALE:
      /* One expression serves three fields. For the auto-unique and fixed-precision fields the
         first comparison is false, which gives 0; for case sensitivity it gives 1 on a VARCHAR
         column. */
      n = field == SQL_DESC_CASE_SENSITIVE && col->sql_type == SQL_VARCHAR;
      break;
    case SQL_DESC_SEARCHABLE:
      n = SQL_PRED_NONE;
      break;
    case SQL_DESC_UPDATABLE:
      n = SQL_ATTR_READONLY;
      break;
    case SQL_DESC_UNNAMED:
      /* The query may have no name array at all, or a null entry for a single column; either way
         the column counts as unnamed. The index is within range because column was checked above. */
      n = s->query.names && s->query.names[column - 1] ? SQL_NAMED : SQL_UNNAMED;
      break;
    case SQL_DESC_NUM_PREC_RADIX:
      n = (col->sql_type == SQL_INTEGER || col->sql_type == SQL_BIGINT ||
           col->sql_type == SQL_NUMERIC)
              ? 10
          : col->sql_type == SQL_DOUBLE ? 2
                                        : 0;
      break;
    default:
      return post(s, "HY091", "Invalid descriptor field identifier");
  }
  if (answer != NULL) {
    int16_t len = 0;
    int cut = copy_str_buffer(text, text_size, &len, answer);
    if (text_length) *text_length = len;
    return cut == QN_TRUNCATED && text ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  }
  if (number) *number = n;
  return SQL_SUCCESS;
}

SQLRETURN qs_SQLBindCol(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                        SQLLEN buffer_length, SQLLEN *indicator) {
  ENTER(handle);
  if (column < 1) return post(s, "07009", "Invalid descriptor index");
  qs_binding *b = binding(s, &s->cols, &s->col_capacity, column);
  if (b == NULL) return post(s, "HY001", "Memory allocation error");
  /* A column with only an indicator is still bound and receives its length or null mark on each
     fetch. Passing null for both removes the binding while its record stays in the array for later
     use. */
  b->bound = target != NULL || indicator != NULL;
  b->c_type = c_type;
  b->data = target;
  b->buffer_length = buffer_length;
  b->indicator = indicator;
  b->length_ptr = indicator;
  return SQL_SUCCESS;
}

/* Fetches the next rowset: up to SQL_ATTR_ROW_ARRAY_SIZE rows into the
 * bound columns (column-wise, or row-wise with SQL_ATTR_ROW_BIND_TYPE, at the
 * bind offset), with the row status array and the rows-fetched word. A row
 * whose conversion fails is SQL_ROW_ERROR and the others are still
 * fetched; the call is then SQL_SUCCESS_WITH_INFO, or SQL_ERROR when the
 * rowset has a single row. */
/* Makes the next row current: 1 when there is one, 0 after the last, -1 on
 * an error (posted). */
static int advance(qs_stmt *s) {
  /* A streaming result has no known row count, so the engine alone says whether another row
     exists; the limit worked out below applies to results whose rows are held. */
  if (s->streaming) return qs_engine_next_row(s);
  int32_t limit = s->result_rows;
  /* A max_rows of 0 means no limit. With 100 rows held and max_rows at 10 the limit becomes 10;
     with max_rows at 500 it stays 100. The cast back to int32_t cannot overflow, because max_rows
     is known to be below limit here. */
  if (s->max_rows > 0 && (SQLULEN)limit > s->max_rows) limit = (int32_t)s->max_rows;
  /* current_row is 1-based and 0 before the first row, so it equals limit when the last row has
     been delivered. It then stays there, and repeated calls keep answering 0. */
  if (s->current_row >= limit) return 0;
  s->current_row++;
  return 1;
}

/* Fills one rowset and reports on it. With 25 rows and an array size of 10, the third call fetches
   5 rows, marks status entries 5 to 9 SQL_ROW_NOROW and sets the rows-fetched word to 5; the
   fourth call fetches none and returns SQL_NO_DATA. */
static SQLRETURN fetch_rowset(qs_stmt *s) {
  if (!s->has_result) return post(s, "24000", "Invalid cursor state");
  SQLULEN size = s->row_array_size ? s->row_array_size : 1;
  /* Zeroed before anything that can fail, so an early error does not leave the count of the
     previous rowset standing. */
  if (s->rows_fetched) *s->rows_fetched = 0;
  if (check_timeout(&s->stmt) != 0) return SQL_ERROR;
  SQLULEN fetched = 0, failed = 0, with_info = 0;
  int more = 1;
  for (SQLULEN i = 0; i < size; i++) {
    /* Once the end has been seen, advance is not called again; the loop runs on only to mark the
       remaining status entries. */
    int got = more ? advance(s) : 0;
    if (got < 0) return SQL_ERROR;
    if (got == 0) {
      more = 0;
      if (s->row_status) s->row_status[i] = SQL_ROW_NOROW;
      continue;
    }
    /* A new row starts with no SQLGetData progress, so a partial read of the row before cannot
       carry over into this one. */
    s->getdata_column = -1;
    fetched++;
    SQLRETURN row = SQL_SUCCESS;
    /* Both bounds are needed: the application may have bound fewer columns than the result has, or
       more. Bindings past the last result column are ignored, not refused. */
    for (int32_t c = 0; c < s->col_capacity && c < s->query.column_count; c++) {
      const qs_binding *bound = &s->cols[c];
      if (!bound->bound) continue;
      /* A copy of the binding with its addresses moved to row i, by column or by row as
         row_bind_type says. The stored binding keeps its base addresses for the next rowset. */
      qs_binding b = qs_binding_at(bound, i, s->row_bind_type, s->row_bind_offset);
      SQLRETURN rc = qs_get_data(s, c, b.c_type, b.data, b.buffer_length, b.indicator, 0);
      /* A failed column does not stop the rest of the row from being delivered. An error outranks
         a warning whichever comes first, because a warning replaces only a plain success. */
      if (rc == SQL_ERROR) row = SQL_ERROR;
      if (rc == SQL_SUCCESS_WITH_INFO && row == SQL_SUCCESS) row = SQL_SUCCESS_WITH_INFO;
    }
    if (row == SQL_ERROR) failed++;
    if (row == SQL_SUCCESS_WITH_INFO) with_info++;
    if (s->row_status)
      s->row_status[i] = row == SQL_ERROR               ? SQL_ROW_ERROR
                         : row == SQL_SUCCESS_WITH_INFO ? SQL_ROW_SUCCESS_WITH_INFO
                                                        : SQL_ROW_SUCCESS;
  }
  /* Delivering bound columns goes through qs_get_data as well, so the progress is reset once more
     and a following SQLGetData starts at the beginning of its column. */
  s->getdata_column = -1;
  if (s->rows_fetched) *s->rows_fetched = fetched;
  if (fetched == 0) return SQL_NO_DATA;
  /* With an array size of 1 a failed row fails the call. For larger rowsets, even when each
     fetched row failed, the call is SQL_SUCCESS_WITH_INFO and the status array tells the rows
     apart. */
  if (failed == fetched && size == 1) return SQL_ERROR;
  return failed || with_info ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN qs_SQLFetch(SQLHSTMT handle) {
  ENTER(handle);
  return fetch_rowset(s);
}

/* Lends the caller's counter and status array to fetch_rowset by swapping them into the statement,
   then restores the attributes on success and failure alike. Without the restore, a later SQLFetch
   would write through pointers that belonged to this call's arguments. */
SQLRETURN qs_SQLExtendedFetch(SQLHSTMT handle, SQLUSMALLINT orientation, SQLLEN offset,
                              SQLULEN *rows, SQLUSMALLINT *status) {
  ENTER(handle);
  (void)offset;
  if (orientation != SQL_FETCH_NEXT) return post(s, "HY106", "Fetch type out of range");
  /* The ODBC 2 form: the rowset's counters are its arguments, not the
   * statement's attributes. */
  SQLULEN *fetched = s->rows_fetched;
  SQLUSMALLINT *row_status = s->row_status;
  s->rows_fetched = rows;
  s->row_status = status;
  SQLRETURN rc = fetch_rowset(s);
  s->rows_fetched = fetched;
  s->row_status = row_status;
  return rc;
}

SQLRETURN qs_SQLFetchScroll(SQLHSTMT handle, SQLSMALLINT orientation, SQLLEN offset) {
  ENTER(handle);
  (void)offset;
  /* A forward-only cursor: only the next rowset. */
  if (orientation != SQL_FETCH_NEXT) return post(s, "HY106", "Fetch type out of range");
  return fetch_rowset(s);
}

/* Reads from the current row, which after a fetch of several rows is the last one fetched: with an
   array size of 10, the first rowset leaves row 10 current. The closing 1 passed to qs_get_data
   sets this apart from the delivery of bound columns, which passes 0. */
SQLRETURN qs_SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                        SQLLEN buffer_length, SQLLEN *indicator) {
  ENTER(handle);
  if (!s->has_result || s->current_row < 1) return post(s, "24000", "Invalid cursor state");
  if (column < 1 || column > s->query.column_count)
    return post(s, "07009", "Invalid descriptor index");
  return qs_get_data(s, column - 1, c_type, target, buffer_length, indicator, 1);
}

SQLRETURN qs_SQLRowCount(SQLHSTMT handle, SQLLEN *count) {
  ENTER(handle);
  if (count) *count = s->rows_changed;
  return SQL_SUCCESS;
}

/* A statement yields a single result here, so asking for the next one closes the cursor and
   answers SQL_NO_DATA. The rows not yet fetched are given up. */
SQLRETURN qs_SQLMoreResults(SQLHSTMT handle) {
  ENTER(handle);
  close_cursor(s);
  return SQL_NO_DATA;
}

/* Differs from SQLFreeStmt with SQL_CLOSE only in that closing without an open result is an error,
   24000, where SQL_CLOSE quietly succeeds. */
SQLRETURN qs_SQLCloseCursor(SQLHSTMT handle) {
  ENTER(handle);
  if (!s->has_result) return post(s, "24000", "Invalid cursor state");
  close_cursor(s);
  return SQL_SUCCESS;
}

SQLRETURN qs_SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
  ENTER(handle);
  switch (option) {
    case SQL_CLOSE:
      close_cursor(s);
      return SQL_SUCCESS;
    case SQL_UNBIND:
      /* Only the flags are cleared. The array keeps its size and is used again by later bindings,
         which overwrite the records they need. */
      for (int32_t i = 0; i < s->col_capacity; i++) s->cols[i].bound = 0;
      return SQL_SUCCESS;
    case SQL_RESET_PARAMS:
      for (int32_t i = 0; i < s->param_capacity; i++) s->params[i].bound = 0;
      return SQL_SUCCESS;
    case SQL_DROP:
      /* s is gone after this call, so nothing may follow that reads the statement or posts a
         diagnostic on it. */
      return qs_free_stmt(s);
    default:
      return post(s, "HY092", "Invalid attribute/option identifier");
  }
}

/* Leaves out ENTER on purpose of the rules: that macro would refuse the call while values are
   awaited, and would empty the diagnostics under a thread that is still executing. Diagnostics are
   cleared only in the branch where nothing runs and the lock is held. */
SQLRETURN qs_SQLCancel(SQLHSTMT handle, int locked) {
  if (!valid(handle)) return SQL_INVALID_HANDLE;
  qs_stmt *s = handle;
  /* May come from another thread while the statement runs; check_timeout
   * then reads and clears the word. With nothing running it has no effect
   * on this or any later statement, but ends a wait for values sent at
   * execution time (only with the connection's lock held: nothing else
   * runs then). */
  if (__atomic_load_n(&s->running, __ATOMIC_SEQ_CST)) {
    /* The flag is raised before the back end is interrupted, so whichever of the two the running
       statement notices first, the request is already recorded. */
    __atomic_store_n(&s->stmt.cancel_requested, 1, __ATOMIC_SEQ_CST);
    /* A back end stops what it runs at once (its next progress check would
     * find the flag too). */
    if (s->dbc->bconn != NULL) s->dbc->backend->interrupt(s->dbc->bconn);
  } else if (locked && s->dae != NULL) {
    SetupErrorHeader(s->error, 0);
    qs_end_data_at_execution(s);
  }
  return SQL_SUCCESS;
}

/* ---- cursor names ----------------------------------------------------- */

SQLRETURN qs_SQLSetCursorName(SQLHSTMT handle, SQLCHAR *name, SQLSMALLINT length) {
  ENTER(handle);
  if (name == NULL) return post(s, "HY009", "Invalid use of null pointer");
  char text[QN_CURSOR_NAME_SIZE];
  size_t n = length == SQL_NTS ? strlen((const char *)name) : (size_t)(length < 0 ? 0 : length);
  /* Leaves room for the terminator: a name may have at most QN_CURSOR_NAME_SIZE - 1 bytes. An
     empty name is refused too, since an empty cursor_name is how a statement without a name is
     recognised. */
  if (n == 0 || n >= sizeof text) return post(s, "34000", "Invalid cursor name");
  memcpy(text, name, n);
  text[n] = '\0';
  /* Names with these beginnings are reserved by ODBC for the ones a driver generates, so an
     application's own name cannot collide with them. */
  if (strncmp(text, "SQLCUR", 6) == 0 || strncmp(text, "SQL_CUR", 7) == 0)
    return post(s, "34000", "Invalid cursor name");
  driver_statement *other = get_stmt_by_cursor(&s->stmt, text);
  /* Finding the name on this same statement is no conflict, so setting the same name twice
     succeeds. */
  if (other != NULL && other != &s->stmt) return post(s, "3C000", "Duplicate cursor name");
  if (insert_cursor_name(&s->stmt, text) != 0) return post(s, "HY001", "Memory allocation error");
  return SQL_SUCCESS;
}

SQLRETURN qs_SQLGetCursorName(SQLHSTMT handle, SQLCHAR *name, SQLSMALLINT size,
                              SQLSMALLINT *length) {
  ENTER(handle);
  /* A name is generated only when first asked for, and then remembered in the statement, so later
     calls find it there. */
  if (s->stmt.cursor_name[0] == '\0' && generate_cursor_name(&s->stmt) != 0)
    return post(s, "HY001", "Memory allocation error");
  int16_t n = 0;
  int cut = copy_str_buffer((char *)name, size, &n, get_cursor_name(&s->stmt));
  if (length) *length = n;
  if (cut == QN_TRUNCATED && name) {
    PostError(s->error, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", "01004",
              "String data, right truncated");
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

/* ---- statement attributes ---------------------------------------------- */

/* Pointer-valued statement attributes and where they are kept. */
static SQLPOINTER *pointer_attribute(qs_stmt *s, SQLINTEGER attribute) {
  switch (attribute) {
    case SQL_ATTR_ROWS_FETCHED_PTR:
      return (SQLPOINTER *)&s->rows_fetched;
    case SQL_ATTR_ROW_STATUS_PTR:
      return (SQLPOINTER *)&s->row_status;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
      return (SQLPOINTER *)&s->row_bind_offset;
    case SQL_ATTR_ROW_OPERATION_PTR:
      return (SQLPOINTER *)&s->row_operation;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
      return (SQLPOINTER *)&s->param_bind_offset;
    case SQL_ATTR_PARAM_STATUS_PTR:
      return (SQLPOINTER *)&s->param_status;
    case SQL_ATTR_PARAM_OPERATION_PTR:
      return (SQLPOINTER *)&s->param_operation;
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
      return (SQLPOINTER *)&s->params_processed;
    default:
      return NULL;
  }
}

/* Integer-valued statement attributes that read back what was set. */
static SQLULEN *number_attribute(qs_stmt *s, SQLINTEGER attribute) {
  switch (attribute) {
    case SQL_ATTR_QUERY_TIMEOUT:
      return &s->query_timeout;
    case SQL_ATTR_MAX_LENGTH:
      return &s->max_length;
    case SQL_ATTR_MAX_ROWS:
      return &s->max_rows;
    case SQL_ATTR_ROW_ARRAY_SIZE:
    case SQL_ROWSET_SIZE:
      /* Two attributes share this one field, so setting the ODBC 2 rowset size also changes the
         array size used by SQLFetch, and reading either gives the value set last. */
      return &s->row_array_size;
    case SQL_ATTR_ROW_BIND_TYPE:
      return &s->row_bind_type;
    case SQL_ATTR_PARAMSET_SIZE:
      return &s->paramset_size;
    case SQL_ATTR_PARAM_BIND_TYPE:
      return &s->param_bind_type;
    case SQL_ATTR_RETRIEVE_DATA:
      return &s->retrieve_data;
    case SQL_ATTR_NOSCAN:
      return &s->noscan;
    case SQL_ATTR_METADATA_ID:
      return &s->metadata_id;
    case SQL_ATTR_KEYSET_SIZE:
      return &s->keyset_size;
    default:
      return NULL;
  }
}

/* For a request the driver answers with another value than the one asked for: the call succeeds,
   and 01S02 tells the application to read the attribute back. Settings that have no near
   substitute are refused with HYC00 instead. */
static SQLRETURN option_changed(qs_stmt *s) {
  PostError(s->error, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", "01S02", "Option value changed");
  return SQL_SUCCESS_WITH_INFO;
}

/* Works in three steps. Pointer attributes are stored as given, null included, which switches off
   the array or counter concerned. The switch then checks integer values: a case that returns has
   settled the matter, while a break goes on to the end, where number_attribute finds the field to
   store in. */
SQLRETURN qs_SQLSetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                            SQLINTEGER length) {
  ENTER(handle);
  (void)length;
  /* Integer attributes travel in the pointer argument itself, so value is converted and not
     dereferenced. */
  SQLULEN v = (SQLULEN)value;
  SQLPOINTER *pointer = pointer_attribute(s, attribute);
  if (pointer != NULL) {
    *pointer = value;
    return SQL_SUCCESS;
  }
  switch (attribute) {
    case SQL_ATTR_ROW_ARRAY_SIZE:
    case SQL_ROWSET_SIZE:
    case SQL_ATTR_PARAMSET_SIZE:
      if (v == 0) return post(s, "HY024", "Invalid attribute value");
      break;
    case SQL_ATTR_RETRIEVE_DATA:
      if (v != SQL_RD_ON && v != SQL_RD_OFF) return post(s, "HY024", "Invalid attribute value");
      if (v == SQL_RD_OFF) {
        /* Fetches always fill the bound buffers. */
        s->retrieve_data = SQL_RD_ON;
        return option_changed(s);
      }
      break;
    case SQL_ATTR_NOSCAN:
      if (v != SQL_NOSCAN_ON && v != SQL_NOSCAN_OFF)
        return post(s, "HY024", "Invalid attribute value");
      break;
    case SQL_ATTR_METADATA_ID:
      if (v != SQL_TRUE && v != SQL_FALSE) return post(s, "HY024", "Invalid attribute value");
      break;
    case SQL_ATTR_CURSOR_TYPE:
      /* Nothing is stored for a cursor type: the cursor remains forward-only whatever is asked,
         and qs_SQLGetStmtAttr answers with that constant. */
      if (v != SQL_CURSOR_FORWARD_ONLY) return option_changed(s);
      return SQL_SUCCESS;
    case SQL_ATTR_CONCURRENCY:
      if (v != SQL_CONCUR_READ_ONLY) return option_changed(s);
      return SQL_SUCCESS;
    case SQL_ATTR_CURSOR_SCROLLABLE:
      if (v != SQL_NONSCROLLABLE) return post(s, "HYC00", "Optional feature not implemented");
      return SQL_SUCCESS;
    case SQL_ATTR_CURSOR_SENSITIVITY:
      if (v != SQL_UNSPECIFIED && v != SQL_INSENSITIVE)
        return post(s, "HYC00", "Optional feature not implemented");
      return SQL_SUCCESS;
    case SQL_ATTR_ASYNC_ENABLE:
      if (v != SQL_ASYNC_ENABLE_OFF) return post(s, "HYC00", "Optional feature not implemented");
      return SQL_SUCCESS;
    case SQL_ATTR_USE_BOOKMARKS:
      if (v != SQL_UB_OFF) return post(s, "HYC00", "Optional feature not implemented");
      return SQL_SUCCESS;
    case SQL_ATTR_SIMULATE_CURSOR:
      if (v != SQL_SC_NON_UNIQUE) return option_changed(s);
      return SQL_SUCCESS;
    case SQL_ATTR_ENABLE_AUTO_IPD:
      if (v != SQL_FALSE) return post(s, "HYC00", "Optional feature not implemented");
      return SQL_SUCCESS;
    case SQL_ATTR_APP_ROW_DESC:
    case SQL_ATTR_APP_PARAM_DESC:
      return qs_set_app_descriptor(s, attribute, value);
    case SQL_ATTR_IMP_ROW_DESC:
    case SQL_ATTR_IMP_PARAM_DESC:
    case SQL_ATTR_ROW_NUMBER:
      /* These can be read but not set: the implementation descriptors belong to the statement, and
         the row number follows from fetching. */
      return post(s, "HY024", "Invalid attribute value");
    default:
      break;
  }
  SQLULEN *number = number_attribute(s, attribute);
  if (number == NULL) return post(s, "HY092", "Invalid attribute/option identifier");
  *number = v;
  return SQL_SUCCESS;
}

SQLRETURN qs_SQLGetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                            SQLINTEGER length, SQLINTEGER *out_length) {
  ENTER(handle);
  (void)length;
  SQLULEN answer;
  SQLPOINTER *pointer = pointer_attribute(s, attribute);
  SQLULEN *number = number_attribute(s, attribute);
  if (pointer != NULL) {
    /* Copies the stored pointer, not what it points to. The caller's buffer must therefore have
       room for a whole pointer; a null value skips the copy and still reports the size. */
    if (value) memcpy(value, pointer, sizeof *pointer);
    if (out_length) *out_length = sizeof *pointer;
    return SQL_SUCCESS;
  }
  switch (attribute) {
    case SQL_ATTR_APP_ROW_DESC:
    case SQL_ATTR_APP_PARAM_DESC:
    case SQL_ATTR_IMP_ROW_DESC:
    case SQL_ATTR_IMP_PARAM_DESC: {
      SQLHDESC d = qs_descriptor_of(s, attribute);
      if (d == NULL) return post(s, "HY001", "Memory allocation error");
      if (value) memcpy(value, &d, sizeof d);
      if (out_length) *out_length = sizeof d;
      return SQL_SUCCESS;
    }
    case SQL_ATTR_CURSOR_TYPE:
      answer = SQL_CURSOR_FORWARD_ONLY;
      break;
    case SQL_ATTR_CONCURRENCY:
      answer = SQL_CONCUR_READ_ONLY;
      break;
    case SQL_ATTR_CURSOR_SCROLLABLE:
      answer = SQL_NONSCROLLABLE;
      break;
    case SQL_ATTR_CURSOR_SENSITIVITY:
      answer = SQL_INSENSITIVE;
      break;
    case SQL_ATTR_ASYNC_ENABLE:
      answer = SQL_ASYNC_ENABLE_OFF;
      break;
    case SQL_ATTR_USE_BOOKMARKS:
      answer = SQL_UB_OFF;
      break;
    case SQL_ATTR_SIMULATE_CURSOR:
      answer = SQL_SC_NON_UNIQUE;
      break;
    case SQL_ATTR_ENABLE_AUTO_IPD:
      answer = SQL_FALSE;
      break;
    case SQL_ATTR_ROW_NUMBER:
      /* There is a row number only while a row is current; before the first fetch current_row is 0
         and the call fails with 24000. */
      if (!s->has_result || s->current_row < 1) return post(s, "24000", "Invalid cursor state");
      answer = (SQLULEN)s->current_row;
      break;
    default:
      if (number == NULL) return post(s, "HY092", "Invalid attribute/option identifier");
      answer = *number;
  }
  /* Integer answers are written at the full width of SQLULEN, 8 bytes on a 64-bit build, so the
     caller must not supply a 4-byte variable there. */
  if (value) memcpy(value, &answer, sizeof answer);
  if (out_length) *out_length = sizeof answer;
  return SQL_SUCCESS;
}

/* ---- SQLNativeSql: the tree printed back ------------------------------ */

typedef struct text_sink {
  char *text;
  /* used leaves out the terminator and size is what was allocated. Once text is not null, used is
     below size and text[used] holds the terminator. */
  size_t used, size;
  /* Set when memory runs out and not cleared again; later pieces are then dropped, so the users of
     a sink test it once at the end. */
  int failed;
  mem_handle *memory;
  int stop;                  /* the code a dialect's hook stopped the print with; 0: none */
  qn_print_dialect *dialect; /* set: every node is printed with it */
} text_sink;

/* Appends a piece, doubling the space needed when it does not fit. Adding "SELECT " to an empty
   sink needs 7 + 1 bytes and allocates 16, which leaves room for 8 more characters before the next
   move. After a failure the text so far is kept but is incomplete. */
static void sink_add(text_sink *t, const char *piece) {
  size_t n = strlen(piece);
  if (t->failed) return;
  if (t->used + n + 1 > t->size) {
    size_t grown = (t->used + n + 1) * 2;
    char *bigger = qn_mem_alloc(t->memory, grown);
    if (bigger == NULL) {
      t->failed = 1;
      return;
    }
    if (t->text) {
      memcpy(bigger, t->text, t->used);
      qn_mem_free(t->memory, t->text);
    }
    t->text = bigger;
    t->size = grown;
  }
  memcpy(t->text + t->used, piece, n);
  t->used += n;
  t->text[t->used] = '\0';
}

/* Adapts sink_add to the printer's callback. It returns 0 even when memory has run out, so a print
   is not stopped from here; the failure shows up in the sink's failed flag. */
static int sink_piece(const char *piece, void *user) {
  sink_add(user, piece);
  return 0;
}

/* Prints node into t: as SQL-92 (mode QN_PRINT_PASS), or in the back end's
 * dialect when it has one. A stop code of the dialect is kept in t->stop. */
static void print_node(const void *node, text_sink *t, const qn_backend *backend) {
  if (t->dialect != NULL) { /* the lifting dialect in front of the back end's */
    int rc =
        sql92_print_expression_ex(node, sink_piece, t->dialect, QN_PRINT_PASS | QN_PRINT_DIALECT);
    /* Keeps the first stop code. One statement may be printed with many calls, and a later refusal
       must not hide the one that came first. */
    if (rc != 0 && t->stop == 0) t->stop = rc;
    return;
  }
  if (backend == NULL || backend->dialect == NULL) {
    sql92_print_expression_ex(node, sink_piece, t, QN_PRINT_PASS);
    return;
  }
  qn_print_dialect d;
  memset(&d, 0, sizeof d);
  backend->dialect(&d);
  /* Set after the back end's hook has filled the structure, so whatever the hook puts in these two
     fields is replaced. Its callbacks reach the sink through user_data. */
  d.user_data = t;
  d.size = sizeof d;
  int rc = sql92_print_expression_ex(node, sink_piece, &d, QN_PRINT_PASS | QN_PRINT_DIALECT);
  if (rc != 0 && t->stop == 0) t->stop = rc;
}

/* The evaluator's forms printed, in the statement's handle. */
static char *print_query(qs_query *q, mem_handle *memory, const qn_backend *backend, int *stop,
                         qs_lifting *lifting) {
  text_sink t = {NULL, 0, 0, 0, memory, 0, NULL};
  if (lifting != NULL) {
    /* Points the lifting dialect at a sink on this function's stack, so the dialect may print only
       while this call lasts and has to be pointed anew for another print. */
    lifting->dialect.user_data = &t;
    lifting->dialect.size = sizeof lifting->dialect;
    t.dialect = &lifting->dialect;
  }
  /* Chooses between two forms. One row with names becomes SELECT 1 AS a, 2 AS b; several rows, or
     a row without names, become VALUES (1, 2), (3, 4), where there is no place for names. */
  int values = q->row_count > 1 || q->names == NULL;
  sink_add(&t, values ? "VALUES " : "SELECT ");
  for (int32_t r = 0; r < q->row_count; r++) {
    if (values) sink_add(&t, r ? ", (" : "(");
    for (int32_t c = 0; c < q->column_count; c++) {
      if (c) sink_add(&t, ", ");
      print_node(q->rows[r][c], &t, backend);
      if (!values && q->names && q->names[c]) {
        sink_add(&t, " AS ");
        /* The alias is wrapped in an identifier node and printed like any other node, so the back
           end's dialect decides how it is written. The node lives only for this print. */
        node_identifier id = {NODE_IDENTIFIER, q->names[c], 1};
        print_node((node_header *)&id, &t, backend);
      }
    }
    if (values) sink_add(&t, ")");
  }
  if (t.stop != 0 && stop != NULL) *stop = t.stop;
  /* Null covers two failures, and the stop code separates them: nonzero means the dialect refused
     a node, zero means memory ran out. text_for_backend relies on that to choose its diagnostic. */
  return t.failed || t.stop != 0 ? NULL : t.text;
}

/* What is sent: the evaluator's forms and the trees printed as SQL-92, or in
 * the back end's dialect when there is one, or the text of another
 * dialect's statement with its escapes translated. */
static char *print_statement(qs_query *q, mem_handle *memory, const qn_backend *backend,
                             int *stop) {
  /* The native text belongs to the query and is returned as it is, without a copy, so it must not
     be freed or changed by the caller. */
  if (q->route == QS_ROUTE_TEXT) return q->native;
  if (q->route == QS_ROUTE_ROWS) return print_query(q, memory, backend, stop, NULL);
  text_sink t = {NULL, 0, 0, 0, memory, 0, NULL};
  /* This first call allocates the buffer, so t.text is not null even if the printer delivers no
     piece, and a null result can be taken as a failure. */
  sink_add(&t, "");
  print_node(q->tree, &t, backend);
  if (t.stop != 0 && stop != NULL) *stop = t.stop;
  return t.failed || t.stop != 0 ? NULL : t.text;
}

/* What a prepared statement sends: as print_statement, with the literals
 * lift.c takes out of the text printed as markers and kept in q->lifted. */
static char *print_lifted(qs_query *q, mem_handle *memory, const qn_backend *backend, int *stop) {
  qs_lifting l;
  /* A zero from the setup means no lifting for this statement, and the literals are printed in
     their places. */
  if (qs_lift_setup(&l, backend, q, memory) == 0) return print_statement(q, memory, backend, stop);
  if (q->route == QS_ROUTE_ROWS) {
    char *rows = print_query(q, memory, backend, stop, &l);
    if (rows == NULL) return NULL;
    /* The lifted values are recorded in the query only after the print has succeeded, so they
       stand there only together with a text whose markers they fill. */
    q->lifted = l.values;
    q->lifted_functions = l.functions;
    q->lifted_count = l.count;
    return rows;
  }
  text_sink t = {NULL, 0, 0, 0, memory, 0, NULL};
  sink_add(&t, "");
  l.dialect.user_data = &t;
  l.dialect.size = sizeof l.dialect;
  int rc =
      sql92_print_expression_ex(q->tree, sink_piece, &l.dialect, QN_PRINT_PASS | QN_PRINT_DIALECT);
  /* Running out of memory is not reported as a refusal. *stop stays 0, and the caller then posts
     HY001 instead of asking the back end to explain the code. */
  if (rc != 0 && rc != QS_LIFT_NO_MEMORY) *stop = rc;
  if (rc != 0 || t.failed) return NULL;
  q->lifted = l.values;
  q->lifted_functions = l.functions;
  q->lifted_count = l.count;
  return t.text;
}

/* The text a back end prepares for the statement text: the parsed statement
 * printed in its dialect, or, for what the parser does not take, the text
 * with its escapes translated (the engine then judges it). Null when an
 * escape is refused or memory is out (posted). lift: the literals that can
 * travel as bound values do (a statement being prepared; SQLNativeSql shows
 * them in place). */
static char *text_for_backend(qs_stmt *s, char *text, int lift) {
  if (qs_parse(s, text) == SQL_SUCCESS) {
    const qn_backend *b = s->dbc->backend;
    int stop = 0;
    char *printed = lift ? print_lifted(&s->query, s->parse_memory, b, &stop)
                         : print_statement(&s->query, s->parse_memory, b, &stop);
    if (printed == NULL && stop != 0 && !lift && b != NULL && b->writes_function != NULL) {
      /* A call the engine has no expression for may be computed by the
       * driver at each execution: shown as sent, its marker in its place. */
      stop = 0;
      printed = print_lifted(&s->query, s->parse_memory, b, &stop);
    }
    if (printed == NULL && stop != 0) {
      /* the dialect refused a node: nothing is sent */
      const char *state = NULL, *message = NULL;
      /* The back end may turn its stop code into a SQLSTATE and message; each of the two it leaves
         null gets a general substitute below. */
      if (b != NULL && b->print_refused != NULL) b->print_refused(stop, &state, &message);
      post(s, state ? state : "HY000",
           message ? message : "The statement cannot be written for this data source");
    } else if (printed == NULL) {
      post(s, "HY001", "Memory allocation error");
    }
    return printed;
  }
  /* Drops what the parser posted, since its refusal does not count here. Left in place, a parser
     record would make a successful SQLExecDirect answer SQL_SUCCESS_WITH_INFO, because execute
     looks at the record count. */
  SetupErrorHeader(s->error, 0);
  int32_t params = 0;
  return qs_translate_escapes(text, s->dbc->escapes, s->parse_memory, s->error, &params);
}

/* Translates without preparing anything, on a scratch statement that lives on the stack. It
   borrows the connection's diagnostics, so errors posted by the shared helpers land on the
   connection, and it uses one temporary memory handle for text, tree and output alike. The result
   must be copied out before that handle is released at the end. */
SQLRETURN qs_SQLNativeSql(SQLHDBC handle, SQLCHAR *in, SQLINTEGER in_length, SQLCHAR *out,
                          SQLINTEGER out_size, SQLINTEGER *out_length) {
  if (handle == NULL || ((diag_parent_object *)handle)->kind != QS_DBC) return SQL_INVALID_HANDLE;
  qs_dbc *dbc = handle;
  SetupErrorHeader(dbc->error, 0);
  if (in == NULL) return qs_post(dbc->error, "HY009", "Invalid use of null pointer");
  qs_stmt scratch;
  memset(&scratch, 0, sizeof scratch);
  scratch.memory = qn_mem_alloc_handle(dbc->memory);
  if (scratch.memory == NULL) return qs_post(dbc->error, "HY001", "Memory allocation error");
  scratch.parse_memory = scratch.memory;
  scratch.error = dbc->error;
  scratch.dbc = dbc;
  size_t n =
      in_length == SQL_NTS ? strlen((const char *)in) : (size_t)(in_length < 0 ? 0 : in_length);
  char *text = qn_mem_alloc(scratch.memory, n + 1);
  SQLRETURN rc = SQL_ERROR;
  if (text == NULL) {
    rc = qs_post(dbc->error, "HY001", "Memory allocation error");
  } else {
    memcpy(text, in, n);
    text[n] = '\0';
    char *printed = NULL;
    if (dbc->backend != NULL && dbc->backend->prepare_tree == NULL) {
      /* What a back end would be sent, as SQLPrepare sends it. */
      scratch.parse_memory = scratch.memory;
      printed = text_for_backend(&scratch, text, 0);
      /* A null has been posted by text_for_backend already; SQL_ERROR here skips the block below,
         which would add a second diagnostic. */
      rc = printed ? SQL_SUCCESS : SQL_ERROR;
    } else {
      /* A back end that runs trees (or none yet) takes what the parser
       * takes: the tree printed back. */
      rc = qs_parse(&scratch, text);
      if (rc == SQL_SUCCESS)
        printed = print_statement(&scratch.query, scratch.memory, dbc->backend, NULL);
    }
    if (rc == SQL_SUCCESS) {
      if (printed == NULL) {
        rc = qs_post(dbc->error, "HY001", "Memory allocation error");
      } else {
        int32_t length = 0;
        int cut = copy_str_bufferl((char *)out, out_size, &length, printed);
        /* The length is reported even when out is null, so an application can ask for it first and
           call again with a buffer; only a buffer that was given and proved too short earns the
           01004 warning. */
        if (out_length) *out_length = length;
        if (cut == QN_TRUNCATED && out) {
          PostError(dbc->error, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", "01004",
                    "String data, right truncated");
          rc = SQL_SUCCESS_WITH_INFO;
        }
      }
    }
  }
  qn_mem_release_handle(scratch.memory);
  return rc;
}

/* ---- result sets the driver makes itself ------------------------------ */

typedef struct shape {
  /* The ODBC 3 column name; open_result puts the older one in its place for an ODBC 2 application. */
  const char *name;
  SQLSMALLINT sql_type;
} shape;

/* Makes a text cell in the execution's memory. A null text gives a cell marked SQL_NULL_DATA, so a
   null return can only mean that memory ran out. The allocation includes the terminator, the
   length does not: "DATE" takes 5 bytes and has length 4. */
static Value *cell_text(qs_stmt *s, const char *text) {
  if (text == NULL) {
    Value *v = qn_new_value(s->exec_memory, VT_CHAR, 0);
    if (v != NULL) v->null_indicator = SQL_NULL_DATA;
    return v;
  }
  int32_t n = (int32_t)strlen(text);
  Value *v = qn_new_value(s->exec_memory, VT_CHAR, n + 1);
  if (v == NULL) return NULL;
  memcpy(v->data.string_value, text, (size_t)n + 1);
  v->length = n;
  return v;
}

/* Makes an integer cell. A nonzero null marks it SQL_NULL_DATA, and x then carries no meaning;
   callers use this to write value and null condition side by side. A null return means no memory. */
static Value *cell_int(qs_stmt *s, int32_t x, int null) {
  Value *v = qn_new_value(s->exec_memory, VT_INTEGER, 0);
  if (v == NULL) return NULL;
  v->data.int_value = x;
  if (null) v->null_indicator = SQL_NULL_DATA;
  return v;
}

/* The name an ODBC 2 application knows a catalog result column by: ODBC 3
 * renamed these, and kept their places. In SQLStatistics, ORDINAL_POSITION
 * and ASC_OR_DESC were SEQ_IN_INDEX and COLLATION. */
const char *qs_odbc2_name(const char *name, int statistics) {
  static const struct {
    const char *odbc3, *odbc2;
  } renamed[] = {
      {"TABLE_CAT", "TABLE_QUALIFIER"},
      {"TABLE_SCHEM", "TABLE_OWNER"},
      {"PKTABLE_CAT", "PKTABLE_QUALIFIER"},
      {"PKTABLE_SCHEM", "PKTABLE_OWNER"},
      {"FKTABLE_CAT", "FKTABLE_QUALIFIER"},
      {"FKTABLE_SCHEM", "FKTABLE_OWNER"},
      {"PROCEDURE_CAT", "PROCEDURE_QUALIFIER"},
      {"PROCEDURE_SCHEM", "PROCEDURE_OWNER"},
      {"COLUMN_SIZE", "PRECISION"},
      {"BUFFER_LENGTH", "LENGTH"},
      {"DECIMAL_DIGITS", "SCALE"},
      {"NUM_PREC_RADIX", "RADIX"},
      {"FIXED_PREC_SCALE", "MONEY"},
      {"AUTO_UNIQUE_VALUE", "AUTO_INCREMENT"},
  };
  /* The two SQLStatistics names are tested apart from the table because they depend on the
     function: ORDINAL_POSITION becomes SEQ_IN_INDEX there but keeps its name in SQLColumns. */
  if (statistics && strcmp(name, "ORDINAL_POSITION") == 0) return "SEQ_IN_INDEX";
  if (statistics && strcmp(name, "ASC_OR_DESC") == 0) return "COLLATION";
  for (size_t i = 0; i < sizeof renamed / sizeof renamed[0]; i++)
    if (strcmp(name, renamed[i].odbc3) == 0) return renamed[i].odbc2;
  /* A name without an older form comes back as the same pointer, so the result must not be freed
     and lives as long as the argument. */
  return name;
}

/* Declared ahead because open_result compares against its address to recognise SQLStatistics. The
   13 must equal the number of columns in the definition below; a column added there without
   changing this would not compile. */
static const shape statistics_shape[13];

/* Opens a result of the given shape with `rows` rows to be filled in. */
static SQLRETURN open_result(qs_stmt *s, const shape *columns, int32_t count, int32_t rows) {
  close_cursor(s);
  drop_prepared(s);
  /* Marks the driver's result as prepared though no text was given, so that SQLNumResultCols,
     SQLDescribeCol and the others accept the statement. */
  s->prepared = 1;
  s->query.column_count = count;
  s->query.row_count = rows;
  s->query.catalog = 1;
  s->exec_memory = qn_mem_alloc_handle(s->memory);
  if (s->exec_memory == NULL) return post(s, "HY001", "Memory allocation error");
  s->columns = qn_mem_alloc(s->exec_memory, sizeof(qs_column) * (size_t)count);
  /* At least one element is requested even for an empty result, so a null here means lack of
     memory and not a request for zero bytes. */
  s->values = qn_mem_alloc(s->exec_memory, sizeof(Value **) * (size_t)(rows > 0 ? rows : 1));
  if (s->columns == NULL || s->values == NULL) return post(s, "HY001", "Memory allocation error");
  for (int32_t c = 0; c < count; c++) {
    qs_column *col = &s->columns[c];
    memset(col, 0, sizeof *col);
    const char *name = columns[c].name;
    if (s->head.odbc_version == 2) name = qs_odbc2_name(name, columns == statistics_shape);
    snprintf(col->name, sizeof col->name, "%s", name);
    col->sql_type = columns[c].sql_type;
    /* Sizes are general ones for the type, not taken from the rows: 128 for VARCHAR, and otherwise
       those of an integer, 10 digits in 4 bytes, shown in 11 characters with the sign. */
    col->column_size = columns[c].sql_type == SQL_VARCHAR ? 128 : 10;
    col->octet_length = columns[c].sql_type == SQL_VARCHAR ? 128 : 4;
    col->display_size = columns[c].sql_type == SQL_VARCHAR ? 128 : 11;
    col->nullable = SQL_NULLABLE;
  }
  for (int32_t r = 0; r < rows; r++) {
    s->values[r] = qn_mem_alloc(s->exec_memory, sizeof(Value *) * (size_t)count);
    if (s->values[r] == NULL) return post(s, "HY001", "Memory allocation error");
  }
  /* Set last, so a memory failure above leaves no open cursor. The cell pointers are still to be
     filled: a caller that asked for rows must set each cell before the application can fetch. */
  s->executed = s->has_result = 1;
  s->result_rows = rows;
  s->rows_changed = rows; /* a result the driver holds knows its rows */
  return SQL_SUCCESS;
}

#define SHAPE(...) static const shape __VA_ARGS__

/* In this and the following shapes the order of the entries is the column order the application
   sees. ODBC fixes these positions and applications read them by number, so entries must not be
   moved; the names are the ODBC 3 ones. */
SHAPE(tables_shape[]) = {{"TABLE_CAT", SQL_VARCHAR},
                         {"TABLE_SCHEM", SQL_VARCHAR},
                         {"TABLE_NAME", SQL_VARCHAR},
                         {"TABLE_TYPE", SQL_VARCHAR},
                         {"REMARKS", SQL_VARCHAR}};
SHAPE(columns_shape[]) = {{"TABLE_CAT", SQL_VARCHAR},         {"TABLE_SCHEM", SQL_VARCHAR},
                          {"TABLE_NAME", SQL_VARCHAR},        {"COLUMN_NAME", SQL_VARCHAR},
                          {"DATA_TYPE", SQL_SMALLINT},        {"TYPE_NAME", SQL_VARCHAR},
                          {"COLUMN_SIZE", SQL_INTEGER},       {"BUFFER_LENGTH", SQL_INTEGER},
                          {"DECIMAL_DIGITS", SQL_SMALLINT},   {"NUM_PREC_RADIX", SQL_SMALLINT},
                          {"NULLABLE", SQL_SMALLINT},         {"REMARKS", SQL_VARCHAR},
                          {"COLUMN_DEF", SQL_VARCHAR},        {"SQL_DATA_TYPE", SQL_SMALLINT},
                          {"SQL_DATETIME_SUB", SQL_SMALLINT}, {"CHAR_OCTET_LENGTH", SQL_INTEGER},
                          {"ORDINAL_POSITION", SQL_INTEGER},  {"IS_NULLABLE", SQL_VARCHAR}};
SHAPE(statistics_shape[]) = {{"TABLE_CAT", SQL_VARCHAR},       {"TABLE_SCHEM", SQL_VARCHAR},
                             {"TABLE_NAME", SQL_VARCHAR},      {"NON_UNIQUE", SQL_SMALLINT},
                             {"INDEX_QUALIFIER", SQL_VARCHAR}, {"INDEX_NAME", SQL_VARCHAR},
                             {"TYPE", SQL_SMALLINT},           {"ORDINAL_POSITION", SQL_SMALLINT},
                             {"COLUMN_NAME", SQL_VARCHAR},     {"ASC_OR_DESC", SQL_CHAR},
                             {"CARDINALITY", SQL_INTEGER},     {"PAGES", SQL_INTEGER},
                             {"FILTER_CONDITION", SQL_VARCHAR}};
SHAPE(special_shape[]) = {{"SCOPE", SQL_SMALLINT},          {"COLUMN_NAME", SQL_VARCHAR},
                          {"DATA_TYPE", SQL_SMALLINT},      {"TYPE_NAME", SQL_VARCHAR},
                          {"COLUMN_SIZE", SQL_INTEGER},     {"BUFFER_LENGTH", SQL_INTEGER},
                          {"DECIMAL_DIGITS", SQL_SMALLINT}, {"PSEUDO_COLUMN", SQL_SMALLINT}};
SHAPE(primary_shape[]) = {{"TABLE_CAT", SQL_VARCHAR},  {"TABLE_SCHEM", SQL_VARCHAR},
                          {"TABLE_NAME", SQL_VARCHAR}, {"COLUMN_NAME", SQL_VARCHAR},
                          {"KEY_SEQ", SQL_SMALLINT},   {"PK_NAME", SQL_VARCHAR}};
SHAPE(foreign_shape[]) = {
    {"PKTABLE_CAT", SQL_VARCHAR},   {"PKTABLE_SCHEM", SQL_VARCHAR}, {"PKTABLE_NAME", SQL_VARCHAR},
    {"PKCOLUMN_NAME", SQL_VARCHAR}, {"FKTABLE_CAT", SQL_VARCHAR},   {"FKTABLE_SCHEM", SQL_VARCHAR},
    {"FKTABLE_NAME", SQL_VARCHAR},  {"FKCOLUMN_NAME", SQL_VARCHAR}, {"KEY_SEQ", SQL_SMALLINT},
    {"UPDATE_RULE", SQL_SMALLINT},  {"DELETE_RULE", SQL_SMALLINT},  {"FK_NAME", SQL_VARCHAR},
    {"PK_NAME", SQL_VARCHAR},       {"DEFERRABILITY", SQL_SMALLINT}};
SHAPE(procedures_shape[]) = {{"PROCEDURE_CAT", SQL_VARCHAR},     {"PROCEDURE_SCHEM", SQL_VARCHAR},
                             {"PROCEDURE_NAME", SQL_VARCHAR},    {"NUM_INPUT_PARAMS", SQL_INTEGER},
                             {"NUM_OUTPUT_PARAMS", SQL_INTEGER}, {"NUM_RESULT_SETS", SQL_INTEGER},
                             {"REMARKS", SQL_VARCHAR},           {"PROCEDURE_TYPE", SQL_SMALLINT}};
SHAPE(procedure_columns_shape[]) = {
    {"PROCEDURE_CAT", SQL_VARCHAR},     {"PROCEDURE_SCHEM", SQL_VARCHAR},
    {"PROCEDURE_NAME", SQL_VARCHAR},    {"COLUMN_NAME", SQL_VARCHAR},
    {"COLUMN_TYPE", SQL_SMALLINT},      {"DATA_TYPE", SQL_SMALLINT},
    {"TYPE_NAME", SQL_VARCHAR},         {"COLUMN_SIZE", SQL_INTEGER},
    {"BUFFER_LENGTH", SQL_INTEGER},     {"DECIMAL_DIGITS", SQL_SMALLINT},
    {"NUM_PREC_RADIX", SQL_SMALLINT},   {"NULLABLE", SQL_SMALLINT},
    {"REMARKS", SQL_VARCHAR},           {"COLUMN_DEF", SQL_VARCHAR},
    {"SQL_DATA_TYPE", SQL_SMALLINT},    {"SQL_DATETIME_SUB", SQL_SMALLINT},
    {"CHAR_OCTET_LENGTH", SQL_INTEGER}, {"ORDINAL_POSITION", SQL_INTEGER},
    {"IS_NULLABLE", SQL_VARCHAR}};
/* The 19 entries correspond by position to row[0] to row[18] in qs_SQLGetTypeInfo. A change here
   has to be matched there, including the loop that checks the cells. */
SHAPE(type_info_shape[]) = {
    {"TYPE_NAME", SQL_VARCHAR},          {"DATA_TYPE", SQL_SMALLINT},
    {"COLUMN_SIZE", SQL_INTEGER},        {"LITERAL_PREFIX", SQL_VARCHAR},
    {"LITERAL_SUFFIX", SQL_VARCHAR},     {"CREATE_PARAMS", SQL_VARCHAR},
    {"NULLABLE", SQL_SMALLINT},          {"CASE_SENSITIVE", SQL_SMALLINT},
    {"SEARCHABLE", SQL_SMALLINT},        {"UNSIGNED_ATTRIBUTE", SQL_SMALLINT},
    {"FIXED_PREC_SCALE", SQL_SMALLINT},  {"AUTO_UNIQUE_VALUE", SQL_SMALLINT},
    {"LOCAL_TYPE_NAME", SQL_VARCHAR},    {"MINIMUM_SCALE", SQL_SMALLINT},
    {"MAXIMUM_SCALE", SQL_SMALLINT},     {"SQL_DATA_TYPE", SQL_SMALLINT},
    {"SQL_DATETIME_SUB", SQL_SMALLINT},  {"NUM_PREC_RADIX", SQL_INTEGER},
    {"INTERVAL_PRECISION", SQL_SMALLINT}};

SHAPE(table_privileges_shape[]) = {{"TABLE_CAT", SQL_VARCHAR},   {"TABLE_SCHEM", SQL_VARCHAR},
                                   {"TABLE_NAME", SQL_VARCHAR},  {"GRANTOR", SQL_VARCHAR},
                                   {"GRANTEE", SQL_VARCHAR},     {"PRIVILEGE", SQL_VARCHAR},
                                   {"IS_GRANTABLE", SQL_VARCHAR}};
SHAPE(column_privileges_shape[]) = {{"TABLE_CAT", SQL_VARCHAR},  {"TABLE_SCHEM", SQL_VARCHAR},
                                    {"TABLE_NAME", SQL_VARCHAR}, {"COLUMN_NAME", SQL_VARCHAR},
                                    {"GRANTOR", SQL_VARCHAR},    {"GRANTEE", SQL_VARCHAR},
                                    {"PRIVILEGE", SQL_VARCHAR},  {"IS_GRANTABLE", SQL_VARCHAR}};

/* A catalog argument as a zero-terminated text in the execution's handle;
 * null for a null argument. */
static const char *catalog_text(qs_stmt *s, const SQLCHAR *text, SQLSMALLINT length) {
  if (text == NULL) return NULL;
  size_t n = length == SQL_NTS ? strlen((const char *)text) : (size_t)(length < 0 ? 0 : length);
  /* The copies have a handle of their own because catalog closes the old cursor, releasing
     exec_memory, before the back end reads them. The handle is made at the first argument that is
     not null and shared by the rest of the call. */
  if (s->catalog_memory == NULL) s->catalog_memory = qn_mem_alloc_handle(s->memory);
  char *copy = s->catalog_memory ? qn_mem_alloc(s->catalog_memory, n + 1) : NULL;
  if (copy == NULL) return NULL;
  memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

/* Answers a catalog function: from the back end, or, for one without tables
 * (no catalog), an empty result of its shape. */
static SQLRETURN catalog(qs_stmt *s, qn_catalog which, qn_catalog_args *args, const shape *columns,
                         int32_t count) {
  SQLRETURN rc;
  /* Chooses who answers. open_result closes the cursor and drops the prepared statement itself; on
     the other path both are done here before the back end opens its result. */
  if (s->dbc->backend->catalog == NULL) {
    rc = open_result(s, columns, count, 0);
  } else {
    close_cursor(s);
    drop_prepared(s);
    /* Filled in here for the catalog functions in one place, from the attribute as it stands at
       the moment of the call. */
    args->metadata_id = s->metadata_id == SQL_TRUE;
    rc = qs_engine_catalog(s, which, args);
  }
  /* The arguments' copies are read only during the call. */
  if (s->catalog_memory != NULL) qn_mem_release_handle(s->catalog_memory);
  /* Cleared so that the next catalog call makes a fresh handle instead of using the released one. */
  s->catalog_memory = NULL;
  return rc;
}

/* Takes the column count from sizeof, so shape_ must be the name of an array; a pointer would
   compile and give a wrong count. args has to be a variable, since its address is passed. Like
   TEXT below, the macro uses the s that ENTER declares. */
#define CATALOG(which, args, shape_) \
  catalog(s, which, &(args), shape_, (int32_t)(sizeof shape_ / sizeof shape_[0]))
#define TEXT(p, l) catalog_text(s, p, l)

/* The pattern for the catalog functions below: ENTER, the arguments copied as terminated texts,
   then CATALOG. Members not named in the initialiser are zero or null, and a null argument stays
   null, so the back end can tell a missing argument from an empty one. */
SQLRETURN qs_SQLTables(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc, SQLSMALLINT sl,
                       SQLCHAR *t, SQLSMALLINT tl, SQLCHAR *ty, SQLSMALLINT tyl) {
  ENTER(handle);
  qn_catalog_args a = {.catalog = TEXT(c, cl),
                       .schema = TEXT(sc, sl),
                       .table = TEXT(t, tl),
                       .table_type = TEXT(ty, tyl)};
  return CATALOG(QN_CATALOG_TABLES, a, tables_shape);
}

SQLRETURN qs_SQLColumns(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc, SQLSMALLINT sl,
                        SQLCHAR *t, SQLSMALLINT tl, SQLCHAR *co, SQLSMALLINT col) {
  ENTER(handle);
  qn_catalog_args a = {.catalog = TEXT(c, cl),
                       .schema = TEXT(sc, sl),
                       .table = TEXT(t, tl),
                       .column = TEXT(co, col)};
  return CATALOG(QN_CATALOG_COLUMNS, a, columns_shape);
}

SQLRETURN qs_SQLStatistics(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc, SQLSMALLINT sl,
                           SQLCHAR *t, SQLSMALLINT tl, SQLUSMALLINT unique, SQLUSMALLINT reserved) {
  ENTER(handle);
  qn_catalog_args a = {.catalog = TEXT(c, cl),
                       .schema = TEXT(sc, sl),
                       .table = TEXT(t, tl),
                       .unique_only = unique == SQL_INDEX_UNIQUE};
  return CATALOG(QN_CATALOG_STATISTICS, a, statistics_shape);
}

SQLRETURN qs_SQLSpecialColumns(SQLHSTMT handle, SQLUSMALLINT id, SQLCHAR *c, SQLSMALLINT cl,
                               SQLCHAR *sc, SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl,
                               SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  ENTER(handle);
  qn_catalog_args a = {.catalog = TEXT(c, cl),
                       .schema = TEXT(sc, sl),
                       .table = TEXT(t, tl),
                       .identifier_type = id,
                       .scope = scope,
                       .nullable = nullable};
  return CATALOG(QN_CATALOG_SPECIAL_COLUMNS, a, special_shape);
}

SQLRETURN qs_SQLPrimaryKeys(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                            SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl) {
  ENTER(handle);
  qn_catalog_args a = {.catalog = TEXT(c, cl), .schema = TEXT(sc, sl), .table = TEXT(t, tl)};
  return CATALOG(QN_CATALOG_PRIMARY_KEYS, a, primary_shape);
}

/* The primary key table travels in the ordinary catalog, schema and table members and the foreign
   key table in the foreign_ ones. Either side may be null, which decides the direction of the
   question: the keys of one table, or the tables that refer to it. */
SQLRETURN qs_SQLForeignKeys(SQLHSTMT handle, SQLCHAR *pc, SQLSMALLINT pcl, SQLCHAR *ps,
                            SQLSMALLINT psl, SQLCHAR *pt, SQLSMALLINT ptl, SQLCHAR *fc,
                            SQLSMALLINT fcl, SQLCHAR *fs, SQLSMALLINT fsl, SQLCHAR *ft,
                            SQLSMALLINT ftl) {
  ENTER(handle);
  qn_catalog_args a = {.catalog = TEXT(pc, pcl),
                       .schema = TEXT(ps, psl),
                       .table = TEXT(pt, ptl),
                       .foreign_catalog = TEXT(fc, fcl),
                       .foreign_schema = TEXT(fs, fsl),
                       .foreign_table = TEXT(ft, ftl)};
  return CATALOG(QN_CATALOG_FOREIGN_KEYS, a, foreign_shape);
}

/* The procedure name is passed in the table member, here and in qs_SQLProcedureColumns, so a back
   end must read it from there for these two functions. */
SQLRETURN qs_SQLProcedures(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc, SQLSMALLINT sl,
                           SQLCHAR *p, SQLSMALLINT pl) {
  ENTER(handle);
  qn_catalog_args a = {.catalog = TEXT(c, cl), .schema = TEXT(sc, sl), .table = TEXT(p, pl)};
  return CATALOG(QN_CATALOG_PROCEDURES, a, procedures_shape);
}

SQLRETURN qs_SQLProcedureColumns(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                                 SQLSMALLINT sl, SQLCHAR *p, SQLSMALLINT pl, SQLCHAR *co,
                                 SQLSMALLINT col) {
  ENTER(handle);
  qn_catalog_args a = {.catalog = TEXT(c, cl),
                       .schema = TEXT(sc, sl),
                       .table = TEXT(p, pl),
                       .column = TEXT(co, col)};
  return CATALOG(QN_CATALOG_PROCEDURE_COLUMNS, a, procedure_columns_shape);
}

SQLRETURN qs_SQLTablePrivileges(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                                SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl) {
  ENTER(handle);
  qn_catalog_args a = {.catalog = TEXT(c, cl), .schema = TEXT(sc, sl), .table = TEXT(t, tl)};
  return CATALOG(QN_CATALOG_TABLE_PRIVILEGES, a, table_privileges_shape);
}

SQLRETURN qs_SQLColumnPrivileges(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                                 SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl, SQLCHAR *co,
                                 SQLSMALLINT col) {
  ENTER(handle);
  qn_catalog_args a = {.catalog = TEXT(c, cl),
                       .schema = TEXT(sc, sl),
                       .table = TEXT(t, tl),
                       .column = TEXT(co, col)};
  return CATALOG(QN_CATALOG_COLUMN_PRIVILEGES, a, column_privileges_shape);
}

/* The types this driver's values take, one row each. */
static const struct type_row {
  const char *name;
  SQLSMALLINT type;
  /* The largest column size in the type's own unit: digits for INTEGER (10), characters for DATE
     (10, as in 2024-01-31) and TIMESTAMP (29: 19 up to the seconds, a point and 9 fraction
     digits). */
  int32_t size;
  /* What surrounds a literal of the type; null for types whose literals are written bare, and then
     a null cell in the result. */
  const char *prefix, *suffix;
  /* The type without its subtype, and the subtype. They differ from type for the date and time
     types only: DATE gives SQL_DATETIME with SQL_CODE_DATE. A sub of 0 is returned as null. */
  SQLSMALLINT sql_type, sub;
  /* Also marks the numeric types: 0 means not numeric, which makes the unsigned, auto-unique and
     radix cells null. */
  int32_t radix;
} type_rows[] = {
    {"BIT", SQL_BIT, 1, NULL, NULL, SQL_BIT, 0, 0},
    {"BIGINT", SQL_BIGINT, 19, NULL, NULL, SQL_BIGINT, 0, 10},
    {"LONG VARBINARY", SQL_LONGVARBINARY, 2147483647, "X'", "'", SQL_LONGVARBINARY, 0, 0},
    {"VARBINARY", SQL_VARBINARY, 65536, "X'", "'", SQL_VARBINARY, 0, 0},
    {"LONG VARCHAR", SQL_LONGVARCHAR, 2147483647, "'", "'", SQL_LONGVARCHAR, 0, 0},
    {"NUMERIC", SQL_NUMERIC, 38, NULL, NULL, SQL_NUMERIC, 0, 10},
    {"INTEGER", SQL_INTEGER, 10, NULL, NULL, SQL_INTEGER, 0, 10},
    {"DOUBLE PRECISION", SQL_DOUBLE, 15, NULL, NULL, SQL_DOUBLE, 0, 2},
    {"VARCHAR", SQL_VARCHAR, 65536, "'", "'", SQL_VARCHAR, 0, 0},
    {"DATE", SQL_TYPE_DATE, 10, "{d '", "'}", SQL_DATETIME, SQL_CODE_DATE, 0},
    {"TIME", SQL_TYPE_TIME, 8, "{t '", "'}", SQL_DATETIME, SQL_CODE_TIME, 0},
    {"TIMESTAMP", SQL_TYPE_TIMESTAMP, 29, "{ts '", "'}", SQL_DATETIME, SQL_CODE_TIMESTAMP, 0},
};

/* Lets a back end with a catalog answer for its own types and otherwise builds the result from
   type_rows. A type that the table does not list gives an empty result, not an error. */
SQLRETURN qs_SQLGetTypeInfo(SQLHSTMT handle, SQLSMALLINT type) {
  ENTER(handle);
  if (s->dbc->backend->catalog != NULL) {
    close_cursor(s);
    drop_prepared(s);
    qn_catalog_args a = {.data_type = type};
    return qs_engine_catalog(s, QN_CATALOG_TYPE_INFO, &a);
  }
  int32_t n = 0;
  size_t count = sizeof type_rows / sizeof type_rows[0];
  /* Counted beforehand because open_result allocates exactly that many rows. SQL_INTEGER gives 1,
     SQL_ALL_TYPES the whole table of 12. */
  for (size_t i = 0; i < count; i++)
    if (type == SQL_ALL_TYPES || type_rows[i].type == type) n++;
  SQLRETURN rc = open_result(s, type_info_shape,
                             (int32_t)(sizeof type_info_shape / sizeof type_info_shape[0]), n);
  if (rc != SQL_SUCCESS) return rc;
  int32_t r = 0;
  /* Rows come out in table order, which ascends by type code from BIT (-7) to TIMESTAMP (93), the
     order ODBC requires for this result. A new type has to be inserted at its place, not appended. */
  for (size_t i = 0; i < count; i++) {
    const struct type_row *t = &type_rows[i];
    if (type != SQL_ALL_TYPES && t->type != type) continue;
    /* r counts the rows written while i runs over the table. The test above must select the same
       types as the counting loop; otherwise r would run past the rows allocated. */
    Value **row = s->values[r++];
    int fixed = t->type == SQL_NUMERIC;
    row[0] = cell_text(s, t->name);
    row[1] = cell_int(s, t->type, 0);
    row[2] = cell_int(s, t->size, 0);
    row[3] = cell_text(s, t->prefix);
    row[4] = cell_text(s, t->suffix);
    row[5] = cell_text(s, fixed ? "precision,scale" : NULL);
    row[6] = cell_int(s, SQL_NULLABLE, 0);
    row[7] = cell_int(s, t->type == SQL_VARCHAR || t->type == SQL_LONGVARCHAR, 0);
    row[8] = cell_int(s, SQL_PRED_NONE, 0);
    row[9] = cell_int(s, 0, t->radix == 0);
    row[10] = cell_int(s, 0, 0);
    row[11] = cell_int(s, 0, t->radix == 0);
    row[12] = cell_text(s, NULL);
    /* Numeric types answer 0, not auto-unique; for the others the attribute does not apply and the
       cell is null. */
    row[13] = cell_int(s, 0, !fixed && t->type != SQL_TYPE_TIMESTAMP);
    /* Together with the minimum of 0 above: NUMERIC has scales 0 to 38, TIMESTAMP fractions of 0
       to 9 digits, and the other types null in both cells. */
    row[14] = cell_int(s, fixed ? 38 : 9, !fixed && t->type != SQL_TYPE_TIMESTAMP);
    row[15] = cell_int(s, t->sql_type, 0);
    row[16] = cell_int(s, t->sub, t->sub == 0);
    row[17] = cell_int(s, t->radix, t->radix == 0);
    row[18] = cell_int(s, 0, 1);
    /* The cell functions report lack of memory only by a null pointer, so the row is filled first
       and its 19 cells are checked together. */
    for (int c = 0; c < 19; c++)
      if (row[c] == NULL) return post(s, "HY001", "Memory allocation error");
  }
  for (int32_t c = 0; c < s->query.column_count; c++)
    if (s->columns[c].sql_type == SQL_VARCHAR) {
      s->columns[c].column_size = 128;
      s->columns[c].octet_length = 128;
      s->columns[c].display_size = 128;
    }
  return SQL_SUCCESS;
}
