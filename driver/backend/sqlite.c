/*
 * The SQLite back end (Backend=sqlite): connections, transactions,
 * statements and the mapping of SQLite's result codes to SQLSTATEs. The
 * type mapping is in sqlite_types.c, the catalog functions in
 * sqlite_catalog.c, the scalar functions in sqlite_functions.c; the
 * behaviour is described in docs/driver-sqlite.md.
 */
#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "sqlite_internal.h"

/* ---- errors ------------------------------------------------------------ */

/* Class origin of a SQLSTATE: the ODBC-defined classes, else ISO 9075. */
static int class_of(const char *state) {
  /* HYT00 and IM002 match here, 42S02 matches by its third character below, and 42000 or 23000
     fall through to ISO. */
  if (strncmp(state, "HY", 2) == 0 || strncmp(state, "IM", 2) == 0) return QN_CLASS_ODBC3;
  if (state[2] == 'S') return QN_CLASS_ODBC3; /* 01S.., 42S.., 08S.. */
  return QN_CLASS_ISO;
}

SQLRETURN qn_sqlite_post(ErrorHeader *error, const char *sqlstate, int32_t native,
                         const char *format, ...) {
  char message[QN_DIAG_MESSAGE_MAX + 1];
  va_list ap;
  va_start(ap, format);
  /* A message longer than the buffer is cut, still with a terminator. */
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  int cls = class_of(sqlstate);
  /* The finished message goes through "%s", so percent signs in SQL or file names are not taken as
     format directives a second time. */
  PostError(error, cls, 0, NULL, native, 0, cls == QN_CLASS_ODBC3 ? "ODBC 3.0" : "ISO 9075",
            sqlstate, "[SQLite]%s", message);
  return SetReturnCode(error, SQL_ERROR);
}

static int contains(const char *text, const char *part) {
  return text != NULL && strstr(text, part) != NULL;
}

/* The SQLSTATE of an SQLite error. preparing: the error came from
 * sqlite3_prepare_v2, where a general error is a statement SQLite refused. */
const char *qn_sqlite_state_of(int extended_code, const char *message, int preparing) {
  /* The low byte of an extended code is its primary code: 2067, a unique constraint, gives 19,
     SQLITE_CONSTRAINT. */
  switch (extended_code & 0xff) {
    case SQLITE_CONSTRAINT:
      return "23000";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "HYT00";
    case SQLITE_READONLY:
      return "25000";
    case SQLITE_NOMEM:
      return "HY001";
    case SQLITE_INTERRUPT:
      return "HY008";
    case SQLITE_TOOBIG:
      return "22001";
    case SQLITE_MISMATCH:
      return "22018";
    case SQLITE_RANGE:
      return "07009";
    case SQLITE_AUTH:
    case SQLITE_PERM:
      return "42000";
    case SQLITE_CANTOPEN:
      return "08001";
    case SQLITE_ERROR:
      if (contains(message, "no such table") || contains(message, "no such view")) return "42S02";
      if (contains(message, "no such column")) return "42S22";
      if (contains(message, "no such index")) return "42S12";
      /* Must stand before the general "already exists" test, which would match an index message
         too and report a table. */
      if (contains(message, "index") && contains(message, "already exists")) return "42S11";
      if (contains(message, "already exists")) return "42S01";
      if (contains(message, "syntax error") || contains(message, "incomplete input") ||
          contains(message, "unrecognized token"))
        return "42000";
      /* While preparing, an unrecognised general error still means the statement was refused;
         while running, it says no more than that something failed. */
      return preparing ? "42000" : "HY000";
    default:
      return "HY000";
  }
}

SQLRETURN qn_sqlite_post_db(qn_bconn *conn, ErrorHeader *error, int rc, int preparing) {
  int code = sqlite3_extended_errcode(conn->db);
  /* The connection may hold no error of its own, in which case the code returned by the call is
     used. */
  if (code == SQLITE_OK) code = rc;
  const char *message = sqlite3_errmsg(conn->db);
  const char *state = qn_sqlite_state_of(code, message, preparing);
  if (strcmp(state, "HYT00") == 0)
    return qn_sqlite_post(error, state, code, "Timeout expired: %s", message);
  return qn_sqlite_post(error, state, code, "%s", message);
}

/* ---- connections -------------------------------------------------------- */

static void sqlite_finalize(qn_bstmt *st);

/* Clears what the previous run left behind. It must come before each step, because step reads
   stopped and fn_state to decide which error to post. */
