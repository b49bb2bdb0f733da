/*
 * The SQLite back end's catalog functions: results of the ODBC 3 shapes
 * built in memory from SQLite's schema (sqlite_master and the pragma
 * table-valued functions, every name bound as a parameter).
 *
 * The main database's tables only; TABLE_CAT and TABLE_SCHEM are NULL. Names
 * compare as SQLite compares identifiers: ASCII letters without regard to
 * case. Patterns use % and _ with the escape "\"; with metadata_id set an
 * argument is an identifier (a double-quoted one compares exactly).
 */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sqlite_internal.h"

#define COUNT(a) ((int32_t)(sizeof(a) / sizeof((a)[0])))

/* ---- results in memory -------------------------------------------------- */

typedef struct build {
  /* Receives the rows; its memory, fixed and columns must be set before the first add_row, because
     row width and sort types come from them. */
  qn_bstmt *st;
  int failed; /* memory ran out */
} build;

/* Appends one row with all its cells null and returns it, so a builder sets just the columns that
   have a value. Returns NULL when memory runs out, and again on each later call, since failed is
   never cleared. Growing moves only the array of row pointers; the cells stay where they are, so a
   row returned earlier remains valid. */
static qn_cell *add_row(build *b) {
  qn_bstmt *st = b->st;
  if (b->failed) return NULL;
  if (st->row_total == st->row_room) {
    /* Room doubles from 16, so the 17th row moves the array to 32 entries and the 33rd to 64. */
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
  /* The zeroed cells would otherwise read as non-null values with integer 0 and no text, which
     compare_rows would pass to strcmp. */
  for (int32_t i = 0; i < st->columns; i++) cells[i].is_null = 1;
  st->rows[st->row_total++] = cells;
  return cells;
}

/* Copies text into the statement's memory and marks the cell non-null. The copy is needed because
   most callers pass a pointer from sqlite3_column_text, which dies at the next step, reset or
   finalize. A null text leaves the cell null, so optional values can be passed without a test. */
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

static void set_int(qn_cell *cell, int64_t v) {
  if (cell == NULL) return;
  cell->integer = v;
  cell->is_null = 0;
}

/* Orders two rows by the listed column indexes, the first difference deciding. Nulls sort before
   values and two nulls count as equal, so TABLE_CAT and TABLE_SCHEM, which are null in every row,
   fall through to the next key. Text is compared bytewise, and only in columns the shape types as
   SQL_VARCHAR; any other key column is compared by its integer. */
static int compare_rows(const qn_bstmt *st, const qn_cell *a, const qn_cell *b, const int *keys,
                        int nkeys) {
  for (int k = 0; k < nkeys; k++) {
    int c = keys[k];
    if (a[c].is_null || b[c].is_null) {
      if (a[c].is_null != b[c].is_null) return a[c].is_null ? -1 : 1;
      continue;
    }
    int d = st->fixed[c].sql_type == SQL_VARCHAR
                ? strcmp(a[c].text, b[c].text)
                : (a[c].integer > b[c].integer) - (a[c].integer < b[c].integer);
    if (d != 0) return d;
  }
  return 0;
}

/* A stable insertion sort: catalog results are built nearly in order. */
static void sort_rows(qn_bstmt *st, const int *keys, int nkeys) {
  for (int32_t i = 1; i < st->row_total; i++) {
    qn_cell *row = st->rows[i];
    int32_t j = i;
    /* The strict comparison keeps equal rows in the order they were built; with >= they would swap
       places. */
    while (j > 0 && compare_rows(st, st->rows[j - 1], row, keys, nkeys) > 0) {
      st->rows[j] = st->rows[j - 1];
      j--;
    }
    st->rows[j] = row;
  }
}

/* ---- names and patterns -------------------------------------------------- */

static int fold(int ch) { return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch; }

/* Matches the whole name against a pattern, byte by byte, calling itself for the part after a %.
   For example, a\_b% matches A_bc: a folds to A, the escaped _ needs a real underscore, b matches,
   and the trailing % takes the c. The name axbc fails at the escaped underscore. */
static int like(const char *p, const char *s) {
  for (; *p; p++) {
    if (*p == '%') {
      while (p[1] == '%') p++;
      if (p[1] == '\0') return 1;
      /* Tries the rest of the pattern at each remaining position. The empty end of the name need
         not be tried: the rest starts with something other than %, so it needs at least one more
         byte. */
      for (; *s; s++)
        if (like(p + 1, s)) return 1;
      return 0;
    }
    if (*s == '\0') return 0;
    /* A backslash before any other character is an ordinary character that matches itself. */
    if (*p == '\\' && (p[1] == '%' || p[1] == '_' || p[1] == '\\')) {
      p++;
      if (fold((unsigned char)*p) != fold((unsigned char)*s)) return 0;
    } else if (*p != '_' && fold((unsigned char)*p) != fold((unsigned char)*s)) {
      return 0;
    }
    s++;
  }
  return *s == '\0';
}

/* An identifier argument against a name: a double-quoted identifier exactly,
 * any other without regard to ASCII case. */
static int same_identifier(const char *id, const char *name) {
  size_t n = strlen(id);
  /* The length test keeps a lone quote character from counting as both the opening and the closing
     quote. The quoted form "Foo" has n = 5, so it matches only a name of 3 bytes that equals Foo. */
  if (n >= 2 && id[0] == '"' && id[n - 1] == '"') {
    return strlen(name) == n - 2 && strncmp(id + 1, name, n - 2) == 0;
  }
  for (; *id && *name; id++, name++)
    if (fold((unsigned char)*id) != fold((unsigned char)*name)) return 0;
  /* The loop stops when either string ends; both must be at their terminator here, or one is
     merely a prefix of the other. */
  return *id == *name;
}

/* A pattern argument (an identifier under metadata_id); null matches all. */
static int matches(const qn_catalog_args *args, const char *pattern, const char *name) {
  if (pattern == NULL) return 1;
  if (args->metadata_id) return same_identifier(pattern, name);
  return like(pattern, name);
}

/* The catalog and schema arguments: ours are the empty name. */
static int no_catalog_or_schema(const qn_catalog_args *args) {
  /* A null or empty argument passes, and so does % as a pattern. A real name such as main does
     not, and the callers then return a result without rows. */
  return matches(args, args->catalog, "") && matches(args, args->schema, "");
}

/* ---- schema reading --------------------------------------------------- */

typedef struct table_list {
  /* Growing arrays in step: names[i] and types[i] describe the same table. The names are copies in
     the statement's memory and live as long as it does; the types point to string constants. */
  char **names;
  char **types; /* "TABLE", "VIEW", "SYSTEM TABLE" */
  int32_t count;
} table_list;

/* The tables and views of the main database, by name; when exact is set,
 * only the one named by exact (an identifier). */
static int list_tables(qn_bconn *c, build *b, const qn_catalog_args *args, const char *pattern,
                       const char *exact, table_list *out) {
  memset(out, 0, sizeof *out);
  sqlite3_stmt *s;
  int rc = sqlite3_prepare_v2(c->db,
                              "SELECT name, type FROM main.sqlite_master "
                              "WHERE type IN ('table','view') ORDER BY name",
                              -1, &s, NULL);
  if (rc != SQLITE_OK) return rc;
  int32_t room = 0;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const char *name = (const char *)sqlite3_column_text(s, 0);
    const char *type = (const char *)sqlite3_column_text(s, 1);
    if (name == NULL) continue;
    /* A non-null exact takes precedence and the pattern is then ignored. With both null, matches
       accepts every name. */
    if (exact != NULL ? !same_identifier(exact, name) : !matches(args, pattern, name)) continue;
    if (out->count == room) {
      room = room ? room * 2 : 16;
      /* The outgrown arrays are not freed one by one; they stay in the statement's memory handle. */
      char **names = qn_mem_alloc(b->st->memory, sizeof *names * (size_t)room);
      char **types = qn_mem_alloc(b->st->memory, sizeof *types * (size_t)room);
      if (names == NULL || types == NULL) {
        b->failed = 1;
        break;
      }
      if (out->count) {
        memcpy(names, out->names, sizeof *names * (size_t)out->count);
        memcpy(types, out->types, sizeof *types * (size_t)out->count);
      }
      out->names = names;
      out->types = types;
    }
    /* A scratch cell, so that set_text can make the copy and record a failure in b; only its text
       pointer is kept. */
    qn_cell tmp = {1, 0, NULL};
    set_text(b, &tmp, name);
    out->names[out->count] = tmp.text;
    /* SQLite reserves the sqlite_ prefix for its own objects, such as sqlite_sequence, so the name
       decides before the type does. */
    out->types[out->count] = strncmp(name, "sqlite_", 7) == 0 ? "SYSTEM TABLE"
                             : strcmp(type ? type : "", "view") == 0 ? "VIEW"
                                                                     : "TABLE";
    /* A name that could not be copied is not counted, so the list never holds a null name. */
    if (tmp.text != NULL) out->count++;
  }
  sqlite3_finalize(s);
  /* SQLITE_ROW remains when the loop was left because memory ran out. That case is carried by
     b->failed, so it must not turn into an SQLite error here. */
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

static void type_of(const char *decltype, qn_column_info *out) {
  memset(out, 0, sizeof *out);
  qn_sqlite_describe_type(decltype, out);
}

/* Fills the cells that describe a type, shared by columns and special_columns, whose shapes place
   them differently; the int arguments are the column indexes. A radix of -1 means the shape has no
   such column. */
static void put_type_columns(qn_cell *row, const qn_column_info *t, int data_type, int size,
                             int buffer, int digits, int radix) {
  set_int(&row[data_type], t->sql_type);
  set_int(&row[size], (int64_t)t->column_size);
  set_int(&row[buffer], qn_catalog_buffer_length(t, INT64_MAX));
  /* Decimal digits: the scale of exact numbers, the fraction digits of times
   * and timestamps; NULL where they mean nothing (doubles, dates, texts). */
  if ((qn_catalog_is_number(t->sql_type) && t->sql_type != SQL_DOUBLE) ||
      t->sql_type == SQL_TYPE_TIME || t->sql_type == SQL_TYPE_TIMESTAMP || t->sql_type == SQL_BIT)
    set_int(&row[digits], t->decimal_digits);
  if (radix >= 0 && qn_catalog_is_number(t->sql_type))
    set_int(&row[radix], 10); /* COLUMN_SIZE and DECIMAL_DIGITS count decimal digits */
}

/* ---- the catalog functions --------------------------------------------- */

/* Whether SQLTables' type list ('TABLE','VIEW' or TABLE, VIEW) names kind. */
static int type_listed(const char *list, const char *kind) {
  const char *p = list;
  while (*p) {
    while (*p == ' ' || *p == ',' || *p == '\'') p++;
    const char *start = p;
    while (*p && *p != ',') p++;
    const char *end = p;
    while (end > start && (end[-1] == ' ' || end[-1] == '\'')) end--;
    size_t n = (size_t)(end - start), k = 0;
    /* Also handles a list that ends in separators: the last item is then empty, and the outer loop
       stops at the terminator. */
    if (n != strlen(kind)) continue;
    while (k < n && toupper((unsigned char)start[k]) == kind[k]) k++;
    if (k == n) return 1;
  }
  return 0;
}

static int tables(qn_bconn *c, build *b, const qn_catalog_args *a) {
  const char *cat = a->catalog, *sch = a->schema, *tab = a->table, *type = a->table_type;
  int empty_rest = (sch && !*sch) && (tab && !*tab);
  /* The special forms that enumerate catalogs, schemas or table types come before the ordinary
     search, since they use % and empty strings as signals and not as patterns. */
  if (cat && !strcmp(cat, SQL_ALL_CATALOGS) && empty_rest) return SQLITE_OK; /* no catalogs */
  if (sch && !strcmp(sch, SQL_ALL_SCHEMAS) && cat && !*cat && tab && !*tab) return SQLITE_OK;
  if (type && !strcmp(type, SQL_ALL_TABLE_TYPES) && cat && !*cat && empty_rest) {
    static const char *const kinds[] = {"SYSTEM TABLE", "TABLE", "VIEW"};
    for (int i = 0; i < 3; i++) set_text(b, &add_row(b)[3], kinds[i]);
    return SQLITE_OK;
  }
  if (!no_catalog_or_schema(a)) return SQLITE_OK;
  table_list list;
  int rc = list_tables(c, b, a, tab, NULL, &list);
  if (rc != SQLITE_OK) return rc;
  for (int32_t i = 0; i < list.count; i++) {
    /* An empty type list filters nothing, the same as a null one. */
    if (type != NULL && *type && !type_listed(type, list.types[i])) continue;
    qn_cell *row = add_row(b);
    if (row == NULL) break;
    set_text(b, &row[2], list.names[i]);
    set_text(b, &row[3], list.types[i]);
  }
  /* Type first, then catalog, schema and name, so system tables come before tables, and tables
     before views. */
  static const int keys[] = {3, 0, 1, 2};
  sort_rows(b->st, keys, 4);
  return SQLITE_OK;
}

static int columns(qn_bconn *c, build *b, const qn_catalog_args *a) {
  if (!no_catalog_or_schema(a)) return SQLITE_OK;
  table_list list;
  int rc = list_tables(c, b, a, a->table, NULL, &list);
  if (rc != SQLITE_OK) return rc;
  sqlite3_stmt *s;
  rc = sqlite3_prepare_v2(c->db,
                          "SELECT cid, name, type, \"notnull\", dflt_value, pk "
                          "FROM pragma_table_info(?1)",
                          -1, &s, NULL);
  if (rc != SQLITE_OK) return rc;
  for (int32_t i = 0; i < list.count && !b->failed; i++) {
    /* SQLITE_STATIC holds because the names live in the result's memory, which outlasts this
       query. */
    sqlite3_bind_text(s, 1, list.names[i], -1, SQLITE_STATIC);
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const char *name = (const char *)sqlite3_column_text(s, 1);
      if (name == NULL || !matches(a, a->column, name)) continue;
      qn_column_info t;
      type_of((const char *)sqlite3_column_text(s, 2), &t);
      int notnull =
          sqlite3_column_int(s, 3) || (sqlite3_column_int(s, 5) && t.sql_type == SQL_INTEGER &&
                                       strcmp(list.types[i], "VIEW") != 0);
      qn_cell *row = add_row(b);
      /* Leaves rc at SQLITE_ROW, which also ends the outer loop below; b->failed carries the
         error. */
      if (row == NULL) break;
      set_text(b, &row[2], list.names[i]);
      set_text(b, &row[3], name);
      set_text(b, &row[5], t.type_name);
      put_type_columns(row, &t, 4, 6, 7, 8, 9);
      set_int(&row[10], notnull ? SQL_NO_NULLS : SQL_NULLABLE);
      /* SQLite reports the default as the SQL text of its expression, so a string default keeps
         its quotes. Without a default the cell stays null. */
      set_text(b, &row[12], (const char *)sqlite3_column_text(s, 4));
      SQLSMALLINT sub;
      set_int(&row[13], qn_catalog_verbose_type(t.sql_type, &sub));
      if (sub) set_int(&row[14], sub);
      if (qn_catalog_is_char_or_binary(t.sql_type))
        set_int(&row[15], qn_catalog_buffer_length(&t, INT64_MAX));
      /* cid counts from 0, ORDINAL_POSITION from 1. */
      set_int(&row[16], sqlite3_column_int(s, 0) + 1);
      set_text(b, &row[17], notnull ? "NO" : "YES");
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) break;
  }
  sqlite3_finalize(s);
  /* SQLITE_OK is what is left from the prepare when no table matched, and SQLITE_ROW when memory
     ran out. */
  return rc == SQLITE_DONE || rc == SQLITE_ROW || rc == SQLITE_OK ? SQLITE_OK : rc;
}

