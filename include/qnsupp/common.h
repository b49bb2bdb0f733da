/**
 * \defgroup qnsupp_common qnsupp/common.h - definitions shared by every family of libqnsupp.
 *
 * \details Sources: none (definitions only).
 *
 * Every public header includes this one. It brings in the ODBC types,
 * structures and constants (the unixODBC headers sql.h, sqlext.h and
 * sqltypes.h), the export macro, the value type codes of value nodes, the
 * truth values and the result conventions that all families follow.
 *
 * Conventions shared by all calls of the library, stated once here:
 *  - Results: operations that answer an ODBC call return ODBC return codes
 *    (SQL_SUCCESS 0, SQL_SUCCESS_WITH_INFO 1, SQL_NO_DATA 100, SQL_ERROR -1,
 *    SQL_INVALID_HANDLE -2, SQL_STILL_EXECUTING 2, SQL_NEED_DATA 99, as sql.h
 *    defines them). Elsewhere 0 is success, 1 a result that was cut to fit,
 *    and a negative value a failure. A failed allocation is reported by a
 *    null result and never posted by the allocator itself.
 *  - Lengths: SQL_NTS (-3) marks a zero-terminated text where a length is
 *    taken; SQL_NULL_DATA (-1) marks a NULL value.
 *  - Texts are zero-terminated bytes; a null text argument reads as the
 *    empty text unless a call says otherwise.
 *  - Everything the library allocates for a caller comes from the memory
 *    handle the caller passes (qnsupp/memory.h) and goes with that handle.
 *  - Threads: the library starts no thread. A memory handle, and every
 *    driver object, is used by one thread at a time. The node free caches
 *    are per thread and need no lock; the little process-wide state there
 *    is (the spill-file counter, the default profile file name) is safe to
 *    use from several threads at once.
 * @{
 */
#ifndef QNSUPP_COMMON_H
#define QNSUPP_COMMON_H

#include <sql.h>
#include <sqlext.h>
#include <sqltypes.h>
#include <stddef.h>
#include <stdint.h>

#if defined(QN_BUILDING_LIBRARY)
#define QN_API __attribute__((visibility("default")))
#else
#define QN_API
#endif

#ifdef __cplusplus
#define QN_BEGIN_DECLS extern "C" {
#define QN_END_DECLS }
#else
#define QN_BEGIN_DECLS
#define QN_END_DECLS
#endif

/**
 * The result codes every family shares. A family's own failure codes
 * (negative values) are named in its header; the same negative number may
 * mean different things in different families, and each header says which.
 */
enum {
  QN_OK = 0,       /**< success */
  QN_TRUNCATED = 1 /**< success, but the result was cut to fit */
};

/**
 * Value type codes: the value_type field of a value node (qnsupp/nodes.h).
 * Code 6 is not used. Codes 15 to 18 are keyword placeholders built by
 * literal construction and written back by the printer; no arithmetic,
 * comparison or scalar function computes with them.
 */
enum {
  VT_INTEGER = 1,            /**< int_value */
  VT_DOUBLE = 2,             /**< double_value */
  VT_CHAR = 3,               /**< string_value, length */
  VT_BIT = 4,                /**< int_value, 0 or 1 */
  VT_BINARY = 5,             /**< string_value, length, data_size */
  VT_DATE = 7,               /**< date_value */
  VT_TIME = 8,               /**< time_value */
  VT_TIMESTAMP = 9,          /**< timestamp_value */
  VT_NUMERIC = 10,           /**< numeric_value, precision, scale */
  VT_NULL = 11,              /**< the NULL literal */
  VT_BIGINT = 12,            /**< bigint_value */
  VT_INTERVAL_YM = 13,       /**< interval_value (year-month types) */
  VT_INTERVAL_DS = 14,       /**< interval_value (day-time types) */
  VT_CURRENT_DATE = 15,      /**< keyword CURRENT DATE */
  VT_USER = 16,              /**< keyword USER */
  VT_CURRENT_TIME = 17,      /**< keyword CURRENT TIME; precision */
  VT_CURRENT_TIMESTAMP = 18, /**< keyword CURRENT TIMESTAMP; precision */
  VT_LONG_CHAR = 29,         /**< long_buffer */
  VT_LONG_BINARY = 30        /**< long_buffer */
};

/**
 * Truth values as numbers: a truth value is a VT_INTEGER value holding 1
 * (true) or 0 (false), or a null value (unknown). Read as a number it is
 * one of these three.
 */
enum { QN_FALSE = 0, QN_TRUE = 1, QN_UNKNOWN = 2 };

/**
 * Operator codes shared by the evaluators and the printer.
 */
enum {
  QN_OP_PLUS = 1,
  QN_OP_MINUS = 2,
  QN_OP_CONCAT = 3,
  QN_OP_TIMES = 4,
  QN_OP_DIVIDE = 5,
  QN_OP_NEGATE = 6,
  QN_OP_LT = 7,
  QN_OP_GT = 8,
  QN_OP_GE = 9,
  QN_OP_LE = 10,
  QN_OP_EQ = 11,
  QN_OP_NE = 12
};

/** @} */

#endif /* QNSUPP_COMMON_H */
