/*
 * The sample driver's own objects and the calls its files share.
 *
 * libqnsample.so is an ODBC 3 driver for unixODBC's driver manager. It has no
 * back end: it evaluates statements of the forms
 *
 *   SELECT expr [[AS] name], ...          (no FROM clause: one row)
 *   VALUES (expr, ...), (expr, ...), ...  (one row per parenthesised list)
 *
 * with the library doing the work: the parser builds the library's node trees
 * (literals through the literal constructors, functions through the function
 * catalogue), the evaluator uses the library's operators, comparison and
 * scalar functions, results reach the application through the value readers
 * and buffer copies, errors through the library's diagnostic areas, and the
 * trace through its trace log.
 *
 * Memory: each environment, connection and statement owns one memory handle,
 * under its parent's, so freeing a handle frees everything made for it. A
 * statement keeps a second handle, `exec_memory` (under its own), for what one
 * execution makes: the evaluated rows, long buffers and scratch texts. It is
 * released when the cursor closes or the statement is executed again.
 */
#ifndef QNSAMPLE_SAMPLE_H
#define QNSAMPLE_SAMPLE_H

#include <qnsupp.h>
#include <sql.h>
#include <sqlext.h>

#define QS_DRIVER_NAME "libqnsample.so"
#define QS_DRIVER_VERSION "01.00.0000"
#define QS_MAX_COLUMN_NAME 128

/* Kinds in the first word of the driver's handles (the slot rule of the
 * library's driver objects: the ODBC version sits in slot 2). */
enum { QS_ENV = 0x5e11, QS_DBC = 0x5e12, QS_STMT = 0x5e13 };

typedef struct qs_env {
  diag_parent_object head; /* kind, reserved, odbc_version (read by CreateErrorHeader) */
  mem_handle *memory;
  ErrorHeader *error;
} qs_env;

typedef struct qs_dbc {
  diag_parent_object head;
  qs_env *env;
  mem_handle *memory;
  ErrorHeader *error;
  driver_connection conn; /* what the library reads of a connection */
  int connected;
  char dsn[SQL_MAX_DSN_LENGTH + 1];
  profile_handle *profile; /* odbc.ini, read through the installer's hook */
  profile_handle *trace;   /* non-null when the data source sets "Trace" */
  char trace_profile[256]; /* the private profile naming the trace file */
  int32_t login_timeout;
} qs_dbc;

/* One application column binding (SQLBindCol) or parameter (SQLBindParameter). */
typedef struct qs_binding {
  int bound;
  SQLSMALLINT c_type;
  SQLSMALLINT sql_type;
  SQLULEN column_size;
  SQLSMALLINT decimal_digits;
  SQLPOINTER data;
  SQLLEN buffer_length;
  SQLLEN *indicator;
} qs_binding;

/* What the application learns of a result column. */
typedef struct qs_column {
  char name[QS_MAX_COLUMN_NAME + 1];
  SQLSMALLINT sql_type;
  SQLULEN column_size;
  SQLSMALLINT decimal_digits;
  SQLSMALLINT nullable;
  SQLLEN octet_length; /* bytes of the longest value as SQL_C_CHAR (text: UTF-8) or binary */
  SQLLEN display_size; /* characters of the longest value as text at the narrow interface */
} qs_column;

/* A parsed statement: rows of expression nodes and the column names. */
typedef struct qs_query {
  int32_t row_count;
  int32_t column_count;
  node_header ***rows; /* rows[r][c] */
  char **names;        /* names[c], or null for a generated name */
  int32_t param_count; /* the highest `?` number */
  int catalog;         /* non-zero for a catalog function's empty result */
} qs_query;

typedef struct qs_stmt {
  diag_parent_object head;
  qs_dbc *dbc;
  mem_handle *memory;      /* the statement's handle (prepared tree) */
  mem_handle *exec_memory; /* one execution's results; null when closed */
  ErrorHeader *error;
  driver_statement stmt; /* what the library reads of a statement */
  qs_query query;
  int prepared;
  char *text; /* the statement text as prepared */
  /* results of the current execution */
  int executed;
  Value ***values;        /* values[r][c] */
  qs_column *columns;     /* column_count descriptions */
  int32_t current_row;    /* 0 before the first fetch; 1-based afterwards */
  int32_t getdata_column; /* the column SQLGetData is reading in pieces */
  int32_t getdata_offset; /* bytes of it already returned */
  /* SQL_C_WCHAR read in pieces: the value's length in UTF-16 units, the
   * units already returned, and bytes of a long text already taken from its
   * spill file but not yet returned (at most one piece's worth). */
  int32_t getdata_units_total;
  int32_t getdata_units_done;
  int32_t wide_pending_length;
  char wide_pending[4096];
  int has_result;
  /* bindings */
  qs_binding *cols;
  int32_t col_capacity;
  qs_binding *params;
  int32_t param_capacity;
  SQLULEN query_timeout;
  SQLULEN max_length;
  SQLULEN row_array_size;
  SQLULEN *rows_fetched;
} qs_stmt;

