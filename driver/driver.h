/*
 * The driver's own objects and the calls its files share.
 *
 * libqnodbc.so is an ODBC 3 driver for unixODBC's driver manager, in three
 * parts: the ODBC layer (odbc/), the SQL parser (sql/) and where statements
 * go (backend/). The evaluator back end runs statements of the forms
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
 * under its parent's, so freeing a handle frees everything made for it. Under
 * the statement's handle sit two more: `parse_memory` holds the prepared
 * statement (its text, tree and column names) and is released when another
 * statement is prepared on the handle, and `exec_memory` holds what one
 * execution makes (the rows read, long buffers and scratch texts) and is
 * released when the cursor closes or the statement is executed again. So a
 * statement handle that runs a million statements holds what one needs.
 */
#ifndef QNSAMPLE_SAMPLE_H
#define QNSAMPLE_SAMPLE_H

#include <pthread.h>
#include <qnsupp.h>
#include <sql.h>
#include <sqlext.h>
#include <stddef.h>
#include <stdint.h>

#include "backend/backend.h"

#define QS_DRIVER_NAME "libqnodbc.so"
#define QS_DRIVER_VERSION "01.00.0000"
#define QS_MAX_COLUMN_NAME 128
/* The deepest expression a statement may hold: parenthesised levels, unary
 * operators and operator chains all count. Parsing, checking, evaluating
 * and printing all recurse on the tree, so this bounds their stack use; a
 * deeper statement is refused with 42000 at prepare. */
#define QS_MAX_DEPTH 1000

/* Kinds in the first word of the driver's handles (the slot rule of the
 * library's driver objects: the ODBC version sits in slot 2). */
enum { QS_ENV = 0x5e11, QS_DBC = 0x5e12, QS_STMT = 0x5e13, QS_DESC = 0x5e14 };

/* The lock that serializes calls on a handle (entry.c). */
typedef pthread_mutex_t qs_lock;

typedef struct qs_env {
  diag_parent_object head; /* kind, reserved, odbc_version (read by CreateErrorHeader) */
  mem_handle *memory;
  ErrorHeader *error;
  qs_lock lock;                 /* the environment and its list of connections */
  SQLUINTEGER odbc_version_set; /* SQL_ATTR_ODBC_VERSION as set; 0 before */
  SQLUINTEGER pooling;          /* SQL_ATTR_CONNECTION_POOLING */
  SQLUINTEGER cp_match;         /* SQL_ATTR_CP_MATCH */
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
  qs_lock lock; /* the connection and all its statements */
  /* connection attributes as the application set them */
  SQLUINTEGER autocommit;
  SQLUINTEGER access_mode;
  SQLUINTEGER txn_isolation;
  SQLUINTEGER connection_timeout;
  SQLLEN quiet_mode;
  SQLUINTEGER metadata_id;        /* the default of new statements' SQL_ATTR_METADATA_ID */
  const qn_backend *backend;      /* where statements go (the evaluator when none is set);
                                     null while not connected */
  qn_bconn *bconn;                /* the back end's connection while connected */
  const qs_escape_hooks *escapes; /* the back end's, or null for the defaults */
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
  SQLLEN *length_ptr;           /* the octet-length word (SQLBindCol and SQLBindParameter
                                   make it the indicator) */
  SQLSMALLINT precision, scale; /* of an SQL_C_NUMERIC buffer */
} qs_binding;

/* A value arriving at execution time (SQLPutData), collected in a long
 * buffer; buffer stays null until the first piece. */
typedef struct qs_dae_value {
  long_buffer *buffer;
  int is_null;
} qs_dae_value;

/* Values awaited at execution time: one per parameter and set. */
typedef struct qs_dae {
  mem_handle *memory;   /* the collected values, released when the execution ends */
  qs_dae_value *values; /* values[set * param_count + param] */
  int64_t set;          /* the parameter set and number (0-based) SQLParamData */
  int32_t param;        /* last returned */
  int started;          /* non-zero once SQLParamData has named a parameter */
  int put;              /* non-zero once SQLPutData gave the current one a piece */
  SQLPOINTER token;     /* what SQLParamData returned for it */
} qs_dae;

