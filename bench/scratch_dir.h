// A private directory for a benchmark's files: made under $TMPDIR (or /tmp)
// with mkdtemp, so runs side by side never share files. The benchmark
// removes what it put there. Aborts when the directory cannot be made: a
// benchmark without its files measures nothing.
#ifndef QN_BENCH_SCRATCH_DIR_H
#define QN_BENCH_SCRATCH_DIR_H

#include <cstdlib>
#include <string>
#include <vector>

inline std::string make_scratch_dir() {
  const char *base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/qnbench.XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) std::abort();
  return buf.data();
}

#endif