/* handles.c */
SQLRETURN qs_post(ErrorHeader *error, const char *sqlstate, const char *format, ...);
/* Writes one trace entry when the connection traces (entry.c gives its line). */
void qs_trace_at(qs_dbc *dbc, int line, const char *format, ...);

/* parser.c: parses text into query; on a syntax error posts 42000 with the
 * position on error and returns SQL_ERROR. */
SQLRETURN qs_parse(qs_stmt *s, const char *text);

/* evaluate.c: evaluates every row of the query into s->values. */
SQLRETURN qs_execute_query(qs_stmt *s);
/* Evaluates one expression in ctx (the callback the library's IFNULL uses). */
Value *qs_evaluate(void *node, ExecContext *ctx, intptr_t word1, void *word2, intptr_t word3);

/* convert.c */
/* A cleared value node of the given type from memory, with a text area of
 * text_room bytes behind it when text_room > 0; null when memory is
 * exhausted. */
Value *qs_new_value(mem_handle *memory, int32_t type, int32_t text_room);
/* The plain text of a value as an application reads it (no quotes). */
void qs_value_text(const Value *v, char *buffer, size_t size);
/* The SQL type, size and digits a value reports as a result column. */
void qs_describe_value(const Value *v, qs_column *col);
/* Widens a column described from one row's value so that it also describes
 * another row's value v: sizes and digits become the larger of the two. */
void qs_widen_description(const Value *v, qs_column *col);
/* The one place where text crosses between UTF-8 (inside the driver) and
 * UTF-16 (the wide interface).
 * qs_utf8_to_utf16 converts whole characters of text (length bytes) while
 * they fit room units of out (out null: counts them), never splitting a
 * surrogate pair; a byte that does not start a valid UTF-8 sequence becomes
 * U+FFFD. Returns the units written (or counted); consumed, when given,
 * receives the bytes they came from. No terminator is written. */
int32_t qs_utf8_to_utf16(const char *text, int32_t length, SQLWCHAR *out, int32_t room,
                         int32_t *consumed);
/* qs_utf16_to_utf8 converts units of UTF-16 into out, which has room for 3
 * bytes per unit; surrogate pairs become one 4-byte sequence. Returns the
 * bytes written (no terminator), or -1 - i when unit i is a surrogate
 * without its partner (nothing then counts as converted). */
int32_t qs_utf16_to_utf8(const SQLWCHAR *text, int32_t units, char *out);
/* Statement text given to a wide entry point, as UTF-8 in the statement's
 * memory (release it with qs_free_statement_text). Clears the statement's
 * diagnostics; text that is not valid UTF-16 is refused with 22018. */
SQLRETURN qs_statement_text_from_wide(SQLHSTMT handle, const SQLWCHAR *text, SQLINTEGER length,
                                      char **out, SQLINTEGER *out_length);
void qs_free_statement_text(SQLHSTMT handle, char *text);
/* Copies column c of the current row into an application buffer. */
SQLRETURN qs_get_data(qs_stmt *s, int32_t column, SQLSMALLINT c_type, SQLPOINTER target,
                      SQLLEN buffer_length, SQLLEN *indicator, int piecewise);
/* Makes a value node of a bound parameter's data, or null (posted). */
Value *qs_param_value(qs_stmt *s, int32_t number, mem_handle *memory);

/* The implementations behind the exported entry points (entry.c). */
SQLRETURN qs_SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output);
SQLRETURN qs_SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle);
SQLRETURN qs_SQLSetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value,
                           SQLINTEGER length);
SQLRETURN qs_SQLGetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value,
                           SQLINTEGER length, SQLINTEGER *out_length);
SQLRETURN qs_SQLConnect(SQLHDBC handle, SQLCHAR *dsn, SQLSMALLINT dsn_length, SQLCHAR *uid,
                        SQLSMALLINT uid_length, SQLCHAR *pwd, SQLSMALLINT pwd_length);
SQLRETURN qs_SQLDriverConnect(SQLHDBC handle, SQLHWND window, SQLCHAR *in, SQLSMALLINT in_length,
                              SQLCHAR *out, SQLSMALLINT out_size, SQLSMALLINT *out_length,
                              SQLUSMALLINT completion);
SQLRETURN qs_SQLDisconnect(SQLHDBC handle);
SQLRETURN qs_SQLSetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                               SQLINTEGER length);
SQLRETURN qs_SQLGetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                               SQLINTEGER length, SQLINTEGER *out_length);
SQLRETURN qs_SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion);
SQLRETURN qs_SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                           SQLCHAR *sqlstate, SQLINTEGER *native, SQLCHAR *message,
                           SQLSMALLINT buffer_length, SQLSMALLINT *text_length);
