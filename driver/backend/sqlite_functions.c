/*
 * The library's scalar functions inside SQLite: every row of the two
 * function catalogues is registered in each connection as
 * qnfn_<lower-case name> (the SQL-92 forms as qnfn92_<name>) and evaluated
 * by execute_function on value nodes made from SQLite's arguments.
 *
 * Arguments arrive by storage class only (the declared types of the columns
 * they came from are not known here), so a text is made the value the
 * function's argument position asks for when it reads as one: an ISO date,
 * time or timestamp where the position takes only datetimes, an exact
 * decimal (VT_NUMERIC) where it takes only numbers. Keyword arguments are
 * texts: TIMESTAMPADD and TIMESTAMPDIFF take 'SQL_TSI_DAY' (or 'DAY'),
 * EXTRACT 'YEAR' .. 'SECOND', CONVERT 'SQL_INTEGER' and the other SQL type
 * names. An error the library raises (its error exit) becomes
 * sqlite3_result_error with the library's message; its SQLSTATE is kept on
 * the connection for execute and fetch to post.
 */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sqlite_internal.h"

/* One entry stands behind each registered name and reaches call as SQLite's user data.
   register_one takes it from the connection's memory and shares it between the name's argument
   counts. No destructor is registered for it, so that memory must outlive every call SQLite can
   still make. */
typedef struct fn_entry {
  qn_bconn *conn;
  const FunctionInfo *info;
} fn_entry;

/* IFNULL evaluates its arguments through the context: here they are
 * already values. */
static Value *already_evaluated(void *node, ExecContext *ctx, intptr_t w1, void *w2, intptr_t w3) {
  (void)ctx;
  (void)w1;
  (void)w2;
  (void)w3;
  return node;
}

/* Keeps state and message on the connection besides giving the message to SQLite, since
   sqlite3_result_error carries no SQLSTATE. Texts too long for the fields are cut. */
static void keep_error(qn_bconn *c, sqlite3_context *cx, const char *state, const char *message) {
  snprintf(c->fn_state, sizeof c->fn_state, "%s", state);
  /* Drops one leading bracketed prefix, up to the first closing bracket: "[x]Bad value" becomes
     "Bad value". A second bracketed part stays. */
  if (message[0] == '[' && strchr(message, ']') != NULL) message = strchr(message, ']') + 1;
  snprintf(c->fn_message, sizeof c->fn_message, "%s", message);
  sqlite3_result_error(cx, c->fn_message, -1);
}

/* The error the library posted on the connection's function header. */
static void keep_posted_error(qn_bconn *c, sqlite3_context *cx) {
  /* The error exit or an SQL_ERROR return code may come without a record; HY000 then stands in, so
     SQLite still gets an error and not a value. */
  const DiagRecord *d = c->fn_header->last_record;
  if (d == NULL) {
    keep_error(c, cx, "HY000", "scalar function error");
  } else {
    keep_error(c, cx, d->sqlstate ? d->sqlstate : "HY000", d->message_text ? d->message_text : "");
  }
}

/* Room for n + 1 bytes leaves space for the terminator, which length does not count. Copying by n,
   not up to a NUL, keeps bytes after an embedded NUL. Null means the value could not be allocated. */
static Value *text_node(mem_handle *m, const char *t, int n) {
  Value *v = qn_new_value(m, VT_CHAR, n + 1);
  if (v == NULL) return NULL;
  if (n > 0) memcpy(v->data.string_value, t, (size_t)n);
  v->data.string_value[n] = '\0';
  v->length = n;
  return v;
}

/* Writes at most size - 1 characters and then the terminator; a null src gives the empty string. */
static void upper_copy(char *dst, size_t size, const char *src) {
  size_t i = 0;
  for (; src && src[i] && i + 1 < size; i++) dst[i] = (char)toupper((unsigned char)src[i]);
  dst[i] = '\0';
}

