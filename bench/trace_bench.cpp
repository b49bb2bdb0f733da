// One trace entry of an ODBC call's shape - _log_message with a handle, a
// text and an integer, as a driver writes it after SQLExecDirect - against
// the least a trace line can cost: opening the log for appending, writing
// the same line with one write() and closing it again.
//
// Both append to their own file in a temporary directory; each is emptied
// every 4096 entries (included in both measures alike) so the files stay
// small. Prints the median ratio after the table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "qnsupp/registry.h"
#include "qnsupp/trace.h"
#include "ratio.h"
#include "scratch_dir.h"

namespace {

struct Fixture {
  std::string dir, ini, log, raw;
  Fixture() {
    dir = make_scratch_dir();
    ini = dir + "/odbc.ini";
    log = dir + "/trace.log";
    raw = dir + "/raw.log";
    // A profile file of a usual size: the setting and a few data sources.
    std::string text = "{settings}\nlog_file = " + log + "\n\n";
    for (int d = 0; d < 20; d++) {
      text += "[DSN" + std::to_string(d) + "]\n";
      for (int k = 0; k < 10; k++)
        text += "Key" + std::to_string(k) + " = value " + std::to_string(k) + "\n";
      text += "\n";
    }
    FILE *f = std::fopen(ini.c_str(), "w");
    if (!f) abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // The profile store trusts its cache of a file only once the file has
    // been left alone for a while (two seconds); a driver's profile file
    // is older than that, so the measure starts when the cache answers.
    struct timespec settle = {2, 200000000};
    nanosleep(&settle, nullptr);
  }
  ~Fixture() {
    unlink(ini.c_str());
    unlink(log.c_str());
    unlink(raw.c_str());
    rmdir(dir.c_str());
  }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

constexpr const char kStatement[] = "SELECT name, price FROM items WHERE id = 42";
constexpr int kLine = 1187;

void entry(profile_handle *h, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  _log_message("execute.c", kLine, 1, h, format, ap);
  va_end(ap);
}

void BM_TraceEntry(benchmark::State &state) {
  profile_handle *h = open_registry();
  set_config(h, fixture().ini.c_str());
  void *stmt = &state;
  long n = 0;
  for (auto _ : state) {
    entry(h, "SQLExecDirect(%h, %S, %I)=%e", stmt, kStatement, SQL_NTS, 7, 0);
    if (++n % 4096 == 0) truncate(fixture().log.c_str(), 0);
  }
  struct stat st;
  if (stat(fixture().log.c_str(), &st) != 0 || st.st_size == 0)
    state.SkipWithError("no trace entry reached the log file");
  close_registry(h);
}

// The same line, formatted once outside the loop.
void BM_OpenWriteClose(benchmark::State &state) {
  char line[512];
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "[%d]execute.c@%04d", static_cast<int>(getpid()), kLine);
  int n =
      std::snprintf(line, sizeof line, "%-30s:SQLExecDirect(%p, \"%s\"{SQL_NTS}, 7)=SQL_SUCCESS\n",
                    prefix, static_cast<void *>(&state), kStatement);
  const char *path = fixture().raw.c_str();
  long count = 0;
  for (auto _ : state) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      state.SkipWithError("cannot open the baseline log");
      break;
    }
    if (write(fd, line, static_cast<size_t>(n)) != n) state.SkipWithError("short write");
    close(fd);
    if (++count % 4096 == 0) truncate(path, 0);
  }
}

BENCHMARK(BM_TraceEntry);
BENCHMARK(BM_OpenWriteClose);

}  // namespace

int main(int argc, char **argv) {
  qnbench::Medians medians = qnbench::run(argc, argv);
  std::printf("\nratios of medians\n");
  qnbench::ratio(medians, "trace entry / open + one write() + close of the same line",
                 "BM_TraceEntry", "BM_OpenWriteClose", 2.0);
  benchmark::Shutdown();
  return 0;
}
