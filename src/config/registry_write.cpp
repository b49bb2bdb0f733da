// Profile store: writing one value.
//
// A write is two steps. The rewrite step locks the current file (an
// exclusive advisory lock, so writers of every process and thread take
// turns and each builds on the file the previous one left), streams it into
// a new file beside it with the one entry set, and flushes that to disk.
// The commit step puts the new file in place, the old one becoming the
// backup, without a moment where the profile file is missing or half
// written and without a name a killed writer could leave behind:
//   - the new content is an unnamed file (O_TMPFILE) until it is complete;
//   - it is linked under the backup name, then the two names are swapped
//     at once (renameat2 RENAME_EXCHANGE), so the old content ends as the
//     backup and the file is never absent.
// Where the file system refuses unnamed files, hard links or the swap, the
// write falls back to named temporary files renamed into place; a writer
// killed then may leave one, and the next write in that directory removes
// those of processes that no longer exist.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "internal/fileio.h"
#include "internal/registry_impl.h"
#include "internal/sysalloc.h"
#include "qnsupp/registry.h"

namespace qn {
namespace {

std::atomic<bool> g_force_named{false};

constexpr const char kTempPrefix[] = ".qnsupp-";
constexpr const char kTempSuffix[] = ".tmp";

// The first failure of a write, as a message in the caller's text area.
struct Failure {
  char *text;
  size_t size;
  void set(const char *fmt, const char *a, const char *b = nullptr,
           const char *c = nullptr) noexcept {
    // The message may be cut to the text area; it is only read by people.
    int n = std::snprintf(text, size, fmt, a, b, c);
    if (n < 0 && size > 0) text[0] = '\0';
  }
};

// Buffered writer over the seam that remembers the first error.
class Writer {
 public:
  void reset(int fd) noexcept {
    fd_ = fd;
    err_ = 0;
    used_ = 0;
    any_ = false;
    last_ = 0;
  }
  void put(std::string_view s) noexcept {
    if (err_ || s.empty()) return;
    any_ = true;
    last_ = s.back();
    if (s.size() > sizeof buf_ - used_) {
      flush();
      if (s.size() >= sizeof buf_) {
        if (!err_ && !io_write_all(fd_, s.data(), s.size())) err_ = errno;
        return;
      }
    }
    std::memcpy(buf_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  void flush() noexcept {
    if (!err_ && used_ && !io_write_all(fd_, buf_, used_)) err_ = errno;
    used_ = 0;
  }
  // Ends the line written last, whatever its last byte (a zero byte
  // included), so that what follows starts a line of its own.
  void line_start() noexcept {
    if (any_ && last_ != '\n') put("\n");
  }
  int error() const noexcept { return err_; }

 private:
  int fd_ = -1;
  int err_ = 0;
  bool any_ = false;
  char last_ = 0;
  size_t used_ = 0;
  char buf_[4096];
};

// A file for the new content (or, with named temporaries, the copy of the
// old one) in the target's directory. Unnamed files vanish with their
// descriptor; named ones are removed again unless moved into place.
struct TempFile {
  char path[PATH_MAX + 64];
  int fd = -1;
  bool live = false;  // a named file to remove when the write ends

  // O_TMPFILE in dir. False with errno set; EOPNOTSUPP, EISDIR and EINVAL
  // mean the file system (or kernel) offers no unnamed files.
  bool create_unnamed(const char *dir) noexcept {
    std::snprintf(path, sizeof path, "%s", dir);
    fd = io_open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    return fd >= 0;
  }
  bool create_named(const char *dir, const void *owner, int which) noexcept {
    for (int attempt = 0; attempt < 100; attempt++) {
      int n = std::snprintf(path, sizeof path, "%s/%s%ld-%lx-%d-%d%s", dir, kTempPrefix,
                            static_cast<long>(getpid()),
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(owner)), which,
                            attempt, kTempSuffix);
      if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        errno = ENAMETOOLONG;
        return false;
      }
      fd = io_open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        live = true;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
  // The old file's owner, group and mode. Changing the owner needs
  // privilege; where it is refused the file keeps the writer's owner and
  // still gets the mode, which is all an unprivileged writer can keep.
  void keep_attributes(const struct stat &st) noexcept {
    (void)io_fchown(fd, st.st_uid, st.st_gid);
    (void)io_fchmod(fd, st.st_mode & 07777);
  }
  // Closes the descriptor and removes a named file still live.
  void drop() noexcept {
    if (fd >= 0) io_close(fd);
    fd = -1;
    if (live) io_unlink(path);
    live = false;
  }
  ~TempFile() { drop(); }
};

enum class Step { Done, Failed, Unsupported };

// Everything one write needs between its two steps. It is large (paths of
// PATH_MAX, I/O buffers), so it lives in one block from the system
// allocator rather than on the caller's stack.
struct WriteJob {
  char target[PATH_MAX];  // the file rewritten: the profile file, or what its link names
  char backup[PATH_MAX + 2];
  char dir[PATH_MAX];
  int fd = -1;  // the current file, locked
  struct stat st;
  bool named = false;
  TempFile fresh, copy;
  Writer out, old;
  ProfilePieceReader in{-1};
  ~WriteJob() {
    if (fd >= 0) io_close(fd);  // releases the lock
  }
};

bool is_unsupported(int e) noexcept {
  return e == EOPNOTSUPP || e == EISDIR || e == EINVAL || e == ENOSYS;
}

// Names the target's directory and backup; false when they do not fit.
bool name_paths(WriteJob &j) noexcept {
  const char *slash = std::strrchr(j.target, '/');
  if (!slash) {
    std::snprintf(j.dir, sizeof j.dir, ".");
  } else {
    int n = slash == j.target ? 1 : static_cast<int>(slash - j.target);
    std::snprintf(j.dir, sizeof j.dir, "%.*s", n, j.target);
  }
  int n = std::snprintf(j.backup, sizeof j.backup, "%s~", j.target);
  return n > 0 && static_cast<size_t>(n) < sizeof j.backup;
}

// Opens the profile file and takes the exclusive lock on it. The commit of
// another writer replaces the file's inode, so once the lock is held the
// path must still name the locked inode; otherwise the lock guards an old
// file and the attempt starts over. A symbolic link is followed: the file
// it resolves to is the one rewritten, in its own directory.
bool lock_current(WriteJob &j, const char *path, Failure &f) noexcept {
  for (int attempt = 0; attempt < 1000; attempt++) {
    j.fd = io_open(path, O_RDONLY | O_CLOEXEC);
    if (j.fd < 0) {
      int e = errno;
      char backup[PATH_MAX + 2];
      std::snprintf(backup, sizeof backup, "%s~", path);
      if (e == ENOENT)
        f.set("Failed to rename %s to %s, %s", path, backup, std::strerror(e));
      else
        f.set("Failed to open %s for input, %s", path, std::strerror(e));
      return false;
    }
    if (io_flock(j.fd, LOCK_EX) != 0) {
      f.set("Failed to lock %s, %s", path, std::strerror(errno));
      return false;
    }
    struct stat now, link;
    if (io_fstat(j.fd, &j.st) != 0) {
      f.set("Failed to open %s for input, %s", path, std::strerror(errno));
      return false;
    }
    if (io_lstat(path, &link) != 0) {
      f.set("Failed to open %s for input, %s", path, std::strerror(errno));
      return false;
    }
    if (S_ISLNK(link.st_mode)) {
      if (!io_realpath(path, j.target)) {
        f.set("Failed to open %s for input, %s", path, std::strerror(errno));
        return false;
      }
    } else {
      std::snprintf(j.target, sizeof j.target, "%s", path);  // fits: path < 256
    }
    if (io_stat(j.target, &now) == 0 && now.st_dev == j.st.st_dev && now.st_ino == j.st.st_ino) {
      if (!name_paths(j)) {
        f.set("Failed to open %s for output, %s", j.target, std::strerror(ENAMETOOLONG));
        return false;
      }
      return true;
    }
    io_close(j.fd);
    j.fd = -1;
  }
  f.set("Failed to lock %s, %s", path, std::strerror(EAGAIN));
  return false;
}

// Removes named temporaries of writers that no longer run. Best effort:
// whatever cannot be listed or removed stays for a later write.
void remove_stale_temporaries(const char *dir) noexcept {
  int dfd = io_open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  alignas(8) char buf[4096];
  const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
  for (;;) {
    ssize_t n = getdents64(dfd, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t off = 0; off < n;) {
      auto *e = reinterpret_cast<struct dirent64 *>(buf + off);
      off += e->d_reclen;
      std::string_view name(e->d_name);
      if (name.size() <= prefix + suffix || name.substr(0, prefix) != kTempPrefix ||
          name.substr(name.size() - suffix) != kTempSuffix)
        continue;
      long pid = 0;
      size_t i = prefix;
      while (i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000)
        pid = pid * 10 + (name[i++] - '0');
      if (i == prefix || i >= name.size() || name[i] != '-' || pid <= 0 || pid == getpid())
        continue;
      if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
      char full[PATH_MAX + 300];
      int m = std::snprintf(full, sizeof full, "%s/%s", dir, e->d_name);
      if (m > 0 && static_cast<size_t>(m) < sizeof full) io_unlink(full);
    }
  }
  io_close(dfd);
}

// Streams the locked file into the new one, setting the entry: the first
// entry of key in the first section of the name is rewritten, or the entry
// is added at the end of that section. In named mode an unchanged copy of
// the old content goes to the second file. False (f set) on a read or
// write error.
bool stream_content(WriteJob &j, ProfileBrackets br, const char *section, const char *key,
                    const char *value, Failure &f) noexcept {
  ProfilePieceReader &in = j.in;
  Writer &out = j.out;
  Writer *old = j.named ? &j.old : nullptr;
  const char *data;
  size_t len;
  bool in_force = false, matches = false, entered = false, written = false;
  bool skip_rest = false;  // dropping the tail of a rewritten long entry
  bool mid_line = false;   // the previous piece did not end its line
  // Blank lines met in the wanted section before the value is written are
  // held back (a run of identical ones, counted), so that an entry added at
  // the section's end goes before them and needs no blank line of its own.
  std::string_view held;
  size_t held_count = 0;
  auto release = [&] {
    for (; held_count > 0; held_count--) out.put(held);
  };
  auto write_entry = [&](std::string_view k) {
    out.line_start();
    out.put(k);
    out.put(" = ");
    out.put(value);
    out.put("\n");
    written = true;
  };
  while (in.next(&data, &len)) {
    std::string_view raw(data, len);
    if (old) old->put(raw);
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
    if (entered && starts_line && (raw == "\n" || raw == "\r\n")) {
      std::string_view blank = raw.size() == 1 ? "\n" : "\r\n";
      if (held_count > 0 && held != blank) release();
      held = blank;
      held_count++;
      continue;
    }
    ProfileLineView l = profile_classify(data, len, br);
    if (l.kind == ProfileLine::Header || l.kind == ProfileLine::OtherHeader) {
      if (entered) {
        if (!starts_line) out.put("\n");
        write_entry(key);
        if (held_count > 0)
          release();  // the blank lines that follow already part the sections
        else
          out.put("\n");
      } else if (l.kind == ProfileLine::Header) {
        in_force = true;
        matches = iequal(l.name, section);
        // The header itself enters the section, so an empty section also
        // receives the value.
        entered = matches;
      } else {
        in_force = false;
      }
    } else {
      release();
      if (l.kind == ProfileLine::Entry && in_force && matches && iequal(l.key, key)) {
        if (!starts_line) out.put("\n");
        write_entry(l.key);
        skip_rest = mid_line;
        continue;
      }
    }
    out.put(raw);
  }
  release();
  if (!written && entered) write_entry(key);
  out.flush();
  if (old) old->flush();
  if (in.error()) {
    f.set("Failed to read %s, %s", j.target, std::strerror(in.error_code()));
    return false;
  }
  if (int e = old && old->error() ? old->error() : out.error()) {
    f.set("Failed to write %s, %s", j.target, std::strerror(e));
    return false;
  }
  return true;
}

// Rewrite step: with the current file locked (j.fd, at its start), builds
// the new content in a file beside it and flushes it to disk.
Step rewrite_profile(WriteJob &j, ProfileBrackets br, const char *section, const char *key,
                     const char *value, const void *owner, Failure &f) noexcept {
  if (!j.named) {
    if (!j.fresh.create_unnamed(j.dir)) {
      if (is_unsupported(errno)) return Step::Unsupported;
      f.set("Failed to open %s for output, %s", j.target, std::strerror(errno));
      return Step::Failed;
    }
  } else {
    remove_stale_temporaries(j.dir);
    if (!j.fresh.create_named(j.dir, owner, 0)) {
      f.set("Failed to open %s for output, %s", j.fresh.path, std::strerror(errno));
      return Step::Failed;
    }
    if (!j.copy.create_named(j.dir, owner, 1)) {
      f.set("Failed to open %s for output, %s", j.copy.path, std::strerror(errno));
      return Step::Failed;
    }
    j.copy.keep_attributes(j.st);
    j.old.reset(j.copy.fd);
  }
  j.fresh.keep_attributes(j.st);
  j.out.reset(j.fresh.fd);
  j.in = ProfilePieceReader(j.fd);
  if (!stream_content(j, br, section, key, value, f)) return Step::Failed;
  if (io_fsync(j.fresh.fd) != 0 || (j.named && io_fsync(j.copy.fd) != 0)) {
    f.set("Failed to write %s, %s", j.target, std::strerror(errno));
    return Step::Failed;
  }
  return Step::Done;
}

// Best effort: makes the new names in the directory durable. The new file
// is already in place when this runs, so a failure here loses nothing.
void sync_directory(const char *dir) noexcept {
  int fd = io_open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)io_fsync(fd);
  io_close(fd);
}

// Commit step, unnamed file: the new content takes the backup name, then
// the backup and profile names are swapped in one step.
Step commit_unnamed(WriteJob &j, Failure &f) noexcept {
  if (io_unlink(j.backup) != 0 && errno != ENOENT) {
    f.set("Failed to remove %s, %s", j.backup, std::strerror(errno));
    return Step::Failed;
  }
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", j.fresh.fd);
  if (io_linkat(AT_FDCWD, self, AT_FDCWD, j.backup, AT_SYMLINK_FOLLOW) != 0) {
    int e = errno;
    // No /proc, or a file system without hard links.
    if (e == ENOENT || e == EPERM || e == EMLINK || is_unsupported(e)) return Step::Unsupported;
    f.set("Failed to open %s for output, %s", j.backup, std::strerror(e));
    return Step::Failed;
  }
  if (io_renameat2(AT_FDCWD, j.backup, AT_FDCWD, j.target, RENAME_EXCHANGE) != 0) {
    int e = errno;
    // The backup name holds the new content, which is no backup.
    io_unlink(j.backup);
    if (is_unsupported(e)) return Step::Unsupported;
    f.set("Failed to rename %s to %s, %s", j.backup, j.target, std::strerror(e));
    return Step::Failed;
  }
  j.fresh.drop();
  sync_directory(j.dir);
  return Step::Done;
}

// Commit step, named files: the copy of the old content becomes the
// backup, then the new content replaces the profile file.
Step commit_named(WriteJob &j, Failure &f) noexcept {
  for (TempFile *t : {&j.copy, &j.fresh}) {
    int fd = t->fd;
    t->fd = -1;
    if (io_close(fd) != 0) {
      f.set("Failed to write %s, %s", t->path, std::strerror(errno));
      return Step::Failed;
    }
  }
  if (io_rename(j.copy.path, j.backup) != 0) {
    f.set("Failed to rename %s to %s, %s", j.copy.path, j.backup, std::strerror(errno));
    return Step::Failed;
  }
  j.copy.live = false;
  if (io_rename(j.fresh.path, j.target) != 0) {
    f.set("Failed to rename %s to %s, %s", j.fresh.path, j.target, std::strerror(errno));
    return Step::Failed;
  }
  j.fresh.live = false;
  sync_directory(j.dir);
  return Step::Done;
}

}  // namespace

void profile_force_named_temporaries(bool on) noexcept {
  g_force_named.store(on, std::memory_order_relaxed);
}

int profile_write(const char *path, int kind, const char *section, const char *key,
                  const char *value, const void *owner, char *error_text,
                  size_t error_size) noexcept {
  Failure f{error_text, error_size};
  void *mem = sys_malloc(sizeof(WriteJob));
  if (!mem) {
    f.set("%s", "Memory allocation error");
    return QN_PROFILE_FAILED;
  }
  WriteJob *j = new (mem) WriteJob();
  j->named = g_force_named.load(std::memory_order_relaxed);
  ProfileBrackets br = profile_brackets(kind);
  Step s = Step::Failed;
  if (lock_current(*j, path, f)) {
    s = rewrite_profile(*j, br, section, key, value, owner, f);
    if (s == Step::Done) s = j->named ? commit_named(*j, f) : commit_unnamed(*j, f);
    if (s == Step::Unsupported) {
      // This file system lacks a call the unnamed write needs: write again
      // from the start with named temporaries.
      j->fresh.drop();
      j->named = true;
      if (::lseek(j->fd, 0, SEEK_SET) != 0) {
        f.set("Failed to read %s, %s", j->target, std::strerror(errno));
        s = Step::Failed;
      } else {
        s = rewrite_profile(*j, br, section, key, value, owner, f);
        if (s == Step::Done) s = commit_named(*j, f);
        if (s == Step::Unsupported) s = Step::Failed;
      }
    }
  }
  // Any cached parse of the file is stale once it is rewritten.
  if (s == Step::Done) profile_cache_forget(path);
  j->~WriteJob();
  sys_free(mem);
  if (s != Step::Done) return QN_PROFILE_FAILED;
  return QN_OK;
}

}  // namespace qn
