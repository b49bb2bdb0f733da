// SOUNDEX and DIFFERENCE: texts compared by how they sound, through a
// four-character code of this library's own rules.
#include <cstdlib>
#include <cstring>

#include "internal/functions_impl.h"

namespace {

// One digit per letter A to Z.
constexpr char kLetterDigits[] = "01230120022455012623010202";
// 26 digits plus the terminating zero. A table of another length would let the index letter - 'A'
// read a wrong or missing entry.
static_assert(sizeof kLetterDigits == 27);

// Fixed ASCII ranges keep the codes independent of the C locale.
bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

unsigned char upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Whether a value has a code, and the code.
struct Coded {
  bool has_code;
  char code[5];
};

// The code is copied into the returned struct, so it stays valid after the scratch holding the
// text is released.
Coded code_of(ExecContext *ctx, qn::Scratch *scratch, const Value *value) {
  Coded c{};
  qn::TextArg t = qn::read_text(ctx, scratch, value);
  c.has_code = qn::soundex(t.text, c.code) == 0;
  return c;
}

}  // namespace

namespace qn {

// Returns 0 with a code, or 1 when the text doesn't start with a letter, which includes empty
// text. It reads up to the terminating zero, so text must be terminated. "Robert" gives R163: o
// and e carry 0 and are skipped, b gives 1, r gives 6, t gives 3.
int soundex(const char *text, char code[5]) {
  // Five bytes include the terminator, and short texts stay padded with zeros.
  std::memcpy(code, "0000", 5);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  unsigned char first = *p;
  code[0] = static_cast<char>(upper(first));
  if (!is_letter(first)) return 1;
  int filled = 1;
  for (p++; *p && filled < 4; p++) {
    if (!is_letter(*p)) continue;
    char digit = kLetterDigits[upper(*p) - 'A'];
    // The comparison is with the last stored digit, so skipped letters don't separate repeats:
    // "Sisis" gives S200. On the first round code[filled - 1] is the leading letter, which no
    // digit equals, so the second letter is coded even if it shares the first one's digit.
    if (digit == '0' || digit == code[filled - 1]) continue;
    code[filled++] = digit;
  }
  return 0;
}

}  // namespace qn

extern "C" {

QN_API Value *func_soundex(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                           const FunctionInfo *) {
  if (count < 1 || !args) return nullptr;
  Value *result = qn::new_result(ctx, VT_CHAR);
  if (!result) return nullptr;
  if (qn::is_null(args[0])) return qn::set_null(result);
  qn::Scratch scratch{};
  char *out = qn::alloc_text(ctx, &scratch, 4, qn::kMsgMemory);
  // The buffer is attached to the result first and filled in afterwards by soundex, which writes
  // the four characters and the terminator.
  qn::set_text(result, out, 4);
  qn::TextArg t = qn::read_text(ctx, &scratch, args[0]);
  if (qn::soundex(t.text, out) != 0) qn::set_null(result);
  qn::release_scratch(ctx, &scratch);
  return result;
}

QN_API Value *func_difference(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                              const FunctionInfo *) {
  if (count < 2 || !args) return nullptr;
  Value *result = qn::new_result(ctx, VT_INTEGER);
  if (!result) return nullptr;
  if (qn::any_null(args, 2)) return qn::set_null(result);
  qn::Scratch scratch{};
  Coded a = code_of(ctx, &scratch, args[0]);
  Coded b = code_of(ctx, &scratch, args[1]);
  qn::release_scratch(ctx, &scratch);
  int32_t distance = 0;
  // One text with a code and one without are put at 27000, above any distance between two codes,
  // which stays under 26000. Two texts without a code are at distance 0.
  if (a.has_code != b.has_code) {
    distance = 27000;
  } else if (a.has_code) {
    int letters = static_cast<unsigned char>(a.code[0]) - static_cast<unsigned char>(b.code[0]);
    int digits = std::atoi(a.code + 1) - std::atoi(b.code + 1);
    // The letter gap outweighs the digits, which differ by less than 1000. R163 against T500 gives
    // 1000 * 2 + 337 = 2337.
    distance = 1000 * std::abs(letters) + std::abs(digits);
  }
  return qn::set_int(result, distance);
}

}  // extern "C"