/* The column size SQLDescribeParam reports for a marker of no known type. */
#define QS_PARAM_TEXT_SIZE 65536

/* What the application learns of a result column. */
typedef struct qs_column {
  char name[QS_MAX_COLUMN_NAME + 1];
  char type_name[64];                      /* the back end's type name; "" for the driver's own */
  char table_name[QS_MAX_COLUMN_NAME + 1]; /* "" when not a table's column */
  SQLSMALLINT sql_type;
  SQLULEN column_size;
  SQLSMALLINT decimal_digits;
  SQLSMALLINT nullable;
  int auto_increment;
  SQLLEN octet_length; /* bytes of the longest value as SQL_C_CHAR (text: UTF-8) or binary */
  SQLLEN display_size; /* characters of the longest value as text at the narrow interface */
} qs_column;

/* A parsed statement: rows of expression nodes and the column names. */
/* How a prepared statement goes on (qs_parse): the evaluator's forms
 * (SELECT without FROM, VALUES) as rows of expressions; any other statement
 * of the grammar as one node tree of the library's catalogue, which the
 * printer writes back as SQL-92; a statement of another dialect (a back
 * end's own syntax) as its text with the ODBC escapes translated. */
enum { QS_ROUTE_ROWS = 0, QS_ROUTE_TREE = 1, QS_ROUTE_TEXT = 2 };

typedef struct qs_query {
  int32_t row_count;
  int32_t column_count;
  node_header ***rows; /* rows[r][c] */
  char **names;        /* names[c], or null for a generated name */
  int32_t param_count; /* the highest `?` number (the text route: the markers) */
  int catalog;         /* non-zero for a catalog function's empty result */
  int route;           /* QS_ROUTE_* */
  node_header *tree;   /* QS_ROUTE_TREE: the statement node */
  char *native;        /* QS_ROUTE_TEXT: the text with the escapes translated */
  /* Literals the back end receives as bound values after the application's
   * parameters (lift.c), in marker order: lifted_count of them. */
  Value **lifted;
  int32_t lifted_count;
  /* For each lifted marker, the scalar function call the ODBC layer computes
   * for it at each execution (its arguments literals and the application's
   * markers), or null for a literal (lifted[k] then). */
  node_header **lifted_functions;
} qs_query;

/* Printing a statement with its liftable literals as markers (lift.c):
 * qs_lift_setup marks them and fills in dialect (the back end's, with a node
 * hook in front of its own); printing with &l->dialect then records each
 * lifted literal in values[0..count-1], numbered from first_number.
 * Returns how many literals were marked (0: print as usual). */
#define QS_LIFT_NO_MEMORY 0x4c4d /* the hook's stop code when memory runs out */
typedef struct qs_lifting {
  qn_print_dialect dialect; /* first: the hook finds the struct from it */
  int (*inner_node)(const void *, const qn_print_dialect *, PrintCallback, int);
  uint64_t inner_kinds;
  const void **nodes; /* the marked literals */
  int32_t node_count;
  Value **values;          /* the literals printed, in marker order */
  node_header **functions; /* or the function computed for the marker */
  int32_t count, room;
  int (*writes_function)(const void *function); /* the back end's, or null */
  int32_t first_number;
  mem_handle *memory;
  const char *(*lifted_cast)(const Value *literal); /* the back end's, or null */
} qs_lifting;
int32_t qs_lift_setup(qs_lifting *l, const qn_backend *backend, const qs_query *q,
                      mem_handle *memory);

