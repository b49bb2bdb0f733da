/*
 * Where statements go: the one interface between the driver's ODBC layer and
 * an engine.
 *
 * The ODBC layer parses a statement, prints the text the engine is to run
 * (or passes the application's text on, with the ODBC escapes translated, or
 * hands the parsed statement itself to a back end that runs trees), turns
 * the application's parameter buffers into value nodes and turns the
 * engine's values back into application buffers. A back end only opens
 * connections, prepares statements, runs them with value-node parameters and
 * hands out each row as value nodes; it knows nothing of ODBC handles,
 * bindings or C types. Every connection has one: the evaluator
 * (Backend=none, or no Backend) is a back end like the others. Adding an
 * engine is writing one of these tables (see docs/driver.md, "Adding a back
 * end").
 *
 * Rules shared by every operation:
 *  - Errors are posted on the ErrorHeader the call is given (PostError, with
 *    the engine's own message kept and its error mapped to a SQLSTATE) and
 *    the operation returns SQL_ERROR; SQL_SUCCESS_WITH_INFO when it posted
 *    only warnings.
 *  - Value nodes handed to the back end (parameters) are read only during
 *    the call. Value nodes a back end hands out (rows) are allocated from
 *    the memory handle the call names; the ODBC layer releases that handle.
 *  - Texts are UTF-8.
 *  - One connection, and its statements, are used by one thread at a time
 *    (the ODBC layer holds the connection's lock); interrupt is the only
 *    operation another thread may call while one runs.
 */
#ifndef QNODBC_BACKEND_H
#define QNODBC_BACKEND_H

#include <qnsupp.h>
#include <sql.h>
#include <sqlext.h>
#include <string.h>

/* A cleared value node of the given type from memory, with a text area of
 * text_room bytes behind it when text_room > 0; null when memory is
 * exhausted. Back ends and the ODBC layer make every value they hand each
 * other this way. */
static inline Value *qn_new_value(mem_handle *memory, int32_t type, int32_t text_room) {
  Value *v = NewValue(memory, text_room);
  if (v == NULL) return NULL;
  mem_handle *owner = v->memory;
  char *area = v->data.string_value;
  int32_t inline_data = v->inline_data;
  memset(v, 0, sizeof *v); /* a node from the free cache keeps its old contents */
  v->kind = NODE_VALUE;
  v->memory = owner;
  v->value_type = type;
  if (text_room > 0) {
    v->inline_data = inline_data;
    v->data.string_value = area;
  }
  return v;
}

/* A hash of a statement text, for the caches of compiled statements the
 * back ends keep by their text (FNV-1a). */
static inline uint32_t qn_text_hash(const char *text, size_t length) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; i++) h = (h ^ (unsigned char)text[i]) * 16777619u;
  return h;
}

typedef struct qn_bconn qn_bconn; /* a back end's connection */
typedef struct qn_bstmt qn_bstmt; /* a back end's prepared statement or result */
struct qs_query;                  /* the driver's parsed statement */

/* What the application learns of a result column. */
typedef struct qn_column_info {
  char name[129];       /* the column's name or alias ("" when it has none) */
  char type_name[64];   /* the engine's name of the type (SQL_DESC_TYPE_NAME) */
  char table_name[129]; /* the base table, "" when not a table's column */
  SQLSMALLINT sql_type; /* the ODBC SQL type (SQL_INTEGER, SQL_TYPE_DATE, ...) */
  SQLULEN column_size;  /* ODBC's column size: characters, digits or bytes */
  SQLSMALLINT decimal_digits;
  SQLSMALLINT nullable; /* SQL_NO_NULLS, SQL_NULLABLE or SQL_NULLABLE_UNKNOWN */
  int auto_increment;   /* non-zero for a column the engine numbers itself */
  /* Bytes of the longest value as SQL_C_CHAR (texts in UTF-8) or as its C
   * form, and characters of it as text (SQL_DESC_OCTET_LENGTH and
   * SQL_DESC_DISPLAY_SIZE); 0 leaves them to the ODBC layer, which derives
   * them from the type and column size. A back end that knows its values
   * (the evaluator) gives them. */
  SQLLEN octet_length, display_size;
} qn_column_info;

