// The evaluation error exit: post on the statement, set both return codes,
// leave through the evaluator's recovery point.
#include "internal/exec_error.h"

#include <csetjmp>

#include "internal/diag_impl.h"

namespace {

// Both exits hand over to record_failure and then longjmp to ctx->jump_buffer, so neither returns
// to its caller, and the buffer must have been filled by a setjmp whose function is still active.
void record_failure(ExecContext *ctx, const char *subclass_origin, const char *sqlstate,
                    const char *format, va_list args) noexcept {
  // Without a statement the header is null and goes on to both calls as null; ctx->return_code
  // still records the error.
  ErrorHeader *header = ctx->statement ? ctx->statement->error_header : nullptr;
  SetReturnCode(header, SQL_ERROR);
  qn::post_error_v(header, QN_CLASS_ODBC3, 0, nullptr, 0, 0, subclass_origin, sqlstate, format,
                   args);
  ctx->return_code = SQL_ERROR;
}

}  // namespace

namespace qn {

void eval_error_exit_v(ExecContext *ctx, const char *subclass_origin, const char *sqlstate,
                       const char *format, va_list args) {
  record_failure(ctx, subclass_origin, sqlstate, format, args);
  std::longjmp(ctx->jump_buffer, QN_EVAL_ERROR_JUMP);
}

void eval_error_exit(ExecContext *ctx, const char *subclass_origin, const char *sqlstate,
                     const char *format, ...) {
  va_list args;
  va_start(args, format);
  record_failure(ctx, subclass_origin, sqlstate, format, args);
  // va_end has to run before the jump, because nothing after longjmp is reached.
  va_end(args);
  std::longjmp(ctx->jump_buffer, QN_EVAL_ERROR_JUMP);
}

}  // namespace qn
