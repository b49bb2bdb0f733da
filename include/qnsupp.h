/**
 * \defgroup libqnsupp qnsupp.h - umbrella header of libqnsupp: includes every family header.
 *
 * \details Sources: those of each family header (README.md, the family table).
 *
 * Each family header opens with what the family is for, who owns what its
 * functions return, and the rules shared by its calls; common.h states the
 * conventions that hold for the whole library.
 * @{
 */
#ifndef QNSUPP_H
#define QNSUPP_H

#include "qnsupp/common.h"

/* Runtime foundation */
#include "qnsupp/hash.h"
#include "qnsupp/list.h"
#include "qnsupp/memory.h"
#include "qnsupp/strfunc.h"
#include "qnsupp/version.h"

/* Nodes and values */
#include "qnsupp/nodes.h"
#include "qnsupp/longdata.h"
#include "qnsupp/values.h"

/* Diagnostics and tracing */
#include "qnsupp/diag.h"
#include "qnsupp/trace.h"

/* Configuration and connections */
#include "qnsupp/connstr.h"
#include "qnsupp/cursor.h"
#include "qnsupp/registry.h"

/* Exact and temporal arithmetic */
#include "qnsupp/calendar.h"
#include "qnsupp/eval.h"
#include "qnsupp/interval.h"
#include "qnsupp/numeric.h"

/* Parser support and SQL text generation */
#include "qnsupp/literal.h"
#include "qnsupp/printer.h"

/* Execution control */
#include "qnsupp/exec.h"

/* Scalar functions */
#include "qnsupp/functions.h"

/** @} */

#endif /* QNSUPP_H */
