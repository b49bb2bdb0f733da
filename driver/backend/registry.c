/*
 * The back ends built into the driver, by the name the Backend setting
 * gives: the evaluator (Backend=none; a data source without a Backend
 * setting gets it too) and SQLite.
 */
#include <strings.h>

#include "backend/backend.h"

static const qn_backend *const backends[] = {&qn_evaluator_backend, &qn_sqlite_backend,
                                             &qn_postgresql_backend, NULL};

const qn_backend *qn_find_backend(const char *name) {
  for (size_t i = 0; backends[i] != NULL; i++)
    if (strcasecmp(backends[i]->name, name) == 0) return backends[i];
  return NULL;
}