typedef struct qs_stmt {
  diag_parent_object head;
  qs_dbc *dbc;
  mem_handle *memory;       /* the statement's handle (bindings, diagnostics) */
  mem_handle *exec_memory;  /* one execution's results; null when closed */
  mem_handle *parse_memory; /* the prepared statement; null when none */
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
  /* A long binary read as hex in pieces: the low digit of the byte at
   * getdata_offset when a piece ended after its high digit (0: none). */
  char getdata_hex_pending;
  /* SQL_C_WCHAR read in pieces: the value's length in UTF-16 units, the
   * units already returned, and bytes of a long text already taken from its
   * spill file but not yet returned (at most one piece's worth). */
  int32_t getdata_units_total;
  int32_t getdata_units_done;
  int32_t wide_pending_length;
  char wide_pending[4096];
  SQLWCHAR wide_low; /* the low half of a surrogate pair split between two pieces; 0 when none */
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
  int running;         /* non-zero while an execution runs (read by SQLCancel, any thread) */
  int32_t result_rows; /* rows of the current result (every parameter set's) */
  /* arrays and the statement attributes that describe them */
  SQLULEN row_bind_type;          /* SQL_ATTR_ROW_BIND_TYPE (SQL_BIND_BY_COLUMN or a row size) */
  SQLULEN *row_bind_offset;       /* SQL_ATTR_ROW_BIND_OFFSET_PTR */
  SQLUSMALLINT *row_status;       /* SQL_ATTR_ROW_STATUS_PTR */
  SQLUSMALLINT *row_operation;    /* SQL_ATTR_ROW_OPERATION_PTR */
  SQLULEN paramset_size;          /* SQL_ATTR_PARAMSET_SIZE */
  SQLULEN param_bind_type;        /* SQL_ATTR_PARAM_BIND_TYPE */
  SQLULEN *param_bind_offset;     /* SQL_ATTR_PARAM_BIND_OFFSET_PTR */
  SQLUSMALLINT *param_status;     /* SQL_ATTR_PARAM_STATUS_PTR */
  SQLUSMALLINT *param_operation;  /* SQL_ATTR_PARAM_OPERATION_PTR */
  SQLULEN *params_processed;      /* SQL_ATTR_PARAMS_PROCESSED_PTR */
  SQLULEN max_rows;               /* SQL_ATTR_MAX_ROWS (0: all) */
  SQLULEN retrieve_data;          /* SQL_ATTR_RETRIEVE_DATA */
  SQLULEN noscan;                 /* SQL_ATTR_NOSCAN */
  SQLULEN metadata_id;            /* SQL_ATTR_METADATA_ID */
  SQLULEN keyset_size;            /* SQL_ATTR_KEYSET_SIZE */
  qs_dae *dae;                    /* values awaited at execution time, or null */
  struct qs_desc *descriptors[4]; /* the implicit ARD, APD, IRD, IPD handles */
  /* a statement on a back end */
  qn_bstmt *bstmt;            /* the back end's prepared statement or catalog result */
  int streaming;              /* non-zero: rows are read from the back end as fetched */
  int at_end;                 /* the back end has given its last row */
  Value **row;                /* the current row's values while streaming */
  mem_handle *row_memory;     /* the current row's handle, under exec_memory */
  SQLLEN rows_changed;        /* rows the last execution changed; -1 for none */
  int catalog_result;         /* 1 for a catalog result (2 for SQLStatistics), else 0 */
  mem_handle *catalog_memory; /* a catalog call's argument texts, during the call */
} qs_stmt;

/* One of a statement's implicit descriptors: a view of its bindings,
 * result columns and attributes (descriptor.c). */
typedef struct qs_desc {
  diag_parent_object head;
  struct qs_stmt *stmt;
  int which; /* 0 ARD, 1 APD, 2 IRD, 3 IPD */
  ErrorHeader *error;
} qs_desc;

/* statement.c */
int qs_valid_stmt(void *handle);
/* Column record number (1-based) of the ARD (columns non-zero) or of the
 * APD and IPD, made when missing; null when memory is exhausted. */
qs_binding *qs_binding_record(qs_stmt *s, int columns, int32_t number);
/* SQLColAttribute without the call's entry (the IRD reads through it). */
SQLRETURN qs_column_attribute(qs_stmt *s, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                              SQLSMALLINT text_size, SQLSMALLINT *text_length, SQLLEN *number);