/* The primary-key columns of a table in key order: names[k - 1] is the
 * column of key sequence k. Returns the count. */
static int key_columns(qn_bconn *c, build *b, const char *table, char **names, int room,
                       char **types, int *nullable) {
  sqlite3_stmt *s;
  int n = 0;
  *nullable = 0;
  if (sqlite3_prepare_v2(c->db,
                         "SELECT name, pk, type, \"notnull\" FROM pragma_table_info(?1) "
                         "WHERE pk > 0 ORDER BY pk",
                         -1, &s, NULL) != SQLITE_OK)
    return 0;
  sqlite3_bind_text(s, 1, table, -1, SQLITE_STATIC);
  while (sqlite3_step(s) == SQLITE_ROW && n < room) {
    qn_cell tmp = {1, 0, NULL}, tt = {1, 0, NULL};
    set_text(b, &tmp, (const char *)sqlite3_column_text(s, 0));
    set_text(b, &tt, (const char *)sqlite3_column_text(s, 2));
    names[n] = tmp.text;
    if (types) types[n] = tt.text ? tt.text : "";
    if (!sqlite3_column_int(s, 3)) *nullable = 1;
    n++;
  }
  if (n == 1 && types && types[0]) {
    qn_decl d;
    qn_sqlite_parse_decl(types[0], &d);
    if (d.type && d.type->sql_type == SQL_INTEGER) *nullable = 0; /* the rowid itself */
  }
  sqlite3_finalize(s);
  return n;
}

