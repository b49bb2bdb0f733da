/* A C11 program linking the shared library: memory handles, buffer copies
 * and value nodes through the public headers only. */
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "qnsupp.h"

/* Tries memory handles, bounded string copies and nodes from C, with a counter that shows when a
   block's hook runs. The block allocated under the child handle is cloned, so releasing the parent
   must leave the counter at 0, and the later free must raise it to 1. */
static int hook_runs;
static void hook(void *area) {
  (void)area;
  hook_runs++;
}

int main(void) {
  mem_handle *env = qn_mem_alloc_handle(NULL);
  mem_handle *stmt = qn_mem_alloc_handle(env);
  CHECK(env && stmt);

  char *p = qn_mem_alloc_ex(stmt, 32, hook);
  CHECK(p != NULL && ((uintptr_t)p % 8) == 0);
  CHECK(qn_mem_clone(stmt, p) == p);

  char buf[6];
  int32_t len = 0;
  int16_t len16 = 0;
  CHECK(copy_str_bufferl(buf, sizeof buf, &len, "hello") == 0 && len == 5);
  /* Size 5 holds four characters and the terminator, so the copy is cut to "hell" and returns 1,
     while len16 still reports the full length of 5. */
  CHECK(copy_str_buffer(buf, 5, &len16, "hello") == 1 && len16 == 5 && strcmp(buf, "hell") == 0);
  CHECK(string_compare("Select", "SELECT") == 0);

  char *dup = string_duplicate("text", stmt);
  CHECK(dup && strcmp(dup, "text") == 0);

  Value *v = NewValue(stmt, 6);
  CHECK(v && v->kind == NODE_VALUE && v->inline_data == 1 && v->memory == stmt);
  v->value_type = VT_CHAR;
  memcpy(v->data.string_value, "abcde", 6);
  v->length = 5;

  node_identifier *id = newNode(sizeof(node_identifier), NODE_IDENTIFIER, stmt);
  CHECK(id && id->kind == NODE_IDENTIFIER && id->text == NULL && id->quoted == 0);

  qn_mem_release_handle(env); /* p survives: it was cloned */
  CHECK(hook_runs == 0);
  qn_mem_free(NULL, p);
  CHECK(hook_runs == 1);

  if (failures) return 1;
  printf("c_api foundation: all checks passed\n");
  return 0;
}