/* descriptor.c */
int qs_valid_desc(void *handle);
/* The implicit descriptor an SQL_ATTR_*_DESC attribute names, made on
 * first use; null when memory is exhausted. */
SQLHDESC qs_descriptor_of(qs_stmt *s, SQLINTEGER attribute);
/* SQLSetStmtAttr of SQL_ATTR_APP_ROW_DESC or SQL_ATTR_APP_PARAM_DESC. */
SQLRETURN qs_set_app_descriptor(qs_stmt *s, SQLINTEGER attribute, SQLPOINTER value);
SQLRETURN qs_SQLGetDescField(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT field,
                             SQLPOINTER value, SQLINTEGER buffer_length, SQLINTEGER *length);
SQLRETURN qs_SQLSetDescField(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT field,
                             SQLPOINTER value, SQLINTEGER buffer_length);
SQLRETURN qs_SQLGetDescRec(SQLHDESC handle, SQLSMALLINT record, SQLCHAR *name,
                           SQLSMALLINT buffer_length, SQLSMALLINT *name_length, SQLSMALLINT *type,
                           SQLSMALLINT *subtype, SQLLEN *length, SQLSMALLINT *precision,
                           SQLSMALLINT *scale, SQLSMALLINT *nullable);
SQLRETURN qs_SQLSetDescRec(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT type,
                           SQLSMALLINT subtype, SQLLEN length, SQLSMALLINT precision,
                           SQLSMALLINT scale, SQLPOINTER data, SQLLEN *string_length,
                           SQLLEN *indicator);
SQLRETURN qs_SQLCopyDesc(SQLHDESC source, SQLHDESC target);
/* Describes the result of an evaluation that ended with rc and makes it
 * the statement's open result; returns the call's result. */
SQLRETURN qs_finish_execution(qs_stmt *s, SQLRETURN rc);
/* Marks an execution as running (SQLCancel applies) and as ended. */
void qs_begin_running(qs_stmt *s);
void qs_end_running(qs_stmt *s);

/* The name an ODBC 2 application knows a catalog result column by. */
const char *qs_odbc2_name(const char *name, int statistics);
/* The current row's values: the one fetched from the back end, or the held
 * result's (arrays of parameters, the driver's own catalog results). */
Value **qs_current_row(qs_stmt *s);

/* engine.c: statements on the connection's back end */
/* Prepares text on the back end; the parameter and column counts follow. */
SQLRETURN qs_engine_prepare(qs_stmt *s, const char *text, size_t length);
/* Prepares the parsed s->query on a back end that runs trees
 * (prepare_tree); the counts follow as for a text. */
SQLRETURN qs_engine_prepare_tree(qs_stmt *s);
/* The values of the statement's lifted markers for one run, into out
 * (lifted_count of them): each literal, or the result of its function
 * computed with the application's values params[0..count-1] (from memory).
 * SQL_ERROR when a computation failed (posted). */
SQLRETURN qs_lifted_values(qs_stmt *s, Value *const *params, int32_t count, Value **out,
                           mem_handle *memory);
/* Starts a run's clock: the statement's time and its deadline. */
void qs_start_clock(qs_stmt *s);
/* Describes the prepared statement's columns, not run yet, into the
 * execution handle (made when missing); a back end that learns them by
 * running makes its trial run first (describe_unrun). */
SQLRETURN qs_engine_describe_prepared(qs_stmt *s);
/* Describes the columns of the run just made into the execution handle. */
SQLRETURN qs_engine_describe(qs_stmt *s);
/* Runs the prepared statement with the bound parameters; rows are then read
 * one at a time by qs_engine_next_row. */
SQLRETURN qs_engine_execute(qs_stmt *s);
/* Runs it and holds every row in the execution's handle (s->values,
 * s->query.row_count): for arrays of parameters. */
SQLRETURN qs_engine_run_held(qs_stmt *s);
/* Reads the next row: 1 when there is one, 0 after the last, -1 on error
 * (posted). */
