/*
 * The PostgreSQL back end (Backend=postgresql), through libpq: connections,
 * transactions, statements prepared once on the server and run many times,
 * rows read one at a time, waits that honour the statement's deadline and
 * cancels, and the server's errors. The type mapping is in
 * postgresql_types.c, the catalog functions in postgresql_catalog.c; the
 * behaviour is described in docs/driver-postgresql.md.
 */
#include <ctype.h>
#include <errno.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "postgresql_dialect.h"
#include "postgresql_internal.h"

/* ---- errors ------------------------------------------------------------ */

/* Class origin of a SQLSTATE: the ODBC-defined classes, else ISO 9075. */
static int class_of(const char *state) {
  if (strncmp(state, "HY", 2) == 0 || strncmp(state, "IM", 2) == 0) return QN_CLASS_ODBC3;
  if (strcmp(state, "08S01") == 0 || strcmp(state, "01S02") == 0) return QN_CLASS_ODBC3;
  return QN_CLASS_ISO;
}

SQLRETURN qn_pg_post(ErrorHeader *error, const char *sqlstate, int32_t native, const char *format,
                     ...) {
  char message[QN_DIAG_MESSAGE_MAX + 1];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  /* libpq's messages end with a line break. */
  size_t n = strlen(message);
  while (n > 0 && (message[n - 1] == '\n' || message[n - 1] == ' ')) message[--n] = '\0';
  int cls = class_of(sqlstate);
  PostError(error, cls, 0, NULL, native, 0, cls == QN_CLASS_ODBC3 ? "ODBC 3.0" : "ISO 9075",
            sqlstate, "[PostgreSQL]%s", message);
  return SetReturnCode(error, SQL_ERROR);
}

static int is_lost(qn_bconn *c, const PGresult *r) {
  if (PQstatus(c->pg) == CONNECTION_BAD) return 1;
  /* A FATAL error ends the session; libpq may not have seen the socket
   * close yet. */
  const char *severity = r ? PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED) : NULL;
  return severity != NULL && (strcmp(severity, "FATAL") == 0 || strcmp(severity, "PANIC") == 0);
}

SQLRETURN qn_pg_post_result(qn_bconn *c, const PGresult *r, ErrorHeader *error) {
  const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : NULL;
  const char *primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : NULL;
  const char *detail = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL) : NULL;
  if (primary == NULL) {
    primary = r ? PQresultErrorMessage(r) : "";
    if (primary[0] == '\0') primary = PQerrorMessage(c->pg);
  }
  if (is_lost(c, r)) {
    c->lost = 1;
    return qn_pg_post(error, "08S01", 0, "Communication link failure: %s", primary);
  }
  if (state == NULL || strlen(state) != 5) state = "HY000";
  if (strcmp(state, "57014") == 0 && __atomic_load_n(&c->interrupted, __ATOMIC_SEQ_CST))
    return qn_pg_post(error, "HY008", 0, "Operation canceled");
  if (detail != NULL) return qn_pg_post(error, state, 0, "%s (%s)", primary, detail);
  return qn_pg_post(error, state, 0, "%s", primary);
}

static SQLRETURN post_lost(ErrorHeader *error) {
  return qn_pg_post(error, "08S01", 0, "Communication link failure: the connection was lost");
}

/* ---- settings ---------------------------------------------------------- */

static const char *setting(const qn_settings *s, const char *keyword, char *buffer, size_t size) {
  if (s == NULL || s->get == NULL) return NULL;
  buffer[0] = '\0';
  return s->get(s->context, keyword, buffer, size);
}

/* The settings handed to libpq as they are, by its own keywords. */
static const struct {
  const char *setting, *keyword;
} passed[] = {{"Server", "host"},
              {"Port", "port"},
              {"Database", "dbname"},
              {"UID", "user"},
              {"PWD", "password"},
              {"SSLMode", "sslmode"},
              {"SSLRootCert", "sslrootcert"},
              {"SSLCert", "sslcert"},
              {"SSLKey", "sslkey"},
              {"Options", "options"},
              {"ApplicationName", "application_name"}};
#define PASSED_COUNT (sizeof passed / sizeof passed[0])
#define SETTING_ROOM 1024

static const struct {
  const char *name; /* the Isolation setting's words */
  SQLUINTEGER level;
  const char *sql; /* what the session is set to */
} levels[] = {{"READ COMMITTED", SQL_TXN_READ_COMMITTED,
               "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED"},
              {"REPEATABLE READ", SQL_TXN_REPEATABLE_READ,
               "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ"},
              {"SERIALIZABLE", SQL_TXN_SERIALIZABLE,
               "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE"}};

/* The session settings sent with the connection request (libpq's options),
 * so that connecting takes no round trip of its own for them: the forms the
 * value readers expect whatever the server's defaults (ISO dates, the
 * classic interval form, doubles to their last digit), then the isolation
 * level and read-only mode. They follow the Options setting's, so they win
 * over it. */
static const char startup_forms[] =
    "-c DateStyle=ISO,YMD -c IntervalStyle=postgres -c extra_float_digits=3";
static const char *const startup_levels[] = {" -c default_transaction_isolation=read\\ committed",
                                             " -c default_transaction_isolation=repeatable\\ read",
                                             " -c default_transaction_isolation=serializable"};

/* A words setting compared without regard to case, '_' read as a blank. */
static int same_words(const char *given, const char *words) {
  for (; *given && *words; given++, words++) {
    int g = *given == '_' ? ' ' : toupper((unsigned char)*given);
    if (g != *words) return 0;
  }
  return *given == '\0' && *words == '\0';
}

/* Runs a command of the back end's own (SET, BEGIN, COMMIT, ROLLBACK,
 * DEALLOCATE) on a free connection. */
static SQLRETURN run_command(qn_bconn *c, const char *sql, ErrorHeader *error) {
  PGresult *r = PQexec(c->pg, sql);
  ExecStatusType status = PQresultStatus(r);
  SQLRETURN rc = SQL_SUCCESS;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) rc = qn_pg_post_result(c, r, error);
  PQclear(r);
  return rc;
}

/* ---- connections -------------------------------------------------------- */

/* The server's notices (NOTICE, WARNING) are not written to the
 * application's standard error. */
static void quiet(void *arg, const char *message) {
  (void)arg;
  (void)message;
}

static void pg_finalize(qn_bstmt *st);
static void forget_cached(qn_bconn *c);

/* Clears a buffer that held a password, in a way the compiler keeps. */
static void wipe(void *area, size_t size) {
  volatile char *p = area;
  for (size_t i = 0; i < size; i++) p[i] = 0;
}

static SQLRETURN pg_connect(const qn_settings *settings, ErrorHeader *error, qn_bconn **out) {
  *out = NULL;
  SQLUINTEGER isolation = SQL_TXN_READ_COMMITTED;
  size_t level_index = 0;
  char words[64];
  const char *level = setting(settings, "Isolation", words, sizeof words);
  if (level != NULL && level[0] != '\0') {
    size_t k = 0;
    while (k < sizeof levels / sizeof levels[0] && !same_words(level, levels[k].name)) k++;
    if (k == sizeof levels / sizeof levels[0])
      return qn_pg_post(error, "HY024", 0,
                        "Isolation must be READ COMMITTED, REPEATABLE READ or SERIALIZABLE, "
                        "not '%s'",
                        level);
    isolation = levels[k].level;
    level_index = k;
  }

  /* Every value is its own parameter of the connection: nothing is spliced
   * into a connection text, so no value can add another keyword. */
  const char *keywords[PASSED_COUNT + 4];
  const char *given[PASSED_COUNT + 4];
  char store[PASSED_COUNT][SETTING_ROOM];
  size_t n = 0;
  const char *user_options = NULL;
  for (size_t i = 0; i < PASSED_COUNT; i++) {
    const char *v = setting(settings, passed[i].setting, store[i], sizeof store[i]);
    if (v == NULL || v[0] == '\0') continue;
    if (strlen(v) + 1 >= sizeof store[i]) {
      wipe(store, sizeof store);
      return qn_pg_post(error, "HY024", 0, "the %s setting is longer than %d bytes",
                        passed[i].setting, SETTING_ROOM - 2);
    }
    if (strcmp(passed[i].keyword, "options") == 0) {
      user_options = v;
      continue;
    }
    keywords[n] = passed[i].keyword;
    given[n++] = v;
  }
  char options[SETTING_ROOM + 256];
  snprintf(options, sizeof options, "%s%s%s%s", user_options ? user_options : "",
           user_options ? " " : "", startup_forms, startup_levels[level_index]);
  if (settings != NULL && settings->read_only)
    strncat(options, " -c default_transaction_read_only=on", sizeof options - strlen(options) - 1);
  keywords[n] = "options";
  given[n++] = options;
  char timeout[16];
  if (settings != NULL && settings->login_timeout > 0) {
    snprintf(timeout, sizeof timeout, "%d", (int)settings->login_timeout);
    keywords[n] = "connect_timeout";
    given[n++] = timeout;
  }
  keywords[n] = "client_encoding";
  given[n++] = "UTF8";
  keywords[n] = NULL;
  given[n] = NULL;

  mem_handle *memory = qn_mem_alloc_handle(NULL);
  qn_bconn *c = memory ? qn_mem_alloc(memory, sizeof *c) : NULL;
  if (c == NULL) {
    if (memory) qn_mem_release_handle(memory);
    wipe(store, sizeof store);
    return qn_pg_post(error, "HY001", 0, "Memory allocation error");
  }
  memset(c, 0, sizeof *c);
  c->memory = memory;
  c->profile = settings ? settings->profile : NULL;
  c->autocommit = 1;
  c->isolation = isolation;
  /* expand_dbname 0: the Database setting is a name, never a connection
   * text of its own. */
  c->pg = PQconnectdbParams(keywords, given, 0);
  wipe(store, sizeof store); /* the password goes with the rest */
  if (c->pg == NULL) {
    qn_mem_release_handle(memory);
    return qn_pg_post(error, "HY001", 0, "Memory allocation error");
  }
  if (PQstatus(c->pg) != CONNECTION_OK) {
    const char *m = PQerrorMessage(c->pg);
    const char *state = strstr(m, "authentication failed") || strstr(m, "no password supplied") ||
                                strstr(m, "password is required")
                            ? "28000"
                            : "08001";
    SQLRETURN r = qn_pg_post(error, state, 0, "%s", m);
    PQfinish(c->pg);
    qn_mem_release_handle(memory);
    return r;
  }
  PQsetNoticeProcessor(c->pg, quiet, NULL);
  SQLRETURN r = SQL_SUCCESS;
  c->cancel = PQgetCancel(c->pg);
  if (c->cancel == NULL) r = qn_pg_post(error, "HY001", 0, "Memory allocation error");
  if (!SQL_SUCCEEDED(r)) {
    PQfinish(c->pg);
    qn_mem_release_handle(memory);
    return r;
  }
  pthread_mutex_init(&c->cancel_lock, NULL);
  *out = c;
  return SQL_SUCCESS;
}

