// The evaluation error exit.
//
// Every operation that can fail while the driver evaluates an expression
// (exact and 64-bit division, the scalar functions) leaves through
// eval_error_exit: one record on the statement's error header, both return
// codes set to SQL_ERROR, then a longjmp to the context's recovery point
// with the value -1. Callers never copy this sequence; they call it.
//
// A function from which the exit can be reached holds no object with a
// non-trivial destructor across the call: the jump skips destructors. Keep
// scratch memory in ctx->memory.
#ifndef QN_INTERNAL_EXEC_ERROR_H
#define QN_INTERNAL_EXEC_ERROR_H

#include <cstdarg>

#include "qnsupp/exec.h"

namespace qn {

// An evaluation error several operations raise: its SQLSTATE and message,
// said once. The subclass origin is the raising family's own.
struct EvalError {
  const char *sqlstate;
  const char *message;
};
inline constexpr EvalError kDivisionByZero{"22012", "Division by zero"};
inline constexpr EvalError kOutOfRange{"22003", "Numeric value out of range"};
inline constexpr EvalError kInvalidCast{"22018", "Invalid character value for cast specification"};

// Sets the return code of ctx->statement->error_header to -1, posts one
// record there (class origin "ODBC 3.0", column 0, default origin, native
// error 0, row 0, the given subclass origin and SQLSTATE, the message
// formatted printf-style from format), sets ctx->return_code to -1 and
// jumps to ctx->jump_buffer with -1. A statement or header that is null is
// skipped (nothing is posted); the jump always happens. ctx is required.
[[noreturn]] void eval_error_exit(ExecContext *ctx, const char *subclass_origin,
                                  const char *sqlstate, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// As eval_error_exit with the format's arguments in a va_list.
[[noreturn]] void eval_error_exit_v(ExecContext *ctx, const char *subclass_origin,
                                    const char *sqlstate, const char *format, va_list args)
    __attribute__((format(printf, 4, 0)));

}  // namespace qn

#endif
