#include <qnsupp.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  mem_handle *h = qn_mem_alloc_handle(NULL);
  char *copy = string_duplicate("installed", h);
  int ok = copy && string_compare(copy, "INSTALLED") == 0;
  /* The headers found and the library loaded are the same release. */
  ok = ok && strcmp(qn_version(), QN_VERSION_STRING) == 0;
  qn_mem_release_handle(h);
  puts(ok ? "consumer ok" : "consumer FAILED");
  return ok ? 0 : 1;
}
