// Profile store: one value at a time, straight from the odbc.ini file.
//
// Reads scan the file piece by piece (a piece is at most 255 characters of
// a line) and stop at the first match. Writes stream the file into two new
// files beside it - the backup copy and the new content - flush both, and
// move them into place with rename, so the profile file is always whole.
#include "qnsupp/registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "internal/fileio.h"
#include "internal/registry_impl.h"
#include "internal/sysalloc.h"
#include "internal/text.h"
#include "qnsupp/strfunc.h"

namespace {

constexpr size_t kField = 256;  // config_file and dsn, with the terminator
constexpr const char kUnknown[] = "Unknown error";
constexpr const char kLongPath[] = "Profile file name is longer than 255 characters";
constexpr const char kLongDsn[] = "Data source name is longer than 255 characters";
constexpr const char kNoKey[] = "No section or key given";
constexpr const char kBadEntry[] = "Key or value cannot be stored in the profile file";

// The block behind a profile handle: the public fields, then what the
// handle remembers about refused input.
struct HandleBlock {
  profile_handle pub;
  bool bad_path;
  bool bad_dsn;
};

HandleBlock *block_of(profile_handle *h) noexcept { return reinterpret_cast<HandleBlock *>(h); }

// At most size - 1 characters of src and a terminator; a null source gives
// the empty text, a size of 0 or below writes nothing.
void safe_strcpy(char *dst, const char *src, int size) noexcept {
  (void)copy_str_bufferl(dst, size, nullptr, src);
}

void set_error(profile_handle *h, const char *fmt, const char *a, const char *b = nullptr,
               const char *c = nullptr) noexcept {
  // The message may be cut to the 512-byte field (two long paths do not
  // fit); it is only read by people, never used as a path.
  int n = std::snprintf(h->error_text, sizeof h->error_text, fmt, a, b, c);
  if (n < 0) safe_strcpy(h->error_text, kUnknown, sizeof h->error_text);
}

bool same_name(std::string_view a, const char *b) noexcept { return qn::iequal(a, b); }

using qn::kProfilePiece;
using Brackets = qn::ProfileBrackets;
using LineKind = qn::ProfileLine;
using Line = qn::ProfileLineView;

// Reads the file in pieces as fgets into a 256-byte buffer would: each
// piece ends after a line feed or after 255 characters.
class PieceReader {
 public:
  explicit PieceReader(int fd) noexcept : fd_(fd) {}
  // Next piece in [*data, *data + *len); false at the end of the file or on
  // a read error (error() tells which).
  bool next(const char **data, size_t *len) noexcept {
    if (end_ - pos_ < kProfilePiece && !eof_) fill();
    if (pos_ == end_) return false;
    size_t n = qn::profile_piece(buf_ + pos_, end_ - pos_);
    *data = buf_ + pos_;
    *len = n;
    pos_ += n;
    return true;
  }
  bool error() const noexcept { return err_ != 0; }
  int error_code() const noexcept { return err_; }

