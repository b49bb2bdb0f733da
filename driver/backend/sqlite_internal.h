/*
 * The SQLite back end's private declarations, shared by its sources:
 * sqlite.c (connections, transactions, statements, errors), sqlite_types.c
 * (the type mapping, parameters in, values out), sqlite_catalog.c (the
 * catalog functions) and sqlite_functions.c (the scalar functions).
 * docs/driver-sqlite.md describes the behaviour.
 */
#ifndef QNODBC_SQLITE_INTERNAL_H
#define QNODBC_SQLITE_INTERNAL_H

#include <sqlite3.h>

#include "backend.h"

/* Texts and binaries longer than this many bytes are handed out as long
 * values (VT_LONG_CHAR, VT_LONG_BINARY) in a long buffer. */
#define QN_SQLITE_LONG_THRESHOLD 65536
/* Default busy timeout in milliseconds (the BusyTimeout setting). */
#define QN_SQLITE_DEFAULT_BUSY_MS 5000
/* Virtual-machine steps between two checks of the statement's deadline and
 * cancel flag. */
#define QN_SQLITE_PROGRESS_STEPS 1000
/* Compiled statements kept per connection after the ODBC layer released
 * them, and the longest text kept. */
#define QN_SQLITE_CACHE_SIZE 16
#define QN_SQLITE_CACHE_TEXT_MAX 4096
/* Prefix of the names the scalar functions are registered under: qnfn_
 * followed by the lower-case ODBC name; the SQL-92 forms take qnfn92_. */
#define QN_SQLITE_FN_PREFIX "qnfn_"
#define QN_SQLITE_FN92_PREFIX "qnfn92_"

/* One row of the type mapping (sqlite_types.c): how a declared type is read
 * and described, and what the driver's DDL prints for it. */
typedef struct qn_sqlite_type {
  const char *name;     /* the declared type's leading word, upper case */
  const char *ddl;      /* the DDL form (printf: precision, scale or length) */
  SQLSMALLINT sql_type; /* ODBC SQL type described */
  int32_t value_type;   /* VT_* handed out */
  SQLULEN column_size;  /* fixed ODBC column size; 0: taken from (n) or (p) */
  SQLSMALLINT digits;   /* fixed decimal digits */
  int params;           /* 0 none, 1 (length), 2 (precision, scale) */
  const char *prefix;   /* type info LITERAL_PREFIX, null for none */
  const char *suffix;   /* type info LITERAL_SUFFIX */
  const char *create;   /* type info CREATE_PARAMS */
  int searchable;       /* SQL_SEARCHABLE, SQL_PRED_CHAR or SQL_PRED_BASIC */
  int case_sensitive;
  int radix;                 /* NUM_PREC_RADIX, 0 for none (NULL) */
  SQLSMALLINT sql_data_type; /* SQL_DATA_TYPE of the type info (verbose type) */
  SQLSMALLINT datetime_sub;  /* SQL_DATETIME_SUB, 0 for none */
} qn_sqlite_type;

extern const qn_sqlite_type qn_sqlite_types[];
extern const int qn_sqlite_type_count;

/* A declared type read: the mapping row (null when the declared type is
 * missing or unknown: the value's storage class decides) and its numbers. */
typedef struct qn_decl {
  const qn_sqlite_type *type;
  int32_t length; /* (n) or the precision, -1 when not given */
  int32_t scale;  /* the scale, 0 when not given */
} qn_decl;

void qn_sqlite_parse_decl(const char *decltype, qn_decl *out);
/* Fills SQL type, column size, digits and type name of out for a declared
 * type: by the mapping, or by SQLite's affinity rules for a name the
 * mapping does not hold. */
void qn_sqlite_describe_type(const char *decltype, qn_column_info *out);
/* Fills column size, digits, type name and SQL type of out from decl. */
void qn_sqlite_describe_decl(const qn_decl *decl, const char *decltype, qn_column_info *out);