/* The TIMESTAMPADD / TIMESTAMPDIFF keyword: the column-name node with an
 * identifier that the handlers read. */
static void *interval_keyword(mem_handle *m, const char *text) {
  /* word holds at most 39 characters, so with the 8 of "SQL_TSI_" and the terminator the result
     fits full's 48 bytes exactly. Enlarging word means enlarging full too. Both 'day' and
     'sql_tsi_day' end as "SQL_TSI_DAY". */
  char word[40], full[48];
  upper_copy(word, sizeof word, text);
  snprintf(full, sizeof full, "%s%s", strncmp(word, "SQL_TSI_", 8) == 0 ? "" : "SQL_TSI_", word);
  /* All three pieces come from the call's scratch handle, so a failure halfway needs no freeing
     here: call releases the handle. */
  node_column_name *column = newNode(sizeof *column, NODE_COLUMN_NAME, m);
  node_identifier *id = newNode(sizeof *id, NODE_IDENTIFIER, m);
  char *copy = qn_mem_alloc(m, strlen(full) + 1);
  if (column == NULL || id == NULL || copy == NULL) return NULL;
  memcpy(copy, full, strlen(full) + 1);
  id->text = copy;
  column->column = (node_header *)id;
  return column;
}

/* Gives the field's index in the table, so 'month' gives 1, and -1 for a word not in it. A text
   cut to 15 characters cannot match by accident, as the longest field name has six. */