int qs_engine_next_row(qs_stmt *s);
/* Ends reading the current rows; releases the prepared statement. */
void qs_engine_close(qs_stmt *s);
void qs_engine_finalize(qs_stmt *s);
/* Opens a catalog result of the back end as the statement's result. */
SQLRETURN qs_engine_catalog(qs_stmt *s, qn_catalog which, const qn_catalog_args *args);

/* params.c */
/* The binding of element row of an array: the addresses of its value,
 * indicator and length words under the bind type (SQL_BIND_BY_COLUMN or
 * the size of one row) and the bind offset (null for none). */
qs_binding qs_binding_at(const qs_binding *b, size_t row, SQLULEN bind_type,
                         const SQLULEN *offset_ptr);
/* Non-zero when an execution needs more than one plain set of bound
 * parameters: arrays, status pointers or values sent at execution time. */
int qs_needs_sets(const qs_stmt *s);
/* Executes over every parameter set, or returns SQL_NEED_DATA when values
 * are to be sent at execution time first. */
SQLRETURN qs_execute_sets(qs_stmt *s);
/* Drops values awaited or collected at execution time. */
void qs_end_data_at_execution(qs_stmt *s);
SQLRETURN qs_SQLParamData(SQLHSTMT handle, SQLPOINTER *token);
SQLRETURN qs_SQLPutData(SQLHSTMT handle, SQLPOINTER data, SQLLEN length);
SQLRETURN qs_SQLDescribeParam(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT *sql_type,
                              SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable);

/* handles.c */
/* Takes the lock that serializes calls on handle of type type (a statement's
 * is its connection's) and returns it; null, taking nothing, for a null or
 * invalid handle, which the call itself then refuses. */
qs_lock *qs_enter(SQLSMALLINT type, SQLHANDLE handle);
/* The same, for the environment of connection handle (freeing it). */
qs_lock *qs_enter_parent(SQLHANDLE dbc_handle);
/* As qs_enter, but never waits: null when the lock is held elsewhere. */
qs_lock *qs_try_enter(SQLSMALLINT type, SQLHANDLE handle);
/* Releases what qs_enter returned; null does nothing. */
void qs_leave(qs_lock *lock);
SQLRETURN qs_post(ErrorHeader *error, const char *sqlstate, const char *format, ...);
/* Writes one trace entry when the connection traces (the entry point gives
 * its file and line). */
void qs_trace_at(qs_dbc *dbc, const char *file, int line, const char *format, ...);

/* parser.c: parses text into s->query, allocating from s->parse_memory
 * (which the caller provides), and routes it (QS_ROUTE_*): the evaluator's
 * forms (SELECT without FROM, VALUES) become rows of expressions, checked
 * as below; any other statement of the grammar (queries with FROM,
 * INSERT, UPDATE, DELETE, CREATE TABLE/VIEW/INDEX, DROP, COMMIT, ROLLBACK)
 * one node tree of the library's catalogue in s->query.tree; a statement
 * of another dialect (a back end's own syntax) its text with the ODBC
 * escapes translated in s->query.native, through s->dbc->escapes. The rows
 * are checked: every literal in range, every function argument of a class
 * the function takes, the rows of VALUES of types that combine, nothing
 * nested deeper than QS_MAX_DEPTH. On failure posts one record on s->error
 * and returns SQL_ERROR, leaving s->query empty: 42000 for a syntax error
 * or a construct the printer cannot write back faithfully (with the byte
 * position) or a statement nested too deeply, 22003 for a number out of
 * range, 22007 and 22008 for a malformed or out-of-range date, time or
 * timestamp, 22015 for an interval that overflows its fields, 07006 for an
 * argument or a VALUES row whose type does not fit, HYC00 for {call ...},
 * HY001 when memory runs out. */
SQLRETURN qs_parse(qs_stmt *s, const char *text);

/* check.c: checks the parsed s->query before it runs (the tree's depth,
 * each function argument against its class, the rows of each VALUES column
 * against each other). Returns SQL_SUCCESS, or posts one record on s->error
 * (42000 too deeply nested, 07006 a type that does not fit, HY001) and
 * returns SQL_ERROR. Allocates only scratch from s->parse_memory. */
