/* tour - a first look at libqnsupp for driver writers.
 *
 * Builds a handle tree the way a driver does (environment > connection >
 * statement), allocates and shares blocks with a release hook, makes value
 * nodes, copies texts into ODBC-style caller buffers, and shows what each
 * release does. */
#include <stdio.h>
#include <string.h>

#include "qnsupp.h"

static void say_released(void *area) {
  printf("  release hook: block \"%s\" goes\n", (char *)area);
}

static char *named(mem_handle *h, const char *name) {
  char *p = qn_mem_alloc_ex(h, 32, say_released);
  if (p) snprintf(p, 32, "%s", name);
  return p;
}

int main(void) {
  printf("1. A handle tree: environment > connection > two statements\n");
  mem_handle *env = qn_mem_alloc_handle(NULL);
  mem_handle *conn = qn_mem_alloc_handle(env);
  mem_handle *stmt1 = qn_mem_alloc_handle(conn);
  mem_handle *stmt2 = qn_mem_alloc_handle(conn);
  if (!env || !conn || !stmt1 || !stmt2) return 1;
  named(conn, "connection settings");
  named(stmt1, "statement 1 text");
  char *shared = named(stmt2, "shared result");
  named(stmt2, "statement 2 text");

  printf("2. Sharing: the result block gets a second reference\n");
  qn_mem_clone(conn, shared);

  printf("3. Releasing statement 2 alone (its shared block survives)\n");
  qn_mem_release_handle(stmt2);

  printf("4. Value nodes: a short text lives inside its node\n");
  Value *v = NewValue(stmt1, 12);
  if (!v) return 1;
  v->value_type = VT_CHAR;
  v->null_indicator = 0;
  strcpy(v->data.string_value, "Hello, ODBC");
  v->length = (int32_t)strlen(v->data.string_value);
  printf("  value: type %d, length %d, text \"%s\", inline %d\n", v->value_type, v->length,
         v->data.string_value, v->inline_data);

  printf("5. Copying into ODBC caller buffers\n");
  char small[6];
  int16_t len = 0;
  int rc = copy_str_buffer(small, sizeof small, &len, v->data.string_value);
  printf("  6-byte buffer: \"%s\", full length %d, result %d (%s)\n", small, len, rc,
         rc == SQL_SUCCESS_WITH_INFO ? "cut: SQL_SUCCESS_WITH_INFO" : "complete");
  char roomy[32];
  rc = copy_str_buffer(roomy, sizeof roomy, &len, v->data.string_value);
  printf("  32-byte buffer: \"%s\", full length %d, result %d\n", roomy, len, rc);

  printf("6. Releasing the environment releases everything below it\n");
  qn_mem_release_handle(env);

  printf("7. The shared block outlived its handles; its last free releases it\n");
  qn_mem_free(NULL, shared);
  printf("done\n");
  return 0;
}