static int32_t extract_field(const char *text) {
  static const char *const fields[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
  char word[16];
  upper_copy(word, sizeof word, text);
  for (int32_t i = 0; i < 6; i++)
    if (strcmp(word, fields[i]) == 0) return i;
  return -1;
}

/* SQLite's argument as the value node the position's class asks for. */
static Value *argument(mem_handle *m, sqlite3_value *a, uint32_t cls, int32_t id) {
  /* The storage class is read before any conversion, because SQLite leaves sqlite3_value_type
     undefined after one. A null return is reported by call as a memory failure, so text that does
     not parse must come back as a text node, not as null. */
  Value *v;
  switch (sqlite3_value_type(a)) {
    case SQLITE_NULL:
      v = qn_new_value(m, VT_NULL, 0);
      if (v) v->null_indicator = SQL_NULL_DATA;
      return v;
    case SQLITE_INTEGER: {
      sqlite3_int64 i = sqlite3_value_int64(a);
      /* The narrowest type that holds the value is used: 2147483647 becomes VT_INTEGER, 2147483648
         becomes VT_BIGINT. */
      int small = i >= INT32_MIN && i <= INT32_MAX;
      v = qn_new_value(m, small ? VT_INTEGER : VT_BIGINT, 0);
      if (v && small)
        v->data.int_value = (int32_t)i;
      else if (v)
        v->data.bigint_value = i;
      return v;
    }
    case SQLITE_FLOAT:
      v = qn_new_value(m, VT_DOUBLE, 0);
      if (v) v->data.double_value = sqlite3_value_double(a);
      return v;
    case SQLITE_BLOB: {
      int n = sqlite3_value_bytes(a);
      v = qn_new_value(m, VT_BINARY, n + 1);
      if (v == NULL) return NULL;
      /* SQLite gives a null pointer for an empty blob, hence the test before memcpy. */
      if (n > 0) memcpy(v->data.string_value, sqlite3_value_blob(a), (size_t)n);
      v->length = v->data_size = n;
      return v;
    }
    default:
      break;
  }
  /* The text is fetched before its byte count, so that the count is that of the UTF-8 form. */
  const char *t = (const char *)sqlite3_value_text(a);
  int n = sqlite3_value_bytes(a);
  if (t == NULL) t = "";
  /* For a TIMESTAMPADD or TIMESTAMPDIFF keyword the node returned is a column name and not a
     Value, despite the return type; only the handler of that position can read it. Keywords of
     other functions fall through to the rules below. */
  if (cls & FN_KEYWORD) {
    if (id == QN_FN_TIMESTAMPADD || id == QN_FN_TIMESTAMPDIFF) return interval_keyword(m, t);
    if (id == QN_FN_EXTRACT) {
      v = qn_new_value(m, VT_INTEGER, 0);
      if (v) v->data.int_value = extract_field(t);
      return v;
    }
  }
  /* A position that also takes text keeps its text as it came: '2024-01-31' becomes a VT_DATE only
     where the classes name datetimes and none of these three. */
  const uint32_t text_classes = FN_STRING | FN_CHARACTER | FN_ANY;
  if ((cls & (FN_DATE | FN_TIME | FN_TIMESTAMP)) && !(cls & text_classes)) {
    Value parsed;
    memset(&parsed, 0, sizeof parsed);
    /* Text that is no datetime is not refused here. It goes on to the number test, if the position
       takes numbers as well, and otherwise to the function as text. */
    int vt = qn_sqlite_parse_datetime(t, (size_t)n, &parsed);
    if (vt != 0) {
      v = qn_new_value(m, vt, 0);
      if (v) memcpy(&v->data, &parsed.data, sizeof v->data);
      return v;
    }
  }
  if ((cls & (FN_INTEGER | FN_DOUBLE)) && !(cls & text_classes)) {
    SQL_NUMERIC_STRUCT num;
    /* At least one digit is required before the parse is tried, so '' or '-' stays text. '12.50'
       can become an exact VT_NUMERIC without passing through a double. */
    if (strpbrk(t, "0123456789") != NULL && string_to_numeric(t, &num, 38, 0) == 0) {
      v = qn_new_value(m, VT_NUMERIC, 0);
      if (v == NULL) return NULL;
      v->data.numeric_value = num;
      v->precision = 38;
      v->scale = num.scale;
      return v;
    }
  }
  return text_node(m, t, n);
}

static void text_result(sqlite3_context *cx, const char *t) {
  sqlite3_result_text(cx, t, -1, SQLITE_TRANSIENT);
}

/* r lives in the call's scratch memory and text on this stack, so texts and blobs are passed as
   SQLITE_TRANSIENT, which makes SQLite copy them before either goes away. */
static void result_of(qn_bconn *c, sqlite3_context *cx, Value *r) {
  char text[QN_TEXT_SIZE_FIXED];
  if (r->null_indicator != 0 || r->value_type == VT_NULL) {
    sqlite3_result_null(cx);
    return;
  }
  switch (r->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      sqlite3_result_int64(cx, r->data.int_value);
      return;
    case VT_BIGINT:
      sqlite3_result_int64(cx, r->data.bigint_value);
      return;
    case VT_DOUBLE:
      sqlite3_result_double(cx, r->data.double_value);
      return;
    case VT_CHAR:
      /* The explicit length keeps embedded NULs. A null string pointer is replaced by "", because
         SQLite would turn a null pointer into SQL NULL. */
      sqlite3_result_text64(cx, r->data.string_value ? r->data.string_value : "",
                            r->data.string_value ? (sqlite3_uint64)r->length : 0, SQLITE_TRANSIENT,
                            SQLITE_UTF8);
      return;
    case VT_BINARY:
      sqlite3_result_blob64(cx, r->data.string_value ? r->data.string_value : "",
                            r->data.string_value ? (sqlite3_uint64)r->length : 0, SQLITE_TRANSIENT);
      return;
    case VT_NUMERIC:
      /* Returned as text, because a double would round a decimal with more digits than it can
         hold. */
      numeric_to_string(&r->data.numeric_value, text, (int32_t)sizeof text, NULL);
      text_result(cx, text);
      return;
    case VT_DATE:
    case VT_TIME:
    case VT_TIMESTAMP:
      qn_sqlite_datetime_text(r, text, sizeof text);
      text_result(cx, text);
      return;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      text_result(cx, interval_as_text(r, text, 1));
      return;
    default:
      keep_error(c, cx, "07006", "Restricted data type attribute violation");
      return;
  }
}

/* CONVERT(value, type): the library leaves the conversion to its caller. */
static void convert(qn_bconn *c, sqlite3_context *cx, sqlite3_value *a, const char *type_text,
                    time_t clock) {
  /* Prefixes are stripped in two steps so that the old and new type names meet: 'sql_type_date'
     and 'SQL_DATE' both end as "DATE", and a bare 'date' works too. */
  char type[40];
  upper_copy(type, sizeof type, type_text);
  const char *t = strncmp(type, "SQL_", 4) == 0 ? type + 4 : type;
  if (strncmp(t, "TYPE_", 5) == 0) t += 5;
  int storage = sqlite3_value_type(a);
  /* NULL is answered before the type name is looked at, so it converts to NULL even for an unknown
     type. */
  if (storage == SQLITE_NULL) {
    sqlite3_result_null(cx);
    return;
  }
  const char *text = (const char *)sqlite3_value_text(a);
  if (text == NULL) text = "";
  if (!strcmp(t, "BIGINT") || !strcmp(t, "INTEGER") || !strcmp(t, "SMALLINT") ||
      !strcmp(t, "TINYINT") || !strcmp(t, "BIT")) {
    sqlite3_int64 i;
    if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
      /* SQLite drops the fraction of a float here: 2.9 gives 2. */
      i = sqlite3_value_int64(a);
    } else {
      SQL_NUMERIC_STRUCT num;
      int64_t b;
      /* Text is read as an exact decimal and then as a 64-bit integer, so large values do not lose
         digits in a double. */
      if (string_to_numeric(text, &num, 38, 0) != 0 || numeric_to_bigint(&num, &b) != 0) {
        keep_error(c, cx, "22018", "Invalid character value for cast specification");
        return;
      }
      i = b;
    }
    /* For BIT any nonzero value becomes 1, so 5 gives 1. */
    sqlite3_result_int64(cx, !strcmp(t, "BIT") ? i != 0 : i);
  } else if (!strcmp(t, "DOUBLE") || !strcmp(t, "FLOAT") || !strcmp(t, "REAL")) {
    sqlite3_result_double(cx, sqlite3_value_double(a));
  } else if (!strcmp(t, "NUMERIC") || !strcmp(t, "DECIMAL")) {
    char out[QN_TEXT_SIZE_NUMERIC];
    SQL_NUMERIC_STRUCT num;
    /* Seventeen significant digits identify a double uniquely, which SQLite's own shorter text
       might not; 0.1 is thus parsed from "0.10000000000000001". */
    if (storage == SQLITE_FLOAT)
      snprintf(out, sizeof out, "%.17g", sqlite3_value_double(a));
    else
      snprintf(out, sizeof out, "%s", text);
    if (string_to_numeric(out, &num, 38, 0) != 0) {
      keep_error(c, cx, "22018", "Invalid character value for cast specification");
      return;
    }
    numeric_to_string(&num, out, (int32_t)sizeof out, NULL);
    text_result(cx, out);
  } else if (strstr(t, "CHAR") != NULL) {
    text_result(cx, text);
  } else if (strstr(t, "BINARY") != NULL) {
    sqlite3_result_blob64(cx, sqlite3_value_blob(a), (sqlite3_uint64)sqlite3_value_bytes(a),
                          SQLITE_TRANSIENT);
  } else if (!strcmp(t, "DATE") || !strcmp(t, "TIME") || !strcmp(t, "TIMESTAMP")) {
    Value v;
    memset(&v, 0, sizeof v);
    int got = qn_sqlite_parse_datetime(text, strlen(text), &v);
    if (got == 0) {
      keep_error(c, cx, "22007", "Invalid datetime format");
      return;
    }
    /* Every source is first widened to a timestamp, from which the target takes its parts. The
       zeroed structure gives a date the time 00:00:00, so a date converted to TIME is midnight. */
    SQL_TIMESTAMP_STRUCT ts;
    memset(&ts, 0, sizeof ts);
    if (got == VT_TIMESTAMP) {
      ts = v.data.timestamp_value;
    } else if (got == VT_DATE) {
      ts.year = v.data.date_value.year;
      ts.month = v.data.date_value.month;
      ts.day = v.data.date_value.day;
    } else { /* a time takes the statement's date */
      struct tm tm;
      /* The clock is the statement's and not a fresh reading, so rows of one statement get the
         same date. With a clock on 2024-01-31 local time, '10:30:00' to TIMESTAMP is 10:30:00 on
         that day. */
      if (localtime_r(&clock, &tm) == NULL) memset(&tm, 0, sizeof tm);
      ts.year = (SQLSMALLINT)(tm.tm_year + 1900);
      ts.month = (SQLUSMALLINT)(tm.tm_mon + 1);
      ts.day = (SQLUSMALLINT)tm.tm_mday;
      ts.hour = v.data.time_value.hour;
      ts.minute = v.data.time_value.minute;
      ts.second = v.data.time_value.second;
    }
    Value out;
    memset(&out, 0, sizeof out);
    out.value_type = !strcmp(t, "DATE") ? VT_DATE : !strcmp(t, "TIME") ? VT_TIME : VT_TIMESTAMP;
    if (out.value_type == VT_DATE) {
      out.data.date_value.year = ts.year;
      out.data.date_value.month = ts.month;
      out.data.date_value.day = ts.day;
    } else if (out.value_type == VT_TIME) {
      out.data.time_value.hour = ts.hour;
      out.data.time_value.minute = ts.minute;
      out.data.time_value.second = ts.second;
    } else {
      out.data.timestamp_value = ts;
    }
    char buffer[64];
    qn_sqlite_datetime_text(&out, buffer, sizeof buffer);
    text_result(cx, buffer);
  } else {
    keep_error(c, cx, "HY004", "Invalid SQL data type in CONVERT");
  }
}

