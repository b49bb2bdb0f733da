// Profile store: the process-wide cache of parsed profile files.
//
// A read costs a stat of the path while the file is unchanged: the cache
// keeps, per path, the file's content and an index of what each (kind,
// section, key) reads as, built by the same line rules as the reader, so
// its answers are those of a scan. An entry answers only while the file's
// device, inode, size, modification time and change time (nanoseconds)
// are what they were when it was read, and only if the file had not
// changed for a trust margin before that read: file times come from a
// clock that advances in ticks, so a file changed in the tick in which it
// was read could change again, same size, with the same times.
//
// Readers share one reader-writer lock and never block each other; a
// writer takes it only to put in or drop a finished entry, so no reader
// sees an entry half built. A few files are kept; the least recently used
// goes first.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string_view>

#include "internal/fileio.h"
#include "internal/registry_impl.h"
#include "internal/sysalloc.h"

namespace qn {
namespace {

constexpr int kEntries = 8;                       // files kept
constexpr off_t kMaxFile = 1 << 20;               // larger files are scanned at every read
constexpr size_t kMaxRecords = 1 << 15;           // so are files of more entries
constexpr long long kDefaultMargin = 2000000000;  // 2 s, also for file systems of 1 s times
constexpr size_t kPathRoom = 256;

enum : uint8_t { kFree = 0, kValue = 1, kSection = 2 };

// One record of the index: the value a key reads as in a section of a
// kind, or (kSection) the mark that the section's answering part is known.
// Texts are offsets into the entry's content; a piece is at most 255
// bytes, so every length fits a byte.
struct Record {
  uint32_t hash;
  uint32_t sec_off, key_off, val_off;
  uint8_t what, kind_slot, sec_len, key_len, val_len;
};

struct Entry {
  char path[kPathRoom];
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtim, ctim;
  std::atomic<unsigned long> used;
  size_t len;
  uint32_t mask;  // records - 1
  Record *records;
  char *content;
};

std::shared_mutex g_lock;
Entry *g_entries[kEntries];
std::atomic<unsigned long> g_tick{0};
std::atomic<long long> g_margin{kDefaultMargin};

bool same_times(const struct timespec &a, const struct timespec &b) noexcept {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool unchanged(const Entry &e, const struct stat &st) noexcept {
  return e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size &&
         same_times(e.mtim, st.st_mtim) && same_times(e.ctim, st.st_ctim);
}

long long ns_of(const struct timespec &t) noexcept {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

uint32_t mix(uint32_t h, unsigned char c) noexcept { return (h ^ c) * 16777619u; }

// Hash of a record's identity, without regard to case as names compare.
uint32_t record_hash(uint8_t what, int kind_slot, std::string_view sec,
                     std::string_view key) noexcept {
  uint32_t h = mix(mix(2166136261u, what), static_cast<unsigned char>(kind_slot));
  for (char c : sec) h = mix(h, static_cast<unsigned char>(to_upper(c)));
  h = mix(h, 0xff);
  for (char c : key) h = mix(h, static_cast<unsigned char>(to_upper(c)));
  return h;
}

std::string_view text_of(const Entry &e, uint32_t off, uint8_t len) noexcept {
  return std::string_view(e.content + off, len);
}

// The record of this identity, or null.
const Record *find(const Entry &e, uint8_t what, int kind_slot, std::string_view sec,
                   std::string_view key, uint32_t h) noexcept {
  // The table is at most half full, so a free record ends every probe.
  for (uint32_t i = h & e.mask, n = 0; n <= e.mask; i = (i + 1) & e.mask, n++) {
    const Record &r = e.records[i];
    if (r.what == kFree) return nullptr;
    if (r.hash == h && r.what == what && r.kind_slot == kind_slot &&
        iequal(text_of(e, r.sec_off, r.sec_len), sec) &&
        (what == kSection || iequal(text_of(e, r.key_off, r.key_len), key)))
      return &r;
  }
  return nullptr;
}

uint32_t offset_in(const Entry &e, std::string_view s) noexcept {
  return static_cast<uint32_t>(s.data() - e.content);
}

void insert(Entry &e, uint8_t what, int kind_slot, std::string_view sec, std::string_view key,
            std::string_view val, uint32_t h) noexcept {
  uint32_t i = h & e.mask;
  while (e.records[i].what != kFree) i = (i + 1) & e.mask;
  Record &r = e.records[i];
  r.hash = h;
  r.what = what;
  r.kind_slot = static_cast<uint8_t>(kind_slot);
  r.sec_off = offset_in(e, sec);
  r.sec_len = static_cast<uint8_t>(sec.size());
  r.key_off = key.empty() ? 0 : offset_in(e, key);
  r.key_len = static_cast<uint8_t>(key.size());
  r.val_off = val.empty() ? 0 : offset_in(e, val);
  r.val_len = static_cast<uint8_t>(val.size());
}

// Calls fn(data, len) for each piece of the content, cut as the reader
// cuts the file.
template <typename Fn>
void for_each_piece(const Entry &e, Fn fn) noexcept {
  for (size_t pos = 0; pos < e.len;) {
    size_t n = profile_piece(e.content + pos, e.len - pos);
    fn(e.content + pos, n);
    pos += n;
  }
}

// An upper bound of the records the content needs: every header and entry
// line counts once (an entry is in force for one kind at most).
size_t count_records(const Entry &e) noexcept {
  size_t n = 0;
  for_each_piece(e, [&](const char *data, size_t len) {
    ProfileLineView l = profile_classify(data, len, profile_brackets(2));
    if (l.kind == ProfileLine::Entry || l.kind == ProfileLine::Header ||
        l.kind == ProfileLine::OtherHeader || l.kind == ProfileLine::Nothing)
      n++;
  });
  return n;
}

// Indexes one kind. A read of section S stops in the first section named S
// that holds an entry while its header is in force, and answers there with
// the first entry of the key holding a non-empty value; so only that
// section's part before the next header (of any kind) is recorded, and
// later sections of the same name are not.
void index_kind(Entry &e, int kind_slot) noexcept {
  ProfileBrackets br = profile_brackets(kind_slot);
  bool in_force = false, decided = false, recording = false;
  std::string_view section;
  for_each_piece(e, [&](const char *data, size_t len) {
    ProfileLineView l = profile_classify(data, len, br);
    if (l.kind == ProfileLine::Header) {
      in_force = true;
      section = l.name;
      decided = recording = false;
    } else if (l.kind == ProfileLine::OtherHeader) {
      in_force = false;
    } else if (l.kind == ProfileLine::Entry && in_force) {
      if (!decided) {
        decided = true;
        uint32_t h = record_hash(kSection, kind_slot, section, {});
        recording = !find(e, kSection, kind_slot, section, {}, h);
        if (recording) insert(e, kSection, kind_slot, section, {}, {}, h);
      }
      if (!recording) return;
      std::string_view v = profile_trim_start(l.value);
      if (v.empty()) return;
      uint32_t h = record_hash(kValue, kind_slot, section, l.key);
      if (!find(e, kValue, kind_slot, section, l.key, h))
        insert(e, kValue, kind_slot, section, l.key, v, h);
    }
  });
}

void free_entry(Entry *e) noexcept {
  if (!e) return;
  sys_free(e->records);
  e->~Entry();
  sys_free(e);
}

// Reads the whole file into a new entry; null when it cannot be kept (the
// file is back at its start then) or, with *read_error set, when reading
// failed.
Entry *build(const char *path, int fd, const struct stat &st, int *read_error) noexcept {
  *read_error = 0;
  size_t size = static_cast<size_t>(st.st_size);
  void *mem = sys_malloc(sizeof(Entry) + size + 1);
  if (!mem) return nullptr;  // survived: the caller scans the file instead
  Entry *e = new (mem) Entry();
  std::snprintf(e->path, sizeof e->path, "%s", path);
  e->dev = st.st_dev;
  e->ino = st.st_ino;
  e->size = st.st_size;
  e->mtim = st.st_mtim;
  e->ctim = st.st_ctim;
  e->content = reinterpret_cast<char *>(e + 1);
  e->records = nullptr;
  size_t got = 0;
  bool changed = false;
  // One byte more than the size asks for, to see a file that grew.
  while (got <= size) {
    ssize_t r = io_read(fd, e->content + got, size + 1 - got);
    if (r < 0) {
      *read_error = errno;
      free_entry(e);
      return nullptr;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  changed = got != size;
  e->len = size;
  struct stat after;
  if (!changed &&
      (io_fstat(fd, &after) != 0 || after.st_size != st.st_size ||
       !same_times(after.st_mtim, st.st_mtim) || !same_times(after.st_ctim, st.st_ctim)))
    changed = true;
  size_t need = changed ? 0 : count_records(*e);
  if (changed || need > kMaxRecords) {
    free_entry(e);
    if (::lseek(fd, 0, SEEK_SET) != 0) *read_error = errno;
    return nullptr;
  }
  size_t slots = 16;
  while (slots < 2 * need) slots *= 2;
  e->records = static_cast<Record *>(sys_calloc(slots, sizeof(Record)));
  if (!e->records) {
    free_entry(e);  // survived: the caller scans the file instead
    if (::lseek(fd, 0, SEEK_SET) != 0) *read_error = errno;
    return nullptr;
  }
  e->mask = static_cast<uint32_t>(slots - 1);
  for (int k : {QN_PROFILE_SETTINGS, QN_PROFILE_DRIVER, QN_PROFILE_DSN}) index_kind(*e, k);
  return e;
}

void answer(const Entry &e, int kind, const char *section, const char *key, char *buffer,
            int size) noexcept {
  int slot = profile_kind_slot(kind);
  uint32_t h = record_hash(kValue, slot, section, key);
  if (const Record *r = find(e, kValue, slot, section, key, h))
    profile_copy_value(text_of(e, r->val_off, r->val_len), buffer, size);
}

// Puts e in for its path, replacing the path's entry or the least
// recently used one.
void keep(Entry *e) noexcept {
  e->used.store(g_tick.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
  Entry *gone = nullptr;
  {
    std::unique_lock lock(g_lock);
    int at = -1;
    for (int i = 0; i < kEntries && at < 0; i++)
      if (g_entries[i] && std::strcmp(g_entries[i]->path, e->path) == 0) at = i;
    for (int i = 0; i < kEntries && at < 0; i++)
      if (!g_entries[i]) at = i;
    if (at < 0) {
      at = 0;
      for (int i = 1; i < kEntries; i++)
        if (g_entries[i]->used.load(std::memory_order_relaxed) <
            g_entries[at]->used.load(std::memory_order_relaxed))
          at = i;
    }
    gone = g_entries[at];
    g_entries[at] = e;
  }
  free_entry(gone);  // no reader holds it: readers keep the shared lock while they use one
}

}  // namespace

bool profile_cache_answer(const char *path, const struct stat &st, int kind, const char *section,
                          const char *key, char *buffer, int size) noexcept {
  std::shared_lock lock(g_lock);
  for (Entry *e : g_entries) {
    if (!e || std::strcmp(e->path, path) != 0) continue;
    if (!unchanged(*e, st)) return false;
    answer(*e, kind, section, key, buffer, size);
    e->used.store(g_tick.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
    return true;
  }
  return false;
}

ProfileFill profile_cache_fill(const char *path, int fd, const struct stat &st,
                               const struct timespec &before, int kind, const char *section,
                               const char *key, char *buffer, int size) noexcept {
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxFile || std::strlen(path) >= kPathRoom)
    return ProfileFill::NotCached;
  long long newest = ns_of(st.st_mtim) > ns_of(st.st_ctim) ? ns_of(st.st_mtim) : ns_of(st.st_ctim);
  if (ns_of(before) - newest < g_margin.load(std::memory_order_relaxed))
    return ProfileFill::NotCached;
  int read_error = 0;
  Entry *e = build(path, fd, st, &read_error);
  if (!e) {
    if (read_error) {
      errno = read_error;
      return ProfileFill::ReadError;
    }
    return ProfileFill::NotCached;
  }
  answer(*e, kind, section, key, buffer, size);
  keep(e);
  return ProfileFill::Answered;
}

void profile_cache_forget(const char *path) noexcept {
  Entry *gone = nullptr;
  {
    std::unique_lock lock(g_lock);
    for (Entry *&e : g_entries)
      if (e && std::strcmp(e->path, path) == 0) {
        gone = e;
        e = nullptr;
      }
  }
  free_entry(gone);
}

void profile_cache_clear() noexcept {
  Entry *gone[kEntries];
  {
    std::unique_lock lock(g_lock);
    for (int i = 0; i < kEntries; i++) {
      gone[i] = g_entries[i];
      g_entries[i] = nullptr;
    }
  }
  for (Entry *e : gone) free_entry(e);
}

long long profile_cache_set_margin(long long ns) noexcept {
  return g_margin.exchange(ns < 0 ? kDefaultMargin : ns, std::memory_order_relaxed);
}

int profile_cache_size() noexcept {
  std::shared_lock lock(g_lock);
  int n = 0;
  for (Entry *e : g_entries) n += e != nullptr;
  return n;
}

}  // namespace qn