 private:
  void fill() noexcept {
    if (pos_ > 0) {
      std::memmove(buf_, buf_ + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    while (end_ < sizeof buf_ && !eof_) {
      ssize_t r = qn::io_read(fd_, buf_ + end_, sizeof buf_ - end_);
      if (r < 0) {
        err_ = errno;
        eof_ = true;
      } else if (r == 0) {
        eof_ = true;
      } else {
        end_ += static_cast<size_t>(r);
        if (end_ - pos_ >= kProfilePiece) break;
      }
    }
  }
  int fd_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  int err_ = 0;
  char buf_[8192];
};

// Common checks of reads and writes; false (error_text set) when the
// handle cannot be used.
bool usable(profile_handle *h, const char *section, const char *key) noexcept {
  if (block_of(h)->bad_path) {
    safe_strcpy(h->error_text, kLongPath, sizeof h->error_text);
    return false;
  }
  if (!section || !key) {
    safe_strcpy(h->error_text, kNoKey, sizeof h->error_text);
    return false;
  }
  return true;
}

// Buffered writer over the seam that remembers the first error.
class Writer {
 public:
  explicit Writer(int fd) noexcept : fd_(fd) {}
  void put(std::string_view s) noexcept {
    if (err_) return;
    if (s.size() > sizeof buf_ - used_) {
      flush();
      if (s.size() >= sizeof buf_) {
        if (!err_ && !qn::io_write_all(fd_, s.data(), s.size())) err_ = errno;
        if (!s.empty()) last_ = s.back();
        return;
      }
    }
    std::memcpy(buf_ + used_, s.data(), s.size());
    used_ += s.size();
    if (!s.empty()) last_ = s.back();
  }
  void flush() noexcept {
    if (!err_ && used_ && !qn::io_write_all(fd_, buf_, used_)) err_ = errno;
    used_ = 0;
  }
  // Starts a new line unless the output is empty or already at one.
  void line_start() noexcept {
    if (last_ && last_ != '\n') put("\n");
  }
  int error() const noexcept { return err_; }

 private:
  int fd_;
  int err_ = 0;
  char last_ = 0;
  size_t used_ = 0;
  char buf_[4096];
};

// A new file created in the directory of the profile file (under a short
// name of its own, so a long file name still leaves room), removed again
// unless it is moved into place.
struct TempFile {
  char path[kField + 64];
  int fd = -1;
  bool live = false;

  bool create(const char *beside, const void *owner, int which, mode_t mode) noexcept {
    const char *slash = std::strrchr(beside, '/');
    int dir_len = slash ? static_cast<int>(slash - beside) + 1 : 0;
    for (int attempt = 0; attempt < 100; attempt++) {
      int n = std::snprintf(path, sizeof path, "%.*s.qnsupp-%ld-%lx-%d-%d.tmp", dir_len, beside,
                            static_cast<long>(getpid()),
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(owner)), which,
                            attempt);
      if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        errno = ENAMETOOLONG;
        return false;
      }
      fd = qn::io_open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        live = true;
        // Keep the profile file's permissions; failing that the copy stays
        // private to its owner, which loses nothing.
        (void)qn::io_fchmod(fd, mode);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
  // Flushes to disk and closes; errno set on failure.
  bool finish() noexcept {
    bool ok = qn::io_fsync(fd) == 0;
    int e = errno;
    if (qn::io_close(fd) != 0 && ok) {
      ok = false;
      e = errno;
    }
    fd = -1;
    errno = e;
    return ok;
  }
  ~TempFile() {
    if (fd >= 0) qn::io_close(fd);
    if (live) qn::io_unlink(path);
  }
};

// Whether "key = value" can be written so that a later read finds it
// whole and the file keeps its structure.
bool storable(const char *key, const char *value) noexcept {
  char c = key[0];
  if (c == '#' || c == '[' || c == '{' || c == '(') return false;
  // A key ending in white space could never be read back under its name.
  size_t klen = std::strlen(key);
  if (klen > 0 && qn::profile_space(key[klen - 1])) return false;
  if (std::strpbrk(key, "=\r\n") || std::strpbrk(value, "\r\n")) return false;
  return klen + 3 + std::strlen(value) <= kProfilePiece;
}

// Best effort: makes the renames in the directory durable. The new file is
// already in place when this runs, so a failure here loses nothing.
void sync_directory(const char *path) noexcept {
  char dir[kField + 2];
  const char *slash = std::strrchr(path, '/');
  if (!slash) {
    dir[0] = '.';
    dir[1] = '\0';
  } else {
    size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
    std::memcpy(dir, path, n);
    dir[n] = '\0';
  }
  int fd = qn::io_open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)qn::io_fsync(fd);
  qn::io_close(fd);
}

}  // namespace

namespace qn {

int profile_read(const char *path, int kind, const char *section, const char *key, const char *def,
                 char *buffer, int size, ProfileReadError *err) noexcept {
  ProfileReadError none;
  if (!err) err = &none;
  *err = {};
  safe_strcpy(buffer, def, size);
  int fd = io_open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = {ProfileReadError::Open, errno};
    return QN_PROFILE_FAILED;
  }
  PieceReader in(fd);
  Brackets br = profile_brackets(kind);
  const char *data;
  size_t len;
  bool in_force = false, matches = false, entered = false;
  while (in.next(&data, &len)) {
    Line l = profile_classify(data, len, br);
    if (l.kind == LineKind::Header) {
      if (entered) break;
      in_force = true;
      matches = same_name(l.name, section);
    } else if (l.kind == LineKind::OtherHeader) {
      in_force = false;
    } else if (l.kind == LineKind::Entry && in_force && matches) {
      entered = true;
      std::string_view v = profile_trim_start(l.value);
      if (!v.empty() && same_name(l.key, key)) {
        profile_copy_value(v, buffer, size);
        break;
      }
    }
  }
  int result = QN_OK;
  if (in.error()) {
    // Half a scan is no answer: the default stays the result.
    safe_strcpy(buffer, def, size);
    *err = {ProfileReadError::Read, in.error_code()};
    result = QN_PROFILE_FAILED;
  }
  io_close(fd);
  return result;
}

}  // namespace qn

