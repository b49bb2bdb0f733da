#include <qnsupp.h>
#include <stdio.h>

int main(void) {
  mem_handle *h = qn_mem_alloc_handle(NULL);
  char *copy = string_duplicate("installed", h);
  int ok = copy && string_compare(copy, "INSTALLED") == 0;
  qn_mem_release_handle(h);
  puts(ok ? "consumer ok" : "consumer FAILED");
  return ok ? 0 : 1;
}
