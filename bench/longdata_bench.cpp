// A 64 MiB long value appended in 8 KiB pieces, rewound and extracted in
// 8 KiB pieces through a long buffer, against writing and reading the same
// bytes through a plain stdio temporary file in the same directory.
//
// Prints the throughput ratio of medians after the table (goal: the long
// buffer moves at least 0.8 times the bytes per second of stdio). For
// information, the same comparison with 512-byte pieces over 8 MiB: every
// long-buffer append is a system call of its own (no byte waits in a stream
// buffer for a flush that could fail unseen), where stdio gathers small
// pieces; small extractions are served from a 4 KiB read-ahead.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "qnsupp/longdata.h"
#include "ratio.h"

namespace {

constexpr size_t kPiece = 8 * 1024;
constexpr size_t kTotal = 64u * 1024 * 1024;

std::vector<char> &piece() {
  static std::vector<char> p = [] {
    std::vector<char> v(kPiece);
    for (size_t i = 0; i < kPiece; i++) v[i] = static_cast<char>(i * 31 + 7);
    return v;
  }();
  return p;
}

// The range argument is the piece size; 0 means the 8 KiB pieces of the
// main comparison over 64 MiB, anything else pieces of that size over 8 MiB.
size_t piece_size(const benchmark::State &state) {
  return state.range(0) == 0 ? kPiece : static_cast<size_t>(state.range(0));
}
size_t total_size(const benchmark::State &state) {
  return state.range(0) == 0 ? kTotal : 8u * 1024 * 1024;
}

void BM_LongBuffer(benchmark::State &state) {
  mem_handle *memory = qn_mem_alloc_handle(nullptr);
  const size_t size = piece_size(state), total = total_size(state);
  const size_t pieces = total / size;
  std::vector<char> out(size);
  const std::vector<char> &in = piece();
  for (auto _ : state) {
    long_buffer *b = allocate_long_buffer(memory, 0, 0, nullptr, SQL_LONGVARBINARY);
    if (b == nullptr) {
      state.SkipWithError("no spill file");
      break;
    }
    for (size_t i = 0; i < pieces; i++)
      if (append_to_long_buffer(b, in.data(), static_cast<int32_t>(size)) != QN_OK) {
        state.SkipWithError("append failed");
        break;
      }
    rewind_long_buffer(b);
    size_t got = 0;
    int32_t len;
    int r;
    do {
      r = extract_from_long_buffer(b, out.data(), static_cast<int32_t>(size), &len, 1);
      if (r < 0) break;
      got +=
          static_cast<size_t>(len < static_cast<int32_t>(size) ? static_cast<size_t>(len) : size);
      benchmark::DoNotOptimize(out.data());
    } while (r == QN_TRUNCATED);
    if (r < 0 || got != total || std::memcmp(out.data(), in.data(), size) != 0)
      state.SkipWithError("long buffer read back the wrong bytes");
    qn_mem_free(memory, b);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * total);
  qn_mem_release_handle(memory);
}

void BM_StdioTempFile(benchmark::State &state) {
  const size_t size = piece_size(state), total = total_size(state);
  const size_t pieces = total / size;
  std::vector<char> out(size);
  const std::vector<char> &in = piece();
  for (auto _ : state) {
    FILE *f = std::tmpfile();
    if (f == nullptr) {
      state.SkipWithError("no temporary file");
      break;
    }
    for (size_t i = 0; i < pieces; i++) std::fwrite(in.data(), 1, size, f);
    std::rewind(f);
    size_t got = 0, n;
    while ((n = std::fread(out.data(), 1, size, f)) > 0) {
      got += n;
      benchmark::DoNotOptimize(out.data());
    }
    if (got != total || std::memcmp(out.data(), in.data(), size) != 0)
      state.SkipWithError("stdio read back the wrong bytes");
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * total);
}

BENCHMARK(BM_LongBuffer)->Arg(0)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioTempFile)->Arg(0)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qnbench::Medians medians = qnbench::run(argc, argv);
  std::printf("\nratios of medians\n");
  auto ours = medians.find("BM_LongBuffer/0");
  auto stdio = medians.find("BM_StdioTempFile/0");
  if (ours != medians.end() && stdio != medians.end()) {
    // Same bytes per iteration, so the throughput ratio is the inverse of
    // the time ratio.
    double r = stdio->second / ours->second;
    std::printf("ratio %-58s %6.3f (goal >= 0.8: %s)\n",
                "long buffer / stdio temporary file, throughput", r, r >= 0.8 ? "met" : "NOT MET");
  }
  ours = medians.find("BM_LongBuffer/512");
  stdio = medians.find("BM_StdioTempFile/512");
  if (ours != medians.end() && stdio != medians.end())
    std::printf("ratio %-58s %6.3f (for information)\n",
                "long buffer / stdio, 512-byte pieces, throughput", stdio->second / ours->second);
  benchmark::Shutdown();
  return 0;
}
