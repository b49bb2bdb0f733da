/* A C11 program that includes the umbrella header and calls into every
 * family built so far through the shared library. */
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "qnsupp.h"

/* Runs lists, hash tables, diagnostics, connection strings, cursor names, profiles, numerics,
   calendar and thread hooks in one pass from C. One memory handle backs most sections, and one
   error header is shared by the diagnostics, the statement and the operator evaluation, so a later
   check relies on the record an earlier one left behind. Failed checks are counted and the run
   goes on; main turns the count into its exit code. This list callback bumps the int passed
   through word and returns 0, after which the enumeration must still reach the second item. */
static int count_items(void *data, void *word, int last) {
  (void)data;
  (void)last;
  (*(int *)word)++;
  return 0;
}

int main(void) {
  mem_handle *mem = qn_mem_alloc_handle(NULL);
  CHECK(mem != NULL);

  /* lists and hash tables */
  int a = 1, b = 2;
  /* A NULL list starts a new one, and the returned pointer has to be kept for the next append. The
     list holds the addresses of a and b, as the pointer comparisons below show. */
  List *list = ListAppend(&a, NULL, mem);
  list = ListAppend(&b, list, mem);
  CHECK(ListCount(list) == 2 && ListData(ListFirst(list)) == &a && ListData(ListLast(list)) == &b);
  int seen = 0;
  ListEnumerate(list, count_items, &seen);
  CHECK(seen == 2);
  hash_table *table = qn_make_hash_table(0);
  CHECK(table && table->size == QN_HASH_DEFAULT_SIZE);
  char key[] = "AB";
  hash_item *item = qn_add_hash_item(key, table);
  CHECK(item && qn_find_hash_item("AB", table) == item && item->use_count == 1);
  qn_flush_hash_table(table, NULL, 0);
  qn_dispose_hash_table(table);

  /* diagnostics */
  ErrorHeader *header = CreateErrorHeader(mem, NULL);
  CHECK(header != NULL);
  PostError(header, QN_CLASS_ODBC3, 0, NULL, 7, 0, "ODBC 3.0", "HY000", "code %d", 42);
  SQLCHAR state[6], message[64];
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  CHECK(GetDiagRec(header, 1, state, &native, message, sizeof message, &len) == SQL_SUCCESS);
  CHECK(strcmp((char *)state, "HY000") == 0 && native == 7);
  CHECK(strcmp((char *)message, "[" QN_DIAG_DEFAULT_ORIGIN "]code 42") == 0);

  /* connection strings and cursor names */
  con_str cs;
  init_con_str(&cs);
  CHECK(parse_connection_string(&cs, mem, "DSN=sales;UID=ann", SQL_NTS, 0) == 0);
  CHECK(strcmp(get_attribute_value(&cs, "uid"), "ann") == 0);
  char out[64];
  /* The length leaves out the terminator, so it is one less than the buffer size. */
  CHECK(strcmp(generate_connection_string(&cs, out, sizeof out - 1), "DSN=sales;UID=ann;") == 0);
  driver_connection conn;
  memset(&conn, 0, sizeof conn);
  conn.memory = mem;
  driver_statement stmt;
  memset(&stmt, 0, sizeof stmt);
  stmt.connection = &conn;
  /* An error raised during the evaluation below reaches the same header through ctx.statement. */
  stmt.error_header = header;
  CHECK(generate_cursor_name(&stmt) == QN_CURSOR_OK);
  CHECK(strcmp(get_cursor_name(&stmt), "SQL_CUR00000000") == 0);
  CHECK(get_stmt_by_cursor(&stmt, "SQL_CUR00000000") == &stmt);

  /* profile store: a missing file answers with the default */
  profile_handle *profile = open_registry();
  CHECK(profile != NULL);
  set_config(profile, "/nonexistent-dir/odbc.ini");
  char value[32];
  /* The call reports -1 for the unreadable file but still fills value with the default. */
  CHECK(get_profile_string(profile, 0, "settings", "log_file", "none", value, sizeof value) == -1);
  CHECK(strcmp(value, "none") == 0 && registry_error(profile) != NULL);
  close_registry(profile);

  /* exact numerics and operator evaluation */
  SQL_NUMERIC_STRUCT n1, n2;
  CHECK(string_to_numeric("12.50", &n1, 10, 0) == 0);
  CHECK(string_to_numeric("-0.25", &n2, 10, 0) == 0);
  CHECK(add_numeric(&n1, &n2) == 0);
  char text[64];
  CHECK(numeric_to_string(&n1, text, sizeof text, NULL) == 0 && strcmp(text, "12.25") == 0);

  ExecContext ctx;
  memset(&ctx, 0, sizeof ctx);
  ctx.statement = &stmt;
  ctx.memory = mem;
  Value *x = NewValue(mem, 0), *y = NewValue(mem, 0), *r = NewValue(mem, 0);
  CHECK(x && y && r);
  memset(x, 0, sizeof *x);
  memset(y, 0, sizeof *y);
  x->kind = y->kind = NODE_VALUE;
  x->value_type = y->value_type = VT_BIGINT;
  x->data.bigint_value = 10;
  y->data.bigint_value = 0;
  /* Division by zero leaves bigint_operation through a longjmp to this buffer, so setjmp must run
     first. Control then enters the else branch, where the new error is record 2, after the HY000
     record posted earlier. */
  if (setjmp(ctx.jump_buffer) == 0) {
    bigint_operation(x, y, r, &ctx, QN_OP_DIVIDE);
    CHECK(!"division by zero returned");
  } else {
    CHECK(ctx.return_code == SQL_ERROR && header->record_count == 2);
  }
  /* The pointers x, y and r are not assigned after setjmp, so they keep their values across the
     jump. With 4 stored here, 10 < 4 must come out false. */
  y->data.bigint_value = 4;
  bigint_operation(x, y, r, &ctx, QN_OP_LT);
  CHECK(get_trivalue_from_value(r) == QN_FALSE);

  /* calendar and intervals */
  int32_t jdn = ymd_to_jdnl(2000, 1, 1, 0);
  int32_t yy, mm, dd;
  /* January's 31 days and February's 29 add up to 60, so this lands on March 1. A common year
     would give March 2. */
  jdnl_to_ymd(jdn + 60, &yy, &mm, &dd, 0);
  CHECK(yy == 2000 && mm == 3 && dd == 1); /* 2000 is a leap year */
  CHECK(jdnl_to_dow(jdn) == 6);            /* a Saturday */
  Value *day = NewValue(mem, 0), *later = NewValue(mem, 0);
  CHECK(day && later);
  memset(day, 0, sizeof *day);
  day->kind = NODE_VALUE;
  day->memory = mem;
  day->value_type = VT_DATE;
  day->data.date_value.year = 2024;
  day->data.date_value.month = 1;
  day->data.date_value.day = 31;
  /* date_add writes in the result's own value type: a date here. */
  memset(later, 0, sizeof *later);
  later->kind = NODE_VALUE;
  later->value_type = VT_DATE;
  later->memory = mem;
  date_add(later, day, 1, 0);
  CHECK(later->data.date_value.month == 2 && later->data.date_value.day == 29);

  /* thread hooks and the timeout check */
  CHECK(can_statement_async(NULL) == 0 && mutex_entry(NULL) == 0);
  stmt.state = 2;
  stmt.deadline = 0;
  CHECK(check_timeout(&stmt) == 0);

  qn_mem_release_handle(mem);
  if (failures) return 1;
  printf("c_api families: all checks passed\n");
  return 0;
}
