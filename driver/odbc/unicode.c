/*
 * UTF-8 and UTF-16, the two forms of text the driver meets: UTF-8 inside,
 * UTF-16 (SQLWCHAR, one 16-bit unit each) at the wide entry points. The
 * conversions count, convert into a bounded buffer and validate in one pass;
 * a bounded conversion writes whole characters only (never half a surrogate
 * pair or part of a UTF-8 sequence) and a terminator, and reports the length
 * the whole text needs. See driver.h for the contracts.
 */
#include <string.h>

#include "driver.h"

_Static_assert(sizeof(SQLWCHAR) == 2, "SQLWCHAR holds one UTF-16 unit");

#define REPLACEMENT 0xFFFDu

static int is_high(unsigned u) { return u >= 0xD800u && u <= 0xDBFFu; }
static int is_low(unsigned u) { return u >= 0xDC00u && u <= 0xDFFFu; }

/* The UTF-8 form of code point c in out (room for 4); returns its length. */
static size_t encode_utf8(uint32_t c, unsigned char *out) {
  if (c < 0x80) {
    out[0] = (unsigned char)c;
    return 1;
  }
  if (c < 0x800) {
    out[0] = (unsigned char)(0xC0 | (c >> 6));
    out[1] = (unsigned char)(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = (unsigned char)(0xE0 | (c >> 12));
    out[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
    out[2] = (unsigned char)(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = (unsigned char)(0xF0 | (c >> 18));
  out[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
  out[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
  out[3] = (unsigned char)(0x80 | (c & 0x3F));
  return 4;
}

/* Decodes the character at in[*at] (bytes in all), advancing *at past it.
 * A malformed sequence (a stray continuation byte, a lead byte without its
 * continuations, an overlong form, an encoded surrogate, a value past
 * U+10FFFF) gives -1 and advances one byte. */
static int32_t decode_utf8(const unsigned char *in, size_t bytes, size_t *at) {
  size_t i = *at;
  unsigned b = in[i];
  *at = i + 1;
  if (b < 0x80) return (int32_t)b;
  size_t need;
  uint32_t c, min;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3, c = b & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  if (bytes - i - 1 < need) return -1;
  for (size_t k = 1; k <= need; k++) {
    unsigned n = in[i + k];
    if ((n & 0xC0) != 0x80) return -1;
    c = (c << 6) | (n & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  *at = i + 1 + need;
  return (int32_t)c;
}

size_t qs_utf16_length(const SQLWCHAR *text) {
  size_t n = 0;
  while (text[n] != 0) n++;
  return n;
}

ptrdiff_t qs_utf16_check(const SQLWCHAR *in, size_t units) {
  for (size_t i = 0; i < units; i++) {
    if (is_high(in[i]) && i + 1 < units && is_low(in[i + 1])) {
      i++;
    } else if (is_high(in[i]) || is_low(in[i])) {
      return (ptrdiff_t)i;
    }
  }
  return -1;
}

ptrdiff_t qs_utf8_check(const char *in, size_t bytes) {
  const unsigned char *u = (const unsigned char *)in;
  size_t at = 0;
  while (at < bytes) {
    size_t start = at;
    if (decode_utf8(u, bytes, &at) < 0) return (ptrdiff_t)start;
  }
  return -1;
}

int qs_utf16_to_utf8(const SQLWCHAR *in, size_t units, char *out, size_t size, size_t *length) {
  ptrdiff_t bad = qs_utf16_check(in, units);
  if (bad >= 0) {
    if (size > 0) out[0] = '\0';
    if (length) *length = (size_t)bad;
    return QS_UTF_UNPAIRED;
  }
  size_t total = 0, written = 0;
  int cut = 0;
  for (size_t i = 0; i < units; i++) {
    uint32_t c = in[i];
    if (is_high(c)) c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00u);
    unsigned char bytes[4];
    size_t n = encode_utf8(c, bytes);
    if (!cut && size > 0 && written + n <= size - 1) {
      memcpy(out + written, bytes, n);
      written += n;
    } else {
      cut = 1;
    }
    total += n;
  }
  if (size > 0) out[written] = '\0';
  if (length) *length = total;
  return cut ? QS_UTF_TRUNCATED : QS_UTF_OK;
}

int qs_utf8_to_utf16(const char *in, size_t bytes, SQLWCHAR *out, size_t size, size_t *length) {
  const unsigned char *u = (const unsigned char *)in;
  size_t total = 0, written = 0, at = 0;
  int cut = 0, replaced = 0;
  while (at < bytes) {
    int32_t c = decode_utf8(u, bytes, &at);
    if (c < 0) {
      c = REPLACEMENT;
      replaced = 1;
    }
    SQLWCHAR units[2];
    size_t n = 1;
    if (c >= 0x10000) {
      units[0] = (SQLWCHAR)(0xD800 + ((c - 0x10000) >> 10));
      units[1] = (SQLWCHAR)(0xDC00 + ((c - 0x10000) & 0x3FF));
      n = 2;
    } else {
      units[0] = (SQLWCHAR)c;
    }
    if (!cut && size > 0 && written + n <= size - 1) {
      memcpy(out + written, units, n * sizeof(SQLWCHAR));
      written += n;
    } else {
      cut = 1;
    }
    total += n;
  }
  if (size > 0) out[written] = 0;
  if (length) *length = total;
  return (cut ? QS_UTF_TRUNCATED : 0) | (replaced ? QS_UTF_REPLACED : 0);
}

/* ---- pieces of a longer text (SQLGetData of SQL_C_WCHAR) ------------- */

int32_t qs_utf8_decode(const unsigned char *p, int32_t avail, int at_end, uint32_t *cp) {
  unsigned b = p[0];
  int32_t need;
  uint32_t c;
  unsigned lo = 0x80, hi = 0xBF; /* the range of the second byte */
  *cp = 0xFFFD;
  if (b < 0x80) {
    *cp = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    c = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F; /* no surrogates in UTF-8 */
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    c = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  for (int32_t i = 1; i < need; i++) {
    if (i >= avail) return at_end ? 1 : 0;
    unsigned t = p[i];
    if (t < (i == 1 ? lo : 0x80) || t > (i == 1 ? hi : 0xBF)) return 1;
    c = (c << 6) | (t & 0x3F);
  }
  *cp = c;
  return need;
}

int32_t qs_utf8_units(const char *text, int32_t length, int at_end, SQLWCHAR *out, int32_t room,
                      int32_t *consumed) {
  const unsigned char *p = (const unsigned char *)text;
  int32_t i = 0, n = 0;
  while (i < length) {
    uint32_t cp;
    int32_t k = qs_utf8_decode(p + i, length - i, at_end, &cp);
    if (k == 0) break;
    int32_t units = cp >= 0x10000 ? 2 : 1;
    if (units > room - n) break;
    if (out != NULL) {
      if (units == 2) {
        out[n] = (SQLWCHAR)(0xD800 + ((cp - 0x10000) >> 10));
        out[n + 1] = (SQLWCHAR)(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        out[n] = (SQLWCHAR)cp;
      }
    }
    n += units;
    i += k;
  }
  if (consumed) *consumed = i;
  return n;
}
