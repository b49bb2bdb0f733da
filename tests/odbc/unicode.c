/* The driver's UTF-16 and UTF-8 conversions (driver/odbc/unicode.c) on
 * their own: lengths, surrogate pairs, cuts at whole characters, unpaired
 * surrogates refused, malformed UTF-8 replaced and found. */
#include <stdio.h>
#include <string.h>
#include <uchar.h>

#include "driver.h"

static int failures;

#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                                              \
    }                                                                          \
  } while (0)

#define FILL 0x7777

/* UTF-16 to UTF-8 into a buffer of size bytes. */
static void to_utf8(void) {
  static const struct {
    const char16_t *in;
    size_t units; /* of in */
    size_t size;  /* bytes of room, terminator included */
    int result;
    const char *out; /* what the buffer holds */
    size_t length;   /* the whole text's bytes, or the unpaired unit's offset */
  } cases[] = {
      {u"", 0, 4, QS_UTF_OK, "", 0},
      {u"abc", 3, 4, QS_UTF_OK, "abc", 3},
      {u"é", 1, 3, QS_UTF_OK, u8"é", 2},
      {u"日本", 2, 7, QS_UTF_OK, u8"日本", 6},
      {u"😀", 2, 5, QS_UTF_OK, u8"😀", 4},
      {u"\U0010FFFF", 2, 5, QS_UTF_OK, u8"\U0010FFFF", 4},
      {u"\uFFFF", 1, 4, QS_UTF_OK, u8"\uFFFF", 3},
      {u"a\0b", 3, 4, QS_UTF_OK, "a", 3}, /* a 0 unit inside is a character */
      /* Cut: whole characters only, and the terminator. */
      {u"abc", 3, 3, QS_UTF_TRUNCATED, "ab", 3},
      {u"é日😀", 4, 9, QS_UTF_TRUNCATED, u8"é日", 9},
      {u"é日😀", 4, 6, QS_UTF_TRUNCATED, u8"é日", 9},
      {u"é日😀", 4, 5, QS_UTF_TRUNCATED, u8"é", 9},
      {u"é日😀", 4, 2, QS_UTF_TRUNCATED, "", 9},
      {u"é日😀", 4, 10, QS_UTF_OK, u8"é日😀", 9},
      {u"é日😀", 4, 0, QS_UTF_TRUNCATED, NULL, 9}, /* measured only */
      /* A count ending inside a pair leaves its high half alone. */
      {u"😀", 1, 8, QS_UTF_UNPAIRED, "", 0},
      {u"ab\xD83D", 3, 8, QS_UTF_UNPAIRED, "", 2},
      {u"ab\xDE00z", 4, 8, QS_UTF_UNPAIRED, "", 2},
      {u"\xDE00\xD83D", 2, 8, QS_UTF_UNPAIRED, "", 0},
      {u"x\xD83D\xD83D\xDE00", 4, 8, QS_UTF_UNPAIRED, "", 1},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    char out[16];
    memset(out, 'Z', sizeof out);
    size_t length = 12345;
    int r = qs_utf16_to_utf8(cases[i].in, cases[i].units, cases[i].size ? out : NULL, cases[i].size,
                             &length);
    if (r != cases[i].result || length != cases[i].length)
      fprintf(stderr, "to_utf8 case %zu: result %d, length %zu\n", i, r, length);
    CHECK(r == cases[i].result && length == cases[i].length);
    if (cases[i].out) CHECK(strcmp(out, cases[i].out) == 0);
    CHECK(cases[i].size >= sizeof out || out[cases[i].size] == 'Z'); /* nothing past size */
  }
  CHECK(qs_utf16_to_utf8(u"abc", 3, NULL, 0, NULL) == QS_UTF_TRUNCATED);
}

