// Trace log: entries written piece by piece to the configured trace file
// or to standard error.
//
// Each piece looks up the "log_file" setting, opens the file, writes and
// closes it again, so a change of the setting takes effect at the next
// piece and nothing is left open between calls.
#include "qnsupp/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "internal/fileio.h"

namespace {

// Categories that log_message writes; nothing in the library changes it.
constexpr uint32_t error_mask = 0;

// Room for any value the profile file can hold: a line is read in pieces
// of at most 255 characters, so a path read into this buffer is never cut.
constexpr int kPathRoom = 256;
constexpr size_t kGather = 1024;

// The process id as decimal text. Each thread keeps its own copy, so
// entries written at the same time do not race on one buffer.
const char *log_id() noexcept {
  thread_local char text[24];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(getpid()));
  return text;
}

// Writes the parts, in order, as one piece. The parts are gathered into
// one write when they fit a small buffer and written one after the other
// otherwise; either way nothing is cut.
void print_log_parts(profile_handle *h, std::initializer_list<std::string_view> parts) noexcept {
  char path[kPathRoom];
  path[0] = '\0';
  if (h) get_profile_string(h, 0, "settings", "log_file", "", path, sizeof path);
  int fd = -1;
  if (path[0]) fd = qn::io_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  int out = fd >= 0 ? fd : STDERR_FILENO;

  size_t total = 0;
  for (auto p : parts) total += p.size();
  if (total <= kGather) {
    char buf[kGather];
    size_t used = 0;
    for (auto p : parts) {
      std::memcpy(buf + used, p.data(), p.size());
      used += p.size();
    }
    if (used) (void)qn::io_write_all(out, buf, used);
  } else {
    for (auto p : parts)
      if (!qn::io_write_all(out, p.data(), p.size())) break;
  }
  // Best effort: a trace entry that cannot be written is dropped.
  if (fd >= 0) qn::io_close(fd);
}

void print_log_str(profile_handle *h, const char *text) noexcept {
  print_log_parts(h, {std::string_view(text)});
}

void print_log_ch(profile_handle *h, int ch) noexcept {
  char c = static_cast<char>(static_cast<unsigned char>(ch & 0xff));
  print_log_parts(h, {std::string_view(&c, 1)});
}

// Formats into buf (large enough for any number or pointer conversion).
template <typename... Args>
const char *fmt(char (&buf)[64], const char *f, Args... args) noexcept {
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

const char *return_code_name(int code, char (&buf)[64]) noexcept {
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
      return fmt(buf, "UNKNOWN=%d", code);
  }
}

void print_chars(profile_handle *h, const char *text, int n) noexcept {
  for (int i = 0; i < n; i++) print_log_ch(h, text[i]);
}

// %S: a text and its 16-bit length.
void print_counted(profile_handle *h, const char *text, int n) noexcept {
  char buf[64];
  if (n == SQL_NTS) {
    if (!text) {
      print_log_str(h, "<NULL>");
    } else {
      print_log_ch(h, '"');
      print_log_str(h, text);
      print_log_ch(h, '"');
    }
    print_log_str(h, "{SQL_NTS}");
  } else if (n >= 0) {
    if (!text) {
      print_log_str(h, "<NULL>");
    } else {
      print_log_ch(h, '"');
      print_chars(h, text, n);
      print_log_ch(h, '"');
    }
    print_log_str(h, fmt(buf, "{%d}", n));
  } else {
    print_log_str(h, fmt(buf, "\"????\"{%d}", n));
  }
}

// %*S: a text and a pointer to its 16-bit length.
void print_output(profile_handle *h, const char *text, const int16_t *q) noexcept {
  char buf[64];
  if (q) {
    int n = *q;
    if (text) {
      print_log_ch(h, '"');
      print_chars(h, text, n);
      print_log_ch(h, '"');
      print_log_str(h, fmt(buf, "{%p->%d}", static_cast<const void *>(q), n));
    } else {
      print_log_str(h, fmt(buf, "<NULLSTR>{%p->%d}", static_cast<const void *>(q), n));
    }
  } else if (text) {
    // No length to go by: the text up to its terminator.
    print_log_ch(h, '"');
    print_log_str(h, text);
    print_log_ch(h, '"');
    print_log_str(h, "{NULL}");
  } else {
    print_log_str(h, "<NULLSTR>{NULL}");
  }
}

