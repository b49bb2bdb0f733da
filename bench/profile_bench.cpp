// Reading one setting from a profile file of 200 data sources with 10 keys
// each: the last key of the last data source, through the profile store and
// through the installer library's SQLGetPrivateProfileString on the same
// file.
//
// The store answers from its cache of parsed files while the file is
// unchanged (one stat per read), and scans the file while it has changed
// within the last two seconds; both are measured, the second on a copy of
// the file whose times are renewed now and then. The installer library
// keeps answers in an in-process cache that does not see edits for a while;
// its cached answer is the baseline of the store's cached read, and a new
// default text at every call makes each of its lookups a miss, the
// baseline of the store's scan.
//
// Prints the ratios of medians after the table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qnsupp/registry.h"
#include "ratio.h"
#include "scratch_dir.h"

extern "C" int SQLGetPrivateProfileString(const char *section, const char *key, const char *def,
                                          char *buffer, int size, const char *file);

namespace {

struct Fixture {
  std::string dir, ini, fresh, sys;
  Fixture() {
    dir = make_scratch_dir();
    ini = dir + "/odbc.ini";
    sys = dir + "/sys";
    mkdir(sys.c_str(), 0700);
    write(sys + "/odbc.ini", "");
    write(sys + "/odbcinst.ini", "");
    std::string text;
    char line[128];
    for (int d = 0; d < 200; d++) {
      std::snprintf(line, sizeof line, "[DSN%03d]\n", d);
      text += line;
      for (int k = 0; k < 10; k++) {
        std::snprintf(line, sizeof line, "Key%d = value of key %d in data source %d\n", k, k, d);
        text += line;
      }
      text += "\n";
    }
    write(ini, text);
    fresh = dir + "/fresh.ini";
    write(fresh, text);
    setenv("ODBCINI", ini.c_str(), 1);
    setenv("ODBCSYSINI", sys.c_str(), 1);
    // The store trusts its cache for a file unchanged for two seconds; wait
    // until the file has settled so the cached read is what is measured.
    struct timespec settle = {2, 200000000};
    nanosleep(&settle, nullptr);
  }
  ~Fixture() {
    unlink((sys + "/odbc.ini").c_str());
    unlink((sys + "/odbcinst.ini").c_str());
    rmdir(sys.c_str());
    unlink(ini.c_str());
    unlink(fresh.c_str());
    rmdir(dir.c_str());
  }
  static void write(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

constexpr const char kWant[] = "value of key 9 in data source 199";

void BM_StoreRead(benchmark::State &state) {
  profile_handle *h = open_registry();
  set_config(h, fixture().ini.c_str());
  char buf[256];
  for (auto _ : state) {
    get_profile_string(h, 2, "DSN199", "Key9", "", buf, sizeof buf);
    benchmark::DoNotOptimize(buf);
  }
  if (std::strcmp(buf, kWant) != 0) state.SkipWithError("profile store read the wrong value");
  close_registry(h);
}

// The same read of a file changed within the last two seconds, which the
// store scans at every read.
void BM_StoreReadUncached(benchmark::State &state) {
  const std::string &path = fixture().fresh;
  profile_handle *h = open_registry();
  set_config(h, path.c_str());
  char buf[256];
  long n = 0;
  for (auto _ : state) {
    if (n++ % 1000 == 0) {
      state.PauseTiming();
      utimensat(AT_FDCWD, path.c_str(), nullptr, 0);  // now: not settled
      state.ResumeTiming();
    }
    get_profile_string(h, 2, "DSN199", "Key9", "", buf, sizeof buf);
    benchmark::DoNotOptimize(buf);
  }
  if (std::strcmp(buf, kWant) != 0) state.SkipWithError("profile store read the wrong value");
  close_registry(h);
}

void BM_InstallerMiss(benchmark::State &state) {
  fixture();
  char buf[256], def[64];
  // Shared by all repetitions, so no default text is ever used twice.
  static unsigned long n = 0;
  for (auto _ : state) {
    std::snprintf(def, sizeof def, "miss %lu", n++);
    SQLGetPrivateProfileString("DSN199", "Key9", def, buf, sizeof buf, "ODBC.INI");
    benchmark::DoNotOptimize(buf);
  }
  if (std::strcmp(buf, kWant) != 0) state.SkipWithError("installer read the wrong value");
}

void BM_InstallerCached(benchmark::State &state) {
  fixture();
  char buf[256];
  for (auto _ : state) {
    SQLGetPrivateProfileString("DSN199", "Key9", "", buf, sizeof buf, "ODBC.INI");
    benchmark::DoNotOptimize(buf);
  }
  if (std::strcmp(buf, kWant) != 0) state.SkipWithError("installer read the wrong value");
}

BENCHMARK(BM_StoreRead);
BENCHMARK(BM_StoreReadUncached);
BENCHMARK(BM_InstallerMiss);
BENCHMARK(BM_InstallerCached);

}  // namespace

int main(int argc, char **argv) {
  qnbench::Medians medians = qnbench::run(argc, argv);
  std::printf("\nratios of medians\n");
  qnbench::ratio(medians, "get_profile_string cached / installer cached answer", "BM_StoreRead",
                 "BM_InstallerCached", 10.0);
  qnbench::ratio(medians, "get_profile_string uncached / installer cached answer",
                 "BM_StoreReadUncached", "BM_InstallerCached", 0);
  qnbench::ratio(medians, "get_profile_string uncached / installer read, cache missed",
                 "BM_StoreReadUncached", "BM_InstallerMiss", 1.0);
  benchmark::Shutdown();
  return 0;
}
