// Reading one setting from a profile file of 200 data sources with 10 keys
// each: the last key of the last data source, through the profile store
// (which reads the file at every call) and through the installer library's
// SQLGetPrivateProfileString on the same file. The installer library keeps
// answers in an in-process cache that does not see edits for a while; a
// new default text at every call makes each of its lookups a miss, which
// is the fair comparison. Its cached answer is measured for information.
//
// Prints the ratio of medians after the table.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qnsupp/registry.h"
#include "ratio.h"

extern "C" int SQLGetPrivateProfileString(const char *section, const char *key, const char *def,
                                          char *buffer, int size, const char *file);

namespace {

struct Fixture {
  std::string dir, ini, sys;
  Fixture() {
    const char *base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/qnbench.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) abort();
    dir = buf.data();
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
    setenv("ODBCINI", ini.c_str(), 1);
    setenv("ODBCSYSINI", sys.c_str(), 1);
  }
  ~Fixture() {
    unlink((sys + "/odbc.ini").c_str());
    unlink((sys + "/odbcinst.ini").c_str());
    rmdir(sys.c_str());
    unlink(ini.c_str());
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
BENCHMARK(BM_InstallerMiss);
BENCHMARK(BM_InstallerCached);

}  // namespace

int main(int argc, char **argv) {
  qnbench::Medians medians = qnbench::run(argc, argv);
  std::printf("\nratios of medians\n");
  qnbench::ratio(medians, "get_profile_string / installer read, cache missed", "BM_StoreRead",
                 "BM_InstallerMiss", 1.0);
  qnbench::ratio(medians, "get_profile_string / installer read, cached answer", "BM_StoreRead",
                 "BM_InstallerCached", 0);
  benchmark::Shutdown();
  return 0;
}
