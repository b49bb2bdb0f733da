/*
 * How statements are written for PostgreSQL: the printer's dialect hooks and
 * the escapes of a statement passed on as its text
 * (docs/driver-postgresql-functions.md lists every scalar function).
 *
 * What the printed text assumes of the session: standard_conforming_strings
 * on (the default since PostgreSQL 9.1), so that a backslash in a quoted
 * text is an ordinary character and '\x..'::bytea reads as hexadecimal.
 */
#ifndef QNODBC_POSTGRESQL_DIALECT_H
#define QNODBC_POSTGRESQL_DIALECT_H

#include "backend.h"

/* The stop code a print returns when a scalar function that PostgreSQL has
 * no equal expression for (SOUNDEX, DIFFERENCE, RAND, an unknown interval
 * keyword ...) is called on arguments that are not all literals: the
 * driver cannot compute it before the statement runs, so the back end
 * refuses the statement (nothing has been sent). */
#define QN_PG_PRINT_UNSUPPORTED 0x5047
/* The stop code a print returns when such a function on literal arguments
 * was computed by the driver and the computation failed (a domain error,
 * memory exhausted): the statement would fail the same way, so the back end
 * refuses it. */
#define QN_PG_PRINT_EVALUATION_FAILED 0x5048

/* Fills in the printer's hooks and literal texts for PostgreSQL; the caller
 * has set user_data and size. The hooks keep no state: one dialect serves
 * any number of prints on any thread (RAND excepted: the driver's own
 * evaluation of RAND uses the process's generator). */
void qn_pg_dialect(qn_print_dialect *dialect);

/* Whether the dialect writes the scalar function node as a PostgreSQL
 * expression (or computes it itself, its arguments being literals): 0 for a
 * call it would refuse with QN_PG_PRINT_UNSUPPORTED, which the driver then
 * computes at each execution when its arguments are literals and markers. */
int qn_pg_writes_function(const void *function);

/* The escapes of a statement passed on as its text: the {fn} names that a
 * rename turns into PostgreSQL's own function of the same result; the
 * default DATE, TIME and TIMESTAMP literal words. */
extern const qs_escape_hooks qn_pg_escapes;

#endif