void write_body(profile_handle *h, const char *f, va_list *ap) noexcept {
  char buf[64];
  for (; *f; f++) {
    if (*f != '%') {
      print_log_ch(h, *f);
      continue;
    }
    char d = *++f;
    if (!d) return;
    switch (d) {
      case 'h':
      case 'p':
        print_log_str(h, fmt(buf, "%p", va_arg(*ap, void *)));
        break;
      case 's': {
        const char *t = va_arg(*ap, const char *);
        if (!t)
          print_log_str(h, "<NULLPTR>");
        else
          print_log_parts(h, {fmt(buf, "%p", static_cast<const void *>(t)), "->", t});
        break;
      }
      case 'S': {
        const char *t = va_arg(*ap, const char *);
        int n = static_cast<int16_t>(va_arg(*ap, int));
        print_counted(h, t, n);
        break;
      }
      case 'i':
        print_log_str(h, fmt(buf, "%d", static_cast<int>(static_cast<int16_t>(va_arg(*ap, int)))));
        break;
      case 'u':
        print_log_str(
            h, fmt(buf, "%u", static_cast<unsigned>(static_cast<uint16_t>(va_arg(*ap, int)))));
        break;
      case 'I':
        print_log_str(h, fmt(buf, "%d", va_arg(*ap, int)));
        break;
      case 'U':
        print_log_str(h, fmt(buf, "%u", va_arg(*ap, unsigned)));
        break;
      case 'e':
        print_log_str(h, return_code_name(va_arg(*ap, int), buf));
        break;
      case '*': {
        char s = *++f;
        if (!s) return;
        if (s == 'I') {
          const int32_t *p = va_arg(*ap, const int32_t *);
          print_log_str(h,
                        p ? fmt(buf, "%p->%d", static_cast<const void *>(p), static_cast<int>(*p))
                          : "<NULLPTR>");
        } else if (s == 'h') {
          void *const *p = va_arg(*ap, void *const *);
          print_log_str(h, p ? fmt(buf, "%p->%p", static_cast<const void *>(p), *p) : "<NULLPTR>");
        } else if (s == 'S') {
          const char *t = va_arg(*ap, const char *);
          const int16_t *q = va_arg(*ap, const int16_t *);
          print_output(h, t, q);
        }
        break;
      }
      default:
        break;  // unknown directive, "%%" too: nothing written, no argument
    }
  }
}

}  // namespace

extern "C" {

QN_API void _log_message(const char *file, int line, uint32_t /*category*/, profile_handle *handle,
                         const char *format, va_list args) {
  if (!file) file = "";
  const char *id = log_id();
  char at[64];
  fmt(at, "@%04d", line);
  print_log_parts(handle, {"[", id, "]", file, at});
  size_t width = 2 + std::strlen(id) + std::strlen(file) + std::strlen(at);
  for (; width < 30; width++) print_log_ch(handle, ' ');
  print_log_ch(handle, ':');
  if (!format) {
    print_log_str(handle, "<NULL FORMAT>\n");
    return;
  }
  va_list ap;
  va_copy(ap, args);
  write_body(handle, format, &ap);
  va_end(ap);
  print_log_str(handle, "\n");
}

QN_API void log_message(const char *file, int line, uint32_t category, const char *format, ...) {
  if ((category & error_mask) == 0) return;
  profile_handle *h = open_registry();
  if (!h) return;
  va_list ap;
  va_start(ap, format);
  _log_message(file, line, category, h, format, ap);
  va_end(ap);
  close_registry(h);
}

}  // extern "C"
