// Fuzz target for decimal text parsing: string_to_numeric and create_numeric
// on arbitrary text. The first byte of the input picks the scale (and the
// second the precision); the rest is the text. Neither parser may crash,
// both must leave the structure untouched when they refuse the text, and an
// accepted text must read back to the same value from its rendering.
#include "qnsupp/numeric.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void round_trip(const SQL_NUMERIC_STRUCT &n) {
  char text[256];
  int32_t len = 0;
  check(numeric_to_string(&n, text, sizeof text, &len) == 0);
  check(len == static_cast<int32_t>(std::strlen(text)) && len <= 168);
  SQL_NUMERIC_STRUCT back;
  int rc = string_to_numeric(text, &back, 38, 0);
  if (rc == -2) {
    // Only a negative scale can render more than 39 digits.
    check(n.scale < 0);
    return;
  }
  check(rc == 0);
  check(numeric_compare(&back, &n) == 0);
  char again[256];
  check(numeric_to_string(&back, again, sizeof again, nullptr) == 0);
  check(std::strcmp(text, again) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  int scale = static_cast<int8_t>(data[0]);
  int precision = data[1];
  std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
  const char *p = text.c_str();  // stops at an embedded null, as a C caller would

  SQL_NUMERIC_STRUCT sentinel;
  std::memset(&sentinel, 0xA5, sizeof sentinel);

  SQL_NUMERIC_STRUCT n = sentinel;
  int rc = string_to_numeric(p, &n, precision, scale);
  check(rc == 0 || rc == -1 || rc == -2);
  if (rc == 0) {
    check(n.precision == precision && n.scale >= scale);
    check(n.sign == 1 || !numeric_is_zero(&n));
    round_trip(n);
  } else {
    check(std::memcmp(&n, &sentinel, sizeof n) == 0);
  }

  SQL_NUMERIC_STRUCT c = sentinel;
  int crc = create_numeric(p, &c, precision, scale);
  check(crc == 0 || crc == -1 || crc == -2);
  if (crc == 0) {
    check(scale >= 0 && c.scale == scale);
    check(c.sign == 1 || !numeric_is_zero(&c));
    round_trip(c);
    // With no more fraction digits than the scale, nothing is cut: the value
    // is the text's own value.
    SQL_NUMERIC_STRUCT own;
    if (string_to_numeric(p, &own, precision, 0) == 0 && own.scale <= scale)
      check(numeric_compare(&own, &c) == 0);
  } else {
    check(std::memcmp(&c, &sentinel, sizeof c) == 0);
  }
  // A text the full parser accepts is accepted (or overflows) at any scale.
  if (rc == 0 && scale >= 0) check(crc == 0 || crc == -2);
  return 0;
}