/* The settings a back end reads when it connects. */
typedef struct qn_settings {
  void *context;
  /* The value of a setting named keyword (any case): the connection
   * string's, else the data source's; null when neither has one. The text
   * is written into buffer (size bytes) and returned. */
  const char *(*get)(void *context, const char *keyword, char *buffer, size_t size);
  int read_only;           /* SQL_ATTR_ACCESS_MODE is SQL_MODE_READ_ONLY */
  int32_t login_timeout;   /* seconds, 0 for none */
  profile_handle *profile; /* where long buffers read their spill directory */
} qn_settings;

/* The catalog functions a back end answers, each as a result set of the
 * ODBC shape (the columns and their order as the ODBC reference gives them
 * for ODBC 3, rows in the order it names). */
typedef enum qn_catalog {
  QN_CATALOG_TABLES,
  QN_CATALOG_COLUMNS,
  QN_CATALOG_PRIMARY_KEYS,
  QN_CATALOG_FOREIGN_KEYS,
  QN_CATALOG_STATISTICS,
  QN_CATALOG_SPECIAL_COLUMNS,
  QN_CATALOG_TYPE_INFO,
  QN_CATALOG_PROCEDURES,
  QN_CATALOG_PROCEDURE_COLUMNS,
  QN_CATALOG_TABLE_PRIVILEGES,
  QN_CATALOG_COLUMN_PRIVILEGES
} qn_catalog;

/* A column of a catalog result: its name and ODBC type (SQL_VARCHAR,
 * SQL_SMALLINT or SQL_INTEGER). */
typedef struct qn_catalog_column {
  const char *name;
  SQLSMALLINT sql_type;
} qn_catalog_column;

/* A cell of a catalog result a back end builds in memory: NULL, an integer,
 * or a text (for the text columns) from the statement's memory. */
typedef struct qn_cell {
  int is_null;
  int64_t integer;
  char *text;
} qn_cell;

/* A catalog result's row of cells as value nodes from memory, one per
 * column of fixed (texts for its VARCHAR columns, integers for the others)
 * into row. Returns 0, or -1 when memory ran out. */
int qn_catalog_row_values(const qn_catalog_column *fixed, int32_t columns, const qn_cell *cells,
                          mem_handle *memory, Value **row);

/* The columns of a catalog function's result, in ODBC 3's order
 * (backend/catalog_shapes.c); *count receives how many. Null for an unknown
 * function. */
const qn_catalog_column *qn_catalog_shape(qn_catalog which, int32_t *count);
/* Catalog columns computed alike by every back end from a column's
 * description (backend/catalog_shapes.c): BUFFER_LENGTH (the bytes a fetch
 * in the type's default C form takes; texts at four bytes a character, at
 * most most), whether the type is a text or binary one, a number, and its
 * SQL_DATA_TYPE with *sub its SQL_DATETIME_SUB. */
int64_t qn_catalog_buffer_length(const qn_column_info *t, int64_t most);
int qn_catalog_is_char_or_binary(SQLSMALLINT t);
int qn_catalog_is_number(SQLSMALLINT t);
SQLSMALLINT qn_catalog_verbose_type(SQLSMALLINT t, SQLSMALLINT *sub);

/* The arguments of a catalog function, as the application gave them, as
 * zero-terminated texts; null for a null argument. Patterns use ODBC's
 * rules (% and _ with the search-pattern escape "\") unless metadata_id is
 * set, when every text is an identifier compared as is. */
typedef struct qn_catalog_args {
  const char *catalog, *schema, *table, *column; /* table: the procedure name for procedures */
  const char *table_type;                        /* SQLTables' type list */
  const char *foreign_catalog, *foreign_schema, *foreign_table; /* SQLForeignKeys' FK side */
  int unique_only;       /* SQLStatistics: SQL_INDEX_UNIQUE */
  int identifier_type;   /* SQLSpecialColumns: SQL_BEST_ROWID or SQL_ROWVER */
  int scope, nullable;   /* SQLSpecialColumns */
  SQLSMALLINT data_type; /* SQLGetTypeInfo: SQL_ALL_TYPES or one type */
  int metadata_id;       /* SQL_ATTR_METADATA_ID */
} qn_catalog_args;

/* What a back end asks of the ODBC escapes of a statement that goes on as
 * its text (escapes.c). Either hook may be null, and so may the whole
 * table (the defaults: the ODBC names and the SQL-92 literal forms). */