static void pg_disconnect(qn_bconn *c) {
  if (c == NULL) return;
  c->lost = 1; /* nothing more is sent: the session's end releases it all */
  while (c->statements != NULL) pg_finalize(c->statements);
  forget_cached(c);
  pthread_mutex_lock(&c->cancel_lock);
  PQfreeCancel(c->cancel);
  c->cancel = NULL;
  pthread_mutex_unlock(&c->cancel_lock);
  /* An open transaction is rolled back by the server when the session ends. */
  PQfinish(c->pg);
  pthread_mutex_destroy(&c->cancel_lock);
  for (qn_pg_typecache *t = c->type_names, *next; t != NULL; t = next) {
    next = t->next;
    qn_mem_free(c->memory, t);
  }
  qn_mem_release_handle(c->memory);
}

/* Asks the server to stop what the connection runs. */
static void send_cancel(qn_bconn *c) {
  char message[256];
  pthread_mutex_lock(&c->cancel_lock);
  if (c->cancel != NULL) PQcancel(c->cancel, message, (int)sizeof message);
  pthread_mutex_unlock(&c->cancel_lock);
}

static void pg_interrupt(qn_bconn *c) {
  if (c == NULL) return;
  __atomic_store_n(&c->interrupted, 1, __ATOMIC_SEQ_CST);
  send_cancel(c);
}

/* ---- results off the connection ----------------------------------------- */

/* The next result of what the connection runs, null when none is left.
 * While the server works, the statement's deadline and cancel flag are
 * looked at every QN_PG_WAIT_SLICE_MS; when either stops the statement the
 * server is asked to cancel and the wait goes on for its answer. */
static PGresult *wait_result(qn_bconn *c, driver_statement *statement) {
  while (PQisBusy(c->pg)) {
    int fd = PQsocket(c->pg);
    if (fd < 0) break;
    struct pollfd p = {fd, POLLIN, 0};
    int n = poll(&p, 1, QN_PG_WAIT_SLICE_MS);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && !PQconsumeInput(c->pg)) break; /* PQgetResult reports it */
    if (statement != NULL && !c->stopped && check_timeout(statement) != 0) {
      c->stopped = 1;
      send_cancel(c);
    }
  }
  return PQgetResult(c->pg);
}

/* Reads and drops what is left of the run on the connection. */
static void drain(qn_bconn *c) {
  PGresult *r;
  while ((r = PQgetResult(c->pg)) != NULL) {
    ExecStatusType s = PQresultStatus(r);
    PQclear(r);
    if (s == PGRES_COPY_IN) PQputCopyEnd(c->pg, "COPY from the client is not supported");
    if (s == PGRES_COPY_OUT) {
      char *row;
      while (PQgetCopyData(c->pg, &row, 0) > 0) PQfreemem(row);
    }
    if (PQstatus(c->pg) == CONNECTION_BAD) break;
  }
}

/* Reads the rest of a streaming statement's results into its parked list,
 * freeing the connection for another statement. */
static SQLRETURN park(qn_bstmt *st, ErrorHeader *error) {
  qn_bconn *c = st->conn;
  PGresult *r;
  while ((r = PQgetResult(c->pg)) != NULL) {
    if (st->parked_count == st->parked_room) {
      int32_t room = st->parked_room ? st->parked_room * 2 : 64;
      PGresult **grown = qn_mem_alloc(c->memory, sizeof *grown * (size_t)room);
      if (grown == NULL) {
        PQclear(r);
        drain(c);
        st->streaming = 0;
        c->streaming = NULL;
        return qn_pg_post(error, "HY001", 0, "Memory allocation error");
      }
      if (st->parked_count) memcpy(grown, st->parked, sizeof *grown * (size_t)st->parked_count);
      if (st->parked) qn_mem_free(c->memory, st->parked);
      st->parked = grown;
      st->parked_room = room;
    }
    st->parked[st->parked_count++] = r;
    if (PQresultStatus(r) == PGRES_COPY_IN || PQresultStatus(r) == PGRES_COPY_OUT) {
      drain(c);
      break;
    }
  }
  st->streaming = 0;
  c->streaming = NULL;
  return SQL_SUCCESS;
}

static void queue_release(qn_bconn *c, const char *name) {
  if (name[0] == '\0' || c->lost) return;
  qn_pg_name *n = qn_mem_alloc(c->memory, sizeof *n);
  if (n == NULL) return; /* the session's end releases it */
  snprintf(n->name, sizeof n->name, "%s", name);
  n->next = c->to_release;
  c->to_release = n;
}

SQLRETURN qn_pg_ready(qn_bconn *c, ErrorHeader *error) {
  if (c->lost || PQstatus(c->pg) == CONNECTION_BAD) {
    c->lost = 1;
    return post_lost(error);
  }
  if (c->streaming != NULL) {
    SQLRETURN r = park(c->streaming, error);
    if (!SQL_SUCCEEDED(r)) return r;
  }
  /* DEALLOCATE is refused inside a failed transaction: it waits then. */
  if (PQtransactionStatus(c->pg) == PQTRANS_INERROR) return SQL_SUCCESS;
  while (c->to_release != NULL) {
    qn_pg_name *n = c->to_release;
    char sql[64];
    snprintf(sql, sizeof sql, "DEALLOCATE %s", n->name); /* a name of our own making */
    c->to_release = n->next;
    qn_mem_free(c->memory, n);
    PGresult *r = PQexec(c->pg, sql);
    PQclear(r);
  }
  if (PQstatus(c->pg) == CONNECTION_BAD) {
    c->lost = 1;
    return post_lost(error);
  }
  return SQL_SUCCESS;
}

/* ---- transactions --------------------------------------------------------- */

static SQLRETURN pg_end_transaction(qn_bconn *c, int commit, ErrorHeader *error) {
  SQLRETURN r = qn_pg_ready(c, error);
  if (!SQL_SUCCEEDED(r)) return r;
  PGTransactionStatusType t = PQtransactionStatus(c->pg);
  if (t == PQTRANS_IDLE) return SQL_SUCCESS; /* none open */
  if (commit && t == PQTRANS_INERROR) {
    /* The server would answer COMMIT by rolling back and call that done:
     * the work is lost, which the application must hear. */
    r = run_command(c, "ROLLBACK", error);
    if (!SQL_SUCCEEDED(r)) return r;
    return qn_pg_post(error, "25P02", 0,
                      "the transaction was aborted by an earlier error and has been rolled back");
  }
  return run_command(c, commit ? "COMMIT" : "ROLLBACK", error);
}

static SQLRETURN pg_set_autocommit(qn_bconn *c, int on, ErrorHeader *error) {
  SQLRETURN r = SQL_SUCCESS;
  if (on && !c->autocommit) r = pg_end_transaction(c, 1, error);
  if (SQL_SUCCEEDED(r)) c->autocommit = on != 0;
  return r;
}

/* The level is the session's, chosen with the Isolation setting. */
static SQLUINTEGER pg_isolation(qn_bconn *c, SQLUINTEGER *offered) {
  if (offered) *offered = SQL_TXN_READ_COMMITTED | SQL_TXN_REPEATABLE_READ | SQL_TXN_SERIALIZABLE;
  return c->isolation;
}