/* Size of the callers' arrays; key_columns stops there, so later columns of a longer key are left
   out. */
#define QN_MAX_KEY_COLUMNS 64

/* The rows come out in key order from key_columns, so no sort follows. PK_NAME stays null. */
static int primary_keys(qn_bconn *c, build *b, const qn_catalog_args *a) {
  if (a->table == NULL || !no_catalog_or_schema(a)) return SQLITE_OK;
  table_list list;
  int rc = list_tables(c, b, a, NULL, a->table, &list);
  for (int32_t i = 0; rc == SQLITE_OK && i < list.count; i++) {
    char *names[QN_MAX_KEY_COLUMNS];
    int nullable;
    int n = key_columns(c, b, list.names[i], names, QN_MAX_KEY_COLUMNS, NULL, &nullable);
    for (int k = 0; k < n; k++) {
      qn_cell *row = add_row(b);
      if (row == NULL) break;
      set_text(b, &row[2], list.names[i]);
      set_text(b, &row[3], names[k]);
      set_int(&row[4], k + 1);
    }
  }
  return rc;
}

/* SQLite reports the rule as text; NO ACTION, and any text not listed, falls through to the last
   line. */
static int rule_of(const char *r) {
  if (r == NULL) return SQL_NO_ACTION;
  if (!strcmp(r, "CASCADE")) return SQL_CASCADE;
  if (!strcmp(r, "RESTRICT")) return SQL_RESTRICT;
  if (!strcmp(r, "SET NULL")) return SQL_SET_NULL;
  if (!strcmp(r, "SET DEFAULT")) return SQL_SET_DEFAULT;
  return SQL_NO_ACTION;
}

