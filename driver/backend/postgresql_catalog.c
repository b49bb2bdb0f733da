/*
 * The PostgreSQL back end's catalog functions: results of the ODBC 3 shapes
 * built in memory from the server's pg_catalog, every argument sent as a
 * parameter of the query (never written into its text).
 *
 * TABLE_CAT is the connection's database. Patterns use % and _ with the
 * escape "\" (the engine's LIKE reads them the same way); ordinary
 * arguments compare exactly; with metadata_id set every argument is an
 * identifier: folded to lower case unless double-quoted, then compared
 * exactly.
 */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "postgresql_internal.h"

/* Works on true arrays only: a pointer, or an array passed as a function argument, would yield the
   size of the pointer divided by the element size. */
#define COUNT(a) ((int32_t)(sizeof(a) / sizeof((a)[0])))

/* ---- results in memory -------------------------------------------------- */

typedef struct build {
  /* The statement under construction. Its memory handle, column count and row array must be set up
     before the first add_row, which reads all three. */
  qn_bstmt *st;
  /* Once set it stays set: add_row then returns NULL, and the builders stop and still return
     SQL_SUCCESS. qn_pg_catalog looks at this flag afterwards and turns it into HY001. */
  int failed; /* memory ran out */
} build;

/* Appends one row whose cells all start as NULL and returns it for filling, so a builder sets only
   the columns it has values for and the rest are reported as NULL. Returns NULL once memory has
   run out. */
static qn_cell *add_row(build *b) {
  qn_bstmt *st = b->st;
  if (b->failed) return NULL;
  if (st->row_total == st->row_room) {
    /* The pointer array grows by doubling: 16, 32, 64 and so on. Only the array is replaced; the
       cells are separate blocks, so row pointers handed out earlier stay valid. */
    int32_t room = st->row_room ? st->row_room * 2 : 16;
    qn_cell **rows = qn_mem_alloc(st->memory, sizeof *rows * (size_t)room);
    if (rows == NULL) {
      b->failed = 1;
      return NULL;
    }
    if (st->row_total) memcpy(rows, st->rows, sizeof *rows * (size_t)st->row_total);
    if (st->rows) qn_mem_free(st->memory, st->rows);
    st->rows = rows;
    st->row_room = room;
  }
  qn_cell *cells = qn_mem_alloc(st->memory, sizeof *cells * (size_t)st->columns);
  if (cells == NULL) {
    b->failed = 1;
    return NULL;
  }
  memset(cells, 0, sizeof *cells * (size_t)st->columns);
  for (int32_t i = 0; i < st->columns; i++) cells[i].is_null = 1;
  /* The row is counted only after its cells are allocated and marked NULL, so row_total never
     covers a half-made row. */
  st->rows[st->row_total++] = cells;
  return cells;
}

/* Copies the text into the statement's memory, because the strings passed in usually belong to a
   PGresult that is cleared before the rows are read. A null text leaves the cell NULL, so a NULL
   from the server passes through without a test at the call. */
static void set_text(build *b, qn_cell *cell, const char *text) {
  if (cell == NULL || text == NULL) return;
  size_t n = strlen(text);
  char *copy = qn_mem_alloc(b->st->memory, n + 1);
  if (copy == NULL) {
    b->failed = 1;
    return;
  }
  memcpy(copy, text, n + 1);
  cell->text = copy;
  cell->is_null = 0;
}

/* Takes no build because it allocates nothing. Zero is a real value here; a caller that wants NULL
   must skip the call. */
static void set_int(qn_cell *cell, int64_t v) {
  if (cell == NULL) return;
  cell->integer = v;
  cell->is_null = 0;
}

/* A result cell's text, null for NULL. */
static const char *cell(const PGresult *r, int row, int column) {
  /* The returned pointer belongs to the PGresult and is valid only until PQclear. */
  return PQgetisnull(r, row, column) ? NULL : PQgetvalue(r, row, column);
}

/* Reads NULL as 0, so where the two differ the caller tests cell() first, as statistics does. The
   64-bit parse also holds object ids above 2147483647, which are unsigned 32-bit numbers. */
static int64_t cell_int(const PGresult *r, int row, int column) {
  const char *t = cell(r, row, column);
  return t ? strtoll(t, NULL, 10) : 0;
}

/* Results come back in text format, where a boolean is "t" or "f". NULL counts as false. */
static int cell_true(const PGresult *r, int row, int column) {
  const char *t = cell(r, row, column);
  return t != NULL && t[0] == 't';
}

/* ---- queries ---------------------------------------------------------- */

#define QUERY_PARAMS 12

/* A catalog query: fixed text of our own and the arguments as parameters. */
typedef struct query {
  /* Must start zeroed, since append finds the end of the text with strlen. */
  char sql[6144];
  /* Borrowed pointers, not copies: each must stay valid until run has sent the query. They point
     to the caller's arguments, or to folded identifiers and type lists in the statement's memory. */
  const char *values[QUERY_PARAMS];
  char *owned[QUERY_PARAMS]; /* folded identifiers, from the statement's memory */
  /* Parameters used so far. values[count - 1] is bound to $count, so the first value added is $1. */
  int count;
  /* Set when a piece of text or a parameter did not fit. The builders don't test it; run does,
     before anything is sent. */
  int overflow;
} query;

/* How an argument compares when metadata_id is off: ARG_PATTERN with LIKE, ARG_ORDINARY with "=".
   With metadata_id on, both become "=". */
typedef enum arg_kind { ARG_PATTERN, ARG_ORDINARY } arg_kind;

/* Adds the whole piece or nothing. After an overflow the text is still terminated but lacks a
   part, so it must not be run. */
static void append(query *q, const char *text) {
  size_t n = strlen(q->sql), m = strlen(text);
  if (n + m + 1 > sizeof q->sql) {
    q->overflow = 1;
    return;
  }
  memcpy(q->sql + n, text, m + 1);
}