static SQLRETURN pg_set_isolation(qn_bconn *c, SQLUINTEGER level, ErrorHeader *error) {
  for (size_t k = 0; k < sizeof levels / sizeof levels[0]; k++) {
    if (levels[k].level != level) continue;
    SQLRETURN r = qn_pg_ready(c, error);
    if (SQL_SUCCEEDED(r)) r = run_command(c, levels[k].sql, error);
    if (SQL_SUCCEEDED(r)) c->isolation = level;
    return r;
  }
  return qn_pg_post(error, "HY024", 0, "Invalid attribute value");
}

static SQLUINTEGER pg_outer_joins(qn_bconn *c) {
  (void)c;
  return SQL_OJ_LEFT | SQL_OJ_RIGHT | SQL_OJ_FULL | SQL_OJ_NESTED | SQL_OJ_NOT_ORDERED |
         SQL_OJ_INNER | SQL_OJ_ALL_COMPARISON_OPS;
}

/* ---- statements --------------------------------------------------------- */

qn_bstmt *qn_pg_new_stmt(qn_bconn *c) {
  qn_bstmt *st = qn_mem_alloc(c->memory, sizeof *st);
  if (st == NULL) return NULL;
  memset(st, 0, sizeof *st);
  st->conn = c;
  st->row_count = -1;
  st->next = c->statements;
  if (c->statements) c->statements->prev = st;
  c->statements = st;
  return st;
}

static int ident_char(int ch) { return isalnum(ch) || ch == '_' || ch == '$' || ch >= 0x80; }

/* Copies text with each ? marker outside strings, quoted names, dollar
 * quotes and comments written as $1, $2, ...; the copy is from memory. */
static char *number_markers(mem_handle *memory, const char *text, size_t length) {
  size_t marks = 0;
  for (size_t i = 0; i < length; i++) marks += text[i] == '?';
  char *out = qn_mem_alloc(memory, length + marks * 11 + 1);
  if (out == NULL) return NULL;
  size_t o = 0, i = 0;
  unsigned long n = 0;
  while (i < length) {
    char ch = text[i];
    if (ch == '\'') { /* a string; E'..' reads backslash escapes */
      int escapes = i > 0 && (text[i - 1] == 'E' || text[i - 1] == 'e') &&
                    (i < 2 || !ident_char((unsigned char)text[i - 2]));
      out[o++] = text[i++];
      while (i < length) {
        if (escapes && text[i] == '\\' && i + 1 < length) {
          out[o++] = text[i++];
          out[o++] = text[i++];
          continue;
        }
        if (text[i] == '\'') {
          out[o++] = text[i++];
          if (i < length && text[i] == '\'') {
            out[o++] = text[i++];
            continue;
          }
          break;
        }
        out[o++] = text[i++];
      }
    } else if (ch == '"') {
      out[o++] = text[i++];
      while (i < length) {
        if (text[i] == '"') {
          out[o++] = text[i++];
          if (i < length && text[i] == '"') {
            out[o++] = text[i++];
            continue;
          }
          break;
        }
        out[o++] = text[i++];
      }
    } else if (ch == '-' && i + 1 < length && text[i + 1] == '-') {
      while (i < length && text[i] != '\n') out[o++] = text[i++];
    } else if (ch == '/' && i + 1 < length && text[i + 1] == '*') {
      int depth = 0;
      while (i < length) {
        if (text[i] == '/' && i + 1 < length && text[i + 1] == '*') {
          depth++;
          out[o++] = text[i++];
          out[o++] = text[i++];
        } else if (text[i] == '*' && i + 1 < length && text[i + 1] == '/') {
          depth--;
          out[o++] = text[i++];
          out[o++] = text[i++];
          if (depth == 0) break;
        } else {
          out[o++] = text[i++];
        }
      }
    } else if (ch == '$' && (i == 0 || !ident_char((unsigned char)text[i - 1]))) {
      /* $tag$ ... $tag$ (a $ followed by digits is a parameter) */
      size_t j = i + 1;
      while (j < length && text[j] != '$' &&
             (isalpha((unsigned char)text[j]) || text[j] == '_' ||
              (j > i + 1 && isdigit((unsigned char)text[j])) || (unsigned char)text[j] >= 0x80))
        j++;
      if (j < length && text[j] == '$') {
        size_t tag = j - i + 1, start = i;
        memcpy(out + o, text + i, tag);
        o += tag;
        i = j + 1;
        while (i < length && !(i + tag <= length && memcmp(text + i, text + start, tag) == 0))
          out[o++] = text[i++];
        if (i < length) {
          memcpy(out + o, text + i, tag);
          o += tag;
          i += tag;
        }
      } else {
        out[o++] = text[i++];
      }
    } else if (ch == '?' && i + 1 < length && isdigit((unsigned char)text[i + 1])) {
      /* ?N: a marker numbered by the driver (lifted literals follow the
       * application's markers), kept at its number */
      out[o++] = '$';
      i++;
      while (i < length && isdigit((unsigned char)text[i])) out[o++] = text[i++];
    } else if (ch == '?') {
      o += (size_t)snprintf(out + o, 12, "$%lu", ++n);
      i++;
    } else {
      out[o++] = text[i++];
    }
  }
  out[o] = '\0';
  return out;
}

/* Reads the names of the columns' types now, while the connection is free
 * for it (describe is asked while the rows come). */
static const qn_pg_origin *find_origin(const qn_bconn *c, Oid table, int column) {
  for (const qn_pg_origin *o = c->origins; o != NULL; o = o->next)
    if (o->table == table && o->column == column) return o;
  return NULL;
}

static void forget_origins(qn_bconn *c) {
  for (qn_pg_origin *o = c->origins, *next; o != NULL; o = next) {
    next = o->next;
    qn_mem_free(c->memory, o);
  }
  c->origins = NULL;
}

/* Reads, in one query, the columns of each table a result's columns come
 * from that the connection has not read before (called while the connection
 * is free). A failure leaves the columns undescribed: nullability unknown. */
static void remember_origins(qn_bconn *c, const PGresult *d) {
  char list[1024];
  size_t used = 0;
  list[used++] = '{';
  for (int i = 0; i < PQnfields(d); i++) {
    Oid table = PQftable(d, i);
    if (table == InvalidOid || find_origin(c, table, PQftablecol(d, i)) != NULL) continue;
    char one[16];
    int n = snprintf(one, sizeof one, "%s%u", used > 1 ? "," : "", (unsigned)table);
    if (used + (size_t)n + 2 >= sizeof list) break;
    memcpy(list + used, one, (size_t)n);
    used += (size_t)n;
  }
  if (used == 1) return;
  list[used++] = '}';
  list[used] = '\0';
  const char *values[1] = {list};
  PGresult *r = PQexecParams(c->pg,
                             "SELECT a.attrelid, a.attnum, a.attnotnull, c.relname FROM "
                             "pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = "
                             "a.attrelid WHERE a.attrelid = ANY($1::oid[]) AND a.attnum > 0 AND "
                             "NOT a.attisdropped",
                             1, NULL, values, NULL, NULL, 0);
  if (PQresultStatus(r) == PGRES_TUPLES_OK) {
    for (int row = 0; row < PQntuples(r); row++) {
      qn_pg_origin *o = qn_mem_alloc(c->memory, sizeof *o);
      if (o == NULL) break;
      o->table = (Oid)strtoul(PQgetvalue(r, row, 0), NULL, 10);
      o->column = atoi(PQgetvalue(r, row, 1));
      o->not_null = PQgetvalue(r, row, 2)[0] == 't';
      snprintf(o->table_name, sizeof o->table_name, "%s", PQgetvalue(r, row, 3));
      o->next = c->origins;
      c->origins = o;
    }
  }
  PQclear(r);
}

static void remember_type_names(qn_bconn *c, const PGresult *d) {
  for (int i = 0; i < PQnfields(d); i++) (void)qn_pg_type_name(c, PQftype(d, i));
  remember_origins(c, d);
}

/* Prepares sql on the server under name with the given parameter types
 * (null: the server infers them) and reads its description. */
static SQLRETURN prepare_named(qn_bconn *c, const char *name, const char *sql, int32_t nparams,
                               const Oid *types, PGresult **description, ErrorHeader *error) {
  PGresult *r = PQprepare(c->pg, name, sql, types ? nparams : 0, types);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    SQLRETURN rc = qn_pg_post_result(c, r, error);
    PQclear(r);
    return rc;
  }
  PQclear(r);
  r = PQdescribePrepared(c->pg, name);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    SQLRETURN rc = qn_pg_post_result(c, r, error);
    PQclear(r);
    return rc;
  }
  *description = r;
  return SQL_SUCCESS;
}

/* A marker the text does not use (the driver computed the only call it was
 * an argument of) has nothing the server could infer its type from: such
 * markers are declared text. Returns the types to prepare with (0: inferred,
 * text for the unused) and *highest the highest marker, or null when every
 * marker up to the highest is used. */
