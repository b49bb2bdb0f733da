/*
 * How statements are written for SQLite: the printer's dialect hooks and the
 * escapes of a statement passed on as its text.
 *
 * The library's scalar functions run inside SQLite under the names
 * qnfn_<lower-case name> (qnfn92_<name> for the SQL-92 forms), so every
 * function call is written with that name; dates, times and timestamps are
 * the ISO texts SQLite stores ('2024-01-31'); binaries X'..'; and NUMERIC and
 * DECIMAL columns are declared as "NUMERIC TEXT(p,s)" so the engine keeps
 * the exact text (docs/driver-sqlite.md).
 */
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "sqlite_internal.h"

/* "qnfn_" or "qnfn92_" and the function's name in lower case. */
static const char *engine_name(const char *name, int sql92, char *buffer, size_t size) {
  if (name == NULL) return NULL;
  size_t k = (size_t)snprintf(buffer, size, "%s", sql92 ? "qnfn92_" : "qnfn_");
  for (const char *c = name; *c && k + 1 < size; c++)
    buffer[k++] = (char)tolower((unsigned char)*c);
  buffer[k < size ? k : size - 1] = '\0';
  return buffer;
}

static const char *function_name(int32_t id, char *buffer, size_t size, void *user) {
  (void)user;
  return engine_name(sql92_get_function_name(id), id < 0, buffer, size);
}

static const char *data_type(const node_data_type *type, char *buffer, size_t size, void *user) {
  (void)user;
  /* Long texts, long binaries and truth values by the names the type
   * mapping reads back as those types; SQL-92's LONG VARCHAR, LONG VARBINARY
   * and BIT would come back as other ones (and a BLOB's bytes as text). */
  switch (type->sql_type) {
    case SQL_LONGVARCHAR:
      return " TEXT ";
    case SQL_LONGVARBINARY:
      return " BLOB ";
    case SQL_BIT:
      return " BOOLEAN ";
    default:
      break;
  }
  if (type->sql_type != SQL_NUMERIC && type->sql_type != SQL_DECIMAL) return NULL;
  const char *word = type->sql_type == SQL_NUMERIC ? "NUMERIC" : "DECIMAL";
  const node_precision_scale *ps = (const node_precision_scale *)type->precision_scale;
  if (ps == NULL)
    snprintf(buffer, size, " %s TEXT ", word);
  else if (ps->scale != 0)
    snprintf(buffer, size, " %s TEXT(%ld,%ld) ", word, (long)ps->precision, (long)ps->scale);
  else
    snprintf(buffer, size, " %s TEXT(%ld) ", word, (long)ps->precision);
  return buffer;
}

/* The nodes SQLite reads otherwise than SQL-92 writes them: COMMIT and
 * ROLLBACK without WORK, and the interval keyword of TIMESTAMPADD and
 * TIMESTAMPDIFF (a name in the tree) as the text the registered function
 * takes. */
static int node_hook(const void *node, const qn_print_dialect *d, PrintCallback callback,
                     int mode) {
  const node_header *n = node;
  if (n->kind == NODE_COMMIT) return callback(" COMMIT ", d->user_data);
  if (n->kind == NODE_ROLLBACK) return callback(" ROLLBACK ", d->user_data);
  const node_scalar_function *f = node;
  if (n->kind != NODE_SCALAR_FUNCTION ||
      (f->function_id != QN_FN_TIMESTAMPADD && f->function_id != QN_FN_TIMESTAMPDIFF) ||
      f->arguments == NULL)
    return QN_PRINT_NOT_HANDLED;
  ListNode *item = ListFirst(f->arguments->list);
  const node_column_name *keyword = item ? ListData(item) : NULL;
  if (keyword == NULL || keyword->kind != NODE_COLUMN_NAME || keyword->column == NULL ||
      keyword->column->kind != NODE_IDENTIFIER)
    return QN_PRINT_NOT_HANDLED;
  const char *word = ((const node_identifier *)keyword->column)->text;
  char piece[96];
  snprintf(piece, sizeof piece, " %s( '%.40s'",
           f->function_id == QN_FN_TIMESTAMPADD ? "qnfn_timestampadd" : "qnfn_timestampdiff",
           word ? word : "");
  int rc = callback(piece, d->user_data);
  for (item = ListNext(item); rc == 0 && item != NULL; item = ListNext(item)) {
    rc = callback(", ", d->user_data);
    if (rc == 0) rc = sql92_print_expression_ex(ListData(item), callback, (void *)d, mode);
  }
  return rc != 0 ? rc : callback(" ) ", d->user_data);
}

void qn_sqlite_dialect(qn_print_dialect *d) {
  d->node = node_hook;
  d->node_kinds = QN_PRINT_KIND_BIT(NODE_COMMIT) | QN_PRINT_KIND_BIT(NODE_ROLLBACK) |
                  QN_PRINT_KIND_BIT(NODE_SCALAR_FUNCTION);
  d->function_name = function_name;
  d->data_type = data_type;
  d->date_prefix = d->time_prefix = d->timestamp_prefix = "'";
  d->date_suffix = d->time_suffix = d->timestamp_suffix = "'";
  d->binary_prefix = "X'";
  d->binary_suffix = "'";
  d->interval_prefix = "'";
  d->interval_suffix = "'";
}

static const char *escape_function(const char *name, void *user) {
  static _Thread_local char buffer[64];
  (void)user;
  int32_t id = sql92_get_function_id(name, 0);
  if (id == QN_FUNCTION_UNKNOWN) return NULL;
  return engine_name(sql92_get_function_name(id), 0, buffer, sizeof buffer);
}

static void escape_literal(int kind, const char **before, const char **after, void *user) {
  (void)kind;
  (void)user;
  *before = *after = NULL; /* the quoted ISO text alone */
}

const qs_escape_hooks qn_sqlite_escapes = {escape_function, escape_literal, NULL};
