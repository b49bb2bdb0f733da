// Exact numeric conversions and arithmetic against a native baseline, in one
// run:
//  - numeric_to_string and string_to_numeric on random 38-digit values,
//    against converting a native unsigned __int128 to and from decimal text
//    directly (19-digit chunks out, one multiply-add per digit in, no
//    validation);
//  - add_numeric, mult_numeric and div_numeric per call, for information.
// Prints the ratio of medians for each pair after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qnsupp/numeric.h"
#include "ratio.h"

namespace {

// Times the library's numeric calls and their native counterparts on a fixed pool of operands that
// is ready before each timed loop starts. Seeded generators fill the pool: values() holds the
// magnitudes and texts() their decimal spelling, so the same index gives the library and the
// baseline the same number. The loops walk the pool with a masked counter, and main looks the
// medians up by benchmark name once every run has finished.
__extension__ typedef unsigned __int128 u128;

// Indexes are reduced with & (kPool - 1), which equals a modulo only for a power of two: 1023
// stays 1023 and 1024 becomes 0.
constexpr size_t kPool = 1024;  // a power of two

// Exact up to e = 38: 10^38 is below 2^128 (about 3.4 * 10^38), while 10^39 would wrap. An e of
// zero or less gives 1.
u128 pow10(int e) {
  u128 p = 1;
  while (e-- > 0) p *= 10;
  return p;
}

// Random magnitudes with exactly 38 digits.
std::vector<u128> random_38_digit(uint64_t seed) {
  std::mt19937_64 rng(seed);
  const u128 lo = pow10(37), span = pow10(38) - lo;
  std::vector<u128> v(kPool);
  // Two 64-bit draws make one 128-bit number. Its remainder lies between 0 and 9 * 10^37 - 1, so
  // adding 10^37 can't give a shorter or longer number than 38 digits.
  for (auto &x : v) x = lo + ((static_cast<u128>(rng()) << 64) | rng()) % span;
  return v;
}

SQL_NUMERIC_STRUCT to_struct(u128 m, int scale) {
  SQL_NUMERIC_STRUCT n;
  n.precision = 38;
  n.scale = static_cast<SQLSCHAR>(scale);
  n.sign = 1;
  // val takes the magnitude least significant byte first, whatever the machine's byte order: 258
  // gives val[0] = 2, val[1] = 1 and zeros above.
  for (int i = 0; i < 16; ++i) {
    n.val[i] = static_cast<SQLCHAR>(m & 0xFF);
    m >>= 8;
  }
  return n;
}

// Baseline: u128 to decimal text, two divisions by 10^19 then 64-bit digits.
size_t baseline_to_text(u128 v, char *out) {
  // Digits are written backwards from the end; 40 bytes hold the 39 digits of the largest u128.
  char buf[40];
  char *p = buf + sizeof buf;
  const uint64_t chunk = 10000000000000000000ULL;
  for (;;) {
    uint64_t part = static_cast<uint64_t>(v % chunk);
    v /= chunk;
    // Only the topmost chunk drops its leading zeros, and the do-while still prints one digit for
    // a value of 0.
    if (v == 0) {
      do {
        *--p = static_cast<char>('0' + part % 10);
        part /= 10;
      } while (part);
      break;
    }
    // A lower chunk must yield all 19 digits, because its leading zeros are inner digits of the
    // number: 10^19 + 5 leaves part = 5 and v = 1, and prints as 1, eighteen zeros and 5.
    for (int i = 0; i < 19; ++i) {
      *--p = static_cast<char>('0' + part % 10);
      part /= 10;
    }
  }
  size_t n = static_cast<size_t>(buf + sizeof buf - p);
  std::memcpy(out, p, n);
  out[n] = '\0';
  return n;
}

u128 baseline_from_text(const char *s) {
  u128 v = 0;
  for (; *s; ++s) v = v * 10 + static_cast<unsigned>(*s - '0');
  return v;
}

const std::vector<u128> &values() {
  static const std::vector<u128> v = random_38_digit(20261222);
  return v;
}

const std::vector<std::string> &texts() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> out;
    char buf[64];
    for (u128 m : values()) {
      baseline_to_text(m, buf);
      out.emplace_back(buf);
    }
    return out;
  }();
  return t;
}

void BM_BaselineToText(benchmark::State &state) {
  const auto &v = values();
  char buf[64];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(baseline_to_text(v[i++ & (kPool - 1)], buf));
    // Makes the compiler assume buf is read, so the digit writes stay in the timed loop.
    benchmark::ClobberMemory();
  }
}

void BM_NumericToString(benchmark::State &state) {
  std::vector<SQL_NUMERIC_STRUCT> n;
  for (u128 m : values()) n.push_back(to_struct(m, static_cast<int>(state.range(0))));
  char buf[64];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(numeric_to_string(&n[i++ & (kPool - 1)], buf, sizeof buf, nullptr));
    benchmark::ClobberMemory();
  }
}

void BM_BaselineFromText(benchmark::State &state) {
  const auto &t = texts();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(baseline_from_text(t[i++ & (kPool - 1)].c_str()));
}

void BM_StringToNumeric(benchmark::State &state) {
  const auto &t = texts();
  SQL_NUMERIC_STRUCT n;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(string_to_numeric(t[i++ & (kPool - 1)].c_str(), &n, 38, 0));
    benchmark::ClobberMemory();
  }
}

