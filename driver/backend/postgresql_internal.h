/*
 * The PostgreSQL back end's private declarations, shared by its sources:
 * postgresql.c (connections, transactions, statements, waiting, cancels,
 * errors), postgresql_types.c (the type mapping, parameters in, values out)
 * and postgresql_catalog.c (the catalog functions). docs/driver-postgresql.md
 * describes the behaviour.
 */
#ifndef QNODBC_POSTGRESQL_INTERNAL_H
#define QNODBC_POSTGRESQL_INTERNAL_H

#include <libpq-fe.h>
#include <pthread.h>

#include "backend.h"

/* Texts and binaries longer than this many bytes are handed out as long
 * values (VT_LONG_CHAR, VT_LONG_BINARY) in a long buffer. */
#define QN_PG_LONG_THRESHOLD 65536
/* Prepared statements kept per connection after the ODBC layer released
 * them, and the longest text kept (postgresql.c). */
#define QN_PG_CACHE_SIZE 16
#define QN_PG_CACHE_TEXT_MAX 4096
/* Sets of an INSERT sent as one statement of many rows inside a
 * transaction block: at most this many rows, and at most this many
 * parameters in all (postgresql.c). */
#define QN_PG_MERGE_ROWS 256
#define QN_PG_MERGE_PARAMS 8192
/* How long one wait for the server lasts before the statement's deadline
 * and cancel flag are looked at again, in milliseconds. */
#define QN_PG_WAIT_SLICE_MS 200
/* Column size of the types without a length limit (the engine's largest
 * field, 1 GiB). */
#define QN_PG_UNLIMITED 1073741823

/* Type OIDs of the built-in types the mapping knows (pg_type.oid). */
enum {
  QN_PG_BOOL = 16,
  QN_PG_BYTEA = 17,
  QN_PG_CHAR = 18,
  QN_PG_NAME = 19,
  QN_PG_INT8 = 20,
  QN_PG_INT2 = 21,
  QN_PG_INT4 = 23,
  QN_PG_TEXT = 25,
  QN_PG_OID = 26,
  QN_PG_XID = 28,
  QN_PG_FLOAT4 = 700,
  QN_PG_FLOAT8 = 701,
  QN_PG_UNKNOWN = 705,
  QN_PG_BPCHAR = 1042,
  QN_PG_VARCHAR = 1043,
  QN_PG_DATE = 1082,
  QN_PG_TIME = 1083,
  QN_PG_TIMESTAMP = 1114,
  QN_PG_TIMESTAMPTZ = 1184,
  QN_PG_INTERVAL = 1186,
  QN_PG_TIMETZ = 1266,
  QN_PG_NUMERIC = 1700,
  QN_PG_UUID = 2950
};

/* A server-side prepared statement's name queued for DEALLOCATE, sent when
 * the connection can take it (not inside a failed transaction). */
typedef struct qn_pg_name {
  struct qn_pg_name *next;
  char name[32];
} qn_pg_name;

/* A type name read from pg_type, kept per connection. */
typedef struct qn_pg_typecache {
  struct qn_pg_typecache *next;
  Oid oid;
  Oid base; /* a domain's base type, else 0 */
  char name[64];
} qn_pg_typecache;

/* A table column result columns come from: whether it holds NULLs and the
 * table's name, read from pg_catalog once per table and kept. */
typedef struct qn_pg_origin {
  struct qn_pg_origin *next;
  Oid table;
  int column;
  int not_null;
  char table_name[64];
} qn_pg_origin;

struct qn_bconn {
  PGconn *pg;
  qn_pg_origin *origins;   /* the columns of tables results came from */
  mem_handle *memory;      /* the connection's; statements come from it */
  profile_handle *profile; /* spill directory of long values */
  int autocommit;          /* 1 by default */
  SQLUINTEGER isolation;   /* SQL_TXN_* the sessions's transactions run at */
  unsigned long names;     /* prepared statement names handed out */
  qn_bstmt *statements;    /* every open statement, to finalize on disconnect */
  qn_bstmt *streaming;     /* the statement whose rows the connection carries */
  qn_pg_name *to_release;  /* prepared statements to DEALLOCATE */
  qn_pg_typecache *type_names;
  int lost; /* the connection broke: everything fails with 08S01 */
  /* Set by our own wait when the deadline passed or a cancel was asked
   * for (check_timeout has posted HYT00 or HY008), until the next run. */
  int stopped;
  /* The cancel request object, used from any thread under cancel_lock. */
  pthread_mutex_t cancel_lock;
  PGcancel *cancel;
  int interrupted; /* interrupt() sent a cancel (atomic) */
  /* Statements the ODBC layer let go of, still prepared on the server, kept
   * by their text for the next prepare of the same text: cached[0] is the
   * least recently released. */
  qn_bstmt *cached[QN_PG_CACHE_SIZE];
  int cached_count;
};

