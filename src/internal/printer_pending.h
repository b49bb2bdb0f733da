// TEMPORARY: declarations of the value-text and function-name calls the
// printer uses, until their families land on this branch.
#ifndef QN_INTERNAL_PRINTER_PENDING_H
#define QN_INTERNAL_PRINTER_PENDING_H
#include "qnsupp/nodes.h"
extern "C" {
const char *value_as_text(const Value *value, char *buffer);
char *interval_as_text(const Value *value, char *buffer, int keyword_form);
const char *sql92_get_function_name(int id);
}
#endif