/* An identifier argument: a double-quoted one without its quotes (and its
 * doubled quotes as one), any other in lower case. */
static char *identifier(build *b, const char *id) {
  size_t n = strlen(id);
  char *out = qn_mem_alloc(b->st->memory, n + 1);
  if (out == NULL) {
    b->failed = 1;
    return NULL;
  }
  size_t k = 0;
  /* A lone quote character has length 1 and is not a quoted identifier, hence the test for at
     least two. The output is never longer than the input, so n + 1 bytes are enough in both
     branches. */
  if (n >= 2 && id[0] == '"' && id[n - 1] == '"') {
    for (size_t i = 1; i + 1 < n; i++) {
      out[k++] = id[i];
      /* Skips the second quote of a pair: "a""b" gives a"b. The test i + 2 < n keeps the closing
         quote from being taken as the second half, so "a"" gives a" without reading past it. */
      if (id[i] == '"' && id[i + 1] == '"' && i + 2 < n) i++;
    }
  } else {
    /* Folds byte by byte; the cast is needed because tolower is undefined for negative char
       values. */
    for (size_t i = 0; i < n; i++) out[k++] = (char)tolower((unsigned char)id[i]);
  }
  out[k] = '\0';
  return out;
}

/* Adds "AND column OP $n" for an argument given (none for a null one). */
static void condition(build *b, query *q, const qn_catalog_args *a, const char *column,
                      const char *arg, arg_kind kind) {
  /* A null argument sets no restriction, whereas an empty string is a real value and is compared. */
  if (arg == NULL) return;
  if (q->count == QUERY_PARAMS) {
    q->overflow = 1;
    return;
  }
  const char *value = arg;
  int like = kind == ARG_PATTERN && !a->metadata_id;
  if (a->metadata_id) value = identifier(b, arg);
  /* identifier ran out of memory and has set b->failed. The condition is now missing from the
     query, so the builders must check b->failed before they call run. */
  if (value == NULL) return;
  q->values[q->count++] = value;
  char piece[256];
  /* The number is read after the increment above, so it names the value just stored: the first
     condition on n.nspname with a pattern becomes " AND n.nspname LIKE $1". The column goes into
     the text as it is and must be a literal of this code, never an argument. */
  snprintf(piece, sizeof piece, " AND %s %s $%d", column, like ? "LIKE" : "=", q->count);
  append(q, piece);
}

/* Adds a parameter of the query's own; returns its number. */
static int parameter(query *q, const char *value) {
  if (q->count == QUERY_PARAMS) {
    q->overflow = 1;
    /* The number returned here belongs to another value, which does no harm because run refuses a
       query marked as overflowed. */
    return q->count;
  }
  q->values[q->count++] = value;
  return q->count;
}

/* Runs the query; *out receives its rows. */
static SQLRETURN run(qn_bconn *c, const query *q, PGresult **out, ErrorHeader *error) {
  *out = NULL;
  /* Also reached when there were too many parameters. Running the query without the dropped part
     could return rows that the arguments exclude. */
  if (q->overflow) return qn_pg_post(error, "HY000", 0, "catalog query too long");
  /* No parameter types are given, so the server infers them from the query. Values and results are
     both in text format, which cell_int and cell_true rely on. */
  PGresult *r = PQexecParams(c->pg, q->sql, q->count, NULL, q->values, NULL, NULL, 0);
  /* A failed call may return a null result; PQresultStatus reports that as a fatal error and
     PQclear accepts it. On success the caller owns *out and must clear it. */
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    SQLRETURN rc = qn_pg_post_result(c, r, error);
    PQclear(r);
    return rc;
  }
  *out = r;
  return SQL_SUCCESS;
}

/* ---- type columns -------------------------------------------------------- */

static int is_approximate(SQLSMALLINT t) { return t == SQL_DOUBLE || t == SQL_REAL; }

/* Fills the type-dependent cells of a row. The int arguments are cell positions, because the
   result shapes place these columns differently: columns passes 4, 6, 7, 8, 9 and special_columns
   passes 2, 4, 5, 6 with -1 for the radix column it lacks. */
static void put_type_columns(qn_cell *row, const qn_column_info *t, int data_type, int size,
                             int buffer, int digits, int radix) {
  set_int(&row[data_type], t->sql_type);
  set_int(&row[size], (int64_t)t->column_size);
  set_int(&row[buffer], qn_catalog_buffer_length(t, QN_PG_UNLIMITED));
  /* Decimal digits: the scale of exact numbers, the fraction digits of times
   * and timestamps; NULL where they mean nothing (doubles, dates, texts). */
  if ((qn_catalog_is_number(t->sql_type) && !is_approximate(t->sql_type)) ||
      t->sql_type == SQL_TYPE_TIME || t->sql_type == SQL_TYPE_TIMESTAMP || t->sql_type == SQL_BIT)
    set_int(&row[digits], t->decimal_digits);
  if (radix >= 0 && qn_catalog_is_number(t->sql_type))
    set_int(&row[radix], 10); /* COLUMN_SIZE and DECIMAL_DIGITS count decimal digits */
}

/* The type of a column: a domain's base type with its modifier. */
static void column_type(qn_bconn *c, const PGresult *r, int row, int type_col, int mod_col,
                        int base_col, int base_mod_col, qn_column_info *out) {
  /* The *_col arguments are zero-based positions in the query's result, not cells of the row being
     built. */
  memset(out, 0, sizeof *out);
  Oid type = (Oid)cell_int(r, row, type_col);
  int typmod = (int)cell_int(r, row, mod_col);
  Oid base = (Oid)cell_int(r, row, base_col);
  /* typbasetype is 0 for a type that is not a domain. For a domain price over numeric(10,2), the
     sizes come from numeric with the domain's own modifier, since the column's modifier does not
     carry them. */
  qn_pg_describe_type(c, base != 0 ? base : type,
                      base != 0 ? (int)cell_int(r, row, base_mod_col) : typmod, out);
  /* Puts the domain's name back over that of its base type, so the example above is listed as
     price with the sizes of numeric(10,2). This has to follow the describe call, which fills out. */
  if (base != 0) snprintf(out->type_name, sizeof out->type_name, "%s", qn_pg_type_name(c, type));
}

