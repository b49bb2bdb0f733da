// Work in progress: handlers take the function error exit until written.
#include "internal/functions_impl.h"

extern "C" {

QN_API Value *func_soundex(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_difference(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                              const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

}  // extern "C"
