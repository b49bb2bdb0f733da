// Helpers shared by the value sources (conversions, comparison, text).
#ifndef QN_INTERNAL_VALUES_IMPL_H
#define QN_INTERNAL_VALUES_IMPL_H

#include <cstdint>
#include <cstring>

#include "qnsupp/values.h"

namespace qn {

// dm_payload_size's answer for the types whose data bytes are their length.
constexpr int32_t kDmVariable = -1;

// Data bytes of a value type's dm form: the fixed count, kDmVariable for
// VT_CHAR and VT_BINARY, 0 for types without one.
int32_t dm_payload_size(int32_t value_type);

// A 32-bit word of a dm record, which may sit at any address.
inline int32_t dm_word(const unsigned char *rec, int offset) {
  int32_t w;
  std::memcpy(&w, rec + offset, sizeof w);
  return w;
}

// The interval type code as the caller stored it. Read as a plain integer:
// a code outside the enumeration's range is not a value of SQLINTERVAL.
inline int interval_type_of(const SQL_INTERVAL_STRUCT &iv) {
  static_assert(sizeof iv.interval_type == sizeof(int));
  int type;
  std::memcpy(&type, &iv.interval_type, sizeof type);
  return type;
}

}  // namespace qn

#endif