/* Reads the foreign keys from the child side, as SQLite stores them: each candidate child table is
   asked for its keys, and the parent argument only filters the answers. Given just a parent, this
   therefore goes through every table in the database. */
static int foreign_keys(qn_bconn *c, build *b, const qn_catalog_args *a) {
  const char *pk = a->table, *fk = a->foreign_table;
  if (pk == NULL && fk == NULL) return SQLITE_OK;
  if (!matches(a, a->catalog, "") || !matches(a, a->schema, "") ||
      !matches(a, a->foreign_catalog, "") || !matches(a, a->foreign_schema, ""))
    return SQLITE_OK;
  table_list list;
  int rc = list_tables(c, b, a, NULL, fk, &list); /* every table when fk is null */
  if (rc != SQLITE_OK) return rc;
  sqlite3_stmt *s;
  rc = sqlite3_prepare_v2(c->db,
                          "SELECT seq, \"table\", \"from\", \"to\", on_update, on_delete "
                          "FROM pragma_foreign_key_list(?1) ORDER BY id, seq",
                          -1, &s, NULL);
  if (rc != SQLITE_OK) return rc;
  for (int32_t i = 0; i < list.count && !b->failed; i++) {
    sqlite3_bind_text(s, 1, list.names[i], -1, SQLITE_STATIC);
    while (sqlite3_step(s) == SQLITE_ROW) {
      const char *parent = (const char *)sqlite3_column_text(s, 1);
      if (parent == NULL || (pk != NULL && !same_identifier(pk, parent))) continue;
      int seq = sqlite3_column_int(s, 0);
      const char *to = (const char *)sqlite3_column_text(s, 3);
      char *keys[QN_MAX_KEY_COLUMNS];
      int nullable;
      /* REFERENCES p without a column list leaves the target null, and the parent's key columns
         then pair by position: with the key (a, b), seq 0 gives a and seq 1 gives b. If the parent
         has no column at that position, PKCOLUMN_NAME stays null. */
      if (to == NULL) { /* the parent's primary key */
        int n = key_columns(c, b, parent, keys, QN_MAX_KEY_COLUMNS, NULL, &nullable);
        to = seq < n ? keys[seq] : NULL;
      }
      qn_cell *row = add_row(b);
      if (row == NULL) break;
      set_text(b, &row[2], parent);
      set_text(b, &row[3], to);
      set_text(b, &row[6], list.names[i]);
      set_text(b, &row[7], (const char *)sqlite3_column_text(s, 2));
      /* seq counts from 0, KEY_SEQ from 1. */
      set_int(&row[8], seq + 1);
      set_int(&row[9], rule_of((const char *)sqlite3_column_text(s, 4)));
      set_int(&row[10], rule_of((const char *)sqlite3_column_text(s, 5)));
      set_int(&row[13], SQL_NOT_DEFERRABLE);
    }
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  /* With a foreign table given the rows are ordered by the parent tables it refers to, otherwise
     by the child tables that refer to the parent; KEY_SEQ comes last in both. */
  static const int by_fk[] = {4, 5, 6, 8}, by_pk[] = {0, 1, 2, 8};
  if (fk != NULL)
    sort_rows(b->st, by_pk, 4);
  else
    sort_rows(b->st, by_fk, 4);
  return SQLITE_OK;
}

/* Gives one row for the table itself, then one row for each key column of each index. Two
   statements are nested, idx over the indexes and col over the columns of the current one, so col
   must be reset before idx moves on and binds the next name. */
static int statistics(qn_bconn *c, build *b, const qn_catalog_args *a) {
  if (a->table == NULL || !no_catalog_or_schema(a)) return SQLITE_OK;
  table_list list;
  int rc = list_tables(c, b, a, NULL, a->table, &list);
  if (rc != SQLITE_OK) return rc;
  sqlite3_stmt *idx, *col;
  rc = sqlite3_prepare_v2(c->db, "SELECT name, \"unique\" FROM pragma_index_list(?1)", -1, &idx,
                          NULL);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_prepare_v2(c->db,
                          "SELECT seqno, name, \"desc\" FROM pragma_index_xinfo(?1) "
                          "WHERE key = 1 ORDER BY seqno",
                          -1, &col, NULL);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(idx);
    return rc;
  }
  for (int32_t i = 0; i < list.count && !b->failed; i++) {
    qn_cell *stat = add_row(b);
    if (stat == NULL) break;
    set_text(b, &stat[2], list.names[i]);
    set_int(&stat[6], SQL_TABLE_STAT);
    sqlite3_bind_text(idx, 1, list.names[i], -1, SQLITE_STATIC);
    while (sqlite3_step(idx) == SQLITE_ROW) {
      int unique = sqlite3_column_int(idx, 1);
      if (a->unique_only && !unique) continue;
      const char *name = (const char *)sqlite3_column_text(idx, 0);
      /* The name belongs to the current row of idx, so col takes a copy of its own. */
      sqlite3_bind_text(col, 1, name, -1, SQLITE_TRANSIENT);
      while (sqlite3_step(col) == SQLITE_ROW) {
        qn_cell *row = add_row(b);
        if (row == NULL) break;
        set_text(b, &row[2], list.names[i]);
        set_int(&row[3], unique ? SQL_FALSE : SQL_TRUE);
        set_text(b, &row[5], name);
        set_int(&row[6], SQL_INDEX_OTHER);
        set_int(&row[7], sqlite3_column_int(col, 0) + 1);
        /* An index on an expression has no column name there, which leaves the cell null. */
        set_text(b, &row[8], (const char *)sqlite3_column_text(col, 1));
        set_text(b, &row[9], sqlite3_column_int(col, 2) ? "D" : "A");
      }
      sqlite3_reset(col);
    }
    sqlite3_reset(idx);
  }
  sqlite3_finalize(idx);
  sqlite3_finalize(col);
  /* NON_UNIQUE leads. It is null in the table's own row, which therefore comes first, followed by
     unique indexes (0) and then the others (1). */
  static const int keys[] = {3, 6, 4, 5, 7};
  sort_rows(b->st, keys, 5);
  return SQLITE_OK;
}