static Oid *unreferenced_markers(mem_handle *memory, const char *sql, int32_t *highest) {
  enum { kMost = 4096 };
  unsigned char used[kMost + 1];
  memset(used, 0, sizeof used);
  int32_t top = 0;
  for (const char *p = sql; *p; p++) {
    if (*p == '\'' || *p == '"') { /* a quoted text or name: no marker inside */
      char quote = *p;
      for (p++; *p && !(*p == quote && p[1] != quote); p += *p == quote ? 2 : 1) {
      }
      if (*p == '\0') break;
      continue;
    }
    if (*p == '-' && p[1] == '-') { /* a comment to the line's end */
      while (p[1] && p[1] != '\n') p++;
      continue;
    }
    if (*p != '$' || !isdigit((unsigned char)p[1]) || (p > sql && ident_char((unsigned char)p[-1])))
      continue;
    long n = strtol(p + 1, NULL, 10);
    if (n < 1 || n > kMost) return NULL;
    used[n] = 1;
    if (n > top) top = (int32_t)n;
  }
  int32_t missing = 0;
  for (int32_t n = 1; n <= top; n++) missing += !used[n];
  *highest = top;
  if (missing == 0) return NULL;
  Oid *types = qn_mem_alloc(memory, sizeof(Oid) * (size_t)top);
  if (types == NULL) return NULL;
  for (int32_t n = 1; n <= top; n++) types[n - 1] = used[n] ? 0 : QN_PG_TEXT;
  return types;
}

/* ---- kept statements ------------------------------------------------------ */

static void link_open(qn_bconn *c, qn_bstmt *st) {
  st->prev = NULL;
  st->next = c->statements;
  if (c->statements) c->statements->prev = st;
  c->statements = st;
}

static void unlink_open(qn_bconn *c, qn_bstmt *st) {
  if (st->prev)
    st->prev->next = st->next;
  else
    c->statements = st->next;
  if (st->next) st->next->prev = st->prev;
  st->next = st->prev = NULL;
}

/* Releases a statement that is in neither list: its server statements are
 * queued for DEALLOCATE. */
static void release_stmt(qn_bstmt *st);

/* Releases every kept statement (the schema changed under them: a kept
 * SELECT * would answer with the old columns' description). */
static void forget_cached(qn_bconn *c) {
  while (c->cached_count > 0) release_stmt(c->cached[--c->cached_count]);
  forget_origins(c);
}

/* The kept statement prepared from text, opened again; null when none. */
static qn_bstmt *take_cached(qn_bconn *c, const char *text, size_t length, uint32_t hash) {
  for (int i = c->cached_count - 1; i >= 0; i--) {
    qn_bstmt *st = c->cached[i];
    if (st->text_hash != hash || st->text_length != length || memcmp(st->text, text, length) != 0)
      continue;
    memmove(&c->cached[i], &c->cached[i + 1],
            sizeof(qn_bstmt *) * (size_t)(c->cached_count - i - 1));
    c->cached_count--;
    link_open(c, st);
    st->row_count = -1;
    return st;
  }
  return NULL;
}

static int starts_with_word(const char *p, const char *word) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '(') p++;
  size_t n = strlen(word);
  return strncasecmp(p, word, n) == 0 && !ident_char((unsigned char)p[n]);
}

static SQLRETURN pg_prepare(qn_bconn *c, const char *text, size_t length, ErrorHeader *error,
                            qn_bstmt **out) {
  *out = NULL;
  SQLRETURN r = qn_pg_ready(c, error);
  if (!SQL_SUCCEEDED(r)) return r;
  if (length > (size_t)INT32_MAX / 2)
    return qn_pg_post(error, "HY090", 0, "statement text too long");
  if (memchr(text, '\0', length) != NULL)
    return qn_pg_post(error, "42601", 0, "the statement text holds a zero byte");
  uint32_t hash = 0;
  if (length <= QN_PG_CACHE_TEXT_MAX) {
    hash = qn_text_hash(text, length);
    qn_bstmt *hit = take_cached(c, text, length, hash);
    if (hit != NULL) {
      *out = hit;
      return SQL_SUCCESS;
    }
  }
  qn_bstmt *st = qn_pg_new_stmt(c);
  char *sql = st ? number_markers(c->memory, text, length) : NULL;
  if (sql == NULL) {
    if (st) pg_finalize(st);
    return qn_pg_post(error, "HY001", 0, "Memory allocation error");
  }
  st->sql = sql;
  st->changes_schema = starts_with_word(sql, "CREATE") || starts_with_word(sql, "ALTER") ||
                       starts_with_word(sql, "DROP");
  snprintf(st->name, sizeof st->name, "qn_%lu", ++c->names);
  int32_t highest = 0;
  Oid *gaps = unreferenced_markers(c->memory, sql, &highest);
  r = prepare_named(c, st->name, sql, gaps ? highest : 0, gaps, &st->description, error);
  if (gaps) qn_mem_free(c->memory, gaps);
  if (!SQL_SUCCEEDED(r)) {
    st->name[0] = '\0'; /* nothing to release on the server */
    pg_finalize(st);
    return r;
  }
  st->plain_description = st->description;
  remember_type_names(c, st->description);
  st->params = PQnparams(st->description);
  st->columns = PQnfields(st->description);
  if (st->params > 0) {
    st->param_types = qn_mem_alloc(c->memory, sizeof(Oid) * (size_t)st->params);
    if (st->param_types == NULL) {
      pg_finalize(st);
      return qn_pg_post(error, "HY001", 0, "Memory allocation error");
    }
    for (int32_t i = 0; i < st->params; i++) st->param_types[i] = PQparamtype(st->description, i);
  }
  if (length <= QN_PG_CACHE_TEXT_MAX && !st->changes_schema) {
    /* Kept for the cache; without the copy the statement is not kept. */
    st->text = qn_mem_alloc(c->memory, length + 1);
    if (st->text != NULL) {
      memcpy(st->text, text, length);
      st->text[length] = '\0';
      st->text_length = length;
      st->text_hash = hash;
    }
  }
  *out = st;
  return SQL_SUCCESS;
}

static int32_t pg_param_count(qn_bstmt *st) { return st->params; }

static int32_t pg_column_count(qn_bstmt *st) { return st->columns; }

/* Copies src (null: the empty text) into dst of size bytes, cut to fit. */
static void copy_text(char *dst, size_t size, const char *src) {
  size_t n = src ? strlen(src) : 0;
  if (n >= size) n = size - 1;
  if (n > 0) memcpy(dst, src, n);
  dst[n] = '\0';
}

static void pg_describe(qn_bstmt *st, int32_t column, qn_column_info *out) {
  memset(out, 0, sizeof *out);
  out->nullable = SQL_NULLABLE_UNKNOWN;
  if (column < 0 || column >= st->columns) return;
  if (st->fixed != NULL) {
    const qn_catalog_column *f = &st->fixed[column];
    copy_text(out->name, sizeof out->name, f->name);
    out->sql_type = f->sql_type;
    out->column_size = f->sql_type == SQL_VARCHAR ? 128 : f->sql_type == SQL_SMALLINT ? 5 : 10;
    copy_text(out->type_name, sizeof out->type_name,
              f->sql_type == SQL_VARCHAR    ? "varchar"
              : f->sql_type == SQL_SMALLINT ? "int2"
                                            : "int4");
    out->nullable = SQL_NULLABLE;
    return;
  }
  const PGresult *d = st->description;
  copy_text(out->name, sizeof out->name, PQfname(d, column));
  qn_pg_describe_type(st->conn, PQftype(d, column), PQfmod(d, column), out);
  const qn_pg_origin *o = find_origin(st->conn, PQftable(d, column), PQftablecol(d, column));
  if (o != NULL) {
    out->nullable = o->not_null ? SQL_NO_NULLS : SQL_NULLABLE;
    copy_text(out->table_name, sizeof out->table_name, o->table_name);
  }
}

/* Rows changed by INSERT, UPDATE, DELETE or MERGE, from the command tag. */
static SQLLEN changed_rows(const PGresult *r) {
  const char *tag = PQcmdStatus((PGresult *)r);
  static const char *const counted[] = {"INSERT ", "UPDATE ", "DELETE ", "MERGE "};
  for (size_t i = 0; i < sizeof counted / sizeof counted[0]; i++)
    if (strncmp(tag, counted[i], strlen(counted[i])) == 0)
      return (SQLLEN)strtoll(PQcmdTuples((PGresult *)r), NULL, 10);
  return -1;
}

/* Ends the statement's stream: what the connection still carries of it is
 * read and dropped, or, when the server is still sending, cancelled. */