extern "C" {

QN_API profile_handle *open_registry(void) {
  auto *b = static_cast<HandleBlock *>(qn::sys_calloc(1, sizeof(HandleBlock)));
  if (!b) return nullptr;
  safe_strcpy(b->pub.config_file, "odbc.ini", sizeof b->pub.config_file);
  safe_strcpy(b->pub.error_text, kUnknown, sizeof b->pub.error_text);
  return &b->pub;
}

QN_API void close_registry(profile_handle *handle) {
  if (handle) qn::sys_free(block_of(handle));
}

QN_API void set_config(profile_handle *handle, const char *path) {
  if (!handle) return;
  if (!path) path = "odbc.ini";
  bool fits = std::strlen(path) < kField;
  block_of(handle)->bad_path = !fits;
  safe_strcpy(handle->config_file, fits ? path : "", sizeof handle->config_file);
}

QN_API void set_dsn(profile_handle *handle, const char *name) {
  if (!handle) return;
  if (!name) name = "";
  bool fits = std::strlen(name) < kField;
  block_of(handle)->bad_dsn = !fits;
  safe_strcpy(handle->dsn, fits ? name : "", sizeof handle->dsn);
}

QN_API void set_ini_function(profile_handle *handle, profile_read_hook hook) {
  if (handle) handle->ini_function = hook;
}

QN_API const char *registry_error(profile_handle *handle) {
  return handle ? handle->error_text : nullptr;
}

QN_API int get_profile_string(profile_handle *handle, int kind, const char *section,
                              const char *key, const char *def, char *buffer, int size) {
  if (!handle) {
    safe_strcpy(buffer, def, size);
    return -1;
  }
  safe_strcpy(handle->error_text, kUnknown, sizeof handle->error_text);
  Brackets br = qn::profile_brackets(kind);
  if (br.open == '[' && handle->ini_function && section && key) {
    handle->ini_function(section, key, def ? def : "", buffer, size, "ODBC.INI");
    return 0;
  }
  safe_strcpy(buffer, def, size);
  if (!usable(handle, section, key)) return QN_PROFILE_FAILED;
  qn::ProfileReadError err;
  int r = qn::profile_read(handle->config_file, kind, section, key, def, buffer, size, &err);
  if (err.what == qn::ProfileReadError::Open)
    set_error(handle, "Failed to open %s for input, %s", handle->config_file,
              std::strerror(err.error));
  else if (err.what == qn::ProfileReadError::Read)
    set_error(handle, "Failed to read %s, %s", handle->config_file, std::strerror(err.error));
  return r;
}

QN_API int set_profile_string(profile_handle *handle, int kind, const char *section,
                              const char *key, const char *value) {
  if (!handle) return -1;
  safe_strcpy(handle->error_text, kUnknown, sizeof handle->error_text);
  if (!usable(handle, section, key)) return -1;
  if (!value) value = "";
  if (!storable(key, value)) {
    safe_strcpy(handle->error_text, kBadEntry, sizeof handle->error_text);
    return -1;
  }
  Brackets br = qn::profile_brackets(kind);
  const char *path = handle->config_file;
  char backup[kField + 1];
  std::snprintf(backup, sizeof backup, "%s~", path);  // fits: path < 256

  int fd = qn::io_open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT)
      set_error(handle, "Failed to rename %s to %s, %s", path, backup, std::strerror(e));
    else
      set_error(handle, "Failed to open %s for input, %s", path, std::strerror(e));
    return -1;
  }
  struct stat st;
  mode_t mode = 0600;
  if (qn::io_fstat(fd, &st) == 0) mode = st.st_mode & 07777;

  TempFile fresh, copy;
  if (!fresh.create(path, handle, 0, mode)) {
    set_error(handle, "Failed to open %s for output, %s", fresh.path, std::strerror(errno));
    qn::io_close(fd);
    return -1;
  }
  if (!copy.create(path, handle, 1, mode)) {
    set_error(handle, "Failed to open %s for output, %s", copy.path, std::strerror(errno));
    qn::io_close(fd);
    return -1;
  }

  PieceReader in(fd);
  Writer out(fresh.fd), old(copy.fd);
  const char *data;
  size_t len;
  bool in_force = false, matches = false, entered = false, written = false;
  bool skip_rest = false;  // dropping the tail of a rewritten long entry
  bool mid_line = false;   // the previous piece did not end its line
  auto write_entry = [&](std::string_view k, bool blank_after) {
    out.line_start();
    out.put(k);
    out.put(" = ");
    out.put(value);
    out.put(blank_after ? "\n\n" : "\n");
    written = true;
  };
  while (in.next(&data, &len)) {
    std::string_view raw(data, len);
    old.put(raw);
    bool starts_line = !mid_line;
    mid_line = raw.back() != '\n';
    if (skip_rest) {
      if (starts_line) {
        skip_rest = false;
      } else {
        continue;
      }
    }
    if (written) {
      out.put(raw);
      continue;
    }
    Line l = qn::profile_classify(data, len, br);
    if (l.kind == LineKind::Header || l.kind == LineKind::OtherHeader) {
      if (entered) {
        if (!starts_line) out.put("\n");
        write_entry(key, true);
      } else if (l.kind == LineKind::Header) {
        in_force = true;
        matches = same_name(l.name, section);
        // The header itself enters the section, so an empty section also
        // receives the value.
        entered = matches;
      } else {
        in_force = false;
      }
    } else if (l.kind == LineKind::Entry && in_force && matches && same_name(l.key, key)) {
      if (!starts_line) out.put("\n");
      write_entry(l.key, false);
      skip_rest = mid_line;
      continue;
    }
    out.put(raw);
  }
  if (!written && entered) write_entry(key, false);
  out.flush();
  old.flush();

  if (in.error()) {
    set_error(handle, "Failed to read %s, %s", path, std::strerror(in.error_code()));
    qn::io_close(fd);
    return -1;
  }
  qn::io_close(fd);
  if (int e = old.error() ? old.error() : out.error()) {
    set_error(handle, "Failed to write %s, %s", old.error() ? copy.path : fresh.path,
              std::strerror(e));
    return -1;
  }
  if (!copy.finish()) {
    set_error(handle, "Failed to write %s, %s", copy.path, std::strerror(errno));
    return -1;
  }
  if (!fresh.finish()) {
    set_error(handle, "Failed to write %s, %s", fresh.path, std::strerror(errno));
    return -1;
  }
  if (qn::io_rename(copy.path, backup) != 0) {
    set_error(handle, "Failed to rename %s to %s, %s", copy.path, backup, std::strerror(errno));
    return -1;
  }
  copy.live = false;
  if (qn::io_rename(fresh.path, path) != 0) {
    set_error(handle, "Failed to rename %s to %s, %s", fresh.path, path, std::strerror(errno));
    return -1;
  }
  fresh.live = false;
  sync_directory(path);
  return 0;
}

QN_API char *get_default(profile_handle *handle, const char *key, char *buffer, int size) {
  if (!handle) {
    safe_strcpy(buffer, "", size);
    return buffer;
  }
  if (block_of(handle)->bad_dsn) {
    safe_strcpy(buffer, "", size);
    safe_strcpy(handle->error_text, kLongDsn, sizeof handle->error_text);
    return buffer;
  }
  if (handle->dsn[0])
    get_profile_string(handle, 2, handle->dsn, key, "", buffer, size);
  else
    get_profile_string(handle, 0, "default", key, "", buffer, size);
  return buffer;
}

}  // extern "C"
