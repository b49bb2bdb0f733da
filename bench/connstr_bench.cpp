// Long connection strings: parsing 10,000 and 100,000 pairs of distinct
// keywords (about 110 KB and 1.1 MB of text) against a plain scan of the
// same text for its ';' separators, and merging two strings of 10,000 and
// of 100,000 pairs each, half of the source's keywords already in the
// target (in the other case). A parse or merge linear in the number of
// pairs keeps the time per pair of the larger string within twice that of
// the smaller (more only once the larger list leaves the cache); one that
// searches its list for every pair makes it about ten times as large.
// Prints the medians in milliseconds and the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qnsupp/connstr.h"
#include "ratio.h"

namespace {

// pairs keywords K<from> .. K<from + pairs - 1>, upper case unless lower is
// set.
std::string pairs_text(int from, int pairs, bool lower = false) {
  std::string text;
  text.reserve(static_cast<size_t>(pairs) * 12);
  char piece[32];
  for (int i = from; i < from + pairs; i++) {
    std::snprintf(piece, sizeof piece, lower ? "k%05d=v%02d;" : "K%05d=v%02d;", i, i % 100);
    text += piece;
  }
  return text;
}

const std::string &text_of(int pairs) {
  static const std::string small = pairs_text(0, 10000);
  static const std::string large = pairs_text(0, 100000);
  return pairs == 10000 ? small : large;
}

// The source of a merge into text_of(pairs): its second half of keywords
// in lower case, then as many new ones.
const std::string &source_of(int pairs) {
  static const std::string small = pairs_text(5000, 10000, true);
  static const std::string large = pairs_text(50000, 100000, true);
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

// The merge alone: the two strings are parsed afresh, untimed, for each
// merge, since a merge changes its target.
void BM_Merge(benchmark::State &state) {
  const int pairs = static_cast<int>(state.range(0));
  const std::string &target_text = text_of(pairs);
  const std::string &source_text = source_of(pairs);
  for (auto _ : state) {
    state.PauseTiming();
    mem_handle *mem = qn_mem_alloc_handle(nullptr);
    con_str target, source;
    parse_connection_string(&target, mem, target_text.c_str(), SQL_NTS, QN_CONSTR_NO_DEFAULT_DSN);
    parse_connection_string(&source, mem, source_text.c_str(), SQL_NTS, QN_CONSTR_NO_DEFAULT_DSN);
    state.ResumeTiming();
    merge_connection_string(&target, &source, mem);
    state.PauseTiming();
    if (target.count != pairs + pairs / 2) state.SkipWithError("merge gave the wrong pairs");
    qn_mem_release_handle(mem);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Parse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Merge)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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
  std::printf("merge of 10,000 pairs   %10.3f ms\n", ms("BM_Merge/10000"));
  std::printf("merge of 100,000 pairs  %10.3f ms\n", ms("BM_Merge/100000"));
  std::printf("\nratios of medians\n");
  qnbench::ratio(medians, "parse of 100,000 pairs / parse of 10,000 pairs", "BM_Parse/100000",
                 "BM_Parse/10000", 40.0);
  qnbench::ratio(medians, "parse of 100,000 pairs / scan of its text", "BM_Parse/100000",
                 "BM_Scan/100000", 0);
  // Time per pair: the tenfold pair count is divided out.
  auto merge_small = medians.find("BM_Merge/10000"), merge_large = medians.find("BM_Merge/100000");
  if (merge_small != medians.end() && merge_large != medians.end()) {
    const double r = (merge_large->second / 100000) / (merge_small->second / 10000);
    std::printf("ratio %-58s %6.3f (goal <= 2.0: %s)\n",
                "per-pair merge time, 100,000 pairs / 10,000 pairs", r,
                r <= 2.0 ? "met" : "NOT MET");
  }
  qnbench::ratio(medians, "merge of 100,000 pairs / parse of 100,000 pairs", "BM_Merge/100000",
                 "BM_Parse/100000", 0);
  benchmark::Shutdown();
  return 0;
}