// Operands: 38-digit a at scale 10, b of about 19 digits at scale 4, so
// sums need rescaling, products fit and quotients are exact divisions of
// wide numbers.
std::vector<SQL_NUMERIC_STRUCT> operands_a() {
  std::vector<SQL_NUMERIC_STRUCT> v;
  for (u128 m : values()) v.push_back(to_struct(m, 10));
  return v;
}

std::vector<SQL_NUMERIC_STRUCT> operands_b(int bits) {
  std::mt19937_64 rng(7);
  std::vector<SQL_NUMERIC_STRUCT> v;
  for (size_t k = 0; k < kPool; ++k) {
    u128 m = (rng() >> (64 - bits)) | 1;
    v.push_back(to_struct(m, 4));
  }
  return v;
}

void BM_AddNumeric(benchmark::State &state) {
  auto b = operands_b(60);
  size_t i = 0;
  for (auto _ : state) {
    size_t k = i++ & (kPool - 1);
    // A fresh copy for each call keeps the pool entry as built, whatever the call writes through
    // &r.
    SQL_NUMERIC_STRUCT r = b[k];
    benchmark::DoNotOptimize(add_numeric(&r, &b[(k + 1) & (kPool - 1)]));
    benchmark::DoNotOptimize(r);
  }
}

void BM_AddNumericRescaled(benchmark::State &state) {
  auto a = operands_a();
  auto b = operands_b(60);
  size_t i = 0;
  for (auto _ : state) {
    size_t k = i++ & (kPool - 1);
    SQL_NUMERIC_STRUCT r = b[k];
    benchmark::DoNotOptimize(add_numeric(&r, &a[k]));
    benchmark::DoNotOptimize(r);
  }
}

void BM_MultNumeric(benchmark::State &state) {
  auto a = operands_b(60);
  auto b = operands_b(60);
  size_t i = 0;
  for (auto _ : state) {
    size_t k = i++ & (kPool - 1);
    SQL_NUMERIC_STRUCT r = a[k];
    // Both lists come from the same seed and are identical, so the offset of 3 pairs different
    // entries. Factors below 2^60 give a product below 2^120, about 1.3 * 10^36, which fits in 38
    // digits.
    benchmark::DoNotOptimize(mult_numeric(&r, &b[(k + 3) & (kPool - 1)]));
    benchmark::DoNotOptimize(r);
  }
}

void BM_DivNumeric(benchmark::State &state) {
  auto a = operands_a();
  auto b = operands_b(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    size_t k = i++ & (kPool - 1);
    SQL_NUMERIC_STRUCT r = a[k];
    benchmark::DoNotOptimize(div_numeric(&r, &b[k], nullptr));
    benchmark::DoNotOptimize(r);
  }
}

// The same quotient when the divisor's scale takes the dividend past 128
// bits, so the wide path runs.
void BM_DivNumericWide(benchmark::State &state) {
  auto a = operands_a();
  auto b = operands_b(60);
  for (auto &x : b) x.scale = 20;
  size_t i = 0;
  for (auto _ : state) {
    size_t k = i++ & (kPool - 1);
    SQL_NUMERIC_STRUCT r = a[k];
    r.scale = 30;
    benchmark::DoNotOptimize(div_numeric(&r, &b[k], nullptr));
    benchmark::DoNotOptimize(r);
  }
}

BENCHMARK(BM_BaselineToText);
BENCHMARK(BM_NumericToString)->Arg(0)->Arg(10);
BENCHMARK(BM_BaselineFromText);
BENCHMARK(BM_StringToNumeric);
BENCHMARK(BM_AddNumeric);
BENCHMARK(BM_AddNumericRescaled);
BENCHMARK(BM_MultNumeric);
BENCHMARK(BM_DivNumeric)->Arg(30)->Arg(60);
BENCHMARK(BM_DivNumericWide);

}  // namespace

int main(int argc, char **argv) {
  qnbench::Medians medians = qnbench::run(argc, argv);
  std::printf("\nratios of medians\n");
  // An argument becomes part of the benchmark's name, here the scale 0 or 10. ratio() prints
  // nothing for a name it can't find, so a changed name or Arg has to be changed here too.
  qnbench::ratio(medians, "numeric_to_string / native u128 to text, 38 digits",
                 "BM_NumericToString/0", "BM_BaselineToText", 2.0);
  qnbench::ratio(medians, "numeric_to_string at scale 10 / native u128 to text",
                 "BM_NumericToString/10", "BM_BaselineToText", 0);
  qnbench::ratio(medians, "string_to_numeric / native text to u128, 38 digits",
                 "BM_StringToNumeric", "BM_BaselineFromText", 2.0);
  std::printf("\nmedians per call (ns)\n");
  for (const char *name : {"BM_AddNumeric", "BM_AddNumericRescaled", "BM_MultNumeric",
                           "BM_DivNumeric/30", "BM_DivNumeric/60", "BM_DivNumericWide"}) {
    auto it = medians.find(name);
    if (it != medians.end()) std::printf("%-58s %8.1f\n", name, it->second);
  }
  benchmark::Shutdown();
  return 0;
}
