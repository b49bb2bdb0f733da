// Profile store internals: the line rules shared by its reader, writer and
// cache, the handle-free read the trace log uses, the write's two steps
// and the cache's test hooks.
#ifndef QN_INTERNAL_REGISTRY_IMPL_H
#define QN_INTERNAL_REGISTRY_IMPL_H

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "internal/fileio.h"
#include "internal/text.h"
#include "qnsupp/registry.h"

namespace qn {

// Longest piece of a line the reader takes at once (fgets into 256 bytes).
constexpr size_t kProfilePiece = 255;

struct ProfileBrackets {
  char open, close;
};

// Kind 0 braces, 1 parentheses, any other square brackets.
inline ProfileBrackets profile_brackets(int kind) noexcept {
  if (kind == QN_PROFILE_SETTINGS) return {'{', '}'};
  if (kind == QN_PROFILE_DRIVER) return {'(', ')'};
  return {'[', ']'};
}

// The slot (0, 1 or 2) of a kind in tables indexed by kind.
inline int profile_kind_slot(int kind) noexcept {
  return kind == QN_PROFILE_SETTINGS || kind == QN_PROFILE_DRIVER ? kind : QN_PROFILE_DSN;
}

inline bool profile_space(char c) noexcept {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

inline std::string_view profile_trim_end(std::string_view s) noexcept {
  while (!s.empty() && profile_space(s.back())) s.remove_suffix(1);
  return s;
}

inline std::string_view profile_trim_start(std::string_view s) noexcept {
  while (!s.empty() && profile_space(s.front())) s.remove_prefix(1);
  return s;
}

// Length of the piece that starts at data, of which avail bytes remain (all
// of the rest of the file, or at least kProfilePiece of it): up to and
// including the first line feed among the first 255 bytes, else 255 bytes
// (or what remains).
inline size_t profile_piece(const char *data, size_t avail) noexcept {
  size_t span = avail < kProfilePiece ? avail : kProfilePiece;
  const void *nl = std::memchr(data, '\n', span);
  return nl ? static_cast<size_t>(static_cast<const char *>(nl) - data) + 1 : span;
}

enum class ProfileLine { Comment, Header, OtherHeader, Nothing, Entry, Plain };

struct ProfileLineView {
  ProfileLine kind;
  std::string_view name;   // Header: the section name
  std::string_view key;    // Entry: white space removed from the end
  std::string_view value;  // Entry: everything after '='
};

// Classifies one piece as read with the given brackets. The text of a
// piece ends at its first zero byte, and a final line feed is dropped.
inline ProfileLineView profile_classify(const char *data, size_t len, ProfileBrackets br) noexcept {
  const void *z = std::memchr(data, '\0', len);
  if (z) len = static_cast<size_t>(static_cast<const char *>(z) - data);
  std::string_view t(data, len);
  if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
  if (t.empty()) return {ProfileLine::Plain, {}, {}, {}};
  char c = t.front();
  if (c == '#') return {ProfileLine::Comment, {}, {}, {}};
  if (c == br.open) {
    size_t close = t.find(br.close, 1);
    if (close == std::string_view::npos) return {ProfileLine::Nothing, {}, {}, {}};
    return {ProfileLine::Header, t.substr(1, close - 1), {}, {}};
  }
  if (c == '[' || c == '{' || c == '(') return {ProfileLine::OtherHeader, {}, {}, {}};
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {ProfileLine::Plain, {}, {}, {}};
  return {ProfileLine::Entry, {}, profile_trim_end(t.substr(0, eq)), t.substr(eq + 1)};
}

// Copies a found value as a read returns it: at most size - 1 characters of
// value, then white space removed from the end of what was copied.
inline void profile_copy_value(std::string_view value, char *buffer, int size) noexcept {
  if (!buffer || size <= 0) return;
  size_t room = static_cast<size_t>(size) - 1;
  size_t n = value.size() < room ? value.size() : room;
  std::memcpy(buffer, value.data(), n);
  while (n > 0 && profile_space(buffer[n - 1])) n--;
  buffer[n] = '\0';
}

// Reads the file in pieces as fgets into a 256-byte buffer would: each
// piece ends after a line feed or after 255 characters.
class ProfilePieceReader {
 public:
  explicit ProfilePieceReader(int fd) noexcept : fd_(fd) {}
  // Next piece in [*data, *data + *len); false at the end of the file or on
  // a read error (error() tells which).
  bool next(const char **data, size_t *len) noexcept {
    if (end_ - pos_ < kProfilePiece && !eof_) fill();
    if (pos_ == end_) return false;
    size_t n = profile_piece(buf_ + pos_, end_ - pos_);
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
      ssize_t r = io_read(fd_, buf_ + end_, sizeof buf_ - end_);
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

// Why a read of a profile file failed.
struct ProfileReadError {
  enum What { None, Open, Read } what = None;
  int error = 0;  // the errno of the failed call
};

// Reads one value of the profile file at path exactly as get_profile_string
// reads it when no read hook answers (kind, section, key, def, buffer and
// size as there; section and key must not be null). Writes no profile
// handle, so threads that share a handle may each read through it with
// their own buffer. Returns QN_OK, or QN_PROFILE_FAILED when the file cannot
// be opened or read; buffer then holds def and *err (when err is not null)
// says which call failed and why.
int profile_read(const char *path, int kind, const char *section, const char *key, const char *def,
                 char *buffer, int size, ProfileReadError *err = nullptr) noexcept;

// Writes one value into the profile file at path (the caller has checked
// the key and value), as set_profile_string documents: the rewrite step
// locks the file and builds the new content beside it, the commit step puts
// it in place with the old content as the backup. owner only makes the
// names of temporary files unique. Returns QN_OK, or QN_PROFILE_FAILED with
// the message in error_text (error_size bytes).
int profile_write(const char *path, int kind, const char *section, const char *key,
                  const char *value, const void *owner, char *error_text,
                  size_t error_size) noexcept;

// The cache of parsed profile files (registry_cache.cpp). An entry answers
// only while stat of the path gives the same device, inode, size,
// modification and change time (nanoseconds) as when it was read, and only
// for a file unchanged for the trust margin before that read.

// Answers a read from the cache when the entry for path matches st (the
// buffer already holds the default); false when the file must be read.
bool profile_cache_answer(const char *path, const struct stat &st, int kind, const char *section,
                          const char *key, char *buffer, int size) noexcept;

enum class ProfileFill { Answered, NotCached, ReadError };

// Reads the open file fd (at its start; st its fstat, taken no earlier than
// `before`) into a new entry for path, answers the read from it and keeps
// the entry. NotCached when the file is not a regular file, too large, too
// recently changed or changed while read, or memory is short; fd is at its
// start again then. ReadError (errno set) when reading failed.
ProfileFill profile_cache_fill(const char *path, int fd, const struct stat &st,
                               const struct timespec &before, int kind, const char *section,
                               const char *key, char *buffer, int size) noexcept;

// Forgets the entry for path (after the file was rewritten).
void profile_cache_forget(const char *path) noexcept;

// Test hooks: drop every entry; set the trust margin in nanoseconds (a
// negative value restores the default of 2 s), returning the previous one;
// the number of entries held.
void profile_cache_clear() noexcept;
long long profile_cache_set_margin(long long ns) noexcept;
int profile_cache_size() noexcept;

// Test hook: writes use named temporary files, as on file systems that
// refuse unnamed files, while on is true.
void profile_force_named_temporaries(bool on) noexcept;

}  // namespace qn

#endif