static void end_stream(qn_bstmt *st) {
  qn_bconn *c = st->conn;
  if (!st->streaming) return;
  st->streaming = 0;
  c->streaming = NULL;
  if (c->lost) return;
  /* What has arrived already costs nothing to read. */
  for (;;) {
    if (!PQconsumeInput(c->pg)) break;
    while (!PQisBusy(c->pg)) {
      PGresult *r = PQgetResult(c->pg);
      if (r == NULL) return;
      ExecStatusType s = PQresultStatus(r);
      PQclear(r);
      if (s == PGRES_COPY_IN || s == PGRES_COPY_OUT) {
        drain(c);
        return;
      }
    }
    break;
  }
  /* Inside a transaction block a cancel would fail the transaction: the
   * rest is read to its end instead. */
  if (!st->in_block) send_cancel(c);
  drain(c);
}

/* The next result of the statement's run, parked or off the connection,
 * into st->current. SQL_SUCCESS: rows at st->current; SQL_NO_DATA: the run
 * is over; SQL_ERROR: its error posted. */
static SQLRETURN advance(qn_bstmt *st, driver_statement *statement, ErrorHeader *error) {
  qn_bconn *c = st->conn;
  int copy_out = 0, from_connection = 0;
  for (;;) {
    PGresult *r;
    if (st->parked_next < st->parked_count) {
      r = st->parked[st->parked_next];
      st->parked[st->parked_next++] = NULL;
    } else if (st->streaming) {
      r = wait_result(c, statement);
      if (r == NULL) {
        st->streaming = 0;
        c->streaming = NULL;
        from_connection = 1;
      }
    } else {
      r = NULL;
    }
    if (r == NULL) {
      if (from_connection && PQstatus(c->pg) == CONNECTION_BAD) {
        c->lost = 1;
        return qn_pg_post_result(c, NULL, error);
      }
      if (copy_out) return qn_pg_post(error, "HYC00", 0, "COPY to the client is not supported");
      return SQL_NO_DATA;
    }
    switch (PQresultStatus(r)) {
      case PGRES_SINGLE_TUPLE:
      case PGRES_TUPLES_OK:
        if (PQntuples(r) > 0) {
          st->current = r;
          st->row_next = 0;
          return SQL_SUCCESS;
        }
        PQclear(r);
        continue; /* the end of the rows: the null result follows */
      case PGRES_COMMAND_OK:
        st->row_count = changed_rows(r);
        PQclear(r);
        continue;
      case PGRES_EMPTY_QUERY:
        PQclear(r);
        continue;
      case PGRES_COPY_IN:
        PQclear(r);
        /* The server answers with an error carrying this message. */
        PQputCopyEnd(c->pg, "COPY from the client is not supported");
        continue;
      case PGRES_COPY_OUT: {
        PQclear(r);
        char *row;
        while (PQgetCopyData(c->pg, &row, 0) > 0) PQfreemem(row);
        copy_out = 1;
        continue;
      }
      default: {
        /* An error: the run is over, the rest of it is read first. */
        if (st->streaming) {
          drain(c);
          st->streaming = 0;
          c->streaming = NULL;
        }
        const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        SQLRETURN rc;
        int canceled = state != NULL && strcmp(state, "57014") == 0;
        if (canceled && c->stopped && statement != NULL) {
          /* Our own wait stopped it: the statement's header holds HYT00 or
           * HY008 from check_timeout. */
          ErrorHeader *own = statement->error_header;
          if (own != NULL && own != error && own->last_record != NULL) {
            const DiagRecord *d = own->last_record;
            const char *m = d->message_text ? d->message_text : "";
            if (m[0] == '[' && strchr(m, ']')) m = strchr(m, ']') + 1;
            PostError(error, d->class_origin, 0, NULL, 0, 0, d->subclass_origin, d->sqlstate, "%s",
                      m);
          }
          rc = SetReturnCode(error, SQL_ERROR);
        } else {
          rc = qn_pg_post_result(c, r, error);
        }
        PQclear(r);
        while (st->parked_next < st->parked_count) PQclear(st->parked[st->parked_next++]);
        return rc;
      }
    }
  }
}

static void clear_rows(qn_bstmt *st) {
  if (st->current) PQclear(st->current);
  st->current = NULL;
  st->row_next = 0;
  while (st->parked_next < st->parked_count) PQclear(st->parked[st->parked_next++]);
  st->parked_next = st->parked_count = 0;
}

static void pg_close(qn_bstmt *st) {
  end_stream(st);
  clear_rows(st);
  st->row_cursor = st->row_total;
}

/* The parameter types a run sends: the server's where it inferred one from
 * the statement, the value's own where it could only say text (a marker
 * with nothing around it to tell, as in SELECT ?). */
static int choose_types(const qn_bstmt *st, Value *const *params, Oid *out) {
  int differs = 0;
  for (int32_t i = 0; i < st->params; i++) {
    Oid t = st->param_types[i];
    Oid v = qn_pg_value_type(params[i]);
    if ((t == QN_PG_TEXT || t == QN_PG_UNKNOWN) && v != 0 && v != QN_PG_TEXT) {
      t = v;
      differs = 1;
    }
    out[i] = t;
  }
  return differs;
}

/* The statement to run for the types: the one prepared, or its variant
 * with the values' types (prepared again only when they change). */
static SQLRETURN statement_for(qn_bstmt *st, const Oid *types, int differs, const char **name,
                               ErrorHeader *error) {
  qn_bconn *c = st->conn;
  *name = st->name;
  if (!differs) {
    if (st->typed_name[0] && st->description != st->plain_description) {
      /* back to the plain statement's columns */
      PQclear(st->description);
      st->description = st->plain_description;
      st->columns = PQnfields(st->description);
    }
    return SQL_SUCCESS;
  }
  size_t bytes = sizeof(Oid) * (size_t)st->params;
  if (st->typed_name[0] && memcmp(st->typed_types, types, bytes) == 0) {
    *name = st->typed_name;
    return SQL_SUCCESS;
  }
  if (st->typed_refused && memcmp(st->typed_types, types, bytes) == 0) return SQL_SUCCESS;
  if (st->typed_name[0]) {
    queue_release(c, st->typed_name);
    st->typed_name[0] = '\0';
    SQLRETURN r = qn_pg_ready(c, error);
    if (!SQL_SUCCEEDED(r)) return r;
  }
  if (st->typed_types == NULL) {
    st->typed_types = qn_mem_alloc(c->memory, bytes);
    if (st->typed_types == NULL) return qn_pg_post(error, "HY001", 0, "Memory allocation error");
  }
  memcpy(st->typed_types, types, bytes);
  st->typed_refused = 0;
  char name_text[32];
  snprintf(name_text, sizeof name_text, "qn_%lu", ++c->names);
  PGresult *d = NULL;
  int outside = PQtransactionStatus(c->pg) == PQTRANS_IDLE;
  ErrorHeader *scratch = outside ? CreateErrorHeader(c->memory, NULL) : NULL;
  SQLRETURN r = prepare_named(c, name_text, st->sql, st->params, types, &d,
                              scratch != NULL ? scratch : error);
  if (scratch != NULL) FreeErrorHeader(scratch);
  if (!SQL_SUCCEEDED(r)) {
    if (!outside) return r;
    /* Outside a transaction a refusal harms nothing: the values go as
     * texts to the types the server inferred (a number compared with a
     * text column, say). */
    st->typed_refused = 1;
    if (st->description != st->plain_description) {
      PQclear(st->description);
      st->description = st->plain_description;
      st->columns = PQnfields(st->description);
    }
    return SQL_SUCCESS;
  }
  remember_type_names(c, d);
  snprintf(st->typed_name, sizeof st->typed_name, "%s", name_text);
  if (st->description != st->plain_description) PQclear(st->description);
  st->description = d;
  st->columns = PQnfields(d);
  *name = st->typed_name;
  return SQL_SUCCESS;
}

static SQLRETURN pg_execute(qn_bstmt *st, Value *const *params, int32_t count,
                            driver_statement *statement, ErrorHeader *error) {
  qn_bconn *c = st->conn;
  if (st->fixed != NULL) return SQL_SUCCESS; /* a catalog result is run when made */
  pg_close(st);
  st->row_count = -1;
  if (count < st->params)
    return qn_pg_post(error, "07002", 0, "the statement has %d parameters, %d were given",
                      (int)st->params, (int)count);
  SQLRETURN r = qn_pg_ready(c, error);
  if (!SQL_SUCCEEDED(r)) return r;
  mem_handle *scratch = qn_mem_alloc_handle(c->memory);
  if (scratch == NULL) return qn_pg_post(error, "HY001", 0, "Memory allocation error");
  size_t n = st->params > 0 ? (size_t)st->params : 1;
  Oid *types = qn_mem_alloc(scratch, sizeof(Oid) * n);
  char **values = qn_mem_alloc(scratch, sizeof(char *) * n);
  int *lengths = qn_mem_alloc(scratch, sizeof(int) * n);
  int *formats = qn_mem_alloc(scratch, sizeof(int) * n);
  if (types == NULL || values == NULL || lengths == NULL || formats == NULL) {
    qn_mem_release_handle(scratch);
    return qn_pg_post(error, "HY001", 0, "Memory allocation error");
  }
  const char *name = st->name;
  r = statement_for(st, types, choose_types(st, params, types), &name, error);
  if (SQL_SUCCEEDED(r) && name == st->name && st->params > 0)
    memcpy(types, st->param_types, sizeof(Oid) * (size_t)st->params);
  for (int32_t i = 0; SQL_SUCCEEDED(r) && i < st->params; i++)
    r = qn_pg_param_data(params[i], types[i], scratch, i + 1, &values[i], &lengths[i], &formats[i],
                         error);
  if (SQL_SUCCEEDED(r) && !c->autocommit && PQtransactionStatus(c->pg) == PQTRANS_IDLE)
    r = run_command(c, "BEGIN", error);
  if (!SQL_SUCCEEDED(r)) {
    qn_mem_release_handle(scratch);
    return r;
  }
  c->stopped = 0;
  __atomic_store_n(&c->interrupted, 0, __ATOMIC_SEQ_CST);
  st->in_block = PQtransactionStatus(c->pg) == PQTRANS_INTRANS;
  int sent = PQsendQueryPrepared(c->pg, name, st->params, (const char *const *)values, lengths,
                                 formats, 0);
  qn_mem_release_handle(scratch);
  if (!sent) return qn_pg_post_result(c, NULL, error);
  PQsetSingleRowMode(c->pg);
  st->streaming = 1;
  c->streaming = st;
  r = advance(st, statement, error);
  if (st->changes_schema && (r == SQL_NO_DATA || SQL_SUCCEEDED(r))) forget_cached(c);
  return r == SQL_NO_DATA ? SQL_SUCCESS : r;
}

