// The timeout and cancel check a long-running driver loop calls.
#include <ctime>

#include "qnsupp/diag.h"
#include "qnsupp/exec.h"

namespace {

int stop(driver_statement *statement, const char *subclass_origin, const char *sqlstate,
         const char *message) noexcept {
  ErrorHeader *header = statement->error_header;
  SetReturnCode(header, SQL_ERROR);
  PostError(header, QN_CLASS_ISO, 0, nullptr, 0, 0, subclass_origin, sqlstate, "%s", message);
  return SQL_ERROR;
}

}  // namespace

extern "C" {

QN_API int check_timeout(driver_statement *statement) {
  if (!statement) return SQL_ERROR;
  if (statement->state >= QN_STMT_TIMEOUT_FIRST_STATE &&
      statement->state <= QN_STMT_TIMEOUT_LAST_STATE && statement->deadline != 0 &&
      statement->deadline < std::time(nullptr))
    // The deadline stays, so every later call reports the timeout too; a
    // pending cancellation stays pending until it is reported.
    return stop(statement, "ODBC 3.0", "HYT00", "Timeout Expired");
  // Another thread may set the flag while the statement runs: read and
  // clear it in one step so a request arriving now is never lost.
  if (__atomic_load_n(&statement->cancel_requested, __ATOMIC_ACQUIRE) != 0 &&
      __atomic_exchange_n(&statement->cancel_requested, 0, __ATOMIC_ACQ_REL) != 0)
    return stop(statement, "ISO 9075", "HY008", "Operation Canceled");
  return QN_OK;
}

}  // extern "C"