/* Offers the primary key if there is one and it meets the caller's demand about nulls, otherwise
   the rowid. For a table with a TEXT PRIMARY KEY not declared NOT NULL, SQL_NO_NULLS rejects the
   key, and the rowid is returned if the scope allows it. */
static int special_columns(qn_bconn *c, build *b, const qn_catalog_args *a) {
  if (a->table == NULL || a->identifier_type != SQL_BEST_ROWID || !no_catalog_or_schema(a))
    return SQLITE_OK; /* SQL_ROWVER: SQLite keeps no row versions */
  table_list list;
  int rc = list_tables(c, b, a, NULL, a->table, &list);
  /* SQLite table names are unique without regard to ASCII case, so the list holds at most one
     entry and index 0 is enough. */
  if (rc != SQLITE_OK || list.count == 0 || strcmp(list.types[0], "VIEW") == 0) return rc;
  char *names[QN_MAX_KEY_COLUMNS], *types[QN_MAX_KEY_COLUMNS];
  int nullable;
  int n = key_columns(c, b, list.names[0], names, QN_MAX_KEY_COLUMNS, types, &nullable);
  if (n > 0 && !(nullable && a->nullable == SQL_NO_NULLS)) {
    for (int k = 0; k < n; k++) {
      qn_cell *row = add_row(b);
      if (row == NULL) break;
      qn_column_info t;
      type_of(types[k], &t);
      set_int(&row[0], SQL_SCOPE_SESSION);
      set_text(b, &row[1], names[k]);
      set_text(b, &row[3], t.type_name);
      put_type_columns(row, &t, 2, 4, 5, 6, -1);
      set_int(&row[7], SQL_PC_NOT_PSEUDO);
    }
    return SQLITE_OK;
  }
  /* Without a usable key: the rowid, which may change (VACUUM). */
  if (a->scope > SQL_SCOPE_CURROW) return SQLITE_OK;
  qn_cell *row = add_row(b);
  if (row == NULL) return SQLITE_OK;
  set_int(&row[0], SQL_SCOPE_CURROW);
  set_text(b, &row[1], "rowid");
  set_int(&row[2], SQL_BIGINT);
  set_text(b, &row[3], "BIGINT");
  /* The largest 64-bit integer, 9223372036854775807, has 19 digits and takes 8 bytes. */
  set_int(&row[4], 19);
  set_int(&row[5], 8);
  set_int(&row[6], 0);
  set_int(&row[7], SQL_PC_PSEUDO);
  return SQLITE_OK;
}