/* ---- the catalog functions --------------------------------------------- */

/* The kind of a relation, as SQLTables names it. */
#define KIND_SQL                                                                          \
  "CASE WHEN n.nspname IN ('pg_catalog', 'information_schema') OR n.nspname LIKE "        \
  "'pg\\_toast%' THEN CASE WHEN c.relkind IN ('v', 'm') THEN 'SYSTEM VIEW' ELSE 'SYSTEM " \
  "TABLE' END WHEN c.relkind IN ('r', 'p') THEN CASE WHEN c.relpersistence = 't' THEN "   \
  "'LOCAL TEMPORARY' ELSE 'TABLE' END WHEN c.relkind = 'v' THEN 'VIEW' WHEN c.relkind = " \
  "'m' THEN 'MATERIALIZED VIEW' ELSE 'FOREIGN TABLE' END"

/* SQLTables' type list ('TABLE','VIEW' or TABLE, VIEW) as an array text
 * for the query: {"TABLE","VIEW"}. */
static char *type_array(build *b, const char *list) {
  size_t n = strlen(list);
  char *out = qn_mem_alloc(b->st->memory, 2 * n + 4);
  if (out == NULL) {
    b->failed = 1;
    return NULL;
  }
  size_t o = 0;
  out[o++] = '{';
  const char *p = list;
  int first = 1;
  /* Each pass takes one item: skip separators and the opening quote, read up to the next comma,
     then trim blanks and the closing quote. 'TABLE', 'VIEW' thus gives TABLE and then VIEW. Commas
     always separate, even inside quotes. */
  while (*p) {
    while (*p == ' ' || *p == ',' || *p == '\'') p++;
    const char *start = p;
    while (*p && *p != ',') p++;
    const char *end = p;
    while (end > start && (end[-1] == ' ' || end[-1] == '\'')) end--;
    /* Happens only when nothing but separators was left, so a trailing comma adds no empty
       element. A list of separators alone gives {}, which matches no kind. */
    if (end == start) continue;
    if (!first) out[o++] = ',';
    first = 0;
    out[o++] = '"';
    for (const char *q = start; q < end; q++) {
      /* Inside a quoted array element the server reads a quote or backslash as special unless a
         backslash precedes it. */
      if (*q == '"' || *q == '\\') out[o++] = '\\';
      /* Upper case because KIND_SQL yields upper-case names and the comparison is exact: table
         finds TABLE. */
      out[o++] = (char)toupper((unsigned char)*q);
    }
    out[o++] = '"';
  }
  out[o++] = '}';
  out[o] = '\0';
  return out;
}

/* Handles SQLTables' three enumerations first (catalogs, schemas, table types), each filling a
   single column, and then the ordinary listing. An enumeration needs "%" in its own argument and
   empty strings, not null pointers, in the other name arguments; anything else falls through to
   the listing. */
static SQLRETURN tables(qn_bconn *c, build *b, const qn_catalog_args *a, ErrorHeader *error) {
  const char *cat = a->catalog, *sch = a->schema, *tab = a->table, *type = a->table_type;
  /* True only when schema and table are both given and both empty. A null pointer means "no
     restriction" and does not count. */
  int empty_rest = (sch && !*sch) && (tab && !*tab);
  query q = {{0}, {0}, {0}, 0, 0};
  PGresult *r;
  SQLRETURN rc;
  /* A connection sees one database, so the list of catalogs is a single row. */
  if (cat && !strcmp(cat, SQL_ALL_CATALOGS) && empty_rest) {
    append(&q, "SELECT pg_catalog.current_database()");
    if (!SQL_SUCCEEDED(rc = run(c, &q, &r, error))) return rc;
    set_text(b, &add_row(b)[0], cell(r, 0, 0));
    PQclear(r);
    return SQL_SUCCESS;
  }
  if (sch && !strcmp(sch, SQL_ALL_SCHEMAS) && cat && !*cat && tab && !*tab) {
    append(&q, "SELECT nspname FROM pg_catalog.pg_namespace ORDER BY nspname");
    if (!SQL_SUCCEEDED(rc = run(c, &q, &r, error))) return rc;
    for (int i = 0; i < PQntuples(r); i++) set_text(b, &add_row(b)[1], cell(r, i, 0));
    PQclear(r);
    return SQL_SUCCESS;
  }
  if (type && !strcmp(type, SQL_ALL_TABLE_TYPES) && cat && !*cat && empty_rest) {
    /* These must remain the same names that KIND_SQL produces, or an application could pick a
       listed type that finds nothing. They are in alphabetical order, and no query is sent for
       them. */
    static const char *const kinds[] = {"FOREIGN TABLE", "LOCAL TEMPORARY", "MATERIALIZED VIEW",
                                        "SYSTEM TABLE",  "SYSTEM VIEW",     "TABLE",
                                        "VIEW"};
    for (int i = 0; i < COUNT(kinds); i++) set_text(b, &add_row(b)[3], kinds[i]);
    return SQL_SUCCESS;
  }
  /* The inner SELECT gives names to computed values such as kind, so that the conditions outside
     can test them. "WHERE true" lets each condition start with AND, whether or not another
     precedes it. */
  append(&q,
         "SELECT * FROM (SELECT pg_catalog.current_database() AS cat, n.nspname AS sch, "
         "c.relname AS tab, " KIND_SQL
         " AS kind, d.description AS remarks FROM pg_catalog.pg_class c "
         "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
         "LEFT JOIN pg_catalog.pg_description d ON d.objoid = c.oid AND d.objsubid = 0 "
         "AND d.classoid = 'pg_catalog.pg_class'::pg_catalog.regclass "
         "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f')) t WHERE true");
  condition(b, &q, a, "t.cat", cat, ARG_PATTERN);
  condition(b, &q, a, "t.sch", sch, ARG_PATTERN);
  condition(b, &q, a, "t.tab", tab, ARG_PATTERN);
  /* A null, empty or "%" type means every kind, so no condition is added. */
  if (type != NULL && *type && strcmp(type, SQL_ALL_TABLE_TYPES) != 0) {
    char *list = type_array(b, type);
    /* Success here is provisional: type_array has set b->failed, and qn_pg_catalog reports it. */
    if (list == NULL) return SQL_SUCCESS;
    char piece[64];
    snprintf(piece, sizeof piece, " AND t.kind = ANY ($%d::text[])", parameter(&q, list));
    append(&q, piece);
  }
  append(&q, " ORDER BY t.kind, t.cat, t.sch, t.tab");
  /* A condition may have been left out for lack of memory, so the query must not run. The same
     check stands before run in the other builders that take conditions. */
  if (b->failed) return SQL_SUCCESS;
  if (!SQL_SUCCEEDED(rc = run(c, &q, &r, error))) return rc;
  for (int i = 0; i < PQntuples(r); i++) {
    qn_cell *row = add_row(b);
    if (row == NULL) break;
    for (int k = 0; k < 5; k++) set_text(b, &row[k], cell(r, i, k));
  }
  PQclear(r);
  return SQL_SUCCESS;
}

