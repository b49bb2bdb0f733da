// The diagnostics family's own entry for callers inside the library: the
// posting primitive behind PostError, for callers that hold their message
// arguments in a va_list (the evaluation error exit).
#ifndef QN_INTERNAL_DIAG_IMPL_H
#define QN_INTERNAL_DIAG_IMPL_H

#include <cstdarg>

#include "qnsupp/diag.h"

namespace qn {

// PostError with the format's arguments in a va_list: the same record, the
// same SQLSTATE translation for ODBC 2 headers, the same cut of the message
// at 1023 bytes. A null header posts nothing.
void post_error_v(ErrorHeader *header, int32_t class_origin, int32_t column_number,
                  const char *origin, int32_t native_error, int32_t row_number,
                  const char *subclass_origin, const char *sqlstate, const char *format,
                  va_list args) __attribute__((format(printf, 9, 0)));

}  // namespace qn

#endif