typedef struct qs_escape_hooks {
  /* The name to write for the ODBC scalar function name (upper case, as
   * {fn} gave it); null keeps the name as written. */
  const char *(*function_name)(const char *name, void *user);
  /* The texts written before and after the quoted text of a {d} ('d'),
   * {t} ('t') or {ts} ('s') escape; a null text writes nothing. The
   * defaults are "DATE ", "TIME " and "TIMESTAMP ", nothing after. */
  void (*literal_affixes)(int kind, const char **before, const char **after, void *user);
  void *user;
} qs_escape_hooks;

typedef struct qn_backend {
  const char *name; /* the Backend= keyword that selects it */

  /* Opens a connection with the settings; *out receives it. */
  SQLRETURN (*connect)(const qn_settings *settings, ErrorHeader *error, qn_bconn **out);
  /* Closes the connection and everything it made; a transaction still open
   * is rolled back. */
  void (*disconnect)(qn_bconn *conn);

  /* Autocommit on (the default after connect) or off; off starts a
   * transaction at the next statement. Turning it on commits. */
  SQLRETURN (*set_autocommit)(qn_bconn *conn, int on, ErrorHeader *error);
  /* Commits (commit non-zero) or rolls back the open transaction, if any. */
  SQLRETURN (*end_transaction)(qn_bconn *conn, int commit, ErrorHeader *error);
  /* The SQL_TXN_* isolation level the connection runs at, and the mask of
   * those it offers (SQL_TXN_ISOLATION_OPTION). */
  SQLUINTEGER (*isolation)(qn_bconn *conn, SQLUINTEGER *offered);
  /* Makes the connection's transactions run at level (one of those
   * isolation offers) from the next one on; null when the engine runs at one
   * level only. A transaction still open keeps its level. */
  SQLRETURN (*set_isolation)(qn_bconn *conn, SQLUINTEGER level, ErrorHeader *error);
  /* The SQL_OJ_* mask of the outer joins the engine runs
   * (SQL_OJ_CAPABILITIES); 0 when it runs none. */
  SQLUINTEGER (*outer_joins)(qn_bconn *conn);

  /* Prepares text (length bytes) for running; *out receives the statement.
   * Its parameter count and result columns are known from here on. Null
   * for a back end that runs parse trees only (prepare_tree). */
  SQLRETURN(*prepare)
  (qn_bconn *conn, const char *text, size_t length, ErrorHeader *error, qn_bstmt **out);
  int32_t (*param_count)(qn_bstmt *stmt);
  int32_t (*column_count)(qn_bstmt *stmt);
  /* Describes result column column (0-based) into *out. */
  void (*describe)(qn_bstmt *stmt, int32_t column, qn_column_info *out);

  /* Runs the statement with params[0..count-1] (a VT_NULL value or one with
   * a null indicator is NULL); a statement run before is reset first.
   * statement: the driver's statement object, whose deadline and cancel
   * flag the back end honours while it runs (check_timeout) and where
   * scalar functions find their clock; rows are then read with fetch. */
  SQLRETURN(*execute)
  (qn_bstmt *stmt, Value *const *params, int32_t count, driver_statement *statement,
   ErrorHeader *error);
  /* Runs a statement without result columns once for each of sets
   * parameter sets, params[set * count + p] the value of parameter p in a
   * set, as execute would run them one after another (each set as its own
   * statement: with autocommit on, one failing set leaves the others
   * standing), but sent together without waiting for each. status[set]
   * receives SQL_SUCCESS, SQL_SUCCESS_WITH_INFO or SQL_ERROR; the records
   * posted for a set carry row_numbers[set] as their row number; *changed
   * receives the rows the sets changed together (-1 when none counts).
   * Returns SQL_ERROR only when the run as a whole failed (the connection
   * lost, a cancel): the statuses then say which sets ran. Null for a back
   * end that runs sets one at a time through execute. */
  SQLRETURN(*execute_batch)
  (qn_bstmt *stmt, Value *const *params, int32_t sets, int32_t count, const int32_t *row_numbers,
   SQLRETURN *status, SQLLEN *changed, driver_statement *statement, ErrorHeader *error);
  /* Reads the next row: row[c] for each column receives a value node
   * allocated from memory (long texts and binaries as VT_LONG_CHAR and
   * VT_LONG_BINARY values whose long buffers also come from memory).
   * Returns SQL_SUCCESS, SQL_NO_DATA after the last row, or SQL_ERROR. */
  SQLRETURN(*fetch)
  (qn_bstmt *stmt, mem_handle *memory, Value **row, driver_statement *statement,
   ErrorHeader *error);
  /* Rows changed by the last run of an INSERT, UPDATE or DELETE; -1 for
   * other statements, or the rows of a query's result when the back end
   * knows them once it has run (the evaluator, which computes them all). */
  SQLLEN (*row_count)(qn_bstmt *stmt);
  /* Ends reading the current rows (the statement stays prepared). */
  void (*close)(qn_bstmt *stmt);
  /* Releases the statement. */
  void (*finalize)(qn_bstmt *stmt);

  /* Interrupts whatever the connection runs; callable from any thread. */
  void (*interrupt)(qn_bconn *conn);

  /* Opens a catalog result: a statement already run, read with fetch and
   * described with column_count and describe. Null for a back end without
   * tables (the evaluator): the ODBC layer then answers every catalog
   * function with an empty result of its shape and SQLGetTypeInfo with the
   * types of the driver's own values, and SQLGetInfo reports a data source
   * that stores nothing (SQL_DATA_SOURCE_READ_ONLY "Y"). */
  SQLRETURN(*catalog)
  (qn_bconn *conn, qn_catalog which, const qn_catalog_args *args, driver_statement *statement,
   ErrorHeader *error, qn_bstmt **out);

  /* For a back end that runs the driver's parse trees itself rather than
   * text (the evaluator): prepares the parsed statement (whatever its route;
   * the back end refuses at execute what it cannot run). The query and
   * everything it points to stay unchanged until the statement is
   * finalized; the parser's errors are the ODBC layer's, posted before this
   * is called. Null for back ends that run text. */
  SQLRETURN(*prepare_tree)
  (qn_bconn *conn, const struct qs_query *query, ErrorHeader *error, qn_bstmt **out);
  /* For a back end that learns its result columns only by running (the
   * evaluator): makes describe answer for a statement not run yet, by a run
   * of its own with every parameter NULL that leaves no rows to fetch.
   * Errors of that run are posted as execute posts them. Null for back ends
   * that describe a statement when it is prepared. */
  SQLRETURN (*describe_unrun)(qn_bstmt *stmt, driver_statement *statement, ErrorHeader *error);

  /* How the engine reads a printed statement: fills in the printer's dialect
   * hooks and literal texts (the caller has set user_data and size). Null:
   * SQL-92 as the printer writes it. */
  void (*dialect)(qn_print_dialect *dialect);
  /* The escapes of a statement passed on as its text; null for the
   * defaults (the ODBC names, the SQL-92 literal forms). */
  const qs_escape_hooks *escapes;
  /* The engine's answer to an SQLGetInfo text: SQL_DBMS_NAME, SQL_DBMS_VER
   * (ODBC's ##.##.#### form) and SQL_SCHEMA_TERM are asked; the text is
   * written into buffer (size bytes) and returned, or null for the driver's
   * own answer. Null: the driver answers every one. */
  const char *(*info_text)(qn_bconn *conn, SQLUSMALLINT info, char *buffer, size_t size);
  /* Whether the dialect writes the scalar function node (a
   * node_scalar_function) as an expression of the engine; 0 when the engine
   * has none, and the ODBC layer then computes a call whose arguments are
   * literals and markers itself, sending its result as a bound value. Null:
   * the dialect writes every function. */
  int (*writes_function)(const void *function);
  /* What is written after the marker of a literal the ODBC layer sends as
   * a bound value (odbc/lift.c): a cast giving the marker the literal's own
   * type, for an engine that would otherwise have to guess the type from
   * the marker's neighbours (? * ? has none); null, or a null result, for
   * the marker alone. */
  const char *(*lifted_cast)(const Value *literal);
  /* The SQLSTATE and message of a statement whose print the dialect's node
   * hook stopped with code (one of the back end's own stop codes): the
   * statement is refused before anything is sent. Null, or a null state
   * left: HY000. */
  void (*print_refused)(int code, const char **sqlstate, const char **message);
} qn_backend;

/* The back ends built into the driver; null when none has that name. */
const qn_backend *qn_find_backend(const char *name);

/* The SQLite back end, Backend=sqlite (driver/backend/sqlite*.c,
 * docs/driver-sqlite.md). */
extern const qn_backend qn_sqlite_backend;
/* The evaluator, Backend=none or no Backend: SELECT without FROM and VALUES,
 * no tables (driver/backend/evaluate*.c). */
extern const qn_backend qn_evaluator_backend;
/* The PostgreSQL back end, Backend=postgresql (driver/backend/postgresql*.c,
 * docs/driver-postgresql.md). */
extern const qn_backend qn_postgresql_backend;

#endif