static SQLRETURN columns(qn_bconn *c, build *b, const qn_catalog_args *a, ErrorHeader *error) {
  query q = {{0}, {0}, {0}, 0, 0};
  /* The ordinal is counted before the column pattern applies. */
  if (a->column != NULL) append(&q, "SELECT * FROM (");
  /* Dropped columns leave gaps in attnum, so row_number supplies the ordinal: with attnums 1 and 3
     left, the ordinals are 1 and 2. NOT NULL may come from the column or from its domain. The
     reads below use these columns' positions counted from 0, so inserting one shifts them and the
     ORDER BY. */
  append(&q,
         "SELECT pg_catalog.current_database(), n.nspname, c.relname, a.attname, a.atttypid, "
         "a.atttypmod, t.typbasetype, t.typtypmod, a.attnotnull OR t.typnotnull, "
         "pg_catalog.pg_get_expr(ad.adbin, ad.adrelid), d.description, "
         "pg_catalog.row_number() OVER (PARTITION BY c.oid ORDER BY a.attnum) "
         "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
         "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
         "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
         "LEFT JOIN pg_catalog.pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = a.attnum "
         "LEFT JOIN pg_catalog.pg_description d ON d.objoid = c.oid AND d.objsubid = a.attnum "
         "AND d.classoid = 'pg_catalog.pg_class'::pg_catalog.regclass "
         "WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r', 'p', 'v', 'm', 'f')");
  condition(b, &q, a, "pg_catalog.current_database()", a->catalog, ARG_ORDINARY);
  condition(b, &q, a, "n.nspname", a->schema, ARG_PATTERN);
  condition(b, &q, a, "c.relname", a->table, ARG_PATTERN);
  /* Closes the subquery opened above under the same test; the two must stay paired. Filtering
     outside keeps the true ordinal: for columns a, b, c and the pattern "c", the row says 3, not
     1. */
  if (a->column != NULL) {
    /* Only the first four columns are renamed; the others keep their names and positions, so the
       reads below work with and without the subquery. */
    append(&q, ") x(cat, sch, tab, col) WHERE true");
    condition(b, &q, a, "x.col", a->column, ARG_PATTERN);
  }
  /* Counts from 1: schema, table, ordinal. Column 12 here is column 11 in the calls to cell. */
  append(&q, " ORDER BY 2, 3, 12");
  if (b->failed) return SQL_SUCCESS;
  PGresult *r;
  SQLRETURN rc = run(c, &q, &r, error);
  if (!SQL_SUCCEEDED(rc)) return rc;
  for (int i = 0; i < PQntuples(r) && !b->failed; i++) {
    qn_column_info t;
    column_type(c, r, i, 4, 5, 6, 7, &t);
    int notnull = cell_true(r, i, 8);
    qn_cell *row = add_row(b);
    if (row == NULL) break;
    for (int k = 0; k < 4; k++) set_text(b, &row[k], cell(r, i, k));
    set_text(b, &row[5], t.type_name);
    put_type_columns(row, &t, 4, 6, 7, 8, 9);
    set_int(&row[10], notnull ? SQL_NO_NULLS : SQL_NULLABLE);
    /* Remarks and default come in the opposite order in the query, hence 10 for cell 11 and 9 for
       cell 12. */
    set_text(b, &row[11], cell(r, i, 10));
    set_text(b, &row[12], cell(r, i, 9));
    SQLSMALLINT sub;
    /* Yields the verbose type and a subcode through sub. A subcode of 0 leaves cell 14 NULL. */
    set_int(&row[13], qn_catalog_verbose_type(t.sql_type, &sub));
    if (sub) set_int(&row[14], sub);
    /* The octet length has a meaning only for character and binary types, so the cell stays NULL
       for others. */
    if (qn_catalog_is_char_or_binary(t.sql_type))
      set_int(&row[15], qn_catalog_buffer_length(&t, QN_PG_UNLIMITED));
    set_int(&row[16], cell_int(r, i, 11));
    set_text(b, &row[17], notnull ? "NO" : "YES");
  }
  PQclear(r);
  return SQL_SUCCESS;
}

/* Without a table name the result is empty but successful, and no query is sent. Names compare
   exactly here, so % and _ are plain characters. */