/* Lists the driver's type table, reduced to one data type unless SQL_ALL_TYPES is asked for. */
static int type_info(build *b, const qn_catalog_args *a) {
  SQLSMALLINT wanted = a->data_type;
  /* ODBC 2 applications pass the older date and time codes; the table is searched by the ODBC 3
     ones. */
  if (wanted == SQL_DATE) wanted = SQL_TYPE_DATE;
  if (wanted == SQL_TIME) wanted = SQL_TYPE_TIME;
  if (wanted == SQL_TIMESTAMP) wanted = SQL_TYPE_TIMESTAMP;
  for (int i = 0; i < qn_sqlite_type_count; i++) {
    const qn_sqlite_type *t = &qn_sqlite_types[i];
    /* Keeps an entry only if its ddl starts with its own name as a whole word. A name INT with the
       ddl INTEGER would pass the prefix test, but the letter E that follows marks it as another
       name, and it is skipped. The index is in range because the prefix test has already
       succeeded. */
    if (strncmp(t->ddl, t->name, strlen(t->name)) != 0 ||
        isalpha((unsigned char)t->ddl[strlen(t->name)]))
      continue; /* another name of a type listed under its own */
    if (wanted != SQL_ALL_TYPES && t->sql_type != wanted) continue;
    qn_cell *row = add_row(b);
    if (row == NULL) break;
    set_text(b, &row[0], t->name);
    set_int(&row[1], t->sql_type);
    int64_t size = t->column_size;
    if (t->params == 1) size = 1000000000; /* SQLite's longest text or blob */
    if (t->params == 2) size = 38;
    set_int(&row[2], size);
    set_text(b, &row[3], t->prefix);
    set_text(b, &row[4], t->suffix);
    set_text(b, &row[5], t->create);
    set_int(&row[6], SQL_NULLABLE);
    set_int(&row[7], t->case_sensitive ? SQL_TRUE : SQL_FALSE);
    set_int(&row[8], t->searchable);
    /* UNSIGNED_ATTRIBUTE and AUTO_UNIQUE_VALUE apply to numbers only and stay null for the other
       types. */
    if (qn_catalog_is_number(t->sql_type)) {
      set_int(&row[9], SQL_FALSE);
      set_int(&row[11], SQL_FALSE);
    }
    set_int(&row[10], SQL_FALSE);
    if (t->params == 2 || t->sql_type == SQL_TYPE_TIMESTAMP || qn_catalog_is_number(t->sql_type)) {
      set_int(&row[13], 0);
      set_int(&row[14], t->params == 2 ? 38 : t->digits);
    }
    set_int(&row[15], t->sql_data_type);
    if (t->datetime_sub) set_int(&row[16], t->datetime_sub);
    if (t->radix) set_int(&row[17], t->radix);
  }
  /* By data type alone; the sort is stable, so types that share a code keep the order of the type
     table. */
  static const int keys[] = {1};
  sort_rows(b->st, keys, 1);
  return SQLITE_OK;
}

