/*
 * The ODBC escapes of a statement that goes on as its text (a back end's
 * own syntax, which the grammar does not read): each escape is replaced by
 * the text the back end runs, everything else is kept byte for byte.
 *
 *   {fn name(args)}      name(args), the name as the back end's hook gives it
 *   {d '...'}            DATE '...'      (the hook's texts around the quotes)
 *   {t '...'}            TIME '...'
 *   {ts '...'}           TIMESTAMP '...'
 *   {oj join}            join
 *   {escape 'c'}         ESCAPE 'c'
 *   {INTERVAL ...}       INTERVAL ...
 *   {call ...}, {?= call ...}   refused: HYC00
 *
 * Escapes nest ({fn UCASE({fn LTRIM(x)})}), as deep as QS_MAX_DEPTH; none is
 * read inside a 'string', a "name", a `name` or [name], or a comment. The ?
 * markers outside those are counted for SQLNumParams.
 */
#include <ctype.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "sql/sql.h"

typedef struct translator {
  const char *src;
  const qs_escape_hooks *hooks;
  mem_handle *memory;
  char *out;
  size_t used, size;
  int32_t params;
  int depth;
  jmp_buf fail;
  const char *state;
  char why[160];
} translator;

static void fail(translator *t, const char *state, size_t at, const char *why) {
  t->state = state;
  if (strcmp(state, "42000") == 0)
    snprintf(t->why, sizeof t->why, "Syntax error at position %d: %s", (int)at + 1, why);
  else
    snprintf(t->why, sizeof t->why, "%s", why);
  longjmp(t->fail, 1);
}

static void put(translator *t, const char *text, size_t n) {
  if (t->used + n + 1 > t->size) {
    size_t grown = (t->used + n + 1) * 2;
    char *bigger = qn_mem_alloc(t->memory, grown);
    if (bigger == NULL) fail(t, "HY001", 0, "Memory allocation error");
    if (t->out != NULL) {
      memcpy(bigger, t->out, t->used);
      qn_mem_free(t->memory, t->out);
    }
    t->out = bigger;
    t->size = grown;
  }
  memcpy(t->out + t->used, text, n);
  t->used += n;
  t->out[t->used] = '\0';
}

static void put_text(translator *t, const char *text) {
  if (text != NULL) put(t, text, strlen(text));
}

/* Copies a quoted run (a string, a delimited name) from i, its opening
 * character, through the closing one (a doubled closing character stays
 * inside); an unterminated one runs to the end. Returns the index past it. */
static size_t quoted(translator *t, size_t i, char close) {
  const char *s = t->src;
  size_t j = i + 1;
  for (;;) {
    if (s[j] == '\0') break;
    if (s[j] == close) {
      if (close != ']' && s[j + 1] == close) {
        j += 2;
        continue;
      }
      j++;
      break;
    }
    j++;
  }
  put(t, s + i, j - i);
  return j;
}

static size_t blanks(const char *s, size_t i) {
  while (s[i] != '\0' && isspace((unsigned char)s[i])) i++;
  return i;
}

static size_t text_until(translator *t, size_t i, int inside, size_t open);

/* One escape, from its "{": writes its translation and returns the index
 * past its "}". */
