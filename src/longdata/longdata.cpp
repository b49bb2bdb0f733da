// Long buffers: long values kept in unlinked spill files, appended in pieces
// and extracted in pieces with ODBC's truncation and length rules.
#include "qnsupp/longdata.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "internal/fileio.h"
#include "qnsupp/exec.h"

// The layout drivers compile against (LP64): the 32-bit words in their
// order, the caller's area, then the stream, the profile and the path.
static_assert(offsetof(long_buffer, owner_word1) == 8 && offsetof(long_buffer, position) == 16 &&
              offsetof(long_buffer, inline_area) == 24 && offsetof(long_buffer, is_null) == 1052 &&
              offsetof(long_buffer, file) == 1056 && offsetof(long_buffer, sql_type) == 1068 &&
              offsetof(long_buffer, profile) == 1072 && offsetof(long_buffer, path) == 1080 &&
              sizeof(long_buffer) == 1208);

// The connection's long-data callbacks are these two calls.
static_assert(std::is_same_v<decltype(&extract_from_long_buffer), qn_extract_long_fn>);
static_assert(std::is_same_v<decltype(&rewind_long_buffer), qn_rewind_long_fn>);

namespace qn {
namespace {

// The process-wide spill-file counter; every file takes the next number.
std::atomic<uint32_t> g_spill_counter{0};

// Names that exist already are skipped; this many in a row end the search
// (a directory full of planted names must not make creation spin).
constexpr int kMaxNameAttempts = 1000;

// Room for the "blob_path" setting: longer than any directory that can
// still give a path that fits, so a setting cut by the read is refused too.
constexpr int kSpillDirSize = 2 * QN_LONG_PATH_SIZE;

// The descriptor under a buffer's stream. Every byte of a long value moves
// through it directly: appends write at the end of the file (the
// descriptor is in append mode), extraction reads at the reader's own
// position. The stream's buffering is never used for the value, so no byte
// waits in a buffer for a later flush that could fail unseen, and readers
// that share the file (clones in other handles) never move one another.
int descriptor(const long_buffer *b) { return fileno(b->file); }

// The size of the spill file, or -1 when it cannot be learnt. (Moving the
// shared descriptor's offset is harmless: appends go to the end of the file
// whatever the offset, and reads name their own.)
int64_t file_size(const long_buffer *b) {
  return static_cast<int64_t>(io_lseek(descriptor(b), 0, SEEK_END));
}

// Whether the spill file holds every byte the buffer counts. An append that
// failed counted its whole piece in length but left the file shorter, so a
// file shorter than length marks a value that lost bytes; reading it would
// hand out missing data. (A longer file is fine: another holder of the file
// appended after this one was cloned.)
bool holds_whole_value(const long_buffer *b) { return file_size(b) >= b->length; }

// Pieces smaller than this are served from the holder's read-ahead, so a
// reader that takes small pieces costs one system call per this many bytes,
// not one per piece; larger pieces are read straight into the caller's
// buffer.
constexpr size_t kReadAhead = 4096;

// The block behind every long buffer: the public part, then what each
// holder keeps for itself. The read-ahead holds the spill-file bytes at
// [ahead_start, ahead_start + ahead_len) as read through this holder. The
// file only grows at its end and no byte changes once written, so what it
// holds stays true whatever other holders do.
struct BufferBlock {
  long_buffer pub;
  int64_t ahead_start;
  size_t ahead_len;
  char ahead[kReadAhead];
};
static_assert(offsetof(BufferBlock, pub) == 0);

BufferBlock *block_of(long_buffer *b) { return reinterpret_cast<BufferBlock *>(b); }

void release_hook(void *area) { free_long_buffer(static_cast<long_buffer *>(area)); }

long_buffer *new_buffer(mem_handle *memory) {
  auto *k = static_cast<BufferBlock *>(qn_mem_alloc_ex(memory, sizeof(BufferBlock), release_hook));
  if (k == nullptr) return nullptr;
  std::memset(&k->pub, 0, sizeof k->pub);
  k->ahead_start = 0;
  k->ahead_len = 0;
  k->pub.memory = memory;
  return &k->pub;
}

void report(int32_t *total, int64_t value) {
  if (total != nullptr) *total = static_cast<int32_t>(value);
}

// Reads n bytes at offset into out, through the read-ahead when n is small.
// True when all of them arrived.
bool read_narrow(long_buffer *b, char *out, int64_t n, int64_t offset) {
  int fd = descriptor(b);
  if (n >= static_cast<int64_t>(kReadAhead))
    return io_pread_all(fd, out, static_cast<size_t>(n), static_cast<off_t>(offset)) ==
           static_cast<size_t>(n);
  BufferBlock *k = block_of(b);
  while (n > 0) {
    int64_t end = k->ahead_start + static_cast<int64_t>(k->ahead_len);
    if (offset >= k->ahead_start && offset < end) {
      int64_t c = n < end - offset ? n : end - offset;
      std::memcpy(out, k->ahead + (offset - k->ahead_start), static_cast<size_t>(c));
      out += c;
      offset += c;
      n -= c;
      continue;
    }
    // Bytes that did arrive are true even when the read then failed.
    k->ahead_len = io_pread_all(fd, k->ahead, sizeof k->ahead, static_cast<off_t>(offset));
    k->ahead_start = offset;
    if (k->ahead_len == 0) return false;
  }
  return true;
}

// Reads n bytes at offset and widens each to one 16-bit character. Reads in
// blocks; the result is the same as reading byte by byte.
bool read_wide(long_buffer *b, uint16_t *out, int64_t n, int64_t offset) {
  unsigned char block[kReadAhead];
  while (n > 0) {
    size_t want = n < static_cast<int64_t>(sizeof block) ? static_cast<size_t>(n) : sizeof block;
    if (!read_narrow(b, reinterpret_cast<char *>(block), static_cast<int64_t>(want), offset))
      return false;
    for (size_t i = 0; i < want; i++) *out++ = block[i];
    n -= static_cast<int64_t>(want);
    offset += static_cast<int64_t>(want);
  }
  return true;
}

// The extraction shared by the narrow and wide forms: Unit is char or
// uint16_t; out_length counts units.
template <typename Unit>
int extract(long_buffer *b, Unit *out, int32_t out_length, int32_t *total, int binary) {
  if (b == nullptr) return QN_LONG_READ_ERROR;
  if (b->is_null) {
    if (b->position <= 0) {
      b->position = 1;
      report(total, SQL_NULL_DATA);
    } else {
      report(total, 0);
    }
    return QN_OK;
  }
  // Each reader reads at its own position, whatever other readers of the
  // same file did.
  int64_t at = b->position > 0 ? b->position : 0;
  int64_t remaining = static_cast<int64_t>(b->length) - at;
  if (remaining < 0) remaining = 0;
  // No room at all: nothing is copied (a text has no room for even its
  // terminator), only the length is reported.
  if (out == nullptr || out_length <= 0) {
    report(total, remaining);
    return remaining > 0 ? QN_TRUNCATED : QN_OK;
  }
  if (b->file == nullptr) return QN_LONG_READ_ERROR;
  // A value that lost bytes is refused from its start, on every reading
  // (position stays 0), instead of handing out what the file happens to
  // hold.
  if (at == 0 && !holds_whole_value(b)) return QN_LONG_READ_ERROR;
  // A binary piece needs no terminator, so the whole output carries data.
  int64_t n = binary ? static_cast<int64_t>(out_length) + 1 : out_length;
  int64_t take = n > remaining ? remaining : n - 1;
  bool ok;
  if constexpr (sizeof(Unit) == 1)
    ok = read_narrow(b, out, take, at);
  else
    ok = read_wide(b, out, take, at);
  if (!ok) return QN_LONG_READ_ERROR;
  report(total, remaining);
  b->position = static_cast<int32_t>(at + take);
  if (!binary) out[take] = 0;
  return n > remaining ? QN_OK : QN_TRUNCATED;
}

// Creates a spill file under a new name (see open_buffer) with the extra
// open flags given, removes the name and wraps the descriptor in a stream
// of the given mode. Null when the path does not fit or the file or its
// stream cannot be made.
FILE *create_spill(profile_handle *profile, char *path, int extra_flags, const char *mode) {
  char dir[kSpillDirSize];
  get_default(profile, "blob_path", dir, sizeof dir);
  // An empty setting would put the file under the root directory, which
  // ordinary users cannot write: the system's temporary directory instead.
  const char *base = dir[0] != '\0' ? dir : "/tmp";
  unsigned pid = static_cast<unsigned>(getpid());
  char name[QN_LONG_PATH_SIZE];
  int fd = -1;
  for (int attempt = 0; attempt < kMaxNameAttempts; attempt++) {
    unsigned number = g_spill_counter.fetch_add(1, std::memory_order_relaxed);
    int len = std::snprintf(name, sizeof name, "%s/blob%05x%05x.tmp", base, pid, number);
    if (len < 0 || len >= static_cast<int>(sizeof name)) return nullptr;  // refused, never cut
    // Never an existing file and never through a symbolic link: a name
    // someone else holds is skipped.
    fd = io_open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | extra_flags, 0600);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) return nullptr;
  FILE *f = io_fdopen(fd, mode);
  // The name goes at once whatever follows: the data live only as long as
  // the stream. (If the name cannot be removed the stream still works; the
  // file is the caller's own, mode 0600.)
  (void)io_unlink(name);
  if (f == nullptr) {
    io_close(fd);
    return nullptr;
  }
  if (path != nullptr) std::memcpy(path, name, sizeof name);
  return f;
}

}  // namespace
}  // namespace qn