static void progress_check_reset(qn_bconn *c, driver_statement *statement) {
  c->running = statement;
  c->stopped = 0;
  c->fn_state[0] = '\0';
}

/* Called by SQLite every QN_SQLITE_PROGRESS_STEPS steps: stops the
 * statement when its deadline has passed or a cancel was asked for
 * (check_timeout posts HYT00 or HY008 on the statement's own header). */
static int progress(void *context) {
  qn_bconn *c = context;
  /* Without a running statement, or with the connection's fallback standing in for one, there is
     no deadline or cancel request to check. */
  if (c->running == NULL || c->running == &c->fallback) return 0;
  if (check_timeout(c->running) != 0) {
    /* The nonzero return makes sqlite3_step fail with SQLITE_INTERRUPT; the flag lets step tell
       this stop from one made by sqlite3_interrupt. */
    c->stopped = 1;
    return 1;
  }
  return 0;
}

static const char *setting(const qn_settings *s, const char *keyword, char *buffer, size_t size) {
  if (s == NULL || s->get == NULL) return NULL;
  return s->get(s->context, keyword, buffer, size);
}

static SQLRETURN sqlite_connect(const qn_settings *settings, ErrorHeader *error, qn_bconn **out) {
  char path[4096], number[32];
  *out = NULL;
  const char *database = setting(settings, "Database", path, sizeof path);
  /* Null settings also end here, since setting returns null for them, so the code below can read
     settings without a test. */
  if (database == NULL || database[0] == '\0')
    return qn_sqlite_post(error, "08001", 0, "no Database setting names the database file");
  /* A path that fills the buffer may have been cut short, so it is refused too: the longest
     accepted one has 4094 bytes. */
  if (strlen(database) + 1 >= sizeof path)
    return qn_sqlite_post(error, "08001", 0, "the Database path is longer than %d bytes",
                          (int)sizeof path - 2);
  int busy = QN_SQLITE_DEFAULT_BUSY_MS;
  const char *busy_text = setting(settings, "BusyTimeout", number, sizeof number);
  if (busy_text != NULL && busy_text[0] != '\0') {
    char *end;
    long v = strtol(busy_text, &end, 10);
    /* Trailing characters such as in "500ms" are refused, and so are negative numbers and anything
       above 24 hours. A number too large for long is clamped by strtol and fails the same test. */
    if (*end != '\0' || v < 0 || v > 86400000L)
      return qn_sqlite_post(error, "HY024", 0, "BusyTimeout must be milliseconds, not '%s'",
                            busy_text);
    busy = (int)v;
  }
  /* The connection has its own memory handle and lives in it, so releasing that handle frees the
     connection and what was allocated from it. */
  mem_handle *memory = qn_mem_alloc_handle(NULL);
  qn_bconn *c = memory ? qn_mem_alloc(memory, sizeof *c) : NULL;
  if (c == NULL) {
    if (memory) qn_mem_release_handle(memory);
    return qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
  }
  /* The zeroes are needed: the statement list must start empty, the cache count at 0 and the
     function error state blank. */
  memset(c, 0, sizeof *c);
  c->memory = memory;
  c->profile = settings->profile;
  c->autocommit = 1;
  c->busy_ms = busy;
  c->fn_header = CreateErrorHeader(memory, NULL);
  /* The fallback stands in when a caller passes no statement; its clock is set again at each such
     execution. */
  c->fallback.clock = time(NULL);
  int ro = settings->read_only != 0;
  /* A read-only open does not create a missing file, while the other mode does. NOMUTEX leaves out
     SQLite's lock on the connection, so two threads must not use it at the same time. URI lets the
     setting be a file: name with options. */
  int flags = (ro ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
              SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
  if (c->fn_header == NULL) {
    qn_mem_release_handle(memory);
    return qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
  }
  int rc = sqlite3_open_v2(database, &c->db, flags, NULL);
  if (rc != SQLITE_OK) {
    /* SQLite usually gives a handle even when the open fails, and the message must be read from it
       before it is closed. A null handle means there was no memory for one. */
    SQLRETURN r = c->db ? qn_sqlite_post(error, "08001", sqlite3_extended_errcode(c->db), "%s: %s",
                                         sqlite3_errmsg(c->db), database)
                        : qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
    sqlite3_close_v2(c->db);
    qn_mem_release_handle(memory);
    return r;
  }
  sqlite3_extended_result_codes(c->db, 1);
  sqlite3_busy_timeout(c->db, busy);
  /* The handler keeps a pointer to c, so the database must be closed before c's memory goes. */
  sqlite3_progress_handler(c->db, QN_SQLITE_PROGRESS_STEPS, progress, c);
  rc = qn_sqlite_register_functions(c);
  if (rc != SQLITE_OK) {
    /* The message below comes from sqlite3_errstr, which needs no connection, so closing first is
       fine. */
    sqlite3_close_v2(c->db);
    qn_mem_release_handle(memory);
    return qn_sqlite_post(error, rc == SQLITE_NOMEM ? "HY001" : "HY000", rc,
                          "the scalar functions could not be registered: %s", sqlite3_errstr(rc));
  }
  *out = c;
  return SQL_SUCCESS;
}

static void release_stmt(qn_bstmt *st);

static void sqlite_disconnect(qn_bconn *c) {
  /* The order of the two loops matters: finalizing an open statement can move it into the cache,
     so the cache is emptied second. */
  if (c == NULL) return;
  while (c->statements != NULL) sqlite_finalize(c->statements);
  while (c->cached_count > 0) release_stmt(c->cached[--c->cached_count]);
  /* Work not committed by now is rolled back explicitly. */
  if (!sqlite3_get_autocommit(c->db)) sqlite3_exec(c->db, "ROLLBACK", NULL, NULL, NULL);
  sqlite3_close_v2(c->db);
  qn_mem_release_handle(c->memory);
}

/* Runs a transaction statement (BEGIN, COMMIT, ROLLBACK). */
static SQLRETURN run_control(qn_bconn *c, const char *sql, ErrorHeader *error) {
  int rc = sqlite3_exec(c->db, sql, NULL, NULL, NULL);
  if (rc != SQLITE_OK) return qn_sqlite_post_db(c, error, rc, 0);
  return SQL_SUCCESS;
}

static SQLRETURN sqlite_end_transaction(qn_bconn *c, int commit, ErrorHeader *error) {
  /* sqlite3_get_autocommit is nonzero when no transaction is open; a COMMIT or ROLLBACK would then
     be an error, so there is nothing to do. */
  if (sqlite3_get_autocommit(c->db)) return SQL_SUCCESS; /* none open */
  return run_control(c, commit ? "COMMIT" : "ROLLBACK", error);
}

static SQLRETURN sqlite_set_autocommit(qn_bconn *c, int on, ErrorHeader *error) {
  SQLRETURN r = SQL_SUCCESS;
  /* Switching autocommit on commits the open transaction first, and if that fails the old mode
     stays. Switching it off starts nothing: sqlite_execute issues BEGIN with the next statement. */
  if (on && !c->autocommit) r = sqlite_end_transaction(c, 1, error);
  if (SQL_SUCCEEDED(r)) c->autocommit = on != 0;
  return r;
}

/* SQLite's transactions are serializable; read-uncommitted exists only in
 * shared-cache mode, which the back end does not use. */
static SQLUINTEGER sqlite_isolation(qn_bconn *c, SQLUINTEGER *offered) {
  (void)c;
  if (offered) *offered = SQL_TXN_SERIALIZABLE;
  return SQL_TXN_SERIALIZABLE;
}

/* ---- statements --------------------------------------------------------- */

qn_bstmt *qn_sqlite_new_stmt(qn_bconn *c) {
  qn_bstmt *st = qn_mem_alloc(c->memory, sizeof *st);
  if (st == NULL) return NULL;
  /* Zeroed so that stmt, text, decls and memory are null until set, which release_stmt relies on
     when it frees a half-built statement. */
  memset(st, 0, sizeof *st);
  st->conn = c;
  /* -1 stands for an unknown count until a data-changing statement has finished. */
  st->row_count = -1;
  st->next = c->statements;
  if (c->statements) c->statements->prev = st;
  c->statements = st;
  return st;
}

/* Skips white space, semicolons and comments. */
static const char *skip_filler(const char *p, const char *end) {
  while (p < end) {
    if (isspace((unsigned char)*p) || *p == ';') {
      p++;
    } else if (p + 1 < end && p[0] == '-' && p[1] == '-') {
      while (p < end && *p != '\n') p++;
    } else if (p + 1 < end && p[0] == '/' && p[1] == '*') {
      const char *close = p + 2;
      while (close + 1 < end && !(close[0] == '*' && close[1] == '/')) close++;
      /* A block comment that is not closed runs to the end of the text, as it does in SQLite. */
      p = close + 1 < end ? close + 2 : end;
    } else {
      break;
    }
  }
  return p;
}

static int starts_with_word(const char *p, const char *end, const char *word) {
  size_t n = strlen(word);
  /* The text need not be terminated, so the remaining length is checked before any character is
     compared. The word must be given in upper case. */
  if ((size_t)(end - p) < n) return 0;
  for (size_t i = 0; i < n; i++)
    if (toupper((unsigned char)p[i]) != word[i]) return 0;
  /* A letter or digit straight after the match means a longer word: INSERTED does not count as
     INSERT. */
  return (size_t)(end - p) == n || !isalnum((unsigned char)p[n]);
}

/* Links st into the connection's open statements. */
static void link_open(qn_bconn *c, qn_bstmt *st) {
  st->prev = NULL;
  st->next = c->statements;
  if (c->statements) c->statements->prev = st;
  c->statements = st;
}

/* The cached statement compiled from text, taken out of the cache and
 * opened again; null when none is kept. */
static qn_bstmt *take_cached(qn_bconn *c, const char *text, size_t length, uint32_t hash) {
  /* Searched from the most recently released end. The hash and length rule out most entries
     cheaply; the bytes are then compared because hashes can collide. */
  for (int i = c->cached_count - 1; i >= 0; i--) {
    qn_bstmt *st = c->cached[i];
    if (st->text_hash != hash || st->text_length != length || memcmp(st->text, text, length) != 0)
      continue;
    /* Closing the gap keeps the entries in order of release, which sqlite_finalize depends on to
       evict the oldest. Removing the entry also keeps two open statements with equal text from
       sharing one compiled statement. */
    memmove(&c->cached[i], &c->cached[i + 1],
            sizeof(qn_bstmt *) * (size_t)(c->cached_count - i - 1));
    c->cached_count--;
    link_open(c, st);
    /* sqlite_close may have left done set, and the next user must start from a fresh state. The
       column information and counts_changes depend on the text and stay. */
    st->pending_row = st->done = 0;
    st->row_count = -1;
    return st;
  }
  return NULL;
}

static SQLRETURN sqlite_prepare(qn_bconn *c, const char *text, size_t length, ErrorHeader *error,
                                qn_bstmt **out) {
  *out = NULL;
  if (length > (size_t)INT32_MAX)
    return qn_sqlite_post(error, "HY090", 0, "statement text too long");
  uint32_t hash = 0;
  /* Longer texts are neither looked up nor kept, so they are compiled on each prepare. */
  if (length <= QN_SQLITE_CACHE_TEXT_MAX) {
    hash = qn_text_hash(text, length);
    qn_bstmt *hit = take_cached(c, text, length, hash);
    if (hit != NULL) {
      *out = hit;
      return SQL_SUCCESS;
    }
  }
  sqlite3_stmt *stmt = NULL;
  const char *tail = NULL;
  /* The length is passed, so the text need not end in a zero byte; tail then points to what
     follows the first statement. */
  int rc = sqlite3_prepare_v2(c->db, text, (int)length, &stmt, &tail);
  if (rc != SQLITE_OK) return qn_sqlite_post_db(c, error, rc, 1);
  const char *end = text + length;
  /* SQLite reports success with a null statement when the text holds nothing but blanks or
     comments. */
  if (stmt == NULL) return qn_sqlite_post(error, "42000", 0, "the text holds no statement");
  /* "SELECT 1; -- done" is accepted, since just filler follows; "SELECT 1; SELECT 2" is refused
     instead of silently dropping the second statement. */
  if (tail != NULL && skip_filler(tail, end) < end) {
    sqlite3_finalize(stmt);
    return qn_sqlite_post(error, "42000", 0,
                          "only one statement can be prepared at a time; text follows it");
  }
  qn_bstmt *st = qn_sqlite_new_stmt(c);
  if (st == NULL) {
    sqlite3_finalize(stmt);
    return qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
  }
  st->stmt = stmt;
  if (qn_sqlite_column_types(st) != SQLITE_OK) {
    /* st->text is still null here, so this frees the statement instead of putting it into the
       cache. */
    sqlite_finalize(st);
    return qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
  }
  if (length <= QN_SQLITE_CACHE_TEXT_MAX) {
    /* Kept for the cache; without the copy the statement is not cached. */
    st->text = qn_mem_alloc(c->memory, length + 1);
    /* text, length and hash are set together; sqlite_finalize takes a non-null text as the sign
       that the statement can be cached. */
    if (st->text != NULL) {
      memcpy(st->text, text, length);
      st->text[length] = '\0';
      st->text_length = length;
      st->text_hash = hash;
    }
  }
  /* Leading comments are skipped so the first word can be tested. A WITH statement counts as
     changing rows when it returns no columns and is not read-only, as in WITH ... INSERT. The
     distinction is needed because sqlite3_changes64 keeps the count of an earlier statement after
     a query. */
  const char *p = skip_filler(text, end);
  st->counts_changes =
      starts_with_word(p, end, "INSERT") || starts_with_word(p, end, "UPDATE") ||
      starts_with_word(p, end, "DELETE") || starts_with_word(p, end, "REPLACE") ||
      (starts_with_word(p, end, "WITH") && st->columns == 0 && !sqlite3_stmt_readonly(stmt));
  *out = st;
  return SQL_SUCCESS;
}

static int32_t sqlite_param_count(qn_bstmt *st) {
  /* Catalog results have no compiled statement and so no parameters. */
  return st->stmt ? sqlite3_bind_parameter_count(st->stmt) : 0;
}

static int32_t sqlite_column_count(qn_bstmt *st) { return st->columns; }

/* Copies src (null: the empty text) into dst of size bytes, cut to fit. */
static void copy_text(char *dst, size_t size, const char *src) {
  size_t n = src ? strlen(src) : 0;
  /* The size must be at least 1; the cut leaves room for the terminator. */
  if (n >= size) n = size - 1;
  if (n > 0) memcpy(dst, src, n);
  dst[n] = '\0';
}

/* An expression column: by the storage class of the current row (after
 * execute), else SQL_VARCHAR. */
static void describe_by_storage(qn_bstmt *st, int32_t column, qn_column_info *out) {
  /* Before execution there is no row to look at, so the type is taken as NULL and the default case
     answers VARCHAR of 255. */
  int type = st->pending_row ? sqlite3_column_type(st->stmt, column) : SQLITE_NULL;
  out->nullable = SQL_NULLABLE_UNKNOWN;
  switch (type) {
    case SQLITE_INTEGER: {
      sqlite3_int64 v = sqlite3_column_int64(st->stmt, column);
      /* 2147483647 is described as INTEGER of size 10, while 2147483648 becomes BIGINT of size 19. */
      int small = v >= INT32_MIN && v <= INT32_MAX;
      out->sql_type = small ? SQL_INTEGER : SQL_BIGINT;
      out->column_size = small ? 10 : 19;
      copy_text(out->type_name, sizeof out->type_name, small ? "INTEGER" : "BIGINT");
      return;
    }
    case SQLITE_FLOAT:
      out->sql_type = SQL_DOUBLE;
      out->column_size = 15;
      copy_text(out->type_name, sizeof out->type_name, "DOUBLE");
      return;
    case SQLITE_BLOB: {
      int n = sqlite3_column_bytes(st->stmt, column);
      out->sql_type = SQL_VARBINARY;
      /* The first row is just a sample, so the size is at least 255 and grows when that row holds
         more. */
      out->column_size = n > 255 ? (SQLULEN)n : 255;
      copy_text(out->type_name, sizeof out->type_name, "VARBINARY");
      return;
    }
    default: {
      int n = type == SQLITE_TEXT ? sqlite3_column_bytes(st->stmt, column) : 0;
      out->sql_type = SQL_VARCHAR;
      out->column_size = n > 255 ? (SQLULEN)n : 255;
      copy_text(out->type_name, sizeof out->type_name, "VARCHAR");
      return;
    }
  }
}

static void sqlite_describe(qn_bstmt *st, int32_t column, qn_column_info *out) {
  /* A column number out of range leaves this blank description, with nullability unknown. */
  memset(out, 0, sizeof *out);
  out->nullable = SQL_NULLABLE_UNKNOWN;
  if (column < 0 || column >= st->columns) return;
  /* Catalog results are described from their fixed column list; they have no compiled statement to
     ask. */
  if (st->fixed != NULL) {
    const qn_catalog_column *f = &st->fixed[column];
    copy_text(out->name, sizeof out->name, f->name);
    out->sql_type = f->sql_type;
    out->column_size = f->sql_type == SQL_VARCHAR ? 128 : f->sql_type == SQL_SMALLINT ? 5 : 10;
    copy_text(out->type_name, sizeof out->type_name,
              f->sql_type == SQL_VARCHAR    ? "VARCHAR"
              : f->sql_type == SQL_SMALLINT ? "SMALLINT"
                                            : "INTEGER");
    out->nullable = SQL_NULLABLE;
    return;
  }
  copy_text(out->name, sizeof out->name, sqlite3_column_name(st->stmt, column));
  const char *decltype = sqlite3_column_decltype(st->stmt, column);
  /* SQLite gives a declared type for plain table columns; an expression has none. */
  if (decltype == NULL || decltype[0] == '\0') {
    describe_by_storage(st, column, out);
  } else if (!qn_sqlite_types_stale(st) && st->decls[column].type != NULL) {
    qn_sqlite_describe_decl(&st->decls[column], decltype, out);
  } else {
    /* Used when the stored declarations are out of date or lack this column: the declared type is
       then parsed again from its text. */
    qn_sqlite_describe_type(decltype, out);
  }
#ifdef QN_SQLITE_COLUMN_METADATA
  const char *table = sqlite3_column_table_name(st->stmt, column);
  const char *origin = sqlite3_column_origin_name(st->stmt, column);
  const char *dbname = sqlite3_column_database_name(st->stmt, column);
  copy_text(out->table_name, sizeof out->table_name, table);
  /* Both names are null for an expression, which then keeps the nullability set above. */
  if (table != NULL && origin != NULL) {
    int notnull = 0, pk = 0, autoinc = 0;
    if (sqlite3_table_column_metadata(st->conn->db, dbname, table, origin, NULL, NULL, &notnull,
                                      &pk, &autoinc) == SQLITE_OK) {
      /* INTEGER PRIMARY KEY is the rowid, never NULL. */
      int rowid = pk && decltype != NULL && sqlite3_stricmp(decltype, "INTEGER") == 0;
      out->nullable = notnull || rowid ? SQL_NO_NULLS : SQL_NULLABLE;
      out->auto_increment = autoinc;
    }
  }
#endif
}

/* Steps the statement once; on an error posts it (the progress check's
 * HYT00/HY008 or a scalar function's own SQLSTATE first). */
static SQLRETURN step(qn_bstmt *st, driver_statement *statement, ErrorHeader *error) {
  qn_bconn *c = st->conn;
  int rc = sqlite3_step(st->stmt);
  if (rc == SQLITE_ROW) {
    /* The row is held until sqlite_fetch delivers it; describe_by_storage may look at it in the
       meantime. */
    st->pending_row = 1;
    return SQL_SUCCESS;
  }
  st->pending_row = 0;
  if (rc == SQLITE_DONE) {
    st->done = 1;
    /* Read at once, before another statement on the connection can change the count. */
    if (st->counts_changes) st->row_count = (SQLLEN)sqlite3_changes64(c->db);
    return SQL_NO_DATA;
  }
  st->done = 1;
  SQLRETURN r;
  if (c->stopped && statement != NULL) {
    ErrorHeader *own = statement->error_header;
    /* The time limit or cancel was posted on the statement's own header. It is copied when the
       caller reads a different header, keeping its SQLSTATE and class; with the same header it is
       already there. */
    if (own != NULL && own != error && own->last_record != NULL) {
      const DiagRecord *d = own->last_record;
      const char *m = d->message_text ? d->message_text : "";
      /* Drops one leading bracketed prefix: "[x]text" is copied as "text". */
      if (m[0] == '[' && strchr(m, ']')) m = strchr(m, ']') + 1;
      PostError(error, d->class_origin, 0, NULL, 0, 0, d->subclass_origin, d->sqlstate, "%s", m);
    }
    r = SetReturnCode(error, SQL_ERROR);
  } else if (c->fn_state[0] != '\0') {
    r = qn_sqlite_post(error, c->fn_state, 0, "%s", c->fn_message);
  } else if ((rc & 0xff) == SQLITE_INTERRUPT) {
    /* Reached when sqlite3_interrupt stopped the statement without the progress check being
       involved. */
    r = qn_sqlite_post(error, "HY008", rc, "Operation canceled");
  } else {
    r = qn_sqlite_post_db(c, error, rc, 0);
  }
  /* Done last, after the error message has been read from the connection. It ends the failed run
     so that it holds no locks. */
  sqlite3_reset(st->stmt);
  return r;
}

static SQLRETURN sqlite_execute(qn_bstmt *st, Value *const *params, int32_t count,
                                driver_statement *statement, ErrorHeader *error) {
  qn_bconn *c = st->conn;
  if (st->stmt == NULL) return SQL_SUCCESS; /* a catalog result is run when made */
  /* SQLite refuses to bind to a statement that is still running, so the reset comes first. A reset
     keeps old bindings, hence the separate clearing. */
  sqlite3_reset(st->stmt);
  sqlite3_clear_bindings(st->stmt);
  st->pending_row = st->done = 0;
  st->row_count = -1;
  int32_t wanted = sqlite3_bind_parameter_count(st->stmt);
  /* Too few values are an error; values beyond the number wanted are ignored. */
  if (count < wanted)
    return qn_sqlite_post(error, "07002", 0, "the statement has %d parameters, %d were given",
                          (int)wanted, (int)count);
  for (int32_t i = 0; i < wanted; i++) {
    /* SQLite numbers its parameters from 1, the array from 0. */
    SQLRETURN r = qn_sqlite_bind(st->stmt, i + 1, params[i], error);
    if (!SQL_SUCCEEDED(r)) return r;
  }
  /* In manual-commit mode the transaction starts here, with the first statement that needs it and
     before that statement runs. */
  if (!c->autocommit && sqlite3_get_autocommit(c->db)) {
    SQLRETURN r = run_control(c, "BEGIN", error);
    if (!SQL_SUCCEEDED(r)) return r;
  }
  progress_check_reset(c, statement ? statement : &c->fallback);
  if (statement == NULL) c->fallback.clock = time(NULL);
  /* The first step runs here, so a data-changing statement does its work and errors show at
     execution, not at the first fetch. A query's first row stays pending. */
  SQLRETURN r = step(st, statement, error);
  /* The progress handler must not keep a pointer to a statement that its caller may free after
     this call. */
  c->running = NULL;
  /* The first step compiles the statement again when the schema changed
   * since it was prepared: its columns are read afresh. */
  if (qn_sqlite_types_stale(st) && qn_sqlite_column_types(st) != SQLITE_OK) {
    sqlite3_reset(st->stmt);
    return qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
  }
  /* No row from the first step is still a successful execution; the next fetch reports the end. */
  return r == SQL_NO_DATA ? SQL_SUCCESS : r;
}

static SQLRETURN sqlite_fetch(qn_bstmt *st, mem_handle *memory, Value **row,
                              driver_statement *statement, ErrorHeader *error) {
  qn_bconn *c = st->conn;
  if (st->stmt == NULL) { /* a catalog result */
    if (st->row_next >= st->row_total) return SQL_NO_DATA;
    if (qn_catalog_row_values(st->fixed, st->columns, st->rows[st->row_next++], memory, row) != 0)
      return qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
    return SQL_SUCCESS;
  }
  /* Without this test another sqlite3_step would start the finished statement over and run it
     again. */
  if (st->done && !st->pending_row) return SQL_NO_DATA;
  /* The first fetch takes the row that sqlite_execute already stepped to; later ones step for
     themselves. */
  if (!st->pending_row) {
    progress_check_reset(c, statement ? statement : &c->fallback);
    SQLRETURN r = step(st, statement, error);
    c->running = NULL;
    if (r != SQL_SUCCESS) return r;
  }
  /* Cleared before the values are read; SQLite keeps the row readable until the next step or
     reset. */
  st->pending_row = 0;
  if (qn_sqlite_types_stale(st)) {
    int32_t described = st->columns;
    if (qn_sqlite_column_types(st) != SQLITE_OK)
      return qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
    /* A different column count no longer fits the result as it was described, so the result ends
       here with an error. */
    if (st->columns != described) {
      st->done = 1;
      return qn_sqlite_post(error, "HY000", 0,
                            "the result's columns changed while its rows were read");
    }
  }
  for (int32_t i = 0; i < st->columns; i++) {
    SQLRETURN r = qn_sqlite_column_value(st, i, memory, &row[i], error);
    if (!SQL_SUCCEEDED(r)) return r;
  }
  return SQL_SUCCESS;
}

static SQLLEN sqlite_row_count(qn_bstmt *st) { return st->row_count; }

static void sqlite_close(qn_bstmt *st) {
  /* The reset ends the read and its locks but keeps the compiled statement, which sqlite_execute
     can run again. With done set, a fetch in between finds no data. */
  if (st->stmt) sqlite3_reset(st->stmt);
  st->pending_row = 0;
  st->done = 1;
  st->row_next = st->row_total;
}

/* Finalizes a statement that is in neither list and frees it. */
static void release_stmt(qn_bstmt *st) {
  /* st itself is freed last because the calls before it still read its fields. The caller must
     have taken it out of both lists, or they would keep a dangling pointer. */
  qn_bconn *c = st->conn;
  if (st->stmt) sqlite3_finalize(st->stmt);
  if (st->decls) qn_mem_free(c->memory, st->decls);
  if (st->memory) qn_mem_release_handle(st->memory);
  if (st->text) qn_mem_free(c->memory, st->text);
  qn_mem_free(c->memory, st);
}

/* The ODBC layer is done with the statement. A compiled statement with its
 * text kept goes back to the cache, reset (so it holds no lock and no
 * transaction open) and with its parameters cleared; the least recently
 * released one makes room. */
static void sqlite_finalize(qn_bstmt *st) {
  if (st == NULL) return;
  qn_bconn *c = st->conn;
  /* Without a predecessor the statement is the head of the list, so the head moves on. */
  if (st->prev)
    st->prev->next = st->next;
  else
    c->statements = st->next;
  if (st->next) st->next->prev = st->prev;
  st->next = st->prev = NULL;
  /* Catalog results, long texts and statements whose text could not be copied are freed at once. */
  if (st->stmt == NULL || st->text == NULL) {
    release_stmt(st);
    return;
  }
  sqlite3_reset(st->stmt);
  sqlite3_clear_bindings(st->stmt);
  /* Entry 0 was released longest ago; it is dropped and the rest move down, so the new one goes to
     the end, where take_cached looks first. */
  if (c->cached_count == QN_SQLITE_CACHE_SIZE) {
    release_stmt(c->cached[0]);
    memmove(&c->cached[0], &c->cached[1], sizeof(qn_bstmt *) * (size_t)(QN_SQLITE_CACHE_SIZE - 1));
    c->cached_count--;
  }
  c->cached[c->cached_count++] = st;
}

static void sqlite_interrupt(qn_bconn *c) {
  /* SQLite allows this call from another thread while a statement runs; that statement's step then
     fails and is posted as HY008. */
  if (c != NULL && c->db != NULL) sqlite3_interrupt(c->db);
}

/* Left outer joins in any engine; right and full ones from SQLite 3.39 on,
 * asked of the library the process loaded, not of the headers built with. */
static SQLUINTEGER sqlite_outer_joins(qn_bconn *conn) {
  (void)conn;
  SQLUINTEGER mask =
      SQL_OJ_LEFT | SQL_OJ_NESTED | SQL_OJ_NOT_ORDERED | SQL_OJ_INNER | SQL_OJ_ALL_COMPARISON_OPS;
  /* The number is major * 1000000 + minor * 1000 + patch, so 3039000 is 3.39.0. */
  if (sqlite3_libversion_number() >= 3039000) mask |= SQL_OJ_RIGHT | SQL_OJ_FULL;
  return mask;
}

/* SQLite's name and the version of the library the process loaded. */
static const char *sqlite_info_text(qn_bconn *c, SQLUSMALLINT info, char *buffer, size_t size) {
  (void)c;
  if (info == SQL_DBMS_NAME) return "SQLite";
  if (info != SQL_DBMS_VER) return NULL;
  int v = sqlite3_libversion_number(); /* 3045001 for 3.45.1 */
  /* 3045001 splits into 3, 45 and 1 and prints as "03.45.0001", the ##.##.#### form ODBC asks for. */
  snprintf(buffer, size, "%02d.%02d.%04d", v / 1000000, v / 1000 % 1000, v % 1000);
  return buffer;
}

/* qn_find_backend reaches this table by its name, compared without regard to case. */
const qn_backend qn_sqlite_backend = {
    .name = "sqlite",
    .connect = sqlite_connect,
    .disconnect = sqlite_disconnect,
    .set_autocommit = sqlite_set_autocommit,
    .end_transaction = sqlite_end_transaction,
    .isolation = sqlite_isolation,
    .outer_joins = sqlite_outer_joins,
    .prepare = sqlite_prepare,
    .param_count = sqlite_param_count,
    .column_count = sqlite_column_count,
    .describe = sqlite_describe,
    .execute = sqlite_execute,
    .fetch = sqlite_fetch,
    .row_count = sqlite_row_count,
    .close = sqlite_close,
    .finalize = sqlite_finalize,
    .interrupt = sqlite_interrupt,
    .catalog = qn_sqlite_catalog,
    .prepare_tree = NULL,
    .dialect = qn_sqlite_dialect,
    .escapes = &qn_sqlite_escapes,
    .info_text = sqlite_info_text,
};