/* Sets sent before their answers are read: small enough that neither side's
 * socket buffer fills while the other is not reading. */
#define QN_PG_PIPELINE_WINDOW 1024

/* Posts the error a set's answer carries, as that set's row. */
static void post_set(qn_bconn *c, const PGresult *r, const char *state, const char *text,
                     int32_t row, ErrorHeader *error) {
  if (state != NULL)
    qn_pg_post(error, state, 0, "%s", text);
  else
    qn_pg_post_result(c, r, error);
  if (error->last_record != NULL) error->last_record->row_number = row;
}

/* The answer of one set sent in the pipeline: its result and the end of its
 * results, then, when a sync point was sent after it (synced), that. */
static SQLRETURN read_set(qn_bstmt *st, int32_t row, int synced, SQLLEN *changed,
                          driver_statement *statement, ErrorHeader *error) {
  qn_bconn *c = st->conn;
  SQLRETURN rc = SQL_SUCCESS;
  int ends = 0;
  for (;;) {
    PGresult *r = wait_result(c, statement);
    if (r == NULL) {
      /* The end of the set's results (a sync point follows when synced).
       * More than one end in a row means the answers stopped coming. */
      if (PQstatus(c->pg) == CONNECTION_BAD || ++ends > 1) {
        c->lost = 1;
        post_set(c, NULL, ends > 1 ? "08S01" : NULL, "Communication link failure", row, error);
        return SQL_ERROR;
      }
      if (!synced) return rc;
      continue;
    }
    ends = 0;
    ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_PIPELINE_SYNC) {
      PQclear(r);
      return rc;
    }
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
      SQLLEN n = changed_rows(r);
      if (n >= 0) *changed = (*changed > 0 ? *changed : 0) + n;
    } else if (status == PGRES_PIPELINE_ABORTED) {
      /* inside a transaction block, after a set that failed: what the
       * server answers a statement sent then */
      post_set(c, r, "25P02",
               "current transaction is aborted, commands ignored until end of transaction block",
               row, error);
      rc = SQL_ERROR;
    } else {
      post_set(c, r, NULL, NULL, row, error);
      rc = SQL_ERROR;
    }
    PQclear(r);
  }
}

/* The sync point that ends a window of sets sent without their own. */
static SQLRETURN read_sync(qn_bconn *c, driver_statement *statement, ErrorHeader *error) {
  for (int ends = 0;;) {
    PGresult *r = wait_result(c, statement);
    if (r == NULL) {
      if (PQstatus(c->pg) == CONNECTION_BAD || ++ends > 1) {
        c->lost = 1;
        return qn_pg_post(error, "08S01", 0, "Communication link failure");
      }
      continue;
    }
    int sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (sync) return SQL_SUCCESS;
  }
}

/* ---- sets of an INSERT as statements of many rows ------------------------ */

static const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
  return p;
}

static const char *skip_word(const char *p, const char *word) {
  size_t n = strlen(word);
  if (strncasecmp(p, word, n) != 0 || ident_char((unsigned char)p[n])) return NULL;
  return p + n;
}

/* Past a name of the target, quoted or not, schema-qualified or not. */
static const char *skip_name(const char *p, const char **start, const char **end) {
  *start = p;
  while (*p && *p != ' ' && *p != '(' && *p != '\t' && *p != '\n') {
    if (*p == '"') {
      for (p++; *p && !(*p == '"' && p[1] != '"'); p += *p == '"' ? 2 : 1) {
      }
      if (*p != '"') return NULL;
    }
    p++;
  }
  *end = p;
  return p > *start ? p : NULL;
}

/* Whether the numbered text is INSERT INTO name [(columns)] VALUES (
 * markers ) and nothing else; *values receives where the VALUES list's
 * parenthesis is and the target's text is copied into target. */
static int insert_of_markers(const char *sql, const char **values, char *target, size_t size) {
  const char *p = skip_word(skip_blanks(sql), "INSERT");
  if (p == NULL || (p = skip_word(skip_blanks(p), "INTO")) == NULL) return 0;
  const char *start, *end;
  if ((p = skip_name(skip_blanks(p), &start, &end)) == NULL) return 0;
  if ((size_t)(end - start) >= size) return 0;
  memcpy(target, start, (size_t)(end - start));
  target[end - start] = '\0';
  p = skip_blanks(p);
  if (*p == '(') { /* the column list: names only */
    for (p++; *p && *p != ')'; p++)
      if (*p == '"')
        for (p++; *p && !(*p == '"' && p[1] != '"'); p += *p == '"' ? 2 : 1) {
        }
    if (*p != ')') return 0;
    p = skip_blanks(p + 1);
  }
  if ((p = skip_word(p, "VALUES")) == NULL) return 0;
  p = skip_blanks(p);
  if (*p != '(') return 0;
  *values = p;
  for (p++;;) {
    p = skip_blanks(p);
    if (*p != '$' || !isdigit((unsigned char)p[1])) return 0;
    for (p++; isdigit((unsigned char)*p); p++) {
    }
    if (p[0] == ':' && p[1] == ':')
      for (p += 2; ident_char((unsigned char)*p); p++) {
      }
    p = skip_blanks(p);
    if (*p == ')') break;
    if (*p != ',') return 0;
    p++;
  }
  p = skip_blanks(p + 1);
  return *p == '\0';
}

/* Whether the statement's sets may go as statements of many rows: the
 * INSERT form above, into a table (not a view) without rules and without
 * statement-level INSERT triggers, which would fire once for many rows.
 * Read from pg_catalog once per statement (the connection free). */
static int may_merge(qn_bstmt *st) {
  if (st->merge != 0) return st->merge > 0;
  st->merge = -1;
  char target[256];
  const char *values = NULL;
  if (st->params < 1 || st->params > QN_PG_MERGE_PARAMS / 2 ||
      !insert_of_markers(st->sql, &values, target, sizeof target))
    return 0;
  const char *args[1] = {target};
  PGresult *r = PQexecParams(st->conn->pg,
                             "SELECT c.relkind IN ('r', 'p') AND NOT c.relhasrules AND NOT EXISTS "
                             "(SELECT 1 FROM pg_catalog.pg_trigger t WHERE t.tgrelid = c.oid AND "
                             "NOT t.tgisinternal AND (t.tgtype & 1) = 0 AND (t.tgtype & 4) <> 0) "
                             "FROM pg_catalog.pg_class c WHERE c.oid = to_regclass($1)",
                             1, NULL, args, NULL, NULL, 0);
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't')
    st->merge = 1;
  PQclear(r);
  return st->merge > 0;
}

/* The statement of rows rows for the types (prepared once while they stay
 * the same; the connection free): the VALUES list written rows times, each
 * copy's markers numbered after the one before's. Null when it cannot be
 * made (posted); the sets then go one by one. */