struct qn_bconn {
  sqlite3 *db;
  mem_handle *memory;        /* the connection's; statements come from it */
  profile_handle *profile;   /* spill directory of long values */
  int autocommit;            /* 1 by default */
  int busy_ms;               /* BusyTimeout */
  driver_statement *running; /* the statement execute or fetch runs, or null */
  int stopped;               /* the progress check stopped the statement */
  char fn_state[6];          /* SQLSTATE of the last scalar function error */
  char fn_message[QN_DIAG_MESSAGE_MAX + 1];
  ErrorHeader *fn_header;    /* where the scalar functions post */
  driver_statement fallback; /* a clock for functions run outside a statement */
  qn_bstmt *statements;      /* every open statement, to finalize on disconnect */
  /* Compiled statements the ODBC layer let go of, kept by their text for
   * the next prepare of the same text (sqlite.c): cached[0] is the least
   * recently released. */
  qn_bstmt *cached[QN_SQLITE_CACHE_SIZE];
  int cached_count;
};

struct qn_bstmt {
  qn_bconn *conn;
  qn_bstmt *next, *prev;
  sqlite3_stmt *stmt; /* null for a catalog result held in memory */
  char *text;         /* the text prepared, for the cache; null: not cached */
  size_t text_length;
  uint32_t text_hash;
  int32_t columns;
  /* The declared type of each result column, read once per compiled program
   * (SQLite compiles the statement again when the schema changed, and the
   * columns may then differ): valid while reprepares equals the statement's
   * SQLITE_STMTSTATUS_REPREPARE count. */
  qn_decl *decls;
  int32_t decl_room; /* columns decls has room for */
  int decls_valid;
  int reprepares;
  int pending_row;    /* execute stepped onto a row fetch has not handed out */
  int done;           /* the last step gave SQLITE_DONE */
  int counts_changes; /* INSERT, UPDATE, DELETE, REPLACE */
  SQLLEN row_count;
  /* A catalog result: the column list, and rows of cells. */
  const qn_catalog_column *fixed;
  mem_handle *memory; /* the rows' handle */
  qn_cell **rows;
  int32_t row_total, row_room, row_next;
};

/* sqlite.c */
extern const qn_backend qn_sqlite_backend;

/* The printer's dialect for SQLite and the escapes of a statement passed on
 * as its text (sqlite_dialect.c). */
void qn_sqlite_dialect(qn_print_dialect *dialect);
extern const qs_escape_hooks qn_sqlite_escapes;
SQLRETURN qn_sqlite_post(ErrorHeader *error, const char *sqlstate, int32_t native,
                         const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
SQLRETURN qn_sqlite_post_db(qn_bconn *conn, ErrorHeader *error, int rc, int preparing);
const char *qn_sqlite_state_of(int extended_code, const char *message, int preparing);
qn_bstmt *qn_sqlite_new_stmt(qn_bconn *conn);

/* sqlite_types.c */
/* Brings st->columns and st->decls up to date with the statement's compiled
 * program; returns SQLITE_OK or SQLITE_NOMEM. */
int qn_sqlite_column_types(qn_bstmt *st);
/* True when SQLite compiled the statement again since the declared types
 * were read (or they never were). */
static inline int qn_sqlite_types_stale(const qn_bstmt *st) {
  return !st->decls_valid ||
         sqlite3_stmt_status(st->stmt, SQLITE_STMTSTATUS_REPREPARE, 0) != st->reprepares;
}
SQLRETURN qn_sqlite_bind(sqlite3_stmt *stmt, int index, const Value *value, ErrorHeader *error);
SQLRETURN qn_sqlite_column_value(qn_bstmt *st, int32_t column, mem_handle *memory, Value **out,
                                 ErrorHeader *error);
/* Reads ISO texts: 'YYYY-MM-DD', 'HH:MM:SS[.f]', 'YYYY-MM-DD[ T]HH:MM:SS[.f]'.
 * Returns the VT_DATE, VT_TIME or VT_TIMESTAMP the text is, filling out
 * (the matching member), or 0 when it is none of them. */
int qn_sqlite_parse_datetime(const char *text, size_t length, Value *out);
/* Writes a date, time or timestamp value as ISO text; returns its length. */
int qn_sqlite_datetime_text(const Value *value, char *buffer, size_t size);

/* sqlite_catalog.c */
SQLRETURN qn_sqlite_catalog(qn_bconn *conn, qn_catalog which, const qn_catalog_args *args,
                            driver_statement *statement, ErrorHeader *error, qn_bstmt **out);

/* sqlite_functions.c */
int qn_sqlite_register_functions(qn_bconn *conn);

#endif