SQLRETURN qs_SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                             SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT buffer_length,
                             SQLSMALLINT *string_length);
SQLRETURN qs_SQLGetInfo(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                        SQLSMALLINT *length);
SQLRETURN qs_SQLGetFunctions(SQLHDBC handle, SQLUSMALLINT function, SQLUSMALLINT *out);
SQLRETURN qs_SQLPrepare(SQLHSTMT handle, SQLCHAR *text, SQLINTEGER length);
SQLRETURN qs_SQLExecute(SQLHSTMT handle);
SQLRETURN qs_SQLExecDirect(SQLHSTMT handle, SQLCHAR *text, SQLINTEGER length);
SQLRETURN qs_SQLBindParameter(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT io_type,
                              SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN column_size,
                              SQLSMALLINT decimal_digits, SQLPOINTER data, SQLLEN buffer_length,
                              SQLLEN *indicator);
SQLRETURN qs_SQLNumParams(SQLHSTMT handle, SQLSMALLINT *count);
SQLRETURN qs_SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT *count);
SQLRETURN qs_SQLDescribeCol(SQLHSTMT handle, SQLUSMALLINT column, SQLCHAR *name,
                            SQLSMALLINT name_size, SQLSMALLINT *name_length, SQLSMALLINT *sql_type,
                            SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable);
SQLRETURN qs_SQLColAttribute(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field,
                             SQLPOINTER text, SQLSMALLINT text_size, SQLSMALLINT *text_length,
                             SQLLEN *number);
SQLRETURN qs_SQLBindCol(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                        SQLLEN buffer_length, SQLLEN *indicator);
SQLRETURN qs_SQLFetch(SQLHSTMT handle);
SQLRETURN qs_SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                        SQLLEN buffer_length, SQLLEN *indicator);
SQLRETURN qs_SQLRowCount(SQLHSTMT handle, SQLLEN *count);
SQLRETURN qs_SQLMoreResults(SQLHSTMT handle);
SQLRETURN qs_SQLCloseCursor(SQLHSTMT handle);
SQLRETURN qs_SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option);
SQLRETURN qs_SQLCancel(SQLHSTMT handle);
SQLRETURN qs_SQLSetCursorName(SQLHSTMT handle, SQLCHAR *name, SQLSMALLINT length);
SQLRETURN qs_SQLGetCursorName(SQLHSTMT handle, SQLCHAR *name, SQLSMALLINT size,
                              SQLSMALLINT *length);
SQLRETURN qs_SQLSetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                            SQLINTEGER length);
SQLRETURN qs_SQLGetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                            SQLINTEGER length, SQLINTEGER *out_length);
SQLRETURN qs_SQLNativeSql(SQLHDBC handle, SQLCHAR *in, SQLINTEGER in_length, SQLCHAR *out,
                          SQLINTEGER out_size, SQLINTEGER *out_length);
SQLRETURN qs_SQLTables(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc, SQLSMALLINT sl,
                       SQLCHAR *t, SQLSMALLINT tl, SQLCHAR *ty, SQLSMALLINT tyl);
SQLRETURN qs_SQLColumns(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc, SQLSMALLINT sl,
                        SQLCHAR *t, SQLSMALLINT tl, SQLCHAR *co, SQLSMALLINT col);
SQLRETURN qs_SQLStatistics(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc, SQLSMALLINT sl,
                           SQLCHAR *t, SQLSMALLINT tl, SQLUSMALLINT unique, SQLUSMALLINT reserved);
SQLRETURN qs_SQLSpecialColumns(SQLHSTMT handle, SQLUSMALLINT id, SQLCHAR *c, SQLSMALLINT cl,
                               SQLCHAR *sc, SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl,
                               SQLUSMALLINT scope, SQLUSMALLINT nullable);
SQLRETURN qs_SQLPrimaryKeys(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                            SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl);
SQLRETURN qs_SQLForeignKeys(SQLHSTMT handle, SQLCHAR *pc, SQLSMALLINT pcl, SQLCHAR *ps,
                            SQLSMALLINT psl, SQLCHAR *pt, SQLSMALLINT ptl, SQLCHAR *fc,
                            SQLSMALLINT fcl, SQLCHAR *fs, SQLSMALLINT fsl, SQLCHAR *ft,
                            SQLSMALLINT ftl);
SQLRETURN qs_SQLProcedures(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc, SQLSMALLINT sl,
                           SQLCHAR *p, SQLSMALLINT pl);
SQLRETURN qs_SQLProcedureColumns(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                                 SQLSMALLINT sl, SQLCHAR *p, SQLSMALLINT pl, SQLCHAR *co,
                                 SQLSMALLINT col);
SQLRETURN qs_SQLGetTypeInfo(SQLHSTMT handle, SQLSMALLINT type);
/* The connection whose trace a call on handle of type type writes to, or null. */
qs_dbc *qs_trace_target(SQLSMALLINT type, SQLHANDLE handle);

#endif