static const char *multi_statement(qn_bstmt *st, const Oid *types, int32_t rows,
                                   ErrorHeader *error) {
  qn_bconn *c = st->conn;
  size_t n = (size_t)st->params;
  if (st->multi_name[0] && st->multi_rows == rows &&
      memcmp(st->multi_types, types, sizeof(Oid) * n) == 0)
    return st->multi_name;
  queue_release(c, st->multi_name);
  st->multi_name[0] = '\0';
  (void)error;
  char target[256];
  const char *values = NULL;
  if (!insert_of_markers(st->sql, &values, target, sizeof target)) return NULL;
  size_t list = strlen(values), head = (size_t)(values - st->sql);
  size_t room = head + (size_t)rows * (list + 1 + n * 8) + 1;
  char *text = qn_mem_alloc(c->memory, room);
  Oid *all = qn_mem_alloc(c->memory, sizeof(Oid) * n * (size_t)rows);
  if (st->multi_types == NULL) st->multi_types = qn_mem_alloc(c->memory, sizeof(Oid) * n);
  if (text == NULL || all == NULL || st->multi_types == NULL) {
    if (text) qn_mem_free(c->memory, text);
    if (all) qn_mem_free(c->memory, all);
    return NULL; /* the sets go one by one */
  }
  memcpy(text, st->sql, head);
  size_t o = head;
  for (int32_t r = 0; r < rows; r++) {
    if (r > 0) text[o++] = ',';
    for (const char *p = values; *p;) {
      if (*p == '$' && isdigit((unsigned char)p[1])) {
        long k = strtol(p + 1, (char **)&p, 10);
        o += (size_t)snprintf(text + o, room - o, "$%ld", (long)r * (long)n + k);
      } else {
        text[o++] = *p++;
      }
    }
    memcpy(all + (size_t)r * n, types, sizeof(Oid) * n);
  }
  text[o] = '\0';
  char name[32];
  snprintf(name, sizeof name, "qn_%lu", ++c->names);
  PGresult *d = NULL;
  /* Inside the transaction block a refused prepare would abort it: the
   * prepare runs under a savepoint, and a refusal only sends the sets one by
   * one (what refused is not posted: it is not the sets'). */
  ErrorHeader *scratch = CreateErrorHeader(c->memory, NULL);
  SQLRETURN rc = scratch ? run_command(c, "SAVEPOINT qn_merge", scratch) : SQL_ERROR;
  if (SQL_SUCCEEDED(rc))
    rc = prepare_named(c, name, text, (int32_t)(n * (size_t)rows), all, &d, scratch);
  if (scratch != NULL && !c->lost)
    (void)run_command(c,
                      SQL_SUCCEEDED(rc)
                          ? "RELEASE SAVEPOINT qn_merge"
                          : "ROLLBACK TO SAVEPOINT qn_merge; RELEASE SAVEPOINT qn_merge",
                      scratch);
  if (scratch) FreeErrorHeader(scratch);
  qn_mem_free(c->memory, text);
  qn_mem_free(c->memory, all);
  if (!SQL_SUCCEEDED(rc)) {
    if (d) PQclear(d);
    st->merge = -1; /* the sets go one by one from now on */
    return NULL;
  }
  PQclear(d);
  snprintf(st->multi_name, sizeof st->multi_name, "%s", name);
  st->multi_rows = rows;
  memcpy(st->multi_types, types, sizeof(Oid) * n);
  return st->multi_name;
}

static SQLRETURN pg_execute_batch(qn_bstmt *st, Value *const *params, int32_t sets, int32_t count,
                                  const int32_t *row_numbers, SQLRETURN *status, SQLLEN *changed,
                                  driver_statement *statement, ErrorHeader *error) {
  qn_bconn *c = st->conn;
  *changed = -1;
  for (int32_t i = 0; i < sets; i++) status[i] = SQL_ERROR;
  if (st->fixed != NULL || count < st->params)
    return qn_pg_post(error, "07002", 0, "the statement has %d parameters, %d were given",
                      (int)st->params, (int)count);
  pg_close(st);
  st->row_count = -1;
  SQLRETURN r = qn_pg_ready(c, error);
  if (!SQL_SUCCEEDED(r)) return r;
  size_t n = st->params > 0 ? (size_t)st->params : 1;
  mem_handle *scratch = qn_mem_alloc_handle(c->memory);
  Oid *types = scratch ? qn_mem_alloc(scratch, sizeof(Oid) * n) : NULL;
  Oid *own = scratch ? qn_mem_alloc(scratch, sizeof(Oid) * n) : NULL;
  char **values = scratch ? qn_mem_alloc(scratch, sizeof(char *) * n) : NULL;
  int *lengths = scratch ? qn_mem_alloc(scratch, sizeof(int) * n) : NULL;
  int *formats = scratch ? qn_mem_alloc(scratch, sizeof(int) * n) : NULL;
  if (own == NULL || values == NULL || lengths == NULL || formats == NULL) {
    if (scratch) qn_mem_release_handle(scratch);
    return qn_pg_post(error, "HY001", 0, "Memory allocation error");
  }
  if (!c->autocommit && PQtransactionStatus(c->pg) == PQTRANS_IDLE)
    r = run_command(c, "BEGIN", error);
  c->stopped = 0;
  __atomic_store_n(&c->interrupted, 0, __ATOMIC_SEQ_CST);
  /* With autocommit on, each set is a statement of its own: a sync point
   * after each ends its implicit transaction, so a failing set leaves the
   * others standing. Inside a transaction block one sync point per window
   * does: a failure there aborts the block for every set after it, as it
   * would one set at a time. */
  int own_sync = PQtransactionStatus(c->pg) != PQTRANS_INTRANS;
  /* Inside a transaction block the sets of an INSERT of markers into a plain
   * table go as statements of many rows: what one set at a time would
   * store, with one statement run for many sets (a failure then fails every
   * set of its statement; the block is lost either way). */
  int32_t rows = 0;
  if (!own_sync && SQL_SUCCEEDED(r) && sets > 1) {
    /* one size for every batch of the statement: its merged form is
     * prepared once */
    rows = st->params > 0 ? QN_PG_MERGE_PARAMS / st->params : 0;
    if (rows > QN_PG_MERGE_ROWS) rows = QN_PG_MERGE_ROWS;
    if (rows < 2 || rows > sets || !may_merge(st)) rows = 0;
  }
  size_t wide = rows > 0 ? (size_t)rows * n : n;
  char **many_values = qn_mem_alloc(scratch, sizeof(char *) * wide);
  int *many_lengths = qn_mem_alloc(scratch, sizeof(int) * wide);
  int *many_formats = qn_mem_alloc(scratch, sizeof(int) * wide);
  /* What the window before the one being sent holds, read once this one is
   * on its way (the server works on one window while the next is converted
   * and sent): statements, each a run of members (the sets it carries). */
  typedef struct sent_statement {
    int32_t first, count;
  } sent_statement;
  sent_statement *entries =
      qn_mem_alloc(scratch, sizeof(sent_statement) * 2 * QN_PG_PIPELINE_WINDOW);
  int32_t *members = qn_mem_alloc(scratch, sizeof(int32_t) * 2 * QN_PG_PIPELINE_WINDOW);
  if (many_values == NULL || many_lengths == NULL || many_formats == NULL || entries == NULL ||
      members == NULL)
    r = qn_pg_post(error, "HY001", 0, "Memory allocation error");
  int32_t next = 0;
  while (SQL_SUCCEEDED(r) && next < sets) {
    /* A run of sets with the same parameter types: the statement for the
     * next set's types (prepared, when it must be, while no pipeline is
     * open); the run ends before a set that wants other ones. */
    const char *name = st->name;
    int differs = choose_types(st, params + (size_t)next * (size_t)count, types);
    r = statement_for(st, types, differs, &name, error);
    if (!SQL_SUCCEEDED(r)) break;
    if (name == st->name && st->params > 0)
      memcpy(types, st->param_types, sizeof(Oid) * (size_t)st->params);
    int32_t run_rows = rows;
    const char *multi = NULL;
    if (run_rows > 0) {
      multi = multi_statement(st, types, run_rows, error);
      if (multi == NULL) run_rows = 0; /* the sets go one by one */
      if (c->lost) {
        r = qn_pg_post_result(c, NULL, error);
        break;
      }
    }
    if (!PQenterPipelineMode(c->pg)) {
      r = qn_pg_post_result(c, NULL, error);
      break;
    }
    sent_statement *earlier = entries, *current = entries + QN_PG_PIPELINE_WINDOW;
    int32_t *earlier_members = members, *current_members = members + QN_PG_PIPELINE_WINDOW;
    int32_t earlier_count = 0;
    int run_ends = 0;
    while (!run_ends || earlier_count > 0) {
      int32_t sent_count = 0, member_count = 0, gathered = 0;
      mem_handle *window = run_ends ? NULL : qn_mem_alloc_handle(scratch);
      if (!run_ends && window == NULL) {
        r = qn_pg_post(error, "HY001", 0, "Memory allocation error");
        run_ends = 1;
      }
      while (window != NULL && next < sets && member_count < QN_PG_PIPELINE_WINDOW) {
        Value *const *set = params + (size_t)next * (size_t)count;
        int d = choose_types(st, set, own);
        const Oid *want = name == st->name ? st->param_types : st->typed_types;
        if (st->params > 0 && (d != differs || (d && memcmp(own, want, sizeof(Oid) * n) != 0))) {
          run_ends = 1;
          break;
        }
        /* A merged statement's sets gather their values side by side. */
        size_t at = run_rows > 0 ? (size_t)gathered * n : 0;
        char **v_out = run_rows > 0 ? many_values + at : values;
        int *l_out = run_rows > 0 ? many_lengths + at : lengths;
        int *f_out = run_rows > 0 ? many_formats + at : formats;
        SQLRETURN v = SQL_SUCCESS;
        for (int32_t p = 0; SQL_SUCCEEDED(v) && p < st->params; p++)
          v = qn_pg_param_data(set[p], types[p], window, p + 1, &v_out[p], &l_out[p], &f_out[p],
                               error);
        if (!SQL_SUCCEEDED(v)) {
          if (error->last_record != NULL) error->last_record->row_number = row_numbers[next];
          next++;
          continue; /* not sent: its status stays an error */
        }
        current_members[member_count++] = next++;
        int ok = 1;
        if (run_rows == 0) {
          ok = PQsendQueryPrepared(c->pg, name, st->params, (const char *const *)values, lengths,
                                   formats, 0) &&
               (!own_sync || PQpipelineSync(c->pg));
          current[sent_count++] = (sent_statement){member_count - 1, 1};
        } else if (++gathered == run_rows) {
          ok = PQsendQueryPrepared(c->pg, multi, (int)(n * (size_t)run_rows),
                                   (const char *const *)many_values, many_lengths, many_formats, 0);
          current[sent_count++] = (sent_statement){member_count - run_rows, run_rows};
          gathered = 0;
        }
        if (!ok) {
          r = qn_pg_post_result(c, NULL, error);
          run_ends = 1;
          gathered = 0;
          break;
        }
      }
      /* Sets gathered short of a whole merged statement go one by one. */
      for (int32_t k = 0; k < gathered && SQL_SUCCEEDED(r); k++) {
        if (!PQsendQueryPrepared(c->pg, name, st->params,
                                 (const char *const *)(many_values + (size_t)k * n),
                                 many_lengths + (size_t)k * n, many_formats + (size_t)k * n, 0)) {
          r = qn_pg_post_result(c, NULL, error);
          run_ends = 1;
          break;
        }
        current[sent_count++] = (sent_statement){member_count - gathered + k, 1};
      }
      if (next >= sets) run_ends = 1;
      if (window != NULL) qn_mem_release_handle(window);
      if (sent_count > 0 && !own_sync && !PQpipelineSync(c->pg))
        r = qn_pg_post_result(c, NULL, error);
      PQflush(c->pg);
      /* The earlier window's answers, while the server works on this one. */
      for (int32_t i = 0; i < earlier_count && !c->lost; i++) {
        const sent_statement *e = &earlier[i];
        SQLRETURN got = read_set(st, row_numbers[earlier_members[e->first]], own_sync, changed,
                                 statement, error);
        for (int32_t k = 0; k < e->count; k++) status[earlier_members[e->first + k]] = got;
      }
      if (earlier_count > 0 && !own_sync && !c->lost &&
          !SQL_SUCCEEDED(read_sync(c, statement, error)))
        r = SQL_ERROR;
      if (c->lost) {
        r = SQL_ERROR;
        break;
      }
      sent_statement *t = earlier;
      earlier = current;
      current = t;
      int32_t *tm = earlier_members;
      earlier_members = current_members;
      current_members = tm;
      earlier_count = sent_count;
      if (c->stopped) run_ends = 1; /* the deadline or a cancel: what is in flight is read */
    }
    if (!c->lost) PQexitPipelineMode(c->pg);
    if (c->stopped) r = SQL_ERROR;
  }
  qn_mem_release_handle(scratch);
  return SQL_SUCCEEDED(r) ? SQL_SUCCESS : SQL_ERROR;
}