static SQLRETURN primary_keys(qn_bconn *c, build *b, const qn_catalog_args *a, ErrorHeader *error) {
  if (a->table == NULL) return SQL_SUCCESS;
  query q = {{0}, {0}, {0}, 0, 0};
  /* WITH ORDINALITY numbers the columns by their place in the key, not in the table: PRIMARY KEY
     (b, a) gives b the number 1 and a the number 2. */
  append(&q,
         "SELECT pg_catalog.current_database(), n.nspname, c.relname, a.attname, k.seq, "
         "con.conname FROM pg_catalog.pg_constraint con "
         "JOIN pg_catalog.pg_class c ON c.oid = con.conrelid "
         "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
         "CROSS JOIN LATERAL pg_catalog.unnest(con.conkey) WITH ORDINALITY AS k(attnum, seq) "
         "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
         "WHERE con.contype = 'p'");
  condition(b, &q, a, "pg_catalog.current_database()", a->catalog, ARG_ORDINARY);
  condition(b, &q, a, "n.nspname", a->schema, ARG_ORDINARY);
  condition(b, &q, a, "c.relname", a->table, ARG_ORDINARY);
  append(&q, " ORDER BY 2, 3, 5");
  if (b->failed) return SQL_SUCCESS;
  PGresult *r;
  SQLRETURN rc = run(c, &q, &r, error);
  if (!SQL_SUCCEEDED(rc)) return rc;
  for (int i = 0; i < PQntuples(r); i++) {
    qn_cell *row = add_row(b);
    if (row == NULL) break;
    for (int k = 0; k < 4; k++) set_text(b, &row[k], cell(r, i, k));
    set_int(&row[4], cell_int(r, i, 4));
    set_text(b, &row[5], cell(r, i, 5));
  }
  PQclear(r);
  return SQL_SUCCESS;
}

/* Maps the one-letter action codes of pg_constraint, for updates and deletes alike. NULL and
   unknown letters give SQL_NO_ACTION, as does the server's own code 'a'. */
static int rule_of(const char *r) {
  switch (r ? r[0] : 'a') {
    case 'c':
      return SQL_CASCADE;
    case 'r':
      return SQL_RESTRICT;
    case 'n':
      return SQL_SET_NULL;
    case 'd':
      return SQL_SET_DEFAULT;
    default:
      return SQL_NO_ACTION;
  }
}

/* Either table may be given alone: the referenced one lists the keys that point to it, the
   referencing one lists its own keys. Both together narrow the result to keys between the two. */
static SQLRETURN foreign_keys(qn_bconn *c, build *b, const qn_catalog_args *a, ErrorHeader *error) {
  if (a->table == NULL && a->foreign_table == NULL) return SQL_SUCCESS;
  query q = {{0}, {0}, {0}, 0, 0};
  /* Unnesting both arrays in one call pairs them by position: for FOREIGN KEY (x, y) REFERENCES p
     (a, b) the rows are x with a as 1 and y with b as 2. The prefix p stands for the referenced
     side and f for the referencing side throughout. */
  append(&q,
         "SELECT pg_catalog.current_database(), pn.nspname, pc.relname, pa.attname, "
         "pg_catalog.current_database(), fn.nspname, fc.relname, fa.attname, k.seq, "
         "con.confupdtype, con.confdeltype, con.conname, ic.relname, con.condeferrable, "
         "con.condeferred FROM pg_catalog.pg_constraint con "
         "JOIN pg_catalog.pg_class fc ON fc.oid = con.conrelid "
         "JOIN pg_catalog.pg_namespace fn ON fn.oid = fc.relnamespace "
         "JOIN pg_catalog.pg_class pc ON pc.oid = con.confrelid "
         "JOIN pg_catalog.pg_namespace pn ON pn.oid = pc.relnamespace "
         "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY "
         "AS k(fk, pk, seq) "
         "JOIN pg_catalog.pg_attribute fa ON fa.attrelid = fc.oid AND fa.attnum = k.fk "
         "JOIN pg_catalog.pg_attribute pa ON pa.attrelid = pc.oid AND pa.attnum = k.pk "
         "LEFT JOIN pg_catalog.pg_class ic ON ic.oid = con.conindid "
         "WHERE con.contype = 'f'");
  condition(b, &q, a, "pg_catalog.current_database()", a->catalog, ARG_ORDINARY);
  condition(b, &q, a, "pn.nspname", a->schema, ARG_ORDINARY);
  condition(b, &q, a, "pc.relname", a->table, ARG_ORDINARY);
  condition(b, &q, a, "pg_catalog.current_database()", a->foreign_catalog, ARG_ORDINARY);
  condition(b, &q, a, "fn.nspname", a->foreign_schema, ARG_ORDINARY);
  condition(b, &q, a, "fc.relname", a->foreign_table, ARG_ORDINARY);
  /* The keys of a referenced table by the referencing ones, the keys of a
   * referencing table by the referenced ones. */
  append(&q, a->foreign_table != NULL ? " ORDER BY 1, 2, 3, 9" : " ORDER BY 5, 6, 7, 9");
  if (b->failed) return SQL_SUCCESS;
  PGresult *r;
  SQLRETURN rc = run(c, &q, &r, error);
  if (!SQL_SUCCEEDED(rc)) return rc;
  for (int i = 0; i < PQntuples(r); i++) {
    qn_cell *row = add_row(b);
    if (row == NULL) break;
    for (int k = 0; k < 8; k++) set_text(b, &row[k], cell(r, i, k));
    set_int(&row[8], cell_int(r, i, 8));
    set_int(&row[9], rule_of(cell(r, i, 9)));
    set_int(&row[10], rule_of(cell(r, i, 10)));
    set_text(b, &row[11], cell(r, i, 11));
    set_text(b, &row[12], cell(r, i, 12));
    /* Two booleans make three states: not deferrable whatever the second says, otherwise initially
       deferred or initially immediate by condeferred. */
    set_int(&row[13], !cell_true(r, i, 13)  ? SQL_NOT_DEFERRABLE
                      : cell_true(r, i, 14) ? SQL_INITIALLY_DEFERRED
                                            : SQL_INITIALLY_IMMEDIATE);
  }
  PQclear(r);
  return SQL_SUCCESS;
}

