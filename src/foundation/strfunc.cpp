// ODBC buffer copies and small text helpers.
//
// The three bounded copies share one template over the character width of
// the destination and the width of the reported length.
#include "qnsupp/strfunc.h"

#include <cctype>
#include <cstring>

namespace {

template <typename Char, typename Len>
int bounded_copy(Char *dst, int32_t size, Len *len, const char *src) noexcept {
  // size counts elements of Char, terminator included. With src "hello", size 6 copies everything,
  // while size 4 stores "hel" plus the terminator, reports length 5 and returns QN_TRUNCATED.
  if (!src) src = "";
  size_t n = std::strlen(src);
  // The full source length is reported before size is looked at, so a truncated caller can learn
  // how much room it needs.
  if (len) *len = static_cast<Len>(n);
  if (size <= 0) return QN_TRUNCATED;
  size_t room = static_cast<size_t>(size);
  if (n < room) {
    if (dst)
      for (size_t i = 0; i <= n; i++)
        dst[i] = static_cast<Char>(static_cast<unsigned char>(src[i]));
    return QN_OK;
  }
  if (dst) {
    // room is at least 1 here; at exactly 1 the loop copies nothing and only the terminator is
    // written.
    for (size_t i = 0; i + 1 < room; i++)
      dst[i] = static_cast<Char>(static_cast<unsigned char>(src[i]));
    dst[room - 1] = 0;
  }
  return QN_TRUNCATED;
}

}  // namespace

extern "C" {

QN_API int copy_str_bufferl(char *dst, int32_t size, int32_t *len, const char *src) {
  return bounded_copy(dst, size, len, src);
}

QN_API int copy_str_buffer(char *dst, int32_t size, int16_t *len, const char *src) {
  return bounded_copy(dst, size, len, src);
}

QN_API int copy_nstr_bufferl(uint16_t *dst, int32_t size, int32_t *len, const char *src) {
  return bounded_copy(dst, size, len, src);
}

// *len is both input and output: the length already in dst, then the length the whole text would
// have. With "ab" in dst, *len 2, size 5 and src "cdef", room is 3, so dst becomes "abcd" and *len
// becomes 6. A further call then finds 6 >= 5 and returns QN_TRUNCATED without writing.
QN_API int cat_str_buffer(char *dst, int32_t size, int16_t *len, const char *src) {
  if (!src) src = "";
  size_t n = std::strlen(src);
  int32_t cur = len ? *len : 0;
  if (len) *len = static_cast<int16_t>(static_cast<uint16_t>(cur) + static_cast<uint16_t>(n));
  if (size <= 0 || cur < 0 || cur >= size) return QN_TRUNCATED;
  size_t room = static_cast<size_t>(size - cur);  // includes the terminator
  if (n < room) {
    if (dst) std::memcpy(dst + cur, src, n + 1);
    return QN_OK;
  }
  if (dst) {
    std::memcpy(dst + cur, src, room - 1);
    dst[size - 1] = '\0';
  }
  return QN_TRUNCATED;
}

QN_API char *string_duplicate(const char *src, mem_handle *handle) {
  if (!src) src = "";
  size_t n = std::strlen(src);
  auto *copy = static_cast<char *>(qn_mem_alloc(handle, n + 1));
  if (copy) std::memcpy(copy, src, n + 1);
  return copy;
}

// Tests equality without regard to case and gives no order: 0 means equal, 1 different. Two null
// pointers are equal.
QN_API int string_compare(const char *a, const char *b) {
  if (!a || !b) return (a == b) ? 0 : 1;
  for (;; a++, b++) {
    int ca = std::toupper(static_cast<unsigned char>(*a));
    int cb = std::toupper(static_cast<unsigned char>(*b));
    if (ca != cb) return 1;
    if (*a == '\0') return 0;
  }
}

// Pass text on the first call and null afterwards to go on from *saved. Delimiters are overwritten
// in text, and a run of them counts as one, so no empty token is returned.
QN_API char *safe_strtok(char *text, const char *delims, char **saved) {
  if (!saved) return nullptr;
  if (!delims) delims = "";
  char *p = text ? text : *saved;
  if (!p) return nullptr;
  p += std::strspn(p, delims);
  if (*p == '\0') return nullptr;
  char *end = std::strpbrk(p, delims);
  if (end) {
    *end = '\0';
    *saved = end + 1;
  } else {
    *saved = p + std::strlen(p);
  }
  return p;
}

}  // extern "C"