static size_t escape(translator *t, size_t open) {
  const char *s = t->src;
  size_t i = blanks(s, open + 1);
  if (s[i] == '?') fail(t, "HYC00", open, ""); /* {?= call ...} */
  char word[16];
  size_t k = 0, start = i;
  while (isalpha((unsigned char)s[i])) {
    if (k + 1 < sizeof word) word[k++] = (char)toupper((unsigned char)s[i]);
    i++;
  }
  word[k] = '\0';
  if (i - start >= sizeof word) word[0] = '\0';
  if (++t->depth > QS_MAX_DEPTH) fail(t, "42000", open, "escapes nested too deeply");
  if (strcmp(word, "CALL") == 0) {
    fail(t, "HYC00", open, "");
  } else if (strcmp(word, "FN") == 0) {
    i = blanks(s, i);
    size_t name = i;
    while (isalnum((unsigned char)s[i]) || s[i] == '_') i++;
    if (i == name) fail(t, "42000", name, "function name");
    char upper[64];
    size_t n = i - name < sizeof upper ? i - name : sizeof upper - 1;
    for (size_t c = 0; c < n; c++) upper[c] = (char)toupper((unsigned char)s[name + c]);
    upper[n] = '\0';
    const char *given = NULL;
    if (t->hooks != NULL && t->hooks->function_name != NULL && i - name < sizeof upper)
      given = t->hooks->function_name(upper, t->hooks->user);
    if (given != NULL)
      put_text(t, given);
    else
      put(t, s + name, i - name);
    i = text_until(t, i, 1, open);
  } else if (strcmp(word, "D") == 0 || strcmp(word, "T") == 0 || strcmp(word, "TS") == 0) {
    int kind = word[1] == 'S' ? 's' : word[0] == 'D' ? 'd' : 't';
    const char *before = kind == 'd' ? "DATE " : kind == 't' ? "TIME " : "TIMESTAMP ";
    const char *after = NULL;
    if (t->hooks != NULL && t->hooks->literal_affixes != NULL)
      t->hooks->literal_affixes(kind, &before, &after, t->hooks->user);
    i = blanks(s, i);
    if (s[i] != '\'') fail(t, "42000", i, "quoted date or time");
    put_text(t, before);
    i = quoted(t, i, '\'');
    put_text(t, after);
    i = blanks(s, i);
    if (s[i] != '}') fail(t, "42000", i, "}");
    i++;
  } else if (strcmp(word, "OJ") == 0) {
    i = text_until(t, blanks(s, i), 1, open);
  } else if (strcmp(word, "ESCAPE") == 0) {
    put_text(t, "ESCAPE");
    i = text_until(t, i, 1, open);
  } else if (strcmp(word, "INTERVAL") == 0) {
    put_text(t, "INTERVAL");
    i = text_until(t, i, 1, open);
  } else {
    fail(t, "42000", start, "ODBC escape");
  }
  t->depth--;
  return i;
}

/* Copies text from i, translating escapes, to the end (inside 0) or past
 * the "}" that closes the escape it is in (inside 1), which opened at open. */
static size_t text_until(translator *t, size_t i, int inside, size_t open) {
  const char *s = t->src;
  for (;;) {
    size_t run = i; /* plain bytes are copied in runs */
    while (s[i] != '\0' && strchr("'\"`[-/?{}", s[i]) == NULL) i++;
    put(t, s + run, i - run);
    char c = s[i];
    if (c == '\0') {
      if (inside) fail(t, "42000", open, "unterminated ODBC escape");
      return i;
    }
    if (c == '\'' || c == '"' || c == '`') {
      i = quoted(t, i, c);
    } else if (c == '[') {
      i = quoted(t, i, ']');
    } else if (c == '-' && s[i + 1] == '-') {
      size_t end = i;
      while (s[end] != '\0' && s[end] != '\n') end++;
      put(t, s + i, end - i);
      i = end;
    } else if (c == '/' && s[i + 1] == '*') {
      const char *end = strstr(s + i + 2, "*/");
      size_t stop = end != NULL ? (size_t)(end - s) + 2 : strlen(s);
      put(t, s + i, stop - i);
      i = stop;
    } else if (c == '?') {
      t->params++;
      put(t, "?", 1);
      i++;
    } else if (c == '{') {
      i = escape(t, i);
    } else if (c == '}' && inside) {
      return i + 1;
    } else {
      put(t, s + i, 1);
      i++;
    }
  }
}

char *qs_translate_escapes(const char *text, const qs_escape_hooks *hooks, mem_handle *memory,
                           ErrorHeader *error, int32_t *params) {
  translator t;
  memset(&t, 0, sizeof t);
  t.src = text;
  t.hooks = hooks;
  t.memory = memory;
  if (setjmp(t.fail) != 0) {
    if (t.out != NULL) qn_mem_free(memory, t.out);
    if (strcmp(t.state, "HYC00") == 0)
      qs_post(error, "HYC00", "Optional feature not implemented: procedure calls ({call ...})");
    else
      qs_post(error, t.state, "%s", t.why);
    return NULL;
  }
  put(&t, "", 0);
  text_until(&t, 0, 0, 0);
  *params = t.params;
  return t.out;
}
