/* A library another part of a driver's process might load: it exports
 * names that libqnsupp exports too. Loaded with LD_PRELOAD ahead of
 * libqnsupp, it is what every unbound reference to these names finds. Each
 * of its functions only counts its calls and fails. */
#include <stddef.h>

int intruder_call_count;

void *ListAppend(void *data, void *list, void *memory) {
  (void)data;
  (void)list;
  (void)memory;
  intruder_call_count++;
  return NULL;
}

int string_compare(const char *a, const char *b) {
  (void)a;
  (void)b;
  intruder_call_count++;
  return 1;
}
