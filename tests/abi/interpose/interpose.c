/* Run with LD_PRELOAD naming the intruder library (intruder.c). Shows that
 * the preload is in effect for the process (a lookup of ListAppend finds the
 * intruder's) and that libqnsupp still calls its own ListAppend: a
 * connection string it parses keeps its pairs, and the intruder counts no
 * call. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "../../c_api/check.h"
#include "qnsupp.h"

int main(void) {
  /* The intruder is loaded; its counter is read through an object pointer
   * (ISO C has no conversion from dlsym's result to a function pointer). */
  const int *intruder_calls = (const int *)dlsym(RTLD_DEFAULT, "intruder_call_count");
  CHECK(intruder_calls != NULL);
  if (intruder_calls == NULL) return 1;

  Dl_info where;
  void *global = dlsym(RTLD_DEFAULT, "ListAppend");
  CHECK(global != NULL && dladdr(global, &where) != 0);
  CHECK(strstr(where.dli_fname, "intruder") != NULL); /* and it wins the global lookup */

  mem_handle *memory = qn_mem_alloc_handle(NULL);
  CHECK(memory != NULL);
  con_str cs;
  init_con_str(&cs);
  CHECK(parse_connection_string(&cs, memory, "DSN=a;UID=b", SQL_NTS, 0) == QN_OK);
  CHECK(cs.count == 2);
  const char *uid = get_attribute_value(&cs, "UID");
  CHECK(uid != NULL && strcmp(uid, "b") == 0);
  CHECK(*intruder_calls == 0);
  qn_mem_release_handle(memory);
  return failures ? 1 : 0;
}
