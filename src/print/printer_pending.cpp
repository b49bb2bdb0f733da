// TEMPORARY: weak stand-ins until the value-text and function families land.
#include "internal/printer_pending.h"

#include "qnsupp/numeric.h"
extern "C" {
__attribute__((weak)) const char *value_as_text(const Value *value, char *buffer) {
  if (value->null_indicator) return "NULL";
  numeric_to_string(&value->data.numeric_value, buffer, 1024, nullptr);
  return buffer;
}
__attribute__((weak)) char *interval_as_text(const Value *, char *buffer, int) { return buffer; }
__attribute__((weak)) const char *sql92_get_function_name(int) { return nullptr; }
}