static SQLRETURN statistics(qn_bconn *c, build *b, const qn_catalog_args *a, ErrorHeader *error) {
  if (a->table == NULL) return SQL_SUCCESS;
  query q = {{0}, {0}, {0}, 0, 0};
  /* The table's own row (TYPE SQL_TABLE_STAT) first, then each index
   * column; the estimates are NULL for a table never analysed. */
  append(&q,
         "SELECT pg_catalog.current_database(), n.nspname, c.relname, NULL::bool, NULL::name, "
         "NULL::name, 0, NULL::int8, NULL::name, NULL::text, "
         "CASE WHEN c.reltuples >= 0 THEN c.reltuples::int8 END, c.relpages, NULL::text, "
         "0 AS part FROM pg_catalog.pg_class c "
         "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
         "WHERE c.relkind IN ('r', 'p', 'm')");
  /* Each half of the UNION has its own WHERE, so the same three conditions are added to both. The
     numbering runs on: with all three given, this half uses $1 to $3 and the index half $4 to $6. */
  condition(b, &q, a, "pg_catalog.current_database()", a->catalog, ARG_ORDINARY);
  condition(b, &q, a, "n.nspname", a->schema, ARG_ORDINARY);
  condition(b, &q, a, "c.relname", a->table, ARG_ORDINARY);
  /* Must yield the same 14 columns as the first half. An index on an expression has 0 in indkey,
     so no attribute joins and the expression's text stands in for the name. The indnkeyatts limit
     leaves out INCLUDE columns. indoption counts from 0 but seq from 1, hence k.seq - 1; its
     lowest bit marks a descending column. */
  append(&q,
         " UNION ALL SELECT pg_catalog.current_database(), n.nspname, c.relname, "
         "NOT i.indisunique, n.nspname, ic.relname, "
         "CASE WHEN i.indisclustered THEN 1 WHEN am.amname = 'hash' THEN 2 ELSE 3 END, k.seq, "
         "COALESCE(a.attname, pg_catalog.pg_get_indexdef(i.indexrelid, k.seq::int4, true)), "
         "CASE WHEN am.amname <> 'btree' THEN NULL WHEN (i.indoption[k.seq - 1] & 1) = 1 "
         "THEN 'D' ELSE 'A' END, "
         "CASE WHEN ic.reltuples >= 0 THEN ic.reltuples::int8 END, ic.relpages, "
         "pg_catalog.pg_get_expr(i.indpred, i.indrelid), 1 "
         "FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON c.oid = i.indrelid "
         "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
         "JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid "
         "JOIN pg_catalog.pg_am am ON am.oid = ic.relam "
         "CROSS JOIN LATERAL pg_catalog.unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, seq) "
         "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
         "AND k.attnum > 0 WHERE k.seq <= i.indnkeyatts");
  /* Applies to the index half only; the table's own row is returned either way. */
  if (a->unique_only) append(&q, " AND i.indisunique");
  condition(b, &q, a, "pg_catalog.current_database()", a->catalog, ARG_ORDINARY);
  condition(b, &q, a, "n.nspname", a->schema, ARG_ORDINARY);
  condition(b, &q, a, "c.relname", a->table, ARG_ORDINARY);
  /* Column 14 is the part number, 0 for the table and 1 for indexes, and puts the table's row
     first. Then unique indexes come before others, since false sorts before true, followed by
     type, qualifier, name and position. */
  append(&q, " ORDER BY 14, 4, 7, 5, 6, 8");
  if (b->failed) return SQL_SUCCESS;
  PGresult *r;
  SQLRETURN rc = run(c, &q, &r, error);
  if (!SQL_SUCCEEDED(rc)) return rc;
  for (int i = 0; i < PQntuples(r); i++) {
    qn_cell *row = add_row(b);
    if (row == NULL) break;
    for (int k = 0; k < 3; k++) set_text(b, &row[k], cell(r, i, k));
    /* The table's own row has NULL here, which must not turn into "unique"; the NULL tests below
       serve the same end. */
    if (cell(r, i, 3)) set_int(&row[3], cell_true(r, i, 3) ? SQL_TRUE : SQL_FALSE);
    set_text(b, &row[4], cell(r, i, 4));
    set_text(b, &row[5], cell(r, i, 5));
    set_int(&row[6], cell_int(r, i, 6));
    if (cell(r, i, 7)) set_int(&row[7], cell_int(r, i, 7));
    set_text(b, &row[8], cell(r, i, 8));
    set_text(b, &row[9], cell(r, i, 9));
    if (cell(r, i, 10)) {
      int64_t n = cell_int(r, i, 10);
      /* The estimate is read as 64 bits but capped at the 32-bit maximum: 3000000000 rows are
         reported as 2147483647. */
      set_int(&row[10], n > INT32_MAX ? INT32_MAX : n);
    }
    if (cell(r, i, 11)) set_int(&row[11], cell_int(r, i, 11));
    set_text(b, &row[12], cell(r, i, 12));
  }
  PQclear(r);
  return SQL_SUCCESS;
}

/* Answers one of two questions. For SQL_ROWVER it names xmin. Otherwise it gives the primary key's
   columns, or ctid when there is no key and the requested scope allows it. */