/* UTF-8 to UTF-16 into a buffer of size units. */
static void to_utf16(void) {
  static const struct {
    const char *in;
    size_t bytes;
    size_t size; /* units of room, terminator included */
    int result;
    const char16_t *out;
    size_t length; /* the whole text's units */
  } cases[] = {
      {"", 0, 4, QS_UTF_OK, u"", 0},
      {"abc", 3, 4, QS_UTF_OK, u"abc", 3},
      {u8"é日本", 8, 4, QS_UTF_OK, u"é日本", 3},
      {u8"😀", 4, 3, QS_UTF_OK, u"😀", 2},
      {u8"a😀b", 6, 5, QS_UTF_OK, u"a😀b", 4},
      {u8"\U0010FFFF", 4, 3, QS_UTF_OK, u"\U0010FFFF", 2},
      /* Cut: never half a pair. */
      {u8"a😀b", 6, 4, QS_UTF_TRUNCATED, u"a😀", 4},
      {u8"a😀b", 6, 3, QS_UTF_TRUNCATED, u"a", 4},
      {u8"a😀b", 6, 2, QS_UTF_TRUNCATED, u"a", 4},
      {u8"a😀b", 6, 1, QS_UTF_TRUNCATED, u"", 4},
      {u8"a😀b", 6, 0, QS_UTF_TRUNCATED, NULL, 4},
      /* Malformed bytes, each one U+FFFD. */
      {"a\x80z", 3, 8, QS_UTF_REPLACED, u"a\uFFFDz", 3},
      {"\xC0\x80", 2, 8, QS_UTF_REPLACED, u"\uFFFD\uFFFD", 2},           /* overlong */
      {"\xE0\x80\x80", 3, 8, QS_UTF_REPLACED, u"\uFFFD\uFFFD\uFFFD", 3}, /* overlong */
      {"\xED\xA0\x80", 3, 8, QS_UTF_REPLACED, u"\uFFFD\uFFFD\uFFFD", 3}, /* a surrogate */
      {"\xF4\x90\x80\x80", 4, 8, QS_UTF_REPLACED, u"\uFFFD\uFFFD\uFFFD\uFFFD", 4},
      {"\xF5z", 2, 8, QS_UTF_REPLACED, u"\uFFFDz", 2},
      {"\xE6\x97", 2, 8, QS_UTF_REPLACED, u"\uFFFD\uFFFD", 2}, /* cut short */
      {"\xE6z", 2, 8, QS_UTF_REPLACED, u"\uFFFDz", 2},
      {"\xE6\x97\xA5\x80", 4, 8, QS_UTF_REPLACED, u"日\uFFFD", 2},
      {"\xE6\x97\xA5\x80", 4, 2, QS_UTF_REPLACED | QS_UTF_TRUNCATED, u"日", 2},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    SQLWCHAR out[16];
    for (size_t k = 0; k < 16; k++) out[k] = FILL;
    size_t length = 12345;
    int r = qs_utf8_to_utf16(cases[i].in, cases[i].bytes, cases[i].size ? out : NULL, cases[i].size,
                             &length);
    if (r != cases[i].result || length != cases[i].length)
      fprintf(stderr, "to_utf16 case %zu: result %d, length %zu\n", i, r, length);
    CHECK(r == cases[i].result && length == cases[i].length);
    if (cases[i].out) {
      size_t n = 0;
      while (cases[i].out[n]) n++;
      CHECK(memcmp(out, cases[i].out, (n + 1) * sizeof(SQLWCHAR)) == 0);
    }
    CHECK(out[cases[i].size] == FILL); /* nothing past size */
  }
}

static void checks(void) {
  static const struct {
    const char *in;
    size_t bytes;
    ptrdiff_t at;
  } utf8[] = {
      {u8"é日😀", 9, -1},          {"ab\x80", 3, 2},        {"\xC1\xBF", 2, 0},
      {u8"日\xED\xBF\xBF", 6, 3}, {"a\xF0\x9F\x98", 4, 1}, {"", 0, -1},
  };
  for (size_t i = 0; i < sizeof utf8 / sizeof utf8[0]; i++)
    CHECK(qs_utf8_check(utf8[i].in, utf8[i].bytes) == utf8[i].at);
  static const struct {
    const char16_t *in;
    size_t units;
    ptrdiff_t at;
  } utf16[] = {
      {u"é日😀", 4, -1}, {u"😀", 1, 0}, {u"ab\xDC00", 3, 2}, {u"😀\xD800", 3, 2}, {u"", 0, -1},
  };
  for (size_t i = 0; i < sizeof utf16 / sizeof utf16[0]; i++)
    CHECK(qs_utf16_check(utf16[i].in, utf16[i].units) == utf16[i].at);
  CHECK(qs_utf16_length(u"é日😀") == 4 && qs_utf16_length(u"") == 0);
}

/* Every code point past U+FFFF and every one of the BMP outside the
 * surrogates goes to UTF-8 and back unchanged. */
static void round_trip(void) {
  int bad = 0;
  for (uint32_t c = 1; c <= 0x10FFFF; c++) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    SQLWCHAR in[2];
    size_t units = 1;
    if (c >= 0x10000) {
      in[0] = (SQLWCHAR)(0xD800 + ((c - 0x10000) >> 10));
      in[1] = (SQLWCHAR)(0xDC00 + ((c - 0x10000) & 0x3FF));
      units = 2;
    } else {
      in[0] = (SQLWCHAR)c;
    }
    char mid[5];
    size_t bytes = 0, back_units = 0;
    SQLWCHAR back[3];
    if (qs_utf16_to_utf8(in, units, mid, sizeof mid, &bytes) != QS_UTF_OK ||
        bytes != (c < 0x80      ? 1u
                  : c < 0x800   ? 2u
                  : c < 0x10000 ? 3u
                                : 4u) ||
        qs_utf8_check(mid, bytes) != -1 ||
        qs_utf8_to_utf16(mid, bytes, back, 3, &back_units) != QS_UTF_OK || back_units != units ||
        memcmp(back, in, units * sizeof(SQLWCHAR)) != 0)
      bad++;
  }
  CHECK(bad == 0);
}

int main(void) {
  to_utf8();
  to_utf16();
  checks();
  round_trip();
  if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
  return failures ? 1 : 0;
}
