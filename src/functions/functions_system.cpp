// The system and conversion scalar functions: DATABASE and USER answer
// from the statement's connection, IFNULL evaluates its own arguments
// lazily through the context's evaluate callback, and CONVERT is left to
// the caller.
#include <cstring>

#include "internal/functions_impl.h"
#include "qnsupp/connstr.h"

namespace qn {
namespace {

const driver_connection *connection_of(const ExecContext *ctx) {
  return ctx->statement ? ctx->statement->connection : nullptr;
}

// A character result holding a copy of text, or a NULL character result
// (a one-byte empty text, length 0) when text is null. A copy that cannot
// be allocated takes the exit HY001 with message.
Value *text_result(ExecContext *ctx, const char *text, const char *message) {
  Value *result = new_result(ctx, VT_CHAR);
  if (!result) return nullptr;
  const size_t length = text ? std::strlen(text) : 0;
  char *copy = alloc_text(ctx, nullptr, length, message);
  std::memcpy(copy, text ? text : "", length + 1);
  set_text(result, copy, length);
  return text ? result : set_null(result);
}

}  // namespace
}  // namespace qn

extern "C" {

QN_API Value *func_database(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                            const FunctionInfo *) {
  const driver_connection *conn = qn::connection_of(ctx);
  return qn::text_result(ctx, conn ? conn->database_name : nullptr, qn::kMsgMemoryZimp);
}

QN_API Value *func_user(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                        const FunctionInfo *) {
  const driver_connection *conn = qn::connection_of(ctx);
  const char *uid = conn ? get_attribute_value(&conn->connect_attributes, "UID") : nullptr;
  return qn::text_result(ctx, uid, qn::kMsgMemory);
}

QN_API Value *func_ifnull(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *) {
  if (count < 2 || !args || !ctx->evaluate) return nullptr;
  Value *first = ctx->evaluate(args[0], ctx, ifnull_only, eval_data, 0);
  if (!first) return nullptr;
  if (!qn::is_null(first)) return first;  // the NULL literal counts as NULL
  return ctx->evaluate(args[1], ctx, 0, nullptr, 0);
}

QN_API Value *func_convert(ExecContext *, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  return nullptr;
}

}  // extern "C"