static SQLRETURN special_columns(qn_bconn *c, build *b, const qn_catalog_args *a,
                                 ErrorHeader *error) {
  if (a->table == NULL) return SQL_SUCCESS;
  query q = {{0}, {0}, {0}, 0, 0};
  PGresult *r;
  SQLRETURN rc;
  if (a->identifier_type == SQL_ROWVER) {
    /* xmin changes with every update of the row. */
    append(&q,
           "SELECT 1 FROM pg_catalog.pg_class c "
           "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
           "WHERE c.relkind IN ('r', 'p', 'm')");
  } else {
    /* The left joins keep a row for a table without a primary key. So no rows means no such table,
       a NULL name in the first row means a table without a key, and a name means key columns. */
    append(&q,
           "SELECT a.attname, a.atttypid, a.atttypmod, t.typbasetype, t.typtypmod "
           "FROM pg_catalog.pg_class c "
           "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
           "LEFT JOIN pg_catalog.pg_constraint con ON con.conrelid = c.oid AND con.contype = 'p' "
           "LEFT JOIN LATERAL pg_catalog.unnest(con.conkey) WITH ORDINALITY AS k(attnum, seq) "
           "ON true "
           "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
           "LEFT JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
           "WHERE c.relkind IN ('r', 'p', 'm')");
  }
  condition(b, &q, a, "pg_catalog.current_database()", a->catalog, ARG_ORDINARY);
  condition(b, &q, a, "n.nspname", a->schema, ARG_ORDINARY);
  condition(b, &q, a, "c.relname", a->table, ARG_ORDINARY);
  /* The row version query has no k to sort by, so this would be an error there. */
  if (a->identifier_type != SQL_ROWVER) append(&q, " ORDER BY k.seq");
  if (b->failed) return SQL_SUCCESS;
  if (!SQL_SUCCEEDED(rc = run(c, &q, &r, error))) return rc;
  /* No table matched. Without this check the pseudo-columns would be reported for a table that
     does not exist, and cell would be asked for a row that is not there. */
  if (PQntuples(r) == 0) {
    PQclear(r);
    return SQL_SUCCESS;
  }
  if (a->identifier_type == SQL_ROWVER) {
    qn_cell *row = add_row(b);
    if (row != NULL) {
      set_text(b, &row[1], "xmin");
      set_int(&row[2], SQL_BIGINT);
      set_text(b, &row[3], "xid");
      set_int(&row[4], 10);
      set_int(&row[5], 8);
      set_int(&row[6], 0);
      set_int(&row[7], SQL_PC_PSEUDO);
    }
  } else if (cell(r, 0, 0) != NULL) { /* the primary key */
    for (int i = 0; i < PQntuples(r); i++) {
      qn_column_info t;
      column_type(c, r, i, 1, 2, 3, 4, &t);
      qn_cell *row = add_row(b);
      if (row == NULL) break;
      /* Key columns are reported with session scope whatever scope was asked for. */
      set_int(&row[0], SQL_SCOPE_SESSION);
      set_text(b, &row[1], cell(r, i, 0));
      set_text(b, &row[3], t.type_name);
      put_type_columns(row, &t, 2, 4, 5, 6, -1);
      set_int(&row[7], SQL_PC_NOT_PSEUDO);
    }
  } else if (a->scope <= SQL_SCOPE_CURROW) {
    /* Without a key: the row's place, which an update or VACUUM FULL moves. */
    qn_cell *row = add_row(b);
    /* Reached only if the caller asked for no more than the current-row scope. A request for
       transaction or session scope on a table without a key gets an empty result, because ctid
       can't promise that much. */
    if (row != NULL) {
      set_int(&row[0], SQL_SCOPE_CURROW);
      set_text(b, &row[1], "ctid");
      set_int(&row[2], SQL_VARCHAR);
      set_text(b, &row[3], "tid");
      set_int(&row[4], 23);
      set_int(&row[5], 23);
      set_int(&row[7], SQL_PC_PSEUDO);
    }
  }
  PQclear(r);
  return SQL_SUCCESS;
}

/* Works from the static type table alone, so it needs no connection argument and sends no query. */
static SQLRETURN type_info(build *b, const qn_catalog_args *a) {
  SQLSMALLINT wanted = a->data_type;
  /* The ODBC 2 codes for date and time types are accepted as their ODBC 3 equivalents, which the
     comparison with sql_type below expects. */
  if (wanted == SQL_DATE) wanted = SQL_TYPE_DATE;
  if (wanted == SQL_TIME) wanted = SQL_TYPE_TIME;
  if (wanted == SQL_TIMESTAMP) wanted = SQL_TYPE_TIMESTAMP;
  /* By DATA_TYPE, the table's order kept within one type. */
  int done[64] = {0};
  /* A selection sort that emits as it goes: each pass picks the smallest type not yet taken. The
     strict "<" keeps the first of equals, so types 12, 4, 12 come out as the second, first and
     third entries. Only the first 64 entries are considered, the size of done. */
  for (int pass = 0; pass < qn_pg_type_info_count && pass < 64; pass++) {
    int best = -1;
    for (int i = 0; i < qn_pg_type_info_count && i < 64; i++)
      if (!done[i] && (best < 0 || qn_pg_type_infos[i].sql_type < qn_pg_type_infos[best].sql_type))
        best = i;
    /* Marked before the filter below, or a type that is not wanted would be picked again in every
       later pass. */
    done[best] = 1;
    const qn_pg_type_info *t = &qn_pg_type_infos[best];
    if (wanted != SQL_ALL_TYPES && t->sql_type != wanted) continue;
    qn_cell *row = add_row(b);
    if (row == NULL) break;
    set_text(b, &row[0], t->name);
    set_int(&row[1], t->sql_type);
    set_int(&row[2], t->column_size);
    set_text(b, &row[3], t->prefix);
    set_text(b, &row[4], t->suffix);
    set_text(b, &row[5], t->create);
    set_int(&row[6], SQL_NULLABLE);
    set_int(&row[7], t->case_sensitive ? SQL_TRUE : SQL_FALSE);
    set_int(&row[8], t->searchable);
    /* A negative number in the table means "does not apply" and leaves the cell NULL, while 0 is a
       real answer. For datetime_sub and radix below, 0 is the value that means none. */
    if (t->unsigned_attribute >= 0) set_int(&row[9], t->unsigned_attribute);
    set_int(&row[10], t->fixed_prec_scale);
    if (t->auto_unique >= 0) set_int(&row[11], t->auto_unique);
    if (t->min_scale >= 0) set_int(&row[13], t->min_scale);
    if (t->max_scale >= 0) set_int(&row[14], t->max_scale);
    set_int(&row[15], t->sql_data_type);
    if (t->datetime_sub) set_int(&row[16], t->datetime_sub);
    if (t->radix) set_int(&row[17], t->radix);
  }
  return SQL_SUCCESS;
}