SQLRETURN qs_check_query(qs_stmt *s);

/* evaluate.c: evaluates every row of q (the rows route; a tree or a text,
 * which need tables, is refused with HYC00) into *out, rows[r][c] allocated
 * from memory, with params[0..count-1] the values of ? 1 to ? count. The
 * rows of each column then share its common type. Between rows it stops for
 * the statement's timeout or cancel, or when *interrupted is set. Returns
 * SQL_SUCCESS, or SQL_ERROR with the record posted on error (what was made
 * is left in memory for the caller to release). */
SQLRETURN qs_evaluate_rows(const qs_query *q, Value *const *params, int32_t count,
                           driver_statement *statement, ErrorHeader *error, mem_handle *memory,
                           const int *interrupted, Value ****out);
/* The type a result column of several rows takes (VALUES): the common type
 * of the value types a and b, VT_NULL standing for "not known yet".
 * Integers widen to big integers, to exact numerics and to doubles; a date
 * widens to a timestamp; texts, binaries, times and intervals of one class
 * combine with their own kind. Returns -1 for types that do not combine. */
int32_t qs_common_type(int32_t a, int32_t b);
/* Evaluates one expression in ctx (the callback the library's IFNULL uses). */
Value *qs_evaluate(void *node, ExecContext *ctx, intptr_t word1, void *word2, intptr_t word3);

/* convert.c */
/* The plain text of a value as an application reads it (no quotes). */
void qs_value_text(const Value *v, char *buffer, size_t size);
/* The SQL type, size and digits a value reports as a result column. */
void qs_describe_value(const Value *v, qs_column *col);
/* Widens a column described from one row's value so that it also describes
 * another row's value v: sizes and digits become the larger of the two. */
void qs_widen_description(const Value *v, qs_column *col);
/* Pieces of a longer UTF-8 text as UTF-16 (unicode.c, beside the whole-text
 * conversions below): SQLGetData of SQL_C_WCHAR reads a text in pieces.
 * qs_utf8_decode decodes the character at p (avail bytes): returns the bytes
 * it takes and its code point in *cp; an invalid byte takes 1 and reads as
 * U+FFFD; a valid sequence cut short by the end of the bytes gives 0 (more
 * bytes needed) unless at_end is set, when its first byte counts as
 * invalid. qs_utf8_units converts whole characters of text (length bytes)
 * while they fit room units of out (out null: counts them), never splitting
 * a surrogate pair; with at_end 0 a sequence cut at the end is left
 * unconsumed. Returns the units written (or counted); consumed, when given,
 * receives the bytes they came from. No terminator is written. */
int32_t qs_utf8_decode(const unsigned char *p, int32_t avail, int at_end, uint32_t *cp);
int32_t qs_utf8_units(const char *text, int32_t length, int at_end, SQLWCHAR *out, int32_t room,
                      int32_t *consumed);
/* Copies column c of the current row into an application buffer. */
SQLRETURN qs_get_data(qs_stmt *s, int32_t column, SQLSMALLINT c_type, SQLPOINTER target,
                      SQLLEN buffer_length, SQLLEN *indicator, int piecewise);
/* Makes a value node of a bound parameter's data, or null (posted). */
Value *qs_param_value(qs_stmt *s, int32_t number, mem_handle *memory);

/* unicode.c: UTF-16 (SQLWCHAR, one 16-bit unit each, the form of the wide
 * entry points) and UTF-8 (the driver's text inside).
 *
 * Both conversions read a counted input (no terminator needed, a 0 unit or
 * byte inside is converted like any other character), write into out at
 * most size units of their output form, and report in *length (when not
 * null) the length the whole input converts to, in output units (bytes of
 * UTF-8, SQLWCHARs of UTF-16), without a terminator. When size > 0, out
 * always ends with a terminator: the conversion writes the whole characters
 * that fit in size - 1 units (never half a surrogate pair, never part of a
 * UTF-8 sequence) and then the terminator. With size 0 (out may then be
 * null) nothing is written and only the length is measured. The result is
 * QS_UTF_OK when everything was written, with QS_UTF_TRUNCATED set when the
 * text was cut. */
