// Connection strings: parsing into keyword/value pairs, lookup, editing and
// the three output forms.
//
// The parser works on a bounded view of the caller's text, so a counted text
// is never read past its count and needs no terminated copy.
#include "qnsupp/connstr.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "internal/text.h"
#include "qnsupp/strfunc.h"

namespace {

// Turns connection text into an ordered list of name/value pairs held by a con_str, and looks up,
// edits and writes out that list. In parsing, get_attr cuts views out of the caller's text and
// add_pair copies them into the list, so the text is not needed afterwards. Names compare without
// regard to case. The count and the list must change together, because lookups and output test the
// count before they walk the list. Strings and pairs are allocated and released through the
// mem_handle passed in, so one con_str should stay with one handle.
constexpr int kBadArgument = -1;
constexpr int kNoMemory = -2;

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

con_pair *find_pair(const con_str *cs, std::string_view keyword) noexcept {
  if (!cs || cs->count < 1) return nullptr;
  for (ListNode *e = ListFirst(cs->list); e; e = ListNext(e))
    if (iequal(pair_of(e)->name, keyword)) return pair_of(e);
  return nullptr;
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
  // The copy comes before the free because value may view the very string being replaced, as when
  // a list is merged into itself.
  char *copy = copy_text(value, memory, false);
  if (!copy) return kNoMemory;
  qn_mem_free(memory, pair->value);
  pair->value = copy;
  return 0;
}

// Keeps the case of name as given, unlike add_pair, which stores new names in upper case.
int set_name(con_pair *pair, std::string_view name, mem_handle *memory) noexcept {
  char *copy = copy_text(name, memory, false);
  if (!copy) return kNoMemory;
  qn_mem_free(memory, pair->name);
  pair->name = copy;
  return 0;
}

int add_pair(con_str *cs, std::string_view keyword, std::string_view value,
             mem_handle *memory) noexcept {
  // A repeated keyword keeps its place and takes the later value: "UID=a;uid=b" leaves one pair,
  // UID with b.
  if (con_pair *existing = find_pair(cs, keyword)) return set_value(existing, value, memory);
  auto *pair = static_cast<con_pair *>(qn_mem_alloc(memory, sizeof(con_pair)));
  char *name = copy_text(keyword, memory, true);
  char *text = copy_text(value, memory, false);
  List *list = nullptr;
  // An append that returns the list without growing it counts as a failure, like a null result.
  // The list also stays null when an allocation failed, so one cleanup path serves every case.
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
    return kNoMemory;
  }
  cs->list = list;
  cs->count++;
  return 0;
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

// Empties cs without releasing earlier pairs, so cs may be uninitialised but should not still own
// a list. On any failure cs is left empty.
QN_API int parse_connection_string(con_str *cs, mem_handle *memory, const char *text,
                                   int32_t length, int flags) {
  if (!cs) return kBadArgument;
  init_con_str(cs);
  if (!text) text = "";
  std::string_view view;
  if (length == SQL_NTS) {
    view = text;
  } else if (length >= 0) {
    // The view ends at a zero byte or at the count, whichever comes first, so length may exceed
    // the real text.
    view = std::string_view(text, strnlen(text, static_cast<size_t>(length)));
  } else {
    return kBadArgument;
  }
  // Empty text, or a lone ';', succeeds with no pairs; not even the default DSN is added.
  if (view.empty() || view == ";") return 0;

  bool named_source = false;
  size_t pos = 0;
  Attribute attr;
  // Text left over without an '=' ends the loop quietly: "DSN=x;junk" keeps DSN and succeeds.
  while (pos < view.size() && get_attr(view, &pos, &attr)) {
    if (add_pair(cs, attr.keyword, attr.value, memory) != 0) {
      release_pairs(cs, memory);
      return kNoMemory;
    }
    if (iequal(attr.keyword, "DSN") || iequal(attr.keyword, "DRIVER") ||
        iequal(attr.keyword, "FILEDSN"))
      named_source = true;
  }
  // Text that names no source gets one at the end: "UID=u" becomes UID=u and DSN=DEFAULT.
  if (!named_source && !(flags & QN_CONSTR_NO_DEFAULT_DSN)) {
    if (add_pair(cs, "DSN", "DEFAULT", memory) != 0) {
      release_pairs(cs, memory);
      return kNoMemory;
    }
  }
  return 0;
}

QN_API int append_pair(con_str *cs, const char *keyword, const char *value, mem_handle *memory) {
  if (!cs) return kBadArgument;
  // A null value leaves the list alone and returns 1, distinct from success (0) and from the
  // negative errors.
  if (!value) return 1;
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
  for (ListNode *s = ListFirst(source->list); s; s = ListNext(s)) {
    const con_pair *from = pair_of(s);
    bool found = false;
    for (ListNode *t = ListFirst(target->list); t; t = ListNext(t)) {
      con_pair *to = pair_of(t);
      if (!iequal(to->name, from->name)) continue;
      found = true;
      // The walk goes on after a match, so every target pair of that name gets the value.
      set_value(to, from->value, memory);  // on failure the old value stays
    }
    if (!found) add_pair(target, from->name, from->value, memory);
  }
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
