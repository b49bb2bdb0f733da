/**
 * \defgroup qnsupp_exec qnsupp/exec.h - execution control: the evaluator's execution context, the members of the driver's statement and connection objects that the library uses, the thread and lock hooks, and the timeout and cancel check.
 *
 * \details Sources: src/exec/exec_threads.cpp, exec_timeout.cpp, exec_error.cpp.
 *
 * Driver objects: the driver owns its statements and connections. The
 * library reaches them through driver_statement and driver_connection,
 * which hold exactly the members it reads or writes; a driver embeds one of
 * each in its own objects (anywhere it likes) and hands the library their
 * addresses. The library never creates, releases or copies them and keeps
 * no pointer to them between calls.
 *
 * Evaluation: the driver's expression evaluator owns an ExecContext for each
 * evaluation. It sets the recovery point with setjmp(ctx.jump_buffer) before
 * it evaluates; an evaluation error inside the library (division by zero,
 * a scalar-function error) posts one record on the statement's error header,
 * sets the header's and the context's return codes to SQL_ERROR (-1) and
 * leaves with longjmp(ctx.jump_buffer, -1): setjmp then returns -1 and
 * nothing after the failing call runs. Because the jump skips every frame
 * in between, code that runs between setting the recovery point and an
 * operation that may take the exit must not rely on destructors or on
 * releasing anything itself: keep scratch memory in ctx.memory (it is
 * released with that handle), and do not keep locals that were changed
 * after setjmp unless they are volatile.
 *
 * Threads: this build runs every call on the caller's thread. The thread
 * hooks give the single-threaded answers (no thread is started, locks do
 * nothing, asynchronous execution is not supported). A context, a statement
 * and its connection are used by one thread at a time; the one exception is
 * driver_statement.cancel_requested, which another thread may set while the
 * statement runs (use an atomic store, e.g. __atomic_store_n, on that word);
 * check_timeout reads and clears it atomically.
 * @{
 */
#ifndef QNSUPP_EXEC_H
#define QNSUPP_EXEC_H

#include <setjmp.h>
#include <time.h>

#include "qnsupp/common.h"
#include "qnsupp/connstr.h"
#include "qnsupp/diag.h"
#include "qnsupp/memory.h"
#include "qnsupp/nodes.h"

QN_BEGIN_DECLS

struct long_buffer; /**< qnsupp/longdata.h */

/**
 * The driver's own statement states in which the query timeout applies
 * (check_timeout): QN_STMT_TIMEOUT_FIRST_STATE to QN_STMT_TIMEOUT_LAST_STATE.
 * The library gives no other state a meaning.
 */
enum { QN_STMT_TIMEOUT_FIRST_STATE = 2, QN_STMT_TIMEOUT_LAST_STATE = 3 };

/**
 * The value an evaluation error hands to the recovery point: setjmp on
 * ctx.jump_buffer returns it after the error exit.
 */
#define QN_EVAL_ERROR_JUMP (-1)

/**
 * Size of driver_statement.cursor_name: 128 characters and the null.
 */
#define QN_CURSOR_NAME_SIZE 129

/**
 * Copies the next piece of a long value, with the contract of
 * extract_from_long_buffer (qnsupp/longdata.h): buffer, destination,
 * destination size in bytes, out total length (null allowed), binary flag;
 * returns 0 when the rest fitted, 1 when it was cut, other values on
 * failure.
 */
typedef int (*qn_extract_long_fn)(struct long_buffer *buffer, char *destination, int32_t size,
                                  int32_t *total_length, int binary);
/**
 * Sets a long value's read position back to its start (the contract of
 * rewind_long_buffer).
 */
typedef void (*qn_rewind_long_fn)(struct long_buffer *buffer);

/**
 * The members of the driver's connection object that the library uses.
 */
typedef struct driver_connection {
  mem_handle *memory;              /**< the connection's handle; the cursor list comes from it */
  struct List *cursor_list;        /**< statements given a cursor name; null until the first */
  uint32_t cursor_counter;         /**< number of the next generated cursor name; starts at 0 */
  char *database_name;             /**< the current database (DATABASE), or null */
  con_str connect_attributes;      /**< the parsed connection string (USER) */
  qn_extract_long_fn extract_long; /**< reads long values (scalar functions) */
  qn_rewind_long_fn rewind_long;   /**< rewinds long values (scalar functions) */
} driver_connection;

/**
 * The members of the driver's statement object that the library uses.
 */
