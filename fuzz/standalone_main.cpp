// Replays fuzz inputs without libFuzzer: every file named on the command
// line, or every regular file in a named directory, is fed to the target once.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// C linkage and this signature are what libFuzzer itself calls, so one target links with either
// driver.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static bool run_file(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> buf;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) buf.insert(buf.end(), chunk, chunk + n);
  std::fclose(f);
  // An empty file still makes a call, with size 0 and a pointer that may be null; the target's
  // result is ignored.
  LLVMFuzzerTestOneInput(buf.data(), buf.size());
  return true;
}

int main(int argc, char **argv) {
  int files = 0;
  for (int i = 1; i < argc; i++) {
    struct stat st;
    if (stat(argv[i], &st) != 0) {
      std::fprintf(stderr, "missing %s\n", argv[i]);
      return 1;
    }
    if (S_ISDIR(st.st_mode)) {
      DIR *d = opendir(argv[i]);
      if (!d) return 1;
      while (struct dirent *e = readdir(d)) {
        std::string p = std::string(argv[i]) + "/" + e->d_name;
        // Skips "." and ".." along with subdirectories, so the walk stays one level deep; stat
        // follows links, so a link to a regular file is replayed.
        if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
          if (!run_file(p)) return 1;
          files++;
        }
      }
      closedir(d);
    } else {
      if (!run_file(argv[i])) return 1;
      files++;
    }
  }
  std::printf("replayed %d inputs\n", files);
  // Zero files counts as failure, so an empty directory or a run without arguments cannot pass
  // unnoticed.
  return files > 0 ? 0 : 1;
}
