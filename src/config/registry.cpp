// Profile store: profile handles and reads of one value at a time.
//
// A read answers from the cache of parsed files while the file is unchanged
// (registry_cache.cpp); otherwise it scans the file piece by piece (a piece
// is at most 255 characters of a line) and stops at the first match.
// Writes are in registry_write.cpp.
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

using qn::kProfilePiece;

constexpr size_t kField = 256;  // config_file and dsn, with the terminator
constexpr const char kUnknown[] = "Unknown error";
constexpr const char kLongPath[] = "Profile file name is longer than 255 characters";
// A section header "[name]" must fit the 255 characters a read takes of a
// line, so longer names could never be found.
constexpr size_t kLongestSection = kProfilePiece - 2;
constexpr const char kLongDsn[] = "Data source name is longer than 253 characters";
constexpr const char kLongSection[] = "Section name is longer than 253 characters";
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

using Brackets = qn::ProfileBrackets;
using LineKind = qn::ProfileLine;
using Line = qn::ProfileLineView;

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

}  // namespace

namespace qn {

int profile_read(const char *path, int kind, const char *section, const char *key, const char *def,
                 char *buffer, int size, ProfileReadError *err) noexcept {
  ProfileReadError none;
  if (!err) err = &none;
  *err = {};
  safe_strcpy(buffer, def, size);
  struct stat st;
  if (io_stat(path, &st) == 0 && profile_cache_answer(path, st, kind, section, key, buffer, size))
    return QN_OK;
  // Taken before the file's times are read, so that the cache can tell a
  // file changed in the same clock tick as this read.
  struct timespec before;
  clock_gettime(CLOCK_REALTIME, &before);
  int fd = io_open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = {ProfileReadError::Open, errno};
    return QN_PROFILE_FAILED;
  }
  if (io_fstat(fd, &st) == 0) {
    ProfileFill fill = profile_cache_fill(path, fd, st, before, kind, section, key, buffer, size);
    if (fill == ProfileFill::Answered) {
      io_close(fd);
      return QN_OK;
    }
    if (fill == ProfileFill::ReadError) {
      *err = {ProfileReadError::Read, errno};
      io_close(fd);
      return QN_PROFILE_FAILED;
    }
  }
  ProfilePieceReader in(fd);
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

QN_API int set_dsn(profile_handle *handle, const char *name) {
  if (!handle) return QN_PROFILE_FAILED;
  if (!name) name = "";
  bool fits = std::strlen(name) <= kLongestSection;
  block_of(handle)->bad_dsn = !fits;
  safe_strcpy(handle->dsn, fits ? name : "", sizeof handle->dsn);
  if (fits) return QN_OK;
  safe_strcpy(handle->error_text, kLongDsn, sizeof handle->error_text);
  return QN_PROFILE_FAILED;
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
    return QN_PROFILE_FAILED;
  }
  safe_strcpy(handle->error_text, kUnknown, sizeof handle->error_text);
  Brackets br = qn::profile_brackets(kind);
  if (br.open == '[' && handle->ini_function && section && key) {
    handle->ini_function(section, key, def ? def : "", buffer, size, "ODBC.INI");
    return QN_OK;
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
  if (!handle) return QN_PROFILE_FAILED;
  safe_strcpy(handle->error_text, kUnknown, sizeof handle->error_text);
  if (!usable(handle, section, key)) return QN_PROFILE_FAILED;
  if (!value) value = "";
  if (std::strlen(section) > kLongestSection) {
    safe_strcpy(handle->error_text, kLongSection, sizeof handle->error_text);
    return QN_PROFILE_FAILED;
  }
  if (!storable(key, value)) {
    safe_strcpy(handle->error_text, kBadEntry, sizeof handle->error_text);
    return QN_PROFILE_FAILED;
  }
  return qn::profile_write(handle->config_file, kind, section, key, value, handle,
                           handle->error_text, sizeof handle->error_text);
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
    get_profile_string(handle, QN_PROFILE_DSN, handle->dsn, key, "", buffer, size);
  else
    get_profile_string(handle, QN_PROFILE_SETTINGS, "default", key, "", buffer, size);
  return buffer;
}

}  // extern "C"