typedef struct driver_statement {
  driver_connection *connection;         /**< the statement's connection */
  ErrorHeader *error_header;             /**< the statement's diagnostic area */
  time_t clock;                          /**< the instant every current-date function reads */
  char cursor_name[QN_CURSOR_NAME_SIZE]; /**< zero-terminated; "" when it has none */
  int32_t state;                         /**< the driver's state; the timeout applies in
                                            QN_STMT_TIMEOUT_FIRST_STATE..LAST_STATE (2, 3) */
  int32_t cancel_requested;              /**< non-zero: the application asked to cancel */
  time_t deadline;                       /**< seconds since the epoch at which the query times
                                            out; 0 for no timeout */
} driver_statement;

typedef struct ExecContext ExecContext;

/**
 * Evaluates node in ctx and returns a value node from ctx->memory, or null.
 * The three further words are the driver's: IFNULL passes its ifnull_only
 * flag as word1 and its eval_data as word2 for the first argument, and all
 * three as 0 for the second.
 */
typedef Value *(*qn_evaluate_fn)(void *node, ExecContext *ctx, intptr_t word1, void *word2,
                                 intptr_t word3);

/**
 * The execution context of one evaluation. jump_buffer is the recovery
 * point and must stay the first member.
 */
struct ExecContext {
  jmp_buf jump_buffer;         /**< where an evaluation error leaves to (value -1) */
  int32_t return_code;         /**< set to SQL_ERROR (-1) before an error leaves */
  driver_statement *statement; /**< the statement being evaluated */
  mem_handle *memory;          /**< results and scratch texts are allocated here */
  qn_evaluate_fn evaluate;     /**< evaluates an expression node (IFNULL) */
};

/**
 * Thread and lock hooks. Their arguments are not looked at in this build.
 */
typedef void *(*qn_thread_start_fn)(void *argument);

/**
 * \brief Nothing to set up or tear down.
 */
QN_API void odbc_thread_init(void);
/**
 * \brief Nothing to tear down (as odbc_thread_init).
 */
QN_API void thread_term(void);
/**
 * \brief Starts no thread and leaves *thread as it is; returns 0.
 *
 * \param[out] thread not written: *thread is left as it is.
 * \param[in] start not called.
 * \param[in] argument not looked at.
 *
 * \return 0.
 */
QN_API int odbc_thread_create(void **thread, qn_thread_start_fn start, void *argument);
/**
 * \brief Returns 0.
 *
 * \param[in] thread not looked at.
 *
 * \return 0.
 */
QN_API int thread_cleanup(void *thread);
/**
 * \brief Returns 0 at once.
 *
 * \param[in] semaphore not looked at.
 *
 * \return 0, at once.
 */
QN_API int thread_wait_on_semaphore(void *semaphore);
/**
 * \brief Do nothing.
 *
 * \param[in] semaphore not looked at.
 */
QN_API void thread_clear_semaphore(void *semaphore);
/**
 * \brief Does nothing (as thread_clear_semaphore).
 *
 * \param[in] semaphore not looked at.
 */
QN_API void thread_close_semaphore(void *semaphore);
/**
 * \brief 0: asynchronous connection is not supported.
 *
 * \param[in] connection not looked at.
 *
 * \return 0.
 */
QN_API int can_connect_async(void *connection);
/**
 * \brief 0: asynchronous statement execution is not supported.
 *
 * \param[in] statement not looked at.
 *
 * \return 0.
 */
QN_API int can_statement_async(void *statement);
/**
 * \brief 0: no lock is taken or released.
 *
 * \param[in] mutex not looked at.
 *
 * \return 0.
 */
QN_API int mutex_entry(void *mutex);
/**
 * \brief 0: no lock is released (as mutex_entry).
 *
 * \param[in] mutex not looked at.
 *
 * \return 0.
 */
QN_API int mutex_exit(void *mutex);

/**
 * \brief Tells a long-running loop whether the statement must stop.
 *
 * In states QN_STMT_TIMEOUT_FIRST_STATE to QN_STMT_TIMEOUT_LAST_STATE (2 and 3) with a non-zero
 * deadline strictly earlier than the current time: the header's return code becomes -1, a record
 * HYT00 "Timeout Expired" (class origin "ISO 9075", subclass origin "ODBC 3.0") is posted and -1
 * is returned; the deadline stays, so later calls report the timeout again, and a pending
 * cancellation stays pending. Otherwise, when cancel_requested is non-zero: it is cleared, the
 * return code becomes -1, a record HY008 "Operation Canceled" (class and subclass origin "ISO
 * 9075") is posted and -1 is returned. Otherwise 0. Records carry the default origin, column 0,
 * native error 0, row 0; ODBC 2 headers see S1T00 and S1008. A statement without a header is
 * stopped the same way with nothing posted.
 *
 * \param[in,out] statement required (null gives SQL_ERROR with nothing posted).
 *
 * \return -1 when the statement must stop (the timeout or a cancellation, as above), else 0.
 */
QN_API int check_timeout(driver_statement *statement);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_EXEC_H */
