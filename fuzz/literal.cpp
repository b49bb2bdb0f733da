// Fuzz target for literal construction: MakeLiteral of every class,
// MakeNumeric, MakeInteger and MakeFloat on arbitrary text, and the printer
// on whatever they build. The first byte of the input picks the class; the
// text is copied into a block of exactly its size, so a read past its end is
// caught by the sanitizer. Built values must be self-consistent (a binary
// value's length within its data block, a character value's length equal to
// its text) and print without crashing.
#include "qnsupp/literal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qnsupp/printer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

int count(const char *text, void *user) {
  *static_cast<size_t *>(user) += std::strlen(text);
  return 0;
}

void print(const Value *v) {
  if (v == nullptr) return;
  size_t total = 0;
  sql92_print_expression(v, count, &total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  int cls = data[0] % 14;
  size_t len = size - 1;
  // Exactly the text and its null, so reading beyond the null is an error.
  auto *text = static_cast<char *>(std::malloc(len + 1));
  std::memcpy(text, data + 1, len);
  text[len] = '\0';
  size_t n = std::strlen(text);

  mem_handle *memory = qn_mem_alloc_handle(nullptr);
  Value *v = MakeLiteral(cls, text, memory);
  if (v != nullptr && v->value_type == VT_CHAR) {
    check(v->length == static_cast<int32_t>(std::strlen(v->data.string_value)));
    check(static_cast<size_t>(v->length) <= n);
  }
  if (v != nullptr && v->value_type == VT_BINARY) {
    check(v->length >= 0 && v->length <= v->data_size);
    check(static_cast<size_t>(v->data_size) <= n / 2 + 1);
  }
  print(v);

  // The same text split at its first '.' as a lexer would split a number.
  const char *dot = std::strchr(text, '.');
  if (dot != nullptr) {
    std::string integer(text, static_cast<size_t>(dot - text));
    print(MakeNumeric(integer.c_str(), dot + 1, memory));
  } else {
    print(MakeNumeric(text, nullptr, memory));
  }
  print(MakeInteger(text, memory));
  print(MakeFloat(text, memory));
  (void)ConvertToInteger(text);

  qn_mem_release_handle(memory);
  std::free(text);
  return 0;
}