/* Runs the function behind the recovery point; no local of this frame
 * changes after setjmp. Returns -1 after the error exit. */
static int guarded(const FunctionInfo *info, ExecContext *ctx, int32_t count, Value **args,
                   Value **result) {
  /* The library's error exit jumps back here, and the buffer is valid only until this function
     returns. After such an exit *result is still what the caller set. */
  if (setjmp(ctx->jump_buffer) != 0) return -1;
  *result = execute_function(info, ctx, count, args, 0, NULL);
  return 0;
}

/* SQLite calls this for each registered function. It turns the arguments into nodes, runs the
   function and hands back a value or an error; CONVERT goes its own way before any scratch memory
   is taken. */
static void call(sqlite3_context *cx, int argc, sqlite3_value **argv) {
  fn_entry *e = sqlite3_user_data(cx);
  qn_bconn *c = e->conn;
  const FunctionInfo *info = e->info;
  driver_statement *running = c->running ? c->running : &c->fallback;
  if (info->id == QN_FN_CONVERT) {
    convert(c, cx, argv[0], (const char *)sqlite3_value_text(argv[1]), running->clock);
    return;
  }
  /* Nodes and results of one call live in this handle, so each later path out must release it, or
     memory would grow with the rows evaluated. */
  mem_handle *scratch = qn_mem_alloc_handle(c->memory);
  if (scratch == NULL) {
    keep_error(c, cx, "HY001", "Memory allocation error");
    return;
  }
  /* A private statement borrows the running one's connection and clock but posts to fn_header,
     which keeps function errors out of the running statement's own diagnostics. */
  driver_statement own;
  memset(&own, 0, sizeof own);
  own.connection = running->connection;
  own.clock = running->clock;
  own.error_header = c->fn_header;
  /* Clears what an earlier call posted; otherwise the checks after guarded could report an old
     error for this call. */
  ClearErrorHeader(c->fn_header);
  ExecContext ctx;
  memset(&ctx, 0, sizeof ctx);
  ctx.statement = &own;
  ctx.memory = scratch;
  ctx.evaluate = already_evaluated;
  Value *args[QN_FUNCTION_MAX_ARGS];
  for (int i = 0; i < argc && i < QN_FUNCTION_MAX_ARGS; i++) {
    /* Arguments beyond the described ones get class 0, which makes no conversion: a text stays a
       text. */
    uint32_t cls = i < info->arg_count ? info->arg_types[i] : 0;
    args[i] = argument(scratch, argv[i], cls, info->id);
    if (args[i] == NULL) {
      keep_error(c, cx, "HY001", "Memory allocation error");
      qn_mem_release_handle(scratch);
      return;
    }
  }
  Value *result = NULL;
  /* A function can fail in two ways, by the error exit or by returning normally with SQL_ERROR
     posted, so both are tested before the result is looked at. */
  if (guarded(info, &ctx, argc, args, &result) != 0 || c->fn_header->return_code == SQL_ERROR) {
    keep_posted_error(c, cx);
  } else if (result == NULL) {
    keep_error(c, cx, "07006", "Restricted data type attribute violation");
  } else {
    result_of(c, cx, result);
  }
  /* Comes last because result points into scratch until result_of has handed SQLite its copy. */
  qn_mem_release_handle(scratch);
}

