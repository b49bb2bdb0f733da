// Trace log: an entry is formatted in memory and written to the configured
// trace file, or to standard error, with one write.
//
// Each entry reads the "log_file" setting once, opens the file for
// appending, writes the whole line and closes the file again, so a change
// of the setting takes effect at the next entry and nothing stays open
// between calls. One write per entry on a file opened for appending keeps
// the lines of concurrent writers, threads or processes, whole.
#include "qnsupp/trace.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "internal/fileio.h"
#include "internal/registry_impl.h"
#include "internal/sysalloc.h"

namespace {

// Categories that log_message writes; nothing in the library changes it.
constexpr uint32_t error_mask = 0;

// Room for any value the profile file can hold: a line is read in pieces
// of at most 255 characters, so a path read into this buffer is never cut.
constexpr int kPathRoom = 256;

// The process id, asked of the system once per process: a child made by
// fork asks again (the handler below forgets the parent's id in the child).
std::atomic<int> g_pid{0};

void forget_pid() noexcept { g_pid.store(0, std::memory_order_relaxed); }

int process_id() noexcept {
  static const bool registered = pthread_atfork(nullptr, nullptr, forget_pid) == 0;
  int pid = g_pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = static_cast<int>(getpid());
    if (registered) g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// The process id as decimal text. Each thread keeps its own copy, so
// entries written at the same time do not race on one buffer.
const char *log_id() noexcept {
  thread_local char text[24];
  std::snprintf(text, sizeof text, "%d", process_id());
  return text;
}

// Where an entry goes: the trace file, or standard error.
struct Destination {
  int fd = STDERR_FILENO;
  bool own = false;   // fd was opened for this entry and is closed after it
  bool fifo = false;  // a write may meet a reader that has gone away
};

// Reads the trace file setting into path ("" when there is none). The
// caller's handle is only read (its file name), so threads that share one
// handle do not race on it.
void read_setting(const profile_handle *h, char (&path)[kPathRoom]) noexcept {
  path[0] = '\0';
  if (h) (void)qn::profile_read(h->config_file, 0, "settings", "log_file", "", path, sizeof path);
}

// Opens the trace file of the setting for appending, creating it when
// missing. The open never waits: a FIFO without a reader fails it (ENXIO),
// and so does anything else that cannot take the entry at once. Only a
// regular file, a FIFO or a character device is written; anything else
// (a block device, say) counts as a file that cannot be opened.
Destination open_destination(const profile_handle *h) noexcept {
  Destination d;
  char path[kPathRoom];
  read_setting(h, path);
  if (!path[0]) return d;
  int fd = qn::io_open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return d;
  mode_t type = 0;
  if (qn::io_fd_type(fd, &type) != 0 || !(S_ISREG(type) || S_ISFIFO(type) || S_ISCHR(type))) {
    qn::io_close(fd);
    return d;
  }
  // Once open, the write behaves as a plain write: a FIFO's reader gets the
  // entry whole even when it is larger than the pipe holds. (A regular
  // file ignores the flag.)
  if (!S_ISREG(type)) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  d.fd = fd;
  d.own = true;
  d.fifo = S_ISFIFO(type);
  return d;
}

// Writes all n bytes. A FIFO whose reader went away after the open makes
// the write fail with EPIPE; the SIGPIPE that comes with it is held back
// and discarded, so tracing never ends the process.
void write_out(const Destination &d, const char *data, size_t n) noexcept {
  if (n == 0) return;
  if (!d.fifo) {
    (void)qn::io_write_all(d.fd, data, n);  // best effort: no failure is reported
    return;
  }
  sigset_t pipe_only, old, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  const bool masked = pthread_sigmask(SIG_BLOCK, &pipe_only, &old) == 0;
  const bool was_pending =
      masked && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  const bool ok = qn::io_write_all(d.fd, data, n);
  const int error = errno;
  if (masked) {
    if (!ok && error == EPIPE && !was_pending) {
      const struct timespec now = {0, 0};
      while (sigtimedwait(&pipe_only, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
}

// An entry being formatted: a stack area first, then heap blocks twice as
// large as needed so far. Should a larger block not be had, what is
// formatted goes out and formatting goes on in the same area, so the entry
// still arrives whole, in several writes instead of one.
class Entry {
 public:
  explicit Entry(const Destination &d) noexcept : dest_(d) {}
  ~Entry() {
    if (data_ != local_) qn::sys_free(data_);
  }
  Entry(const Entry &) = delete;
  Entry &operator=(const Entry &) = delete;

  void put(std::string_view s) noexcept {
    if (s.size() > cap_ - used_ && !grow(s.size())) {
      flush();
      if (s.size() > cap_) {
        write_out(dest_, s.data(), s.size());
        return;
      }
    }
    std::memcpy(data_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  void put(char c) noexcept { put(std::string_view(&c, 1)); }

  // Formats with the C runtime's printf conversions; only numbers and
  // pointers are formatted this way, and they always fit.
  template <typename... Args>
  void putf(const char *format, Args... args) noexcept {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, format, args...);
    if (n <= 0) return;
    const size_t len =
        static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    put(std::string_view(buf, len));
  }

  void flush() noexcept {
    write_out(dest_, data_, used_);
    used_ = 0;
  }

 private:
  bool grow(size_t more) noexcept {
    size_t want = cap_ * 2;
    if (want - used_ < more) want = used_ + more;
    auto *bigger = static_cast<char *>(qn::sys_malloc(want));
    if (!bigger) return false;  // survived: the caller writes out what it has
    std::memcpy(bigger, data_, used_);
    if (data_ != local_) qn::sys_free(data_);
    data_ = bigger;
    cap_ = want;
    return true;
  }

  const Destination &dest_;
  char local_[2048];
  char *data_ = local_;
  size_t used_ = 0;
  size_t cap_ = sizeof local_;
};

const char *return_code_name(int code) noexcept {
  switch (code) {
    case SQL_SUCCESS:
      return "SQL_SUCCESS";
    case SQL_SUCCESS_WITH_INFO:
      return "SQL_SUCCESS_WITH_INFO";
    case SQL_ERROR:
      return "SQL_ERROR";
    case SQL_INVALID_HANDLE:
      return "SQL_INVALID_HANDLE";
    case SQL_STILL_EXECUTING:
      return "SQL_STILL_EXECUTING";
    case SQL_NEED_DATA:
      return "SQL_NEED_DATA";
    case SQL_NO_DATA:
      return "SQL_NO_DATA";
    default:
      return nullptr;
  }
}

// %S: a text and its 16-bit length.
void put_counted(Entry &e, const char *text, int n) noexcept {
  if (n == SQL_NTS) {
    if (!text) {
      e.put("<NULL>");
    } else {
      e.put('"');
      e.put(text);
      e.put('"');
    }
    e.put("{SQL_NTS}");
  } else if (n >= 0) {
    if (!text) {
      e.put("<NULL>");
    } else {
      e.put('"');
      e.put(std::string_view(text, static_cast<size_t>(n)));
      e.put('"');
    }
    e.putf("{%d}", n);
  } else {
    e.putf("\"????\"{%d}", n);
  }
}

// %*S: a text and a pointer to its 16-bit length.
void put_output(Entry &e, const char *text, const int16_t *q) noexcept {
  if (q) {
    int n = *q;
    if (text) {
      e.put('"');
      if (n > 0) e.put(std::string_view(text, static_cast<size_t>(n)));
      e.put('"');
      e.putf("{%p->%d}", static_cast<const void *>(q), n);
    } else {
      e.putf("<NULLSTR>{%p->%d}", static_cast<const void *>(q), n);
    }
  } else if (text) {
    // No length to go by: the text up to its terminator.
    e.put('"');
    e.put(text);
    e.put('"');
    e.put("{NULL}");
  } else {
    e.put("<NULLSTR>{NULL}");
  }
}

void put_body(Entry &e, const char *f, va_list *ap) noexcept {
  for (; *f; f++) {
    if (*f != '%') {
      e.put(*f);
      continue;
    }
    char d = *++f;
    if (!d) return;
    switch (d) {
      case 'h':
      case 'p':
        e.putf("%p", va_arg(*ap, void *));
        break;
      case 's': {
        const char *t = va_arg(*ap, const char *);
        if (!t) {
          e.put("<NULLPTR>");
        } else {
          e.putf("%p->", static_cast<const void *>(t));
          e.put(t);
        }
        break;
      }
      case 'S': {
        const char *t = va_arg(*ap, const char *);
        int n = static_cast<int16_t>(va_arg(*ap, int));
        put_counted(e, t, n);
        break;
      }
      case 'i':
        e.putf("%d", static_cast<int>(static_cast<int16_t>(va_arg(*ap, int))));
        break;
      case 'u':
        e.putf("%u", static_cast<unsigned>(static_cast<uint16_t>(va_arg(*ap, int))));
        break;
      case 'I':
        e.putf("%d", va_arg(*ap, int));
        break;
      case 'U':
        e.putf("%u", va_arg(*ap, unsigned));
        break;
      case 'e': {
        int code = va_arg(*ap, int);
        if (const char *name = return_code_name(code))
          e.put(name);
        else
          e.putf("UNKNOWN=%d", code);
        break;
      }
      case '*': {
        char s = *++f;
        if (!s) return;
        if (s == 'I') {
          const int32_t *p = va_arg(*ap, const int32_t *);
          if (p)
            e.putf("%p->%d", static_cast<const void *>(p), static_cast<int>(*p));
          else
            e.put("<NULLPTR>");
        } else if (s == 'h') {
          void *const *p = va_arg(*ap, void *const *);
          if (p)
            e.putf("%p->%p", static_cast<const void *>(p), *p);
          else
            e.put("<NULLPTR>");
        } else if (s == 'S') {
          const char *t = va_arg(*ap, const char *);
          const int16_t *q = va_arg(*ap, const int16_t *);
          put_output(e, t, q);
        }
        break;
      }
      default:
        break;  // unknown directive, "%%" too: nothing written, no argument
    }
  }
}

void write_entry(const char *file, int line, const profile_handle *handle, const char *format,
                 va_list args) noexcept {
  if (!file) file = "";
  Destination dest = open_destination(handle);
  {
    Entry e(dest);
    const char *id = log_id();
    char at[24];
    std::snprintf(at, sizeof at, "@%04d", line);
    e.put('[');
    e.put(id);
    e.put(']');
    e.put(file);
    e.put(at);
    for (size_t width = 2 + std::strlen(id) + std::strlen(file) + std::strlen(at); width < 30;
         width++)
      e.put(' ');
    e.put(':');
    if (!format) {
      e.put("<NULL FORMAT>\n");
    } else {
      va_list ap;
      va_copy(ap, args);
      put_body(e, format, &ap);
      va_end(ap);
      e.put('\n');
    }
    e.flush();
  }
  if (dest.own) qn::io_close(dest.fd);
}

}  // namespace

extern "C" {

QN_API void _log_message(const char *file, int line, uint32_t /*category*/, profile_handle *handle,
                         const char *format, va_list args) {
  write_entry(file, line, handle, format, args);
}

QN_API void log_message(const char *file, int line, uint32_t category, const char *format, ...) {
  if ((category & error_mask) == 0) return;
  profile_handle *h = open_registry();
  if (!h) return;
  va_list ap;
  va_start(ap, format);
  write_entry(file, line, h, format, ap);
  va_end(ap);
  close_registry(h);
}

}  // extern "C"