/* Lists functions and procedures but not aggregates or window functions, which have other prokind
   values. The procedure name pattern arrives in the table argument. */
static SQLRETURN procedures(qn_bconn *c, build *b, const qn_catalog_args *a, ErrorHeader *error) {
  query q = {{0}, {0}, {0}, 0, 0};
  append(&q,
         "SELECT pg_catalog.current_database(), n.nspname, p.proname, d.description, p.prokind "
         "FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
         "LEFT JOIN pg_catalog.pg_description d ON d.objoid = p.oid AND d.objsubid = 0 "
         "AND d.classoid = 'pg_catalog.pg_proc'::pg_catalog.regclass "
         "WHERE p.prokind IN ('f', 'p')");
  condition(b, &q, a, "pg_catalog.current_database()", a->catalog, ARG_ORDINARY);
  condition(b, &q, a, "n.nspname", a->schema, ARG_PATTERN);
  condition(b, &q, a, "p.proname", a->table, ARG_PATTERN);
  append(&q, " ORDER BY 1, 2, 3");
  if (b->failed) return SQL_SUCCESS;
  PGresult *r;
  SQLRETURN rc = run(c, &q, &r, error);
  if (!SQL_SUCCEEDED(rc)) return rc;
  for (int i = 0; i < PQntuples(r); i++) {
    qn_cell *row = add_row(b);
    if (row == NULL) break;
    for (int k = 0; k < 3; k++) set_text(b, &row[k], cell(r, i, k));
    /* Cells 3 to 5 are skipped and stay NULL. */
    set_text(b, &row[6], cell(r, i, 3));
    const char *kind = cell(r, i, 4);
    set_int(&row[7], kind && kind[0] == 'p' ? SQL_PT_PROCEDURE : SQL_PT_FUNCTION);
  }
  PQclear(r);
  return SQL_SUCCESS;
}

/* Prepares an empty statement with the function's fixed columns, lets one builder fill it, and
   hands it over through *out. On any failure *out stays NULL and the statement is finalized here;
   on success it belongs to the caller. */
SQLRETURN qn_pg_catalog(qn_bconn *c, qn_catalog which, const qn_catalog_args *args,
                        driver_statement *statement, ErrorHeader *error, qn_bstmt **out) {
  (void)statement;
  *out = NULL;
  int32_t n = 0;
  /* n becomes the number of cells in each row, so the cell positions used by the builders must lie
     within this shape. */
  const qn_catalog_column *cols = qn_catalog_shape(which, &n);
  if (cols == NULL) return qn_pg_post(error, "HY000", 0, "unknown catalog function %d", (int)which);
  /* Type information is static and must work without asking the server, so the readiness check is
     left out for it. */
  SQLRETURN rc = which == QN_CATALOG_TYPE_INFO ? SQL_SUCCESS : qn_pg_ready(c, error);
  if (!SQL_SUCCEEDED(rc)) return rc;
  __atomic_store_n(&c->interrupted, 0, __ATOMIC_SEQ_CST); /* a cancel counts for this query */
  qn_bstmt *st = qn_pg_new_stmt(c);
  mem_handle *memory = st ? qn_mem_alloc_handle(c->memory) : NULL;
  if (memory == NULL) {
    /* Two failures meet here: no statement, or a statement without its memory handle. Only the
       second leaves something to finalize. */
    if (st) qn_postgresql_backend.finalize(st);
    return qn_pg_post(error, "HY001", 0, "Memory allocation error");
  }
  /* Must be set before any builder runs. Rows, cells, texts, folded identifiers and type lists are
     allocated from this handle, so they last as long as the statement's memory does. */
  st->memory = memory;
  st->fixed = cols;
  st->columns = n;
  build b = {st, 0};
  switch (which) {
    case QN_CATALOG_TABLES:
      rc = tables(c, &b, args, error);
      break;
    case QN_CATALOG_COLUMNS:
      rc = columns(c, &b, args, error);
      break;
    case QN_CATALOG_PRIMARY_KEYS:
      rc = primary_keys(c, &b, args, error);
      break;
    case QN_CATALOG_FOREIGN_KEYS:
      rc = foreign_keys(c, &b, args, error);
      break;
    case QN_CATALOG_STATISTICS:
      rc = statistics(c, &b, args, error);
      break;
    case QN_CATALOG_SPECIAL_COLUMNS:
      rc = special_columns(c, &b, args, error);
      break;
    case QN_CATALOG_TYPE_INFO:
      rc = type_info(&b, args);
      break;
    case QN_CATALOG_PROCEDURES:
      rc = procedures(c, &b, args, error);
      break;
    default:
      /* The result keeps its proper columns but has no rows, and the call succeeds. */
      break; /* procedure columns and privileges: not read from the server */
  }
  /* An error already posted by a builder takes precedence; this covers builders that stopped early
     and returned success. Without it a truncated result would pass for a complete one. */
  if (SQL_SUCCEEDED(rc) && b.failed) rc = qn_pg_post(error, "HY001", 0, "Memory allocation error");
  if (!SQL_SUCCEEDED(rc)) {
    qn_postgresql_backend.finalize(st);
    return rc;
  }
  *out = st;
  return SQL_SUCCESS;
}