extern "C" {

QN_API FILE *open_buffer(profile_handle *profile, char *path) {
  return qn::create_spill(profile, path, 0, "w+");
}

QN_API long_buffer *allocate_long_buffer(mem_handle *memory, int32_t word1, int32_t word2,
                                         profile_handle *profile, int32_t sql_type) {
  if (memory == nullptr) return nullptr;
  long_buffer *b = qn::new_buffer(memory);
  if (b == nullptr) return nullptr;
  b->owner_word1 = word1;
  b->owner_word2 = word2;
  b->profile = profile;
  b->sql_type = sql_type;
  // Append mode: every piece lands at the end of the value, wherever any
  // stream on the file was left.
  b->file = qn::create_spill(profile, b->path, O_APPEND, "a+");
  if (b->file == nullptr) {
    qn_mem_free(memory, b);
    return nullptr;
  }
  return b;
}

QN_API void free_long_buffer(long_buffer *buffer) {
  if (buffer == nullptr || buffer->file == nullptr) return;
  qn::io_fclose(buffer->file);
  buffer->file = nullptr;
}

QN_API long_buffer *clone_long_buffer(long_buffer *buffer, mem_handle *memory) {
  if (buffer == nullptr || memory == nullptr) return nullptr;
  if (buffer->memory == memory) return static_cast<long_buffer *>(qn_mem_clone(memory, buffer));
  long_buffer *c = qn::new_buffer(memory);
  if (c == nullptr) return nullptr;
  // The clone reads the source's file; it needs no spill file of its own.
  c->owner_word1 = buffer->owner_word1;
  c->owner_word2 = buffer->owner_word2;
  c->position = buffer->position;
  c->length = buffer->length;
  std::memcpy(c->inline_area, buffer->inline_area, sizeof c->inline_area);
  c->is_null = buffer->is_null;
  c->sql_type = buffer->sql_type;
  c->profile = buffer->profile;
  std::memcpy(c->path, buffer->path, sizeof c->path);
  c->file = buffer->file != nullptr ? file_dup(buffer->file) : nullptr;
  if (c->file == nullptr) {
    qn_mem_free(memory, c);
    return nullptr;
  }
  return c;
}

QN_API int append_to_long_buffer(long_buffer *buffer, const void *data, int32_t length) {
  if (buffer == nullptr || buffer->file == nullptr) return QN_LONG_SHORT_WRITE;
  size_t n;
  if (length == SQL_NTS) {
    if (buffer->sql_type == SQL_LONGVARBINARY || data == nullptr) return QN_LONG_SHORT_WRITE;
    n = std::strlen(static_cast<const char *>(data));
  } else {
    if (length < 0 || (data == nullptr && length > 0)) return QN_LONG_SHORT_WRITE;
    n = static_cast<size_t>(length);
  }
  if (n > static_cast<size_t>(INT32_MAX - buffer->length)) return QN_LONG_SHORT_WRITE;
  if (n == 0) return QN_OK;
  // The piece lands at the end of the file (append mode), which must be the
  // end of this holder's value: not so after bytes were lost (the value
  // stays refused) or after another holder of the file appended (its bytes
  // would become part of this value).
  if (qn::file_size(buffer) != buffer->length) return QN_LONG_SHORT_WRITE;
  buffer->length += static_cast<int32_t>(n);
  // Written through before the call returns: a full file system or a write
  // error is this call's result, never a later flush's.
  if (!qn::io_write_all(qn::descriptor(buffer), data, n)) return QN_LONG_SHORT_WRITE;
  return QN_OK;
}

QN_API void rewind_long_buffer(long_buffer *buffer) {
  if (buffer == nullptr) return;
  // Readers keep their own positions and appends need no flush, so a
  // rewind touches no file and cannot fail.
  buffer->position = 0;
}

QN_API int extract_from_long_buffer(long_buffer *buffer, char *out, int32_t out_length,
                                    int32_t *total_length, int binary) {
  return qn::extract(buffer, out, out_length, total_length, binary);
}

QN_API int extract_from_long_nbuffer(long_buffer *buffer, uint16_t *out, int32_t out_length,
                                     int32_t *total_length, int binary) {
  return qn::extract(buffer, out, out_length, total_length, binary);
}

QN_API int32_t long_buffer_length(const long_buffer *buffer) {
  return buffer != nullptr ? buffer->length : 0;
}

QN_API size_t file_read(void *buffer, size_t count, FILE *stream) {
  if (stream == nullptr || (buffer == nullptr && count > 0)) return 0;
  return qn::io_fread(buffer, count, stream);
}

QN_API size_t file_write(const void *buffer, size_t count, FILE *stream) {
  if (stream == nullptr || (buffer == nullptr && count > 0)) return 0;
  return qn::io_fwrite(buffer, count, stream);
}

QN_API int file_seek(FILE *stream, long offset) {
  if (stream == nullptr) return -1;
  return qn::io_fseek(stream, offset, SEEK_SET) == 0 ? 0 : -1;
}

QN_API FILE *file_dup(FILE *stream) {
  if (stream == nullptr) return nullptr;
  // Bytes still in this stream's buffer must reach the file before the
  // second stream reads it.
  if (std::fflush(stream) != 0) return nullptr;
  int fd = qn::io_dup(fileno(stream));
  if (fd < 0) return nullptr;
  FILE *f = qn::io_fdopen(fd, "r+");
  if (f == nullptr) qn::io_close(fd);
  return f;
}

QN_API int file_close(FILE *stream) {
  if (stream == nullptr) return EOF;
  return qn::io_fclose(stream) == 0 ? 0 : EOF;
}

}  // extern "C"