static SQLRETURN pg_fetch(qn_bstmt *st, mem_handle *memory, Value **row,
                          driver_statement *statement, ErrorHeader *error) {
  qn_bconn *c = st->conn;
  if (st->fixed != NULL) { /* a catalog result */
    if (st->row_cursor >= st->row_total) return SQL_NO_DATA;
    if (qn_catalog_row_values(st->fixed, st->columns, st->rows[st->row_cursor++], memory, row) != 0)
      return qn_pg_post(error, "HY001", 0, "Memory allocation error");
    return SQL_SUCCESS;
  }
  if (st->current != NULL && st->row_next >= PQntuples(st->current)) {
    PQclear(st->current);
    st->current = NULL;
  }
  if (st->current == NULL) {
    SQLRETURN r = advance(st, statement, error);
    if (r != SQL_SUCCESS) return r;
  }
  if (PQnfields(st->current) != st->columns)
    return qn_pg_post(error, "HY000", 0, "the result's columns changed while its rows were read");
  for (int32_t i = 0; i < st->columns; i++) {
    SQLRETURN r = qn_pg_cell_value(c, st->current, st->row_next, i, memory, &row[i], error);
    if (!SQL_SUCCEEDED(r)) return r;
  }
  st->row_next++;
  return SQL_SUCCESS;
}

static SQLLEN pg_row_count(qn_bstmt *st) { return st->row_count; }

/* The ODBC layer is done with the statement. One prepared from a text it
 * kept (not a catalog result, not DDL) stays prepared on the server, its
 * rows closed, in the connection's cache; the least recently released one
 * makes room. */
static void pg_finalize(qn_bstmt *st) {
  if (st == NULL) return;
  qn_bconn *c = st->conn;
  pg_close(st);
  unlink_open(c, st);
  if (st->text == NULL || st->fixed != NULL || st->name[0] == '\0' || c->lost) {
    release_stmt(st);
    return;
  }
  if (c->cached_count == QN_PG_CACHE_SIZE) {
    release_stmt(c->cached[0]);
    memmove(&c->cached[0], &c->cached[1], sizeof(qn_bstmt *) * (QN_PG_CACHE_SIZE - 1));
    c->cached_count--;
  }
  c->cached[c->cached_count++] = st;
}

static void release_stmt(qn_bstmt *st) {
  qn_bconn *c = st->conn;
  queue_release(c, st->name);
  queue_release(c, st->typed_name);
  queue_release(c, st->multi_name);
  if (st->multi_types) qn_mem_free(c->memory, st->multi_types);
  if (st->description && st->description != st->plain_description) PQclear(st->description);
  if (st->plain_description) PQclear(st->plain_description);
  if (st->parked) qn_mem_free(c->memory, st->parked);
  if (st->param_types) qn_mem_free(c->memory, st->param_types);
  if (st->typed_types) qn_mem_free(c->memory, st->typed_types);
  if (st->sql) qn_mem_free(c->memory, st->sql);
  if (st->text) qn_mem_free(c->memory, st->text);
  if (st->memory) qn_mem_release_handle(st->memory);
  qn_mem_free(c->memory, st);
}

/* PostgreSQL's name, the server's version and its word for a schema. */
static const char *pg_info_text(qn_bconn *c, SQLUSMALLINT info, char *buffer, size_t size) {
  if (info == SQL_DBMS_NAME) return "PostgreSQL";
  if (info == SQL_SCHEMA_TERM) return "schema";
  if (info != SQL_DBMS_VER) return NULL;
  int v = PQserverVersion(c->pg); /* 150018 for 15.18; 90624 for 9.6.24 */
  if (v >= 100000)
    snprintf(buffer, size, "%02d.%02d.%04d", v / 10000, 0, v % 10000);
  else
    snprintf(buffer, size, "%02d.%02d.%04d", v / 10000, v / 100 % 100, v % 100);
  return buffer;
}

/* A lifted integer literal keeps the type PostgreSQL gives the literal
 * (int4); a text literal stays untyped, as a quoted literal is, and takes
 * its type from where it stands. */
static const char *pg_lifted_cast(const Value *literal) {
  return literal->value_type == VT_INTEGER ? "::int4" : NULL;
}

/* The dialect's refusals (postgresql_dialect.h). */
static void pg_print_refused(int code, const char **sqlstate, const char **message) {
  if (code == QN_PG_PRINT_UNSUPPORTED) {
    *sqlstate = "0A000";
    *message =
        "A scalar function PostgreSQL has no equal for takes only literal arguments "
        "here: the driver computes it before the statement is sent";
  } else if (code == QN_PG_PRINT_EVALUATION_FAILED) {
    *sqlstate = "22000";
    *message = "A scalar function on literal arguments failed when the driver computed it";
  }
}

const qn_backend qn_postgresql_backend = {
    .name = "postgresql",
    .connect = pg_connect,
    .disconnect = pg_disconnect,
    .set_autocommit = pg_set_autocommit,
    .end_transaction = pg_end_transaction,
    .isolation = pg_isolation,
    .set_isolation = pg_set_isolation,
    .outer_joins = pg_outer_joins,
    .prepare = pg_prepare,
    .param_count = pg_param_count,
    .column_count = pg_column_count,
    .describe = pg_describe,
    .execute = pg_execute,
    .execute_batch = pg_execute_batch,
    .fetch = pg_fetch,
    .row_count = pg_row_count,
    .close = pg_close,
    .finalize = pg_finalize,
    .interrupt = pg_interrupt,
    .catalog = qn_pg_catalog,
    .prepare_tree = NULL,
    .dialect = qn_pg_dialect,
    .escapes = &qn_pg_escapes,
    .print_refused = pg_print_refused,
    .lifted_cast = pg_lifted_cast,
    .info_text = pg_info_text,
    .writes_function = qn_pg_writes_function,
};
