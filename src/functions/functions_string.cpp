// Work in progress: handlers take the function error exit until written.
#include "internal/functions_impl.h"

extern "C" {

QN_API Value *func_ascii(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                         const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_char(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                        const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_bit_length(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                              const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_char_length(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                               const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_length(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                          const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_concat(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                          const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_insert(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                          const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_left(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                        const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_right(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                         const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_substring(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                             const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_locate(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                          const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_position(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                            const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_ltrim(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                         const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_rtrim(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                         const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_lcase(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                         const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_ucase(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                         const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_repeat(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                          const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_replace(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

QN_API Value *func_space(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                         const FunctionInfo *) {
  qn::exec_distinct_error(ctx, qn::kStateGeneral, "Function not available");
}

}  // extern "C"
