// Connection strings: parsing into keyword/value pairs, lookup, editing and
// the three output forms.
//
// The parser works on a bounded view of the caller's text, so a counted text
// is never read past its count and needs no terminated copy. While it builds
// the list it keeps an index of the keywords seen, so that a repeated
// keyword is found without walking the list and a parse of n pairs costs
// time linear in n whatever the text holds. A merge indexes the target's
// names the same way, so merging n pairs into m costs time linear in n + m.
#include "qnsupp/connstr.h"

#include <sys/auxv.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "internal/sysalloc.h"
#include "internal/text.h"
#include "qnsupp/strfunc.h"

namespace qn {

// Pairs examined so far by the keyword lookups that add pairs, in the list
// (append_pair) or through the index of a parse or a merge; read by tests
// to show that a parse or a merge looks each keyword up in constant time.
std::atomic<long> connstr_keyword_probes{0};

}  // namespace qn

namespace {

using qn::iequal;

char upper(char c) noexcept { return qn::to_upper(c); }

bool iprefix(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && iequal(text.substr(0, prefix.size()), prefix);
}

// Keywords whose value may be written in braces.
bool braced_keyword(std::string_view key) noexcept {
  // DRIVER must match whole, the other two only at the start: REMOTESTRING1 is braced, DRIVER2 is
  // not. The parser and generate_connection_string share this test, so what one writes in braces
  // the other reads back.
  return iequal(key, "DRIVER") || iprefix(key, "VTQTARGET") || iprefix(key, "REMOTESTRING");
}

con_pair *pair_of(const ListNode *e) noexcept { return static_cast<con_pair *>(ListData(e)); }

// The first pair named keyword (any case), or null. *probes, when given,
// grows by the number of pairs examined.
con_pair *find_pair(const con_str *cs, std::string_view keyword, long *probes = nullptr) noexcept {
  if (!cs || cs->count < 1) return nullptr;
  long examined = 0;
  con_pair *found = nullptr;
  for (ListNode *e = ListFirst(cs->list); e && !found; e = ListNext(e)) {
    examined++;
    if (iequal(pair_of(e)->name, keyword)) found = pair_of(e);
  }
  if (probes) *probes += examined;
  return found;
}

// A zero-terminated copy of text from memory, upper-cased when asked.
char *copy_text(std::string_view text, mem_handle *memory, bool to_upper) noexcept {
  // Empty text still gives a one-byte string, so a stored name or value is not null.
  auto *copy = static_cast<char *>(qn_mem_alloc(memory, text.size() + 1));
  if (!copy) return nullptr;
  for (size_t i = 0; i < text.size(); i++) copy[i] = to_upper ? upper(text[i]) : text[i];
  copy[text.size()] = '\0';
  return copy;
}

// Gives a pair a new value; on failure the old one stays.
int set_value(con_pair *pair, std::string_view value, mem_handle *memory) noexcept {
  char *copy = copy_text(value, memory, false);
  if (!copy) return QN_CONNSTR_NO_MEMORY;
  qn_mem_free(memory, pair->value);
  pair->value = copy;
  return QN_OK;
}

int set_name(con_pair *pair, std::string_view name, mem_handle *memory) noexcept {
  char *copy = copy_text(name, memory, false);
  if (!copy) return QN_CONNSTR_NO_MEMORY;
  qn_mem_free(memory, pair->name);
  pair->name = copy;
  return QN_OK;
}

// Appends a new pair with an upper-case copy of keyword; null (nothing
// changed) when memory is exhausted.
con_pair *append_new_pair(con_str *cs, std::string_view keyword, std::string_view value,
                          mem_handle *memory) noexcept {
  auto *pair = static_cast<con_pair *>(qn_mem_alloc(memory, sizeof(con_pair)));
  char *name = copy_text(keyword, memory, true);
  char *text = copy_text(value, memory, false);
  List *list = nullptr;
  int32_t before = ListCount(cs->list);
  if (pair && name && text) {
    pair->name = name;
    pair->value = text;
    list = ListAppend(pair, cs->list, memory);
  }
  if (!list || ListCount(list) == before) {
    qn_mem_free(memory, pair);
    qn_mem_free(memory, name);
    qn_mem_free(memory, text);
    return nullptr;
  }
  cs->list = list;
  cs->count++;
  return pair;
}

int add_pair(con_str *cs, std::string_view keyword, std::string_view value,
             mem_handle *memory) noexcept {
  long probes = 0;
  con_pair *existing = find_pair(cs, keyword, &probes);
  qn::connstr_keyword_probes.fetch_add(probes, std::memory_order_relaxed);
  if (existing) return set_value(existing, value, memory);
  if (!append_new_pair(cs, keyword, value, memory)) return QN_CONNSTR_NO_MEMORY;
  return QN_OK;
}

// The seed of the keyword hashes: the random bytes the kernel hands every
// process, so no text can be made to collide on purpose.
uint64_t keyword_seed() noexcept {
  uint64_t seed = 0x243f6a8885a308d3ull;
  const void *random = reinterpret_cast<const void *>(getauxval(AT_RANDOM));
  if (random) std::memcpy(&seed, random, sizeof seed);
  return seed;
}

// A hash of the keyword that ignores case, as iequal compares.
uint64_t keyword_hash(uint64_t seed, std::string_view keyword) noexcept {
  uint64_t h = seed ^ (keyword.size() * 0x9e3779b97f4a7c15ull);
  for (char c : keyword) {
    h ^= static_cast<unsigned char>(upper(c));
    h *= 0x100000001b3ull;
  }
  // Spread every byte into the low bits that choose the slot.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

// The pairs of one parse by upper-cased keyword: open addressing with
// linear probing, never more than half full, hashed with keyword_hash. The
// slots come from the system allocator and live only as long as the parse.
class KeywordIndex {
 public:
  KeywordIndex() noexcept : seed_(keyword_seed()) {}
  ~KeywordIndex() {
    qn::sys_free(slots_);
    qn::connstr_keyword_probes.fetch_add(probes_, std::memory_order_relaxed);
  }
  KeywordIndex(const KeywordIndex &) = delete;
  KeywordIndex &operator=(const KeywordIndex &) = delete;

  uint64_t hash(std::string_view keyword) const noexcept { return keyword_hash(seed_, keyword); }

  con_pair *find(std::string_view keyword, uint64_t h) noexcept {
    if (!slots_) return nullptr;
    for (size_t i = h & mask_; slots_[i].pair; i = (i + 1) & mask_) {
      probes_++;
      if (slots_[i].hash == h && iequal(slots_[i].pair->name, keyword)) return slots_[i].pair;
    }
    return nullptr;
  }

  // Makes room for one more pair; false when memory is exhausted (the
  // index is unchanged then).
  bool reserve_one() noexcept {
    const size_t capacity = slots_ ? mask_ + 1 : 0;
    if ((used_ + 1) * 2 <= capacity) return true;
    const size_t grown = capacity ? capacity * 2 : 64;
    auto *fresh = static_cast<Slot *>(qn::sys_calloc(grown, sizeof(Slot)));
    if (!fresh) return false;
    for (size_t i = 0; i < capacity; i++) {
      if (!slots_[i].pair) continue;
      size_t j = slots_[i].hash & (grown - 1);
      while (fresh[j].pair) j = (j + 1) & (grown - 1);
      fresh[j] = slots_[i];
    }
    qn::sys_free(slots_);
    slots_ = fresh;
    mask_ = grown - 1;
    return true;
  }

  // Requires reserve_one() since the last insert, and no pair of the
  // keyword in the index.
  void insert(con_pair *pair, uint64_t h) noexcept {
    size_t i = h & mask_;
    while (slots_[i].pair) i = (i + 1) & mask_;
    slots_[i] = Slot{h, pair};
    used_++;
  }

 private:
  struct Slot {
    uint64_t hash;
    con_pair *pair;
  };
  Slot *slots_ = nullptr;
  size_t mask_ = 0;
  size_t used_ = 0;
  uint64_t seed_;
  long probes_ = 0;
};

// The names of a merge's target, for one merge: one entry per name (any
// case) holding every target pair of that name - the first in the entry,
// the others chained through a side array - and the value the source gives
// that name last. The table is open addressing with linear probing, never
// more than half full, of 8-byte slots (32 bits of the hash and the entry's
// number), so that a long string's table stays small enough for the cache;
// the entries lie in the order of their names' first appearance. The
// blocks come from the system allocator, are sized once for the target and
// the source together, and live only as long as the merge.
class MergeIndex {
 public:
  struct Slot {
    uint32_t tag;    // the hash's upper 32 bits
    uint32_t entry;  // 1 + the entry's index; 0: free
  };
  struct Entry {
    con_pair *first;    // the first pair of the name
    const char *value;  // the source's last value for the name, or null
    int32_t more;       // the next pair of the name in more_, or -1
  };

  MergeIndex() noexcept : seed_(keyword_seed()) {}
  ~MergeIndex() {
    qn::sys_free(slots_);
    qn::sys_free(entries_);
    qn::sys_free(more_);
    qn::connstr_keyword_probes.fetch_add(probes_, std::memory_order_relaxed);
  }
  MergeIndex(const MergeIndex &) = delete;
  MergeIndex &operator=(const MergeIndex &) = delete;

  // Makes room for names distinct names and pairs chained pairs; false when
  // memory is exhausted.
  bool reserve(size_t names, size_t pairs) noexcept {
    size_t capacity = 16;
    while (capacity < names * 2) capacity *= 2;
    slots_ = static_cast<Slot *>(qn::sys_calloc(capacity, sizeof(Slot)));
    entries_ = static_cast<Entry *>(qn::sys_malloc((names ? names : 1) * sizeof(Entry)));
    more_ = static_cast<Chained *>(qn::sys_malloc((pairs ? pairs : 1) * sizeof(Chained)));
    mask_ = capacity - 1;
    return slots_ && entries_ && more_;
  }

  // Where keyword's entry is looked up: its slot, or the free slot that
  // would take it (Place::entry null).
  struct Place {
    Entry *entry;
    Slot *slot;
    uint32_t tag;
  };
  Place find(std::string_view keyword) noexcept {
    const uint64_t h = keyword_hash(seed_, keyword);
    const uint32_t tag = static_cast<uint32_t>(h >> 32);
    size_t i = h & mask_;
    for (; slots_[i].entry != 0; i = (i + 1) & mask_) {
      probes_++;
      Entry *e = &entries_[slots_[i].entry - 1];
      if (slots_[i].tag == tag && iequal(e->first->name, keyword)) return Place{e, &slots_[i], tag};
    }
    return Place{nullptr, &slots_[i], tag};
  }

  // Adds a pair of target to the entry of its name (place from find for the
  // pair's name, and nothing added since).
  void add(const Place &place, con_pair *pair) noexcept {
    if (place.entry) {
      more_[chained_] = Chained{pair, place.entry->more};
      place.entry->more = static_cast<int32_t>(chained_++);
      return;
    }
    entries_[used_] = Entry{pair, nullptr, -1};
    *place.slot = Slot{place.tag, static_cast<uint32_t>(++used_)};
  }

  // Gives every pair of every entry that the source named the source's last
  // value for its name. The value is copied once before any pair changes,
  // since it may be the value of one of the pairs (a merge with itself).
  void apply(mem_handle *memory) noexcept {
    for (size_t i = 0; i < used_; i++) {
      Entry &e = entries_[i];
      if (!e.value) continue;
      char *fresh = copy_text(e.value, memory, false);
      if (!fresh) continue;  // the old values stay, as a failed set_value leaves them
      for (int32_t m = e.more; m >= 0; m = more_[m].next)
        set_value(more_[m].pair, fresh, memory);  // on failure the old value stays
      qn_mem_free(memory, e.first->value);
      e.first->value = fresh;
    }
  }

 private:
  struct Chained {
    con_pair *pair;
    int32_t next;
  };
  Slot *slots_ = nullptr;
  Entry *entries_ = nullptr;
  Chained *more_ = nullptr;
  size_t mask_ = 0;
  size_t used_ = 0;
  size_t chained_ = 0;
  uint64_t seed_;
  long probes_ = 0;
};

// merge_connection_string by searching the target for every source pair:
// quadratic, but it needs no memory of its own; used when the index cannot
// be had.
void merge_by_scan(con_str *target, const con_str *source, mem_handle *memory) noexcept {
  for (ListNode *s = ListFirst(source->list); s; s = ListNext(s)) {
    const con_pair *from = pair_of(s);
    bool found = false;
    for (ListNode *t = ListFirst(target->list); t; t = ListNext(t)) {
      con_pair *to = pair_of(t);
      if (!iequal(to->name, from->name)) continue;
      found = true;
      set_value(to, from->value, memory);  // on failure the old value stays
    }
    if (!found) add_pair(target, from->name, from->value, memory);
  }
}

// append_pair for a parse: the same result, looked up in the index.
int add_parsed_pair(con_str *cs, KeywordIndex *index, std::string_view keyword,
                    std::string_view value, mem_handle *memory) noexcept {
  const uint64_t h = index->hash(keyword);
  if (con_pair *existing = index->find(keyword, h)) return set_value(existing, value, memory);
  if (!index->reserve_one()) return QN_CONNSTR_NO_MEMORY;
  con_pair *pair = append_new_pair(cs, keyword, value, memory);
  if (!pair) return QN_CONNSTR_NO_MEMORY;
  index->insert(pair, h);
  return QN_OK;
}

// Releases every pair and the list; cs becomes empty.
void release_pairs(con_str *cs, mem_handle *memory) noexcept {
  // The loop has no step of its own: ListDelete hands back the node to go on with, and the pair is
  // fetched before its node goes.
  for (ListNode *e = ListFirst(cs->list); e;) {
    con_pair *pair = pair_of(e);
    qn_mem_free(memory, pair->name);
    qn_mem_free(memory, pair->value);
    qn_mem_free(memory, pair);
    e = ListDelete(cs->list, e, memory);
  }
  qn_mem_free(memory, cs->list);
  init_con_str(cs);
}

// Both views point into the parsed text and are valid only as long as it is.
struct Attribute {
  std::string_view keyword, value;
};

// Reads the attribute at *pos and moves *pos past it and the one character
// that ends it. False when no '=' follows: parsing ends.
bool get_attr(std::string_view text, size_t *pos, Attribute *out) noexcept {
  size_t eq = text.find('=', *pos);
  if (eq == std::string_view::npos) return false;
  out->keyword = text.substr(*pos, eq - *pos);
  size_t at = eq + 1;
  // Inside braces a ';' is plain text: "DRIVER={a;b};UID=u" gives the value a;b, and parsing
  // resumes at UID.
  if (braced_keyword(out->keyword) && at < text.size() && text[at] == '{') {
    size_t close = text.find('}', at + 1);
    // Without a closing brace the rest of the text is the value, and the parse ends after it.
    if (close == std::string_view::npos) {
      out->value = text.substr(at + 1);
      at = text.size();
    } else {
      out->value = text.substr(at + 1, close - at - 1);
      at = close + 1;
    }
  } else {
    size_t end = text.find(';', at);
    if (end == std::string_view::npos) end = text.size();
    out->value = text.substr(at, end - at);
    at = end;
  }
  if (at < text.size()) at++;
  *pos = at;
  return true;
}

size_t text_length(const char *s) noexcept { return s ? std::strlen(s) : 0; }

}  // namespace

extern "C" {

// Only resets the fields; pairs still in the list are not released.
QN_API void init_con_str(con_str *cs) {
  if (!cs) return;
  cs->count = 0;
  cs->list = nullptr;
}

QN_API int parse_connection_string(con_str *cs, mem_handle *memory, const char *text,
                                   int32_t length, int flags) {
  if (!cs) return QN_CONNSTR_BAD_ARGUMENT;
  init_con_str(cs);
  if (!text) text = "";
  std::string_view view;
  if (length == SQL_NTS) {
    view = text;
  } else if (length >= 0) {
    view = std::string_view(text, strnlen(text, static_cast<size_t>(length)));
  } else {
    return QN_CONNSTR_BAD_ARGUMENT;
  }
  if (view.empty() || view == ";") return QN_OK;

  KeywordIndex index;
  bool named_source = false;
  size_t pos = 0;
  Attribute attr;
  while (pos < view.size() && get_attr(view, &pos, &attr)) {
    if (add_parsed_pair(cs, &index, attr.keyword, attr.value, memory) != QN_OK) {
      release_pairs(cs, memory);
      return QN_CONNSTR_NO_MEMORY;
    }
    if (iequal(attr.keyword, "DSN") || iequal(attr.keyword, "DRIVER") ||
        iequal(attr.keyword, "FILEDSN"))
      named_source = true;
  }
  if (!named_source && !(flags & QN_CONSTR_NO_DEFAULT_DSN)) {
    if (add_parsed_pair(cs, &index, "DSN", "DEFAULT", memory) != QN_OK) {
      release_pairs(cs, memory);
      return QN_CONNSTR_NO_MEMORY;
    }
  }
  return QN_OK;
}

QN_API int append_pair(con_str *cs, const char *keyword, const char *value, mem_handle *memory) {
  if (!cs) return QN_CONNSTR_BAD_ARGUMENT;
  if (!value) return QN_CONNSTR_NO_VALUE;
  return add_pair(cs, keyword ? keyword : "", value, memory);
}

// The result is the pair's own string, valid until that pair gets a new value or is deleted.
QN_API const char *get_attribute_value(const con_str *cs, const char *keyword) {
  if (!keyword) return nullptr;
  const con_pair *pair = find_pair(cs, keyword);
  return pair ? pair->value : nullptr;
}

// Here length does not count the terminator, so buffer needs length + 1 bytes; a length of 0 or
// below gives the empty text.
QN_API char *generate_connection_string(const con_str *cs, char *buffer, int32_t length) {
  if (!buffer) return nullptr;
  buffer[0] = '\0';
  if (!cs || cs->count < 1) return buffer;
  const size_t limit = length > 0 ? static_cast<size_t>(length) : 0;
  // A DSN anywhere in the list suppresses DRIVER, so this must be known before the first pair is
  // written.
  const bool has_dsn = find_pair(cs, "DSN") != nullptr;
  size_t used = 0;
  for (ListNode *e = ListFirst(cs->list); e; e = ListNext(e)) {
    const con_pair *pair = pair_of(e);
    if (has_dsn && iequal(pair->name, "DRIVER")) continue;
    if (iequal(pair->name, "DESCRIPTION")) continue;
    const bool braced = braced_keyword(pair->name);
    const size_t name_len = std::strlen(pair->name);
    const size_t value_len = std::strlen(pair->value);
    // Counts '=' and ';', plus two braces where used: "UID=ab;" takes 3 + 2 + 2 = 7 and
    // "DRIVER={X};" takes 6 + 1 + 4 = 11.
    const size_t piece = name_len + value_len + (braced ? 4 : 2);
    // Pairs are written whole or not at all, and output stops at the first that does not fit. As
    // used never passes limit, the subtraction cannot wrap.
    if (piece > limit - used) break;
    char *out = buffer + used;
    std::memcpy(out, pair->name, name_len);
    out += name_len;
    *out++ = '=';
    if (braced) *out++ = '{';
    std::memcpy(out, pair->value, value_len);
    out += value_len;
    if (braced) *out++ = '}';
    *out++ = ';';
    used += piece;
  }
  buffer[used] = '\0';
  return buffer;
}

// Takes no size: buffer must hold name, value and two more characters for each pair written, plus
// the terminator. No value is put in braces, and DSN and DRIVER may both appear.
QN_API char *generate_connection_string_ex(const con_str *cs, char *buffer) {
  if (!buffer) return nullptr;
  buffer[0] = '\0';
  if (!cs || cs->count < 1) return buffer;
  char *out = buffer;
  for (ListNode *e = ListFirst(cs->list); e; e = ListNext(e)) {
    const con_pair *pair = pair_of(e);
    if (iequal(pair->name, "ODBCDM")) continue;
    const size_t name_len = std::strlen(pair->name);
    const size_t value_len = std::strlen(pair->value);
    std::memcpy(out, pair->name, name_len);
    out += name_len;
    *out++ = '=';
    std::memcpy(out, pair->value, value_len);
    out += value_len;
    *out++ = ';';
  }
  *out = '\0';
  return buffer;
}

// Writes zero-terminated entries followed by one more zero. Here length counts every byte: A=1
// needs 5, three for the text and two terminators.
QN_API char *generate_connection_string_config(const con_str *cs, char *buffer, int32_t length) {
  if (!buffer || length < 2) return nullptr;
  if (!cs || cs->count < 1) {
    buffer[0] = '\0';
    buffer[1] = '\0';
    return buffer;
  }
  size_t remaining = static_cast<size_t>(length);
  char *out = buffer;
  for (ListNode *e = ListFirst(cs->list); e; e = ListNext(e)) {
    const con_pair *pair = pair_of(e);
    const size_t name_len = std::strlen(pair->name);
    const size_t value_len = std::strlen(pair->value);
    const size_t entry = name_len + 1 + value_len;
    // The entry, its terminator and the final terminator must fit.
    if (remaining < 2 || entry > remaining - 2) {
      *out = '\0';
      return buffer;
    }
    std::memcpy(out, pair->name, name_len);
    out[name_len] = '=';
    std::memcpy(out + name_len + 1, pair->value, value_len);
    out[entry] = '\0';
    out += entry + 1;
    remaining -= entry + 1;
    // The one byte left is kept for the final terminator.
    if (remaining == 1) break;
  }
  *out = '\0';
  return buffer;
}

QN_API void merge_connection_string(con_str *target, const con_str *source, mem_handle *memory) {
  if (!target || !source || source->count < 1) return;
  // Every source pair either names a target pair's name, whose pairs then
  // take the value the source gives that name last, or adds a pair at the
  // end, in the order of the names' first appearance in the source. The
  // result is the one of searching the target for every source pair in
  // turn, with one value copy per changed pair.
  const size_t target_pairs = static_cast<size_t>(ListCount(target->list));
  const size_t source_pairs = static_cast<size_t>(ListCount(source->list));
  MergeIndex index;
  if (!index.reserve(target_pairs + source_pairs, target_pairs)) {
    merge_by_scan(target, source, memory);
    return;
  }
  for (ListNode *t = ListFirst(target->list); t; t = ListNext(t))
    index.add(index.find(pair_of(t)->name), pair_of(t));
  for (ListNode *s = ListFirst(source->list); s; s = ListNext(s)) {
    const con_pair *from = pair_of(s);
    const MergeIndex::Place place = index.find(from->name);
    if (place.entry) {
      place.entry->value = from->value;
      continue;
    }
    con_pair *added = append_new_pair(target, from->name, from->value, memory);
    if (added) index.add(place, added);  // on failure the name stays absent
  }
  index.apply(memory);
}

// Changes an existing pair only; an unknown keyword is ignored, where append_pair would add it.
QN_API void modify_connection_string(con_str *cs, const char *keyword, const char *value,
                                     mem_handle *memory) {
  if (!keyword || !value) return;
  if (con_pair *pair = find_pair(cs, keyword)) set_value(pair, value, memory);
}

// Does not check whether new_keyword is already present; replace_connection_string does.
QN_API void change_connection_string(con_str *cs, const char *keyword, const char *new_keyword,
                                     mem_handle *memory) {
  if (!keyword || !new_keyword) return;
  if (con_pair *pair = find_pair(cs, keyword)) set_name(pair, new_keyword, memory);
}

QN_API void replace_connection_string(con_str *cs, const char *keyword, const char *new_keyword,
                                      mem_handle *memory) {
  if (!cs || cs->count < 1 || text_length(keyword) == 0 || text_length(new_keyword) == 0) return;
  con_pair *candidate = nullptr;
  for (ListNode *e = ListFirst(cs->list); e; e = ListNext(e)) {
    con_pair *pair = pair_of(e);
    if (iequal(pair->name, keyword)) candidate = pair;
    // The new name being present anywhere cancels the rename, so the whole list is scanned before
    // anything changes. Renaming uid to UID therefore does nothing, as both match the same pair.
    if (iequal(pair->name, new_keyword)) {
      candidate = nullptr;
      break;
    }
  }
  if (candidate) set_name(candidate, new_keyword, memory);
}

QN_API void delete_connection_string(con_str *cs, const char *keyword, mem_handle *memory) {
  if (!cs || cs->count < 1 || text_length(keyword) == 0) return;
  for (ListNode *e = ListFirst(cs->list); e; e = ListNext(e)) {
    con_pair *pair = pair_of(e);
    if (!iequal(pair->name, keyword)) continue;
    // Only the first match is deleted. The walk must end here because e is gone, and the strings
    // are freed before the pair that points to them.
    ListDelete(cs->list, e, memory);
    qn_mem_free(memory, pair->name);
    qn_mem_free(memory, pair->value);
    qn_mem_free(memory, pair);
    cs->count--;
    return;
  }
}

}  // extern "C"