/* The name built here must match the one engine_name in sqlite_dialect.c writes into statements,
   or SQLite will not find the function: TIMESTAMPADD becomes qnfn_timestampadd in both. */
static int register_one(qn_bconn *c, const char *prefix, const char *name, int32_t id) {
  char sqlname[64];
  size_t k = (size_t)snprintf(sqlname, sizeof sqlname, "%s", prefix);
  for (size_t i = 0; name[i] && k + 1 < sizeof sqlname; i++)
    sqlname[k++] = (char)tolower((unsigned char)name[i]);
  sqlname[k] = '\0';
  fn_entry *e = qn_mem_alloc(c->memory, sizeof *e);
  if (e == NULL) return SQLITE_NOMEM;
  e->conn = c;
  e->info = sql92_get_function_info(id);
  if (e->info == NULL) return SQLITE_INTERNAL;
  int32_t least = 0, greatest = 0;
  sql92_get_function_arg_range(id, &least, &greatest);
  /* Each allowed argument count is registered separately, so SQLite itself refuses a wrong count
     when it compiles the statement. A range of 2 to 3 makes two registrations sharing one entry. */
  for (int32_t n = least; n <= greatest; n++) {
    /* SQLITE_DETERMINISTIC is not given, so SQLite does not assume that equal arguments give equal
       results, which would be wrong for functions that read the clock. */
    int rc = sqlite3_create_function_v2(c->db, sqlname, n, SQLITE_UTF8, e, call, NULL, NULL, NULL);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

int qn_sqlite_register_functions(qn_bconn *c) {
  int rc = SQLITE_OK;
/* Each catalogue row expands to one guarded registration, with #name turning the row's name into a
   string. After the first failure the remaining rows are skipped and that code is returned; names
   already registered stay. */
#define QN_REGISTER_ROW(name, id) \
  if (rc == SQLITE_OK) rc = register_one(c, QN_SQLITE_FN_PREFIX, #name, id);
#define QN_REGISTER_ROW92(name, id) \
  if (rc == SQLITE_OK) rc = register_one(c, QN_SQLITE_FN92_PREFIX, #name, id);
  QN_FUNCTION_ROWS(QN_REGISTER_ROW)
  QN_SQL92_FUNCTION_ROWS(QN_REGISTER_ROW92)
#undef QN_REGISTER_ROW
#undef QN_REGISTER_ROW92
  return rc;
}
