// Connection strings from arbitrary bytes: parsing with a count or as a
// terminated text, then every output form into buffers of exactly the size
// each one is documented to need. Besides the sanitizers, the invariants of
// the parsed list (count, one pair per keyword, every name found again) and
// the length limits of the outputs are checked.
#include "qnsupp/connstr.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  // Control bytes: how to hand the text over, the flags, the output lengths.
  const uint8_t mode = data[0];
  const int flags = data[1] & 1;
  const int32_t out_len = data[2];
  data += 3;
  size -= 3;

  mem_handle *mem = qn_mem_alloc_handle(nullptr);
  if (!mem) return 0;
  // An unterminated heap copy: a counted parse may not read past it.
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  con_str cs;
  int rc;
  if (mode & 1) {
    text[size] = '\0';
    rc = parse_connection_string(&cs, mem, text.get(), SQL_NTS, flags);
  } else {
    int32_t len = static_cast<int32_t>(size);
    if ((mode & 2) && len > 0) len = static_cast<int32_t>(mode) % (len + 1);
    rc = parse_connection_string(&cs, mem, text.get(), len, flags);
  }
  check(rc == QN_OK);
  check(cs.count == ListCount(cs.list));

  size_t ex_need = 1;
  int32_t pairs = 0;
  for (ListNode *e = ListFirst(cs.list); e; e = ListNext(e), pairs++) {
    auto *p = static_cast<con_pair *>(ListData(e));
    check(p && p->name && p->value);
    check(get_attribute_value(&cs, p->name) != nullptr);
    if (strcasecmp(p->name, "ODBCDM") != 0)
      ex_need += std::strlen(p->name) + std::strlen(p->value) + 2;
  }
  check(pairs == cs.count);
  // No two pairs of one keyword: a repeated keyword replaced its first pair.
  if (pairs <= 512)
    for (ListNode *a = ListFirst(cs.list); a; a = ListNext(a))
      for (ListNode *b = ListNext(a); b; b = ListNext(b))
        check(strcasecmp(static_cast<con_pair *>(ListData(a))->name,
                         static_cast<con_pair *>(ListData(b))->name) != 0);

  std::unique_ptr<char[]> connect(new char[static_cast<size_t>(out_len) + 1]);
  check(generate_connection_string(&cs, connect.get(), out_len) == connect.get());
  check(std::strlen(connect.get()) <= static_cast<size_t>(out_len));

  std::unique_ptr<char[]> ex(new char[ex_need]);
  check(generate_connection_string_ex(&cs, ex.get()) == ex.get());
  check(std::strlen(ex.get()) + 1 <= ex_need);

  const int32_t cfg_len = out_len < 2 ? 2 : out_len;
  std::unique_ptr<char[]> cfg(new char[static_cast<size_t>(cfg_len)]);
  check(generate_connection_string_config(&cs, cfg.get(), cfg_len) == cfg.get());
  // The list ends with an empty entry inside the buffer.
  size_t at = 0;
  while (at < static_cast<size_t>(cfg_len) && cfg[at] != '\0') {
    at += std::strlen(cfg.get() + at) + 1;
    check(at < static_cast<size_t>(cfg_len));
  }
  check(at < static_cast<size_t>(cfg_len));

  qn_mem_release_handle(mem);
  return 0;
}
