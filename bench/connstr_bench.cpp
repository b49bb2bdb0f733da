// Parsing long connection strings: 10,000 and 100,000 pairs of distinct
// keywords (about 110 KB and 1.1 MB of text), against a plain scan of the
// same text for its ';' separators. A parse linear in the number of pairs
// keeps the 100,000/10,000 ratio near 10 (more once the larger list leaves
// the cache); a parse that searches its list for every pair makes it some
// hundreds. Prints the medians in milliseconds and the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qnsupp/connstr.h"
#include "ratio.h"

namespace {

std::string pairs_text(int pairs) {
  std::string text;
  text.reserve(static_cast<size_t>(pairs) * 12);
  char piece[32];
  for (int i = 0; i < pairs; i++) {
    std::snprintf(piece, sizeof piece, "K%05d=v%02d;", i, i % 100);
    text += piece;
  }
  return text;
}

const std::string &text_of(int pairs) {
  static const std::string small = pairs_text(10000);
  static const std::string large = pairs_text(100000);
  return pairs == 10000 ? small : large;
}

void BM_Parse(benchmark::State &state) {
  const int pairs = static_cast<int>(state.range(0));
  const std::string &text = text_of(pairs);
  for (auto _ : state) {
    mem_handle *mem = qn_mem_alloc_handle(nullptr);
    con_str cs;
    int rc = parse_connection_string(&cs, mem, text.c_str(), SQL_NTS, QN_CONSTR_NO_DEFAULT_DSN);
    if (rc != QN_OK || cs.count != pairs) state.SkipWithError("parse gave the wrong pairs");
    qn_mem_release_handle(mem);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The least any parse costs: one pass over the text.
void BM_Scan(benchmark::State &state) {
  const std::string &text = text_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    long n = 0;
    for (const char *p = text.c_str(); (p = std::strchr(p, ';')); p++) n++;
    benchmark::DoNotOptimize(n);
  }
}

BENCHMARK(BM_Parse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qnbench::Medians medians = qnbench::run(argc, argv);
  auto ms = [&](const char *name) {
    auto it = medians.find(name);
    return it == medians.end() ? -1.0 : it->second;  // reported in milliseconds
  };
  std::printf("\nmedians\n");
  std::printf("parse of 10,000 pairs   %10.3f ms\n", ms("BM_Parse/10000"));
  double large = ms("BM_Parse/100000");
  std::printf("parse of 100,000 pairs  %10.3f ms (goal well under 100 ms: %s)\n", large,
              large >= 0 && large < 100 ? "met" : "NOT MET");
  std::printf("\nratios of medians\n");
  qnbench::ratio(medians, "parse of 100,000 pairs / parse of 10,000 pairs", "BM_Parse/100000",
                 "BM_Parse/10000", 40.0);
  qnbench::ratio(medians, "parse of 100,000 pairs / scan of its text", "BM_Parse/100000",
                 "BM_Scan/100000", 0);
  benchmark::Shutdown();
  return 0;
}
