// Stand-ins for the numeric, date and time, and system handlers so the
// library links while they are written. Each one takes the function error
// exit with HY000 "Function not available". This file goes away as the real
// handlers arrive.
#include "internal/functions_impl.h"

namespace {

// Every handler in this file ends here. The [[noreturn]] mark is what allows the handlers to be
// declared as returning a Value pointer and still have no return statement. Without it each of
// them would run off its end, which is undefined behaviour in C++.
[[noreturn]] void not_available(ExecContext *ctx) {
  // This call has to leave by the error exit and not come back, because a [[noreturn]] function
  // that returns is undefined behaviour. The text names no function, so the message alone doesn't
  // tell which handler was called.
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

}  // namespace

extern "C" {

// The parameters after the context have no names because nothing reads them. A call with NULL
// arguments, too few arguments or a null argument array therefore ends in the same error as a
// well-formed one, whereas the string handlers answer such calls with a NULL result or a null
// pointer.
QN_API Value *func_abs(ExecContext *ctx, int32_t, Value **, int32_t, void *, const FunctionInfo *) {
  // No result node is made before the error is raised, so there is nothing to release on this
  // path.
  not_available(ctx);
}

// With C linkage the parameter types are not part of the symbol name. The linker can't notice a
// handler whose parameter list differs, so a replacement has to keep this exact list.
QN_API Value *func_acos(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                        const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_asin(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                        const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_atan(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                        const FunctionInfo *) {
  not_available(ctx);
}

// When a working version of a handler is added elsewhere, its definition here has to go in the
// same change. Two definitions of one extern "C" name in a program clash at link time.
QN_API Value *func_atan2(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                         const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_ceiling(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_cos(ExecContext *ctx, int32_t, Value **, int32_t, void *, const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_cot(ExecContext *ctx, int32_t, Value **, int32_t, void *, const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_degrees(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_exp(ExecContext *ctx, int32_t, Value **, int32_t, void *, const FunctionInfo *) {
  not_available(ctx);
}

// Each handler has its own body and not a shared alias, so one can be taken out without touching
// its neighbours.
QN_API Value *func_floor(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                         const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_log(ExecContext *ctx, int32_t, Value **, int32_t, void *, const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_log10(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                         const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_mod(ExecContext *ctx, int32_t, Value **, int32_t, void *, const FunctionInfo *) {
  not_available(ctx);
}

// Even a result that needs no argument is not produced here; the call ends in the error like the
// rest.
QN_API Value *func_pi(ExecContext *ctx, int32_t, Value **, int32_t, void *, const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_power(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                         const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_radians(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  not_available(ctx);
}

// No generator state is kept or seeded by this handler, so calling it has no effect on later calls
// beyond the error itself.
QN_API Value *func_rand(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                        const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_round(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                         const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_sign(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                        const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_sin(ExecContext *ctx, int32_t, Value **, int32_t, void *, const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_sqrt(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                        const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_tan(ExecContext *ctx, int32_t, Value **, int32_t, void *, const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_truncate(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                            const FunctionInfo *) {
  not_available(ctx);
}

// The clock is not read here or in the handlers that follow, so no two of them can disagree about
// the current moment within a statement.
QN_API Value *func_curdate(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_curtime(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_curtstamp(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                             const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_now(ExecContext *ctx, int32_t, Value **, int32_t, void *, const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_year(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                        const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_month(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                         const FunctionInfo *) {
  not_available(ctx);
}

// The argument is not parsed, so a malformed date and a valid one give the same "Function not
// available" error, not a data error.
QN_API Value *func_dayofmonth(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                              const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_quarter(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_dayofweek(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                             const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_dayofyear(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                             const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_week(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                        const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_dayname(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_monthname(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                             const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_hour(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                        const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_minute(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                          const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_second(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                          const FunctionInfo *) {
  not_available(ctx);
}

// No argument selects a branch: whatever is asked for, control goes straight to the error exit.
QN_API Value *func_extract(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_timestampadd(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                                const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_timestampdiff(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                                 const FunctionInfo *) {
  not_available(ctx);
}

// The context is only handed on to the error call; nothing is looked up in it.
QN_API Value *func_database(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                            const FunctionInfo *) {
  not_available(ctx);
}

QN_API Value *func_user(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                        const FunctionInfo *) {
  not_available(ctx);
}

// NULL arguments get no special treatment. Since args is never inspected, a NULL first argument
// raises the error just as a non-NULL one does.
QN_API Value *func_ifnull(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                          const FunctionInfo *) {
  not_available(ctx);
}

// The untyped pointer and the FunctionInfo are ignored as well, so nothing registered with the
// function changes the outcome.
QN_API Value *func_convert(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  not_available(ctx);
}

}  // extern "C"