/* On success the caller owns the statement in *out. On failure *out stays null, the error is
   posted, and finalize disposes of the half-built statement. A catalog function that has a shape
   but no builder succeeds with the right columns and no rows. */
SQLRETURN qn_sqlite_catalog(qn_bconn *c, qn_catalog which, const qn_catalog_args *args,
                            driver_statement *statement, ErrorHeader *error, qn_bstmt **out) {
  (void)statement;
  *out = NULL;
  int32_t n = 0;
  const qn_catalog_column *cols = qn_catalog_shape(which, &n);
  if (cols == NULL)
    return qn_sqlite_post(error, "HY000", 0, "unknown catalog function %d", (int)which);
  qn_bstmt *st = qn_sqlite_new_stmt(c);
  mem_handle *memory = st ? qn_mem_alloc_handle(c->memory) : NULL;
  if (memory == NULL) {
    /* Reached with a statement when only the memory handle could not be had, so the statement must
       be released here. */
    if (st) qn_sqlite_backend.finalize(st);
    return qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
  }
  st->memory = memory;
  st->fixed = cols;
  st->columns = n;
  build b = {st, 0};
  int rc = SQLITE_OK;
  switch (which) {
    case QN_CATALOG_TABLES:
      rc = tables(c, &b, args);
      break;
    case QN_CATALOG_COLUMNS:
      rc = columns(c, &b, args);
      break;
    case QN_CATALOG_PRIMARY_KEYS:
      rc = primary_keys(c, &b, args);
      break;
    case QN_CATALOG_FOREIGN_KEYS:
      rc = foreign_keys(c, &b, args);
      break;
    case QN_CATALOG_STATISTICS:
      rc = statistics(c, &b, args);
      break;
    case QN_CATALOG_SPECIAL_COLUMNS:
      rc = special_columns(c, &b, args);
      break;
    case QN_CATALOG_TYPE_INFO:
      rc = type_info(&b, args);
      break;
    default:
      break; /* procedures and privileges: SQLite has none */
  }
  SQLRETURN r = SQL_SUCCESS;
  /* Tested before rc because the builders return SQLITE_OK when memory ran out; without this test
     a cut-off result would pass as complete. */
  if (b.failed)
    r = qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
  else if (rc != SQLITE_OK)
    r = qn_sqlite_post_db(c, error, rc, 0);
  if (r != SQL_SUCCESS) {
    qn_sqlite_backend.finalize(st);
    return r;
  }
  *out = st;
  return SQL_SUCCESS;
}
