// Profile files of arbitrary content: reading never writes outside the
// result buffer, the cache answers exactly as a scan, a rewrite of one key
// keeps every other line, what a write stored reads back whatever the file
// held, and a write leaves nothing beside the file and its backup.
//
// Input: one byte choosing the kind, then the section, the key and the
// value, each ended by a line feed, then the content of the profile file.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "internal/registry_impl.h"
#include "qnsupp/registry.h"

namespace {

std::string &dir_path() {
  static std::string dir;
  return dir;
}

const std::string &profile_path() {
  static const std::string path = [] {
    const char *base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/qnfuzz.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) abort();
    dir_path() = buf.data();
    static std::string &dir = dir_path();
    // Leave nothing behind when the run ends.
    atexit([] {
      unlink((dir + "/odbc.ini").c_str());
      unlink((dir + "/odbc.ini~").c_str());
      rmdir(dir.c_str());
    });
    return dir + "/odbc.ini";
  }();
  return path;
}

void put_file(const std::string &path, std::string_view content) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) abort();
  if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) abort();
  close(fd);
}

std::string get_file(const std::string &path) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

std::string_view take_line(std::string_view &in) {
  size_t nl = in.find('\n');
  std::string_view head = in.substr(0, nl);
  in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);
  return head;
}

std::vector<std::string_view> lines_of(std::string_view s) {
  std::vector<std::string_view> out;
  while (!s.empty()) out.push_back(take_line(s));
  return out;
}

bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Content whose lines are all read whole and whose bytes are all text.
bool simple(std::string_view content) {
  if (content.find('\0') != std::string_view::npos || content.find('\r') != std::string_view::npos)
    return false;
  for (auto l : lines_of(content))
    if (l.size() > 254) return false;
  return true;
}

// Number of names in the directory other than the file and its backup.
int strays() {
  int n = 0;
  if (DIR *d = opendir(dir_path().c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != ".." && name != "odbc.ini" && name != "odbc.ini~") n++;
    }
    closedir(d);
  }
  return n;
}

// The answer of a read through the cache and through a scan of the file.
void check_cache(profile_handle *h, int kind, const std::string &section, const std::string &key) {
  for (int bufsize : {1, 5, 256}) {
    char scanned[256], cached[256];
    qn::profile_cache_set_margin(LLONG_MAX);  // no file is trusted: a scan
    qn::profile_cache_clear();
    int a = get_profile_string(h, kind, section.c_str(), key.c_str(), "d", scanned, bufsize);
    qn::profile_cache_set_margin(0);  // every file is trusted: the cache answers
    int b = get_profile_string(h, kind, section.c_str(), key.c_str(), "d", cached, bufsize);
    int c = get_profile_string(h, kind, section.c_str(), key.c_str(), "d", cached, bufsize);
    qn::profile_cache_set_margin(-1);
    qn::profile_cache_clear();
    if (a != 0 || b != 0 || c != 0 || std::strcmp(scanned, cached) != 0) abort();
  }
}

// An entry line "K = value" written for key.
bool is_new_entry(std::string_view line, std::string_view key, std::string_view value) {
  if (line.size() != key.size() + 3 + value.size()) return false;
  return same_key(line.substr(0, key.size()), key) && line.substr(key.size(), 3) == " = " &&
         line.substr(key.size() + 3) == value;
}

// An entry line of key as it was in the file.
bool is_old_entry(std::string_view line, std::string_view key) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view k = line.substr(0, eq);
  while (!k.empty() && std::isspace(static_cast<unsigned char>(k.back()))) k.remove_suffix(1);
  return same_key(k, key);
}

// Whether new_lines is old_lines unchanged, or with one entry of key
// replaced by "key = value", or with "key = value" (and perhaps a blank
// line after it) inserted at one place.
bool explained(const std::vector<std::string_view> &old_lines,
               const std::vector<std::string_view> &new_lines, std::string_view key,
               std::string_view value) {
  if (old_lines == new_lines) return true;
  size_t p = 0;
  while (p < old_lines.size() && p < new_lines.size() && old_lines[p] == new_lines[p]) p++;
  // The change starts at p or, when the new entry repeats the line before
  // it, earlier; trying every start up to p covers both.
  for (size_t i = 0; i <= p && i < new_lines.size(); i++) {
    if (!is_new_entry(new_lines[i], key, value)) continue;
    auto rest_equal = [&](size_t old_from, size_t new_from) {
      if (old_lines.size() - old_from != new_lines.size() - new_from) return false;
      for (size_t k = 0; old_from + k < old_lines.size(); k++)
        if (old_lines[old_from + k] != new_lines[new_from + k]) return false;
      return true;
    };
    if (i < old_lines.size() && is_old_entry(old_lines[i], key) && rest_equal(i + 1, i + 1))
      return true;
    if (rest_equal(i, i + 1)) return true;
    if (i + 1 < new_lines.size() && new_lines[i + 1].empty() && rest_equal(i, i + 2)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  std::string_view in(reinterpret_cast<const char *>(data + 1), size - 1);
  int kind = data[0] % 4;
  // The library sees these as C texts: each ends at its first zero byte.
  std::string section(take_line(in)), key(take_line(in)), value(take_line(in));
  for (auto *t : {&section, &key, &value}) t->resize(std::strlen(t->c_str()));
  std::string_view content = in;
  const std::string &path = profile_path();
  put_file(path, content);
  unlink((path + "~").c_str());

  profile_handle *h = open_registry();
  if (!h) return 0;
  set_config(h, path.c_str());

  // Reads: the result is terminated and stays inside its buffer.
  for (int bufsize : {1, 7, 256}) {
    std::vector<char> buf(static_cast<size_t>(bufsize) + 16, '\x7f');
    if (get_profile_string(h, kind, section.c_str(), key.c_str(), "d", buf.data(), bufsize) != 0)
      abort();
    if (std::memchr(buf.data(), '\0', static_cast<size_t>(bufsize)) == nullptr) abort();
    for (size_t i = static_cast<size_t>(bufsize); i < buf.size(); i++)
      if (buf[i] != '\x7f') abort();
  }

  check_cache(h, kind, section, key);

  int r = set_profile_string(h, kind, section.c_str(), key.c_str(), value.c_str());
  std::string after = get_file(path);
  if (strays() != 0) abort();  // nothing left beside the file and its backup
  if (r != 0) {
    if (after != content) abort();  // a failed or refused write changes nothing
  } else {
    if (get_file(path + "~") != content) abort();  // the backup holds the old content
    if (simple(content)) {
      // Every line is kept apart from the key's entry, which is replaced by
      // or inserted as "key = value" (an insertion may bring a blank line).
      auto old_lines = lines_of(content), new_lines = lines_of(after);
      if (!explained(old_lines, new_lines, key, value)) abort();
    }
    // What was written reads back, whatever the file held, when the write
    // changed anything.
    std::string_view want = trim(value);
    if (after != content && !want.empty()) {
      char buf[256];
      if (get_profile_string(h, kind, section.c_str(), key.c_str(), "", buf, sizeof buf) != 0)
        abort();
      if (want != buf) abort();
    }
    check_cache(h, kind, section, key);
  }
  close_registry(h);
  return 0;
}