#define QS_UTF_OK 0
#define QS_UTF_TRUNCATED 1   /* the output was cut at a whole character */
#define QS_UTF_REPLACED 2    /* malformed UTF-8 was written as U+FFFD */
#define QS_UTF_UNPAIRED (-1) /* an unpaired surrogate: nothing converted */
/* UTF-16 to UTF-8; surrogate pairs become one four-byte character. An
 * unpaired surrogate (a high unit not followed by a low one, or a low unit
 * alone) is refused: the result is QS_UTF_UNPAIRED, out holds an empty text
 * (when size > 0) and *length the offset, in units, of the surrogate. */
int qs_utf16_to_utf8(const SQLWCHAR *in, size_t units, char *out, size_t size, size_t *length);
/* UTF-8 to UTF-16; characters past U+FFFF become surrogate pairs. Each
 * malformed byte (a stray continuation byte, an incomplete sequence, an
 * overlong form, an encoded surrogate, a value past U+10FFFF) is written as
 * U+FFFD and counted as one unit, and QS_UTF_REPLACED is set in the result
 * (qs_utf8_check finds such bytes first, for a caller that would refuse). */
int qs_utf8_to_utf16(const char *in, size_t bytes, SQLWCHAR *out, size_t size, size_t *length);
/* The offset of the first unpaired surrogate of in (units), or -1. */
ptrdiff_t qs_utf16_check(const SQLWCHAR *in, size_t units);
/* The byte offset of the first malformed sequence of in, or -1. */
ptrdiff_t qs_utf8_check(const char *in, size_t bytes);
/* The units of a terminated UTF-16 text before its 0 unit. */
size_t qs_utf16_length(const SQLWCHAR *text);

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
SQLRETURN qs_SQLFetchScroll(SQLHSTMT handle, SQLSMALLINT orientation, SQLLEN offset);
SQLRETURN qs_SQLExtendedFetch(SQLHSTMT handle, SQLUSMALLINT orientation, SQLLEN offset,
                              SQLULEN *rows, SQLUSMALLINT *status);
SQLRETURN qs_SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                        SQLLEN buffer_length, SQLLEN *indicator);
SQLRETURN qs_SQLRowCount(SQLHSTMT handle, SQLLEN *count);
SQLRETURN qs_SQLMoreResults(SQLHSTMT handle);
SQLRETURN qs_SQLCloseCursor(SQLHSTMT handle);
SQLRETURN qs_SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option);
/* locked: non-zero when the call holds the connection's lock. */
SQLRETURN qs_SQLCancel(SQLHSTMT handle, int locked);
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
SQLRETURN qs_SQLTablePrivileges(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                                SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl);
SQLRETURN qs_SQLColumnPrivileges(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                                 SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl, SQLCHAR *co,
                                 SQLSMALLINT col);
/* A copy of text (length bytes, or SQL_NTS) fit for one trace line: control
 * characters and backslashes written as backslash escapes, so no text can
 * start a line of its own. Null when dbc does not trace (or memory is out);
 * the caller frees it with free. */
char *qs_trace_escape(const qs_dbc *dbc, const void *text, SQLINTEGER length);
/* The count a trace entry shows beside an escaped text (entry.c): SQL_NTS
 * where the application passed it (or the count would not fit the entry's
 * 16 bits), else the escaped text's own length. */
int qs_trace_length(const char *shown, SQLINTEGER length);
/* The diagnostics of handle of type type, or null for an invalid handle. */
ErrorHeader *qs_error_of(SQLSMALLINT type, SQLHANDLE handle);
/* The connection whose trace a call on handle of type type writes to, or null. */
qs_dbc *qs_trace_target(SQLSMALLINT type, SQLHANDLE handle);

#endif
