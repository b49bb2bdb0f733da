/* The translation of ODBC escapes in a statement that goes on as its text
 * (driver/sql/escapes.c, compiled into this program), with and without a
 * back end's hooks: the function names and date, time and timestamp
 * literal forms the hooks give, the defaults, nesting, what is left alone
 * inside strings, names and comments, the markers counted, and the
 * escapes refused with their state and position. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "sql/sql.h"

static int failures;
static char posted_state[6];
static char posted_message[256];

#define CHECK(cond, text)                                                                          \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      fprintf(stderr, "%s:%d: check failed: %s\n  text: %s\n", __FILE__, __LINE__, #cond, (text)); \
      failures++;                                                                                  \
    }                                                                                              \
  } while (0)

/* The driver's qs_post (handles.c), kept here: the record is remembered. */
SQLRETURN qs_post(ErrorHeader *error, const char *sqlstate, const char *format, ...) {
  (void)error;
  snprintf(posted_state, sizeof posted_state, "%s", sqlstate);
  va_list ap;
  va_start(ap, format);
  vsnprintf(posted_message, sizeof posted_message, format, ap);
  va_end(ap);
  return SQL_ERROR;
}

/* A back end's hooks, as a SQLite one would set them: upper() for UCASE,
 * plain quoted dates, datetime() around a timestamp. */
static const char *sqlite_name(const char *name, void *user) {
  ++*(int *)user;
  return strcmp(name, "UCASE") == 0 ? "upper" : strcmp(name, "LCASE") == 0 ? "lower" : NULL;
}

static void sqlite_literal(int kind, const char **before, const char **after, void *user) {
  (void)user;
  if (kind == 's') {
    *before = "datetime(";
    *after = ")";
  } else {
    *before = NULL;
  }
}

static int asked;
static const qs_escape_hooks hooks = {sqlite_name, sqlite_literal, &asked};
static const qs_escape_hooks names_only = {sqlite_name, NULL, &asked};

int main(void) {
  static const struct {
    const qs_escape_hooks *hooks;
    const char *text, *translated;
    int params;
  } cases[] = {
      {NULL, "SELECT {fn UCASE(b)} FROM t LIMIT ?", "SELECT UCASE(b) FROM t LIMIT ?", 1},
      {&hooks, "SELECT {fn UCASE(b)} FROM t LIMIT ?", "SELECT upper(b) FROM t LIMIT ?", 1},
      {&hooks, "SELECT {fn ucase({fn LCase(b)})}, {fn ABS(-1)}", "SELECT upper(lower(b)), ABS(-1)",
       0},
      {&hooks, "SELECT {fn  UCASE (b) }", "SELECT upper (b) ", 0},
      {NULL, "SELECT {d '2024-01-02'}, {t '10:00:00'}, {ts '2024-01-02 03:04:05'}",
       "SELECT DATE '2024-01-02', TIME '10:00:00', TIMESTAMP '2024-01-02 03:04:05'", 0},
      {&hooks, "SELECT {d '2024-01-02'}, {t '10:00:00'}, {ts '2024-01-02 03:04:05'}",
       "SELECT '2024-01-02', '10:00:00', datetime('2024-01-02 03:04:05')", 0},
      {&names_only, "SELECT {D'2024-01-02'}", "SELECT DATE '2024-01-02'", 0},
      {NULL, "SELECT a FROM {oj t LEFT OUTER JOIN u ON t.a = u.a} PRAGMA",
       "SELECT a FROM t LEFT OUTER JOIN u ON t.a = u.a PRAGMA", 0},
      {NULL, "SELECT a WHERE b LIKE 'x\\_' {escape '\\'}",
       "SELECT a WHERE b LIKE 'x\\_' ESCAPE '\\'", 0},
      {NULL, "SELECT {INTERVAL '1' DAY}", "SELECT INTERVAL '1' DAY", 0},
      /* left alone: strings, names of every quoting, comments */
      {&hooks, "SELECT '{fn UCASE(x)} ?', \"{d\", `{t`, [{ts] -- {fn x} ?\n, ?",
       "SELECT '{fn UCASE(x)} ?', \"{d\", `{t`, [{ts] -- {fn x} ?\n, ?", 1},
      {&hooks, "SELECT /* {call p} ? */ 'it''s {fn' ?", "SELECT /* {call p} ? */ 'it''s {fn' ?", 1},
      {NULL, "SELECT ?, ?, {fn CONCAT(?, 'x?')}", "SELECT ?, ?, CONCAT(?, 'x?')", 3},
      {NULL, "PRAGMA x = 1", "PRAGMA x = 1", 0},
      {NULL, "", "", 0},
  };
  mem_handle *memory = qn_mem_alloc_handle(NULL);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    int32_t params = -1;
    char *out = qs_translate_escapes(cases[i].text, cases[i].hooks, memory, NULL, &params);
    CHECK(out != NULL, cases[i].text);
    if (out == NULL) continue;
    if (strcmp(out, cases[i].translated) != 0) fprintf(stderr, "  gave [%s]\n", out);
    CHECK(strcmp(out, cases[i].translated) == 0, cases[i].text);
    CHECK(params == cases[i].params, cases[i].text);
  }
  CHECK(asked > 0, "the function-name hook is asked");
  static const struct {
    const char *text, *state;
    int position;
  } refused[] = {
      {"{call p(1)}", "HYC00", 0},
      {"{?= call f(?)}", "HYC00", 0},
      {"SELECT {fn UCASE({call p})}", "HYC00", 0},
      {"SELECT {fn UCASE(b) FROM t", "42000", 8},
      {"SELECT {fn }", "42000", 12},
      {"SELECT {x 1}", "42000", 9},
      {"SELECT {d 2024}", "42000", 11},
      {"SELECT {d '2024-01-02' x}", "42000", 24},
  };
  for (size_t i = 0; i < sizeof refused / sizeof refused[0]; i++) {
    int32_t params = -1;
    posted_state[0] = '\0';
    char *out = qs_translate_escapes(refused[i].text, &hooks, memory, NULL, &params);
    CHECK(out == NULL && strcmp(posted_state, refused[i].state) == 0, refused[i].text);
    if (refused[i].position > 0) {
      char where[32];
      snprintf(where, sizeof where, "position %d:", refused[i].position);
      if (strstr(posted_message, where) == NULL) fprintf(stderr, "  posted %s\n", posted_message);
      CHECK(strstr(posted_message, where) != NULL, refused[i].text);
    }
  }
  /* Nesting is bounded by the parser's depth limit. */
  static char deep[64 * 1024];
  size_t n = 0;
  n += (size_t)snprintf(deep + n, sizeof deep - n, "SELECT ");
  for (int i = 0; i < 2 * QS_MAX_DEPTH; i++)
    n += (size_t)snprintf(deep + n, sizeof deep - n, "{fn ABS(");
  int32_t params = -1;
  CHECK(qs_translate_escapes(deep, NULL, memory, NULL, &params) == NULL &&
            strcmp(posted_state, "42000") == 0 && strstr(posted_message, "nested") != NULL,
        "2000 nested {fn");
  qn_mem_release_handle(memory);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