struct qn_bstmt {
  qn_bconn *conn;
  qn_bstmt *next, *prev;
  char *sql;  /* the text prepared, markers numbered */
  char *text; /* the text as the ODBC layer gave it, for the cache */
  size_t text_length;
  uint32_t text_hash;
  int changes_schema; /* CREATE, ALTER, DROP: the cache is emptied after a run */
  /* An INSERT ... VALUES of markers alone into a table without statement
   * triggers or rules, whose sets inside a transaction block go as
   * statements of many rows (postgresql.c): 0 not yet known, 1 yes, -1 no;
   * the multi-row statement prepared, for multi_rows rows of the types
   * multi_types. */
  int merge;
  char multi_name[32];
  int32_t multi_rows;
  Oid *multi_types;
  char name[32];               /* the server's prepared statement, "" for a catalog result */
  char typed_name[32];         /* the variant prepared with the parameters' own types, or "" */
  Oid *typed_types;            /* the types typed_name was prepared with (or refused) */
  int typed_refused;           /* the server refused those types: the plain one runs */
  int32_t params;              /* parameter count */
  Oid *param_types;            /* as the server inferred them */
  PGresult *plain_description; /* the columns of name */
  PGresult *description;       /* the columns of what runs: name's or typed_name's */
  int32_t columns;
  /* Rows: the result holding the next row, and the next row's index in it.
   * A result streamed from the connection holds one row (single-row mode). */
  PGresult *current;
  int row_next;
  int streaming; /* more results of this run are still on the connection */
  int in_block;  /* the run began inside a transaction block */
  /* Results read off the connection ahead of fetch when another statement
   * needed it (parked), handed out in order. */
  PGresult **parked;
  int32_t parked_count, parked_next, parked_room;
  SQLLEN row_count;
  /* A catalog result: the column list, and rows of cells. */
  const qn_catalog_column *fixed;
  mem_handle *memory; /* the rows' handle */
  qn_cell **rows;
  int32_t row_total, row_room, row_cursor;
};

/* postgresql.c */
extern const qn_backend qn_postgresql_backend;
SQLRETURN qn_pg_post(ErrorHeader *error, const char *sqlstate, int32_t native, const char *format,
                     ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
/* Posts the error a result (or, for a null result, the connection) carries:
 * the server's SQLSTATE and message, or 08S01 when the connection broke. */
SQLRETURN qn_pg_post_result(qn_bconn *conn, const PGresult *result, ErrorHeader *error);
qn_bstmt *qn_pg_new_stmt(qn_bconn *conn);
/* Makes the connection free for a command: parks the rows of a statement
 * still streaming, sends queued DEALLOCATEs. SQL_ERROR (posted) when the
 * connection is lost. */
SQLRETURN qn_pg_ready(qn_bconn *conn, ErrorHeader *error);

/* postgresql_types.c */
/* The type the engine is told for a parameter value (0 for a null). */
Oid qn_pg_value_type(const Value *value);
/* The text (or, for bytea, the bytes) sent for a parameter of type type;
 * *data from scratch. */
SQLRETURN qn_pg_param_data(const Value *value, Oid type, mem_handle *scratch, int index,
                           char **data, int *length, int *format, ErrorHeader *error);
/* Fills SQL type, column size, digits and type name of out. */
void qn_pg_describe_type(qn_bconn *conn, Oid type, int typmod, qn_column_info *out);
/* The value of a cell of a text-format result. */
SQLRETURN qn_pg_cell_value(qn_bconn *conn, const PGresult *result, int row, int column,
                           mem_handle *memory, Value **out, ErrorHeader *error);
/* The engine's name of a type: a built-in one's, else pg_type's (read once
 * and kept), else "". */
const char *qn_pg_type_name(qn_bconn *conn, Oid type);

/* One row of the type information (SQLGetTypeInfo). */
typedef struct qn_pg_type_info {
  const char *name;
  SQLSMALLINT sql_type;
  int64_t column_size;
  const char *prefix, *suffix, *create;
  int case_sensitive, searchable, unsigned_attribute, fixed_prec_scale, auto_unique;
  int min_scale, max_scale; /* -1 for NULL */
  SQLSMALLINT sql_data_type, datetime_sub;
  int radix; /* 0 for NULL */
} qn_pg_type_info;
extern const qn_pg_type_info qn_pg_type_infos[];
extern const int qn_pg_type_info_count;

/* postgresql_catalog.c */
SQLRETURN qn_pg_catalog(qn_bconn *conn, qn_catalog which, const qn_catalog_args *args,
                        driver_statement *statement, ErrorHeader *error, qn_bstmt **out);

#endif
