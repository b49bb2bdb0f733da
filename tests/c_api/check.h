/* A minimal check macro for the C programs: reports the failed condition
 * and counts it; main returns non-zero when any failed. */
#ifndef QN_TESTS_C_API_CHECK_H
#define QN_TESTS_C_API_CHECK_H

#include <stdio.h>

static int failures;
#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                                              \
    }                                                                          \
  } while (0)

#endif
