// Connection strings: parsing texts into pairs, the three output forms with
// their bounds, the editors, and allocation failure.
#include "qnsupp/connstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/failalloc.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The tests parse or build a connection string, act on it, and compare its contents through this
// helper, which copies the pairs in list order. It also checks that the count field, the walked
// items and ListCount agree, so an edit that changes the list without the count fails in whichever
// test made it. The result holds copies and stays valid when the connection string is edited
// later.
Pairs pairs_of(const con_str &cs) {
  Pairs out;
  for (ListNode *e = ListFirst(cs.list); e; e = ListNext(e)) {
    auto *p = static_cast<con_pair *>(ListData(e));
    out.emplace_back(p->name, p->value);
  }
  EXPECT_EQ(cs.count, static_cast<int32_t>(out.size()));
  EXPECT_EQ(ListCount(cs.list), cs.count);
  return out;
}

// Turns pairs into one line such as [DSN|a][UID|u], so that a failed comparison prints both sides
// in readable form and an empty name or value remains visible.
std::string show(const Pairs &pairs) {
  std::string s;
  for (const auto &[k, v] : pairs) s += "[" + k + "|" + v + "]";
  return s;
}

// The text in a heap block of exactly its length, without a terminator, so
// the sanitizer reports any read past a counted length.
std::unique_ptr<char[]> exact_copy(const std::string &text) {
  std::unique_ptr<char[]> block(new char[text.size() ? text.size() : 1]);
  std::memcpy(block.get(), text.data(), text.size());
  return block;
}

// Each test gets a fresh memory handle, from which the pairs are made. The tests drop con_str
// values without freeing them one by one, because releasing the handle in TearDown gives their
// memory back. A con_str must therefore not be used after the test body ends.
class ConnStr : public ::testing::Test {
 protected:
  void TearDown() override { qn_mem_release_handle(mem); }
  con_str parse(const char *text, int flags = 0) {
    // Left without init_con_str on purpose: parse_connection_string sets up the structure itself
    // and does not read what was there before.
    con_str cs;
    EXPECT_EQ(parse_connection_string(&cs, mem, text, SQL_NTS, flags), 0);
    return cs;
  }
  // Builds from pairs instead of text, so values such as "x;y" need no quoting and no default DSN
  // is added. Names still pass through append_pair, which stores "Description" as "DESCRIPTION".
  con_str build(const Pairs &pairs) {
    con_str cs;
    init_con_str(&cs);
    for (const auto &[k, v] : pairs) EXPECT_EQ(append_pair(&cs, k.c_str(), v.c_str(), mem), 0);
    return cs;
  }
  mem_handle *mem = qn_mem_alloc_handle(nullptr);
};

TEST_F(ConnStr, ParseTexts) {
  struct Case {
    std::string text;
    int32_t length;  // SQL_NTS, or a count (the text is then handed over unterminated)
    int flags;
    Pairs pairs;
  };
  // A DSN=DEFAULT pair is added at the end when the text has no DSN, FILEDSN or DRIVER, unless the
  // flag forbids it or the text is empty or just ";". Keywords match without regard to case, and a
  // repeated one replaces the value at its first position: "DSN=a;UID=1;dsn=c" gives DSN=c, then
  // UID=1. A counted text is cut before parsing: 5 characters of "DSN=abc;UID=zzz" are "DSN=a",
  // and 9 of "DRIVER={x;y}" end inside the braces, leaving "x".
  const Case cases[] = {
      {"DSN=sales;UID=clerk;PWD=s3cret",
       SQL_NTS,
       0,
       {{"DSN", "sales"}, {"UID", "clerk"}, {"PWD", "s3cret"}}},
      {"UID=clerk", SQL_NTS, 0, {{"UID", "clerk"}, {"DSN", "DEFAULT"}}},
      {"UID=clerk", SQL_NTS, QN_CONSTR_NO_DEFAULT_DSN, {{"UID", "clerk"}}},
      {"", SQL_NTS, 0, {}},
      {";", SQL_NTS, 0, {}},
      {"DRIVER={Acme Driver;beta};DSN=x",
       SQL_NTS,
       0,
       {{"DRIVER", "Acme Driver;beta"}, {"DSN", "x"}}},
      // Braces are ordinary for PWD: cut at ';', and "cret}" holds no '='.
      {"UID=u;PWD={se;cret}", SQL_NTS, 0, {{"UID", "u"}, {"PWD", "{se"}, {"DSN", "DEFAULT"}}},
      {"PWD={a}", SQL_NTS, QN_CONSTR_NO_DEFAULT_DSN, {{"PWD", "{a}"}}},
      {"dsn=a;DSN=b", SQL_NTS, 0, {{"DSN", "b"}}},
      {"DSN=a;UID=1;dsn=c", SQL_NTS, 0, {{"DSN", "c"}, {"UID", "1"}}},
      {"DSN=a; UID=b", SQL_NTS, 0, {{"DSN", "a"}, {" UID", "b"}}},
      {"DSN=a;;UID=b", SQL_NTS, 0, {{"DSN", "a"}, {";UID", "b"}}},
      {"DRIVER={unclosed;UID=x", SQL_NTS, 0, {{"DRIVER", "unclosed;UID=x"}}},
      {"driver=d;filedsn=f", SQL_NTS, 0, {{"DRIVER", "d"}, {"FILEDSN", "f"}}},
      {"FILEDSN=f.dsn", SQL_NTS, 0, {{"FILEDSN", "f.dsn"}}},
      {"vtqtarget2={a;b};RemoteStringX={c=d;e};Z={q}",
       SQL_NTS,
       QN_CONSTR_NO_DEFAULT_DSN,
       {{"VTQTARGET2", "a;b"}, {"REMOTESTRINGX", "c=d;e"}, {"Z", "{q}"}}},
      {"DRIVER=plain{x};DSN=y", SQL_NTS, 0, {{"DRIVER", "plain{x}"}, {"DSN", "y"}}},
      {"KEY=;=v", SQL_NTS, 0, {{"KEY", ""}, {"", "v"}, {"DSN", "DEFAULT"}}},
      {"no equals sign", SQL_NTS, 0, {{"DSN", "DEFAULT"}}},
      {"DSN=a;trailing", SQL_NTS, 0, {{"DSN", "a"}}},
      {"DSN=abc;UID=zzz", 7, 0, {{"DSN", "abc"}}},
      {"DSN=abc;UID=zzz", 5, 0, {{"DSN", "a"}}},
      {"DRIVER={x;y}", 11, 0, {{"DRIVER", "x;y"}}},
      {"DRIVER={x;y}", 9, 0, {{"DRIVER", "x"}}},
      {"DSN=abc", 0, 0, {}},
      {"DSN=abc", 1, 0, {{"DSN", "DEFAULT"}}},
      {";", 1, 0, {}},
      {std::string("DSN=a\0UID=b", 11), 11, 0, {{"DSN", "a"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\" length " + std::to_string(c.length));
    con_str cs;
    int rc;
    if (c.length == SQL_NTS) {
      rc = parse_connection_string(&cs, mem, c.text.c_str(), SQL_NTS, c.flags);
    } else {
      // The copy must stay alive until the parse returns, so it is held in a local variable
      // instead of being passed as a temporary.
      auto block = exact_copy(c.text.substr(0, static_cast<size_t>(c.length)));
      rc = parse_connection_string(&cs, mem, block.get(), c.length, c.flags);
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(show(pairs_of(cs)), show(c.pairs));
  }
}

TEST_F(ConnStr, ParseRejectsBadArgumentsAndForgetsOldContent) {
  con_str cs = parse("DSN=a;UID=b");
  // A negative length other than SQL_NTS is refused with -1, and the pairs from the earlier parse
  // are gone as well, so a caller cannot mistake old content for the result.
  EXPECT_EQ(parse_connection_string(&cs, mem, "DSN=a", -5, 0), -1);
  EXPECT_EQ(pairs_of(cs), Pairs{});
  EXPECT_EQ(parse_connection_string(nullptr, mem, "DSN=a", SQL_NTS, 0), -1);
  // A null text counts as success with no pairs, and like an empty text it gets no default DSN.
  EXPECT_EQ(parse_connection_string(&cs, mem, nullptr, SQL_NTS, 0), 0);
  EXPECT_EQ(pairs_of(cs), Pairs{});
  cs = parse("UID=x");
  // Parsing into a structure that is already filled replaces its content: UID and the default DSN
  // from the line above must not appear beside PWD.
  EXPECT_EQ(parse_connection_string(&cs, mem, "PWD=y", SQL_NTS, 1), 0);
  EXPECT_EQ(show(pairs_of(cs)), show({{"PWD", "y"}}));
}

TEST_F(ConnStr, AppendPairAndLookup) {
  con_str cs;
  init_con_str(&cs);
  EXPECT_EQ(get_attribute_value(&cs, "DSN"), nullptr);
  EXPECT_EQ(append_pair(&cs, "dsn", "a", mem), 0);
  EXPECT_EQ(append_pair(&cs, "Uid", "clerk", mem), 0);
  EXPECT_EQ(append_pair(&cs, "Note", "", mem), 0);
  EXPECT_EQ(append_pair(&cs, "DSN", "b", mem), 0);  // replaced in place
  // A null value returns 1 and leaves the stored UID unchanged, while the empty string given for
  // Note is a real value and is kept.
  EXPECT_EQ(append_pair(&cs, "UID", nullptr, mem), 1);
  EXPECT_EQ(append_pair(nullptr, "UID", "x", mem), -1);
  EXPECT_EQ(show(pairs_of(cs)), show({{"DSN", "b"}, {"UID", "clerk"}, {"NOTE", ""}}));
  EXPECT_STREQ(get_attribute_value(&cs, "uid"), "clerk");
  EXPECT_STREQ(get_attribute_value(&cs, "NOTE"), "");
  EXPECT_EQ(get_attribute_value(&cs, "PWD"), nullptr);
  EXPECT_EQ(get_attribute_value(&cs, nullptr), nullptr);
  EXPECT_EQ(get_attribute_value(nullptr, "UID"), nullptr);

  con_str parsed = parse("DSN=sales;UID=clerk");
  EXPECT_STREQ(get_attribute_value(&parsed, "uid"), "clerk");
  // Names must match in full, so a prefix of UID finds nothing. In the next text the blank after
  // ';' belongs to the name, so " UID" is not found as "UID".
  EXPECT_EQ(get_attribute_value(&parsed, "UI"), nullptr);
  con_str blank = parse("DSN=a; UID=b");
  EXPECT_EQ(get_attribute_value(&blank, "UID"), nullptr);

  init_con_str(nullptr);  // allowed, does nothing
}

TEST_F(ConnStr, OutputForms) {
  struct Case {
    Pairs pairs;
    std::string connect, extended, config;
  };
  using namespace std::string_literals;
  // The three forms differ in what they drop and quote. With a DSN present, the connect form
  // leaves out DRIVER and DESCRIPTION; without one, it writes DRIVER in braces, as it does the
  // VTQTARGETDB and REMOTESTRING values. The extended form writes no braces and leaves out ODBCDM.
  // The config form keeps every pair, ends each with a zero byte and adds one more at the end, so
  // an empty list gives two zeros.
  const Case cases[] = {
      {{{"DSN", "a"}, {"DRIVER", "d"}, {"Description", "x"}, {"UID", "u"}},
       "DSN=a;UID=u;",
       "DSN=a;DRIVER=d;DESCRIPTION=x;UID=u;",
       "DSN=a\0DRIVER=d\0DESCRIPTION=x\0UID=u\0\0"s},
      {{{"DRIVER", "d"}, {"UID", "u"}},
       "DRIVER={d};UID=u;",
       "DRIVER=d;UID=u;",
       "DRIVER=d\0UID=u\0\0"s},
      {{{"ODBCDM", "1"}, {"DSN", "a"}}, "ODBCDM=1;DSN=a;", "DSN=a;", "ODBCDM=1\0DSN=a\0\0"s},
      {{{"VTQTARGETDB", "x;y"}, {"REMOTESTRING", ""}, {"PWD", "p"}},
       "VTQTARGETDB={x;y};REMOTESTRING={};PWD=p;",
       "VTQTARGETDB=x;y;REMOTESTRING=;PWD=p;",
       "VTQTARGETDB=x;y\0REMOTESTRING=\0PWD=p\0\0"s},
      {{}, "", "", "\0\0"s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(show(c.pairs));
    con_str cs = build(c.pairs);
    char buf[256];
    // With '#' in every byte, a terminator that was not written cannot be hidden by a zero already
    // in the buffer.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(generate_connection_string(&cs, buf, 255), buf);
    EXPECT_EQ(std::string(buf), c.connect);

    // The extended form in a block of exactly the documented size.
    size_t need = 1;
    // Each pair takes its name, its value, '=' and ';'. For DRIVER=d and UID=u that is 9 + 6
    // characters, and the starting 1 for the terminator makes 16.
    for (const auto &[k, v] : c.pairs)
      if (k != "ODBCDM") need += k.size() + v.size() + 2;
    std::unique_ptr<char[]> exact(new char[need]);
    EXPECT_EQ(generate_connection_string_ex(&cs, exact.get()), exact.get());
    EXPECT_EQ(std::string(exact.get()), c.extended);
    EXPECT_EQ(need, c.extended.size() + 1);

    std::unique_ptr<char[]> cfg(new char[c.config.size()]);
    EXPECT_EQ(
        generate_connection_string_config(&cs, cfg.get(), static_cast<int32_t>(c.config.size())),
        cfg.get());
    // The size is passed explicitly because the text holds zero bytes; a plain C string would stop
    // after the first pair.
    EXPECT_EQ(std::string(cfg.get(), c.config.size()), c.config);
  }
  EXPECT_EQ(generate_connection_string(nullptr, nullptr, 10), nullptr);
  EXPECT_EQ(generate_connection_string_ex(nullptr, nullptr), nullptr);
}

TEST_F(ConnStr, ConnectFormKeepsWholePairsWithinLength) {
  con_str cs = build({{"DSN", "a"}, {"DRIVER", "d"}, {"UID", "u"}});  // "DSN=a;UID=u;"
  struct Case {
    int32_t length;
    const char *text;
  };
  // Each written pair takes 6 characters, since DRIVER is left out beside a DSN. Length 12 holds
  // both, 11 drops the whole second pair instead of cutting it, and 5 has no room even for the
  // first.
  const Case cases[] = {{12, "DSN=a;UID=u;"},
                        {100, "DSN=a;UID=u;"},
                        {11, "DSN=a;"},
                        {6, "DSN=a;"},
                        {5, ""},
                        {0, ""},
                        {-4, ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    // Zero and negative lengths still get one byte, because an empty result needs its terminator.
    size_t room = static_cast<size_t>(c.length > 0 ? c.length : 0) + 1;
    std::unique_ptr<char[]> buf(new char[room]);  // length + 1: the documented minimum
    EXPECT_EQ(std::string(generate_connection_string(&cs, buf.get(), c.length)), c.text);
  }
  con_str braced = build({{"DRIVER", "d"}});  // "DRIVER={d};" is 11 characters
  char small[11];
  EXPECT_EQ(std::string(generate_connection_string(&braced, small, 10)), "");
}

TEST_F(ConnStr, ConfigFormEndsEarlyWhenSpaceRunsOut) {
  using namespace std::string_literals;
  con_str cs = build({{"DSN", "a"}, {"UID", "u"}});
  struct Case {
    int32_t length;
    std::string bytes;  // what must stand at the start of the buffer
  };
  // Here the length covers the zero bytes too: two pairs of 5 characters with a zero each, plus
  // the closing zero, make 13. At 12 the closing zero would not fit after UID=u, so that pair is
  // dropped. At 6 the same happens to DSN=a, which needs 7.
  const Case cases[] = {
      {13, "DSN=a\0UID=u\0\0"s}, {12, "DSN=a\0\0"s}, {8, "DSN=a\0\0"s},
      {7, "DSN=a\0\0"s},         {6, "\0"s},         {2, "\0"s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    std::unique_ptr<char[]> buf(new char[static_cast<size_t>(c.length)]);
    std::memset(buf.get(), '#', static_cast<size_t>(c.length));
    ASSERT_EQ(generate_connection_string_config(&cs, buf.get(), c.length), buf.get());
    EXPECT_EQ(std::string(buf.get(), c.bytes.size()), c.bytes);
  }
  char one[1] = {'#'};
  // One byte cannot hold the two zeros that an empty config form needs, so the call returns null
  // and leaves the buffer alone.
  EXPECT_EQ(generate_connection_string_config(&cs, one, 1), nullptr);
  EXPECT_EQ(one[0], '#');
  EXPECT_EQ(generate_connection_string_config(&cs, nullptr, 10), nullptr);
}

TEST_F(ConnStr, Editors) {
  struct Case {
    const char *name;
    const char *start;
    std::function<void(con_str *, mem_handle *)> edit;
    Pairs result;
  };
  const Case cases[] = {
      {"merge replaces and adds",
       "DSN=a;UID=u",
       [this](con_str *cs, mem_handle *m) {
         // Flag 1 keeps the default DSN out of the source. Otherwise the merge would carry
         // DSN=DEFAULT over and replace the target's DSN=a.
         con_str src = parse("uid=v;PWD=p", 1);
         merge_connection_string(cs, &src, m);
       },
       {{"DSN", "a"}, {"UID", "v"}, {"PWD", "p"}}},
      {"merge reaches every pair of a name",
       "UID=u;X=1",
       [this](con_str *cs, mem_handle *m) {
         // Renaming X to uid is how the list gets two pairs of one name, since parsing or
         // appending would fold them into one. The merge must then update both and leave their
         // spelling as it is.
         change_connection_string(cs, "X", "uid", m);
         con_str src = parse("UID=z", 1);
         merge_connection_string(cs, &src, m);
       },
       {{"UID", "z"}, {"uid", "z"}}},
      {"merge into empty",
       "",
       [this](con_str *cs, mem_handle *m) {
         con_str src = parse("A=1;B=2", 1);
         merge_connection_string(cs, &src, m);
       },
       {{"A", "1"}, {"B", "2"}}},
      {"merge with itself",
       "A=1",
       [](con_str *cs, mem_handle *m) { merge_connection_string(cs, cs, m); },
       {{"A", "1"}}},
      {"modify existing",
       "DSN=a;UID=u",
       [](con_str *cs, mem_handle *m) { modify_connection_string(cs, "uid", "new", m); },
       {{"DSN", "a"}, {"UID", "new"}}},
      {"modify missing adds nothing",
       "DSN=a",
       [](con_str *cs, mem_handle *m) { modify_connection_string(cs, "UID", "x", m); },
       {{"DSN", "a"}}},
      {"change keeps the new keyword's case",
       "DSN=a;UID=u",
       [](con_str *cs, mem_handle *m) { change_connection_string(cs, "UID", "user", m); },
       {{"DSN", "a"}, {"user", "u"}}},
      {"change does not look for the new name",
       "DSN=a;UID=u",
       [](con_str *cs, mem_handle *m) { change_connection_string(cs, "UID", "DSN", m); },
       {{"DSN", "a"}, {"DSN", "u"}}},
      {"replace when the new name is absent",
       "UID=u;DSN=a",
       [](con_str *cs, mem_handle *m) { replace_connection_string(cs, "UID", "User", m); },
       {{"User", "u"}, {"DSN", "a"}}},
      {"replace does nothing when the new name exists",
       "UID=u;USER=x",
       [](con_str *cs, mem_handle *m) { replace_connection_string(cs, "UID", "USER", m); },
       {{"UID", "u"}, {"USER", "x"}}},
      {"replace does nothing when the new name comes first",
       "USER=x;UID=u",
       [](con_str *cs, mem_handle *m) { replace_connection_string(cs, "UID", "USER", m); },
       {{"USER", "x"}, {"UID", "u"}}},
      {"replace with empty keywords",
       "UID=u",
       [](con_str *cs, mem_handle *m) {
         // An empty old keyword, an empty new one and a null new one must each leave the list as
         // it was.
         replace_connection_string(cs, "", "USER", m);
         replace_connection_string(cs, "UID", "", m);
         replace_connection_string(cs, "UID", nullptr, m);
       },
       {{"UID", "u"}}},
      {"delete middle",
       "A=1;B=2;C=3",
       [](con_str *cs, mem_handle *m) { delete_connection_string(cs, "b", m); },
       {{"A", "1"}, {"C", "3"}}},
      {"delete the only pair",
       "A=1",
       [](con_str *cs, mem_handle *m) { delete_connection_string(cs, "A", m); },
       {}},
      {"delete missing or empty keyword",
       "A=1",
       [](con_str *cs, mem_handle *m) {
         delete_connection_string(cs, "Z", m);
         delete_connection_string(cs, "", m);
         delete_connection_string(cs, nullptr, m);
       },
       {{"A", "1"}}},
      {"delete then add again",
       "A=1;B=2",
       [](con_str *cs, mem_handle *m) {
         // Removing both pairs empties the list, and the append that follows must be able to start
         // again from there. The count checks in pairs_of confirm that list and count agree
         // afterwards.
         delete_connection_string(cs, "A", m);
         delete_connection_string(cs, "B", m);
         append_pair(cs, "C", "3", m);
       },
       {{"C", "3"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Without the flag, starts such as "UID=u" or "A=1" would gain a default DSN that the expected
    // results do not list.
    con_str cs = parse(c.start, QN_CONSTR_NO_DEFAULT_DSN);
    c.edit(&cs, mem);
    EXPECT_EQ(show(pairs_of(cs)), show(c.result));
  }
}

// Random texts over the characters that matter, counted (unterminated) and
// terminated: every output stays inside its buffer, and a connect form cut
// by a length is the uncut form up to a pair boundary.
TEST_F(ConnStr, RandomTextsStayInBounds) {
  // The fixed seed makes each run repeat the same texts, and the trace prints it together with the
  // failing text.
  const uint32_t seed = 20261222;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Separators and braces are mixed with letters that can spell DSN, DRIVER and ODBCDM. The last
  // character is a byte above 127, which is negative where char is signed.
  const std::string alphabet = "=;{} DSNRIVEQTAGMOBCdsnx\xe9";
  for (int round = 0; round < 2000; round++) {
    std::string text(rng() % 40, ' ');
    for (char &ch : text) ch = alphabet[rng() % alphabet.size()];
    SCOPED_TRACE("text \"" + text + "\"");
    const int flags = static_cast<int>(rng() % 2);
    auto block = exact_copy(text);
    con_str cs;
    ASSERT_EQ(
        parse_connection_string(&cs, mem, block.get(), static_cast<int32_t>(text.size()), flags),
        0);
    con_str terminated;
    ASSERT_EQ(parse_connection_string(&terminated, mem, text.c_str(), SQL_NTS, flags), 0);
    // A text handed over by count and the same text ended by a zero must give the same pairs. The
    // alphabet holds no zero byte, so both calls see the same characters.
    EXPECT_EQ(show(pairs_of(cs)), show(pairs_of(terminated)));

    size_t full = 1, ex_need = 1;
    for (ListNode *e = ListFirst(cs.list); e; e = ListNext(e)) {
      auto *p = static_cast<con_pair *>(ListData(e));
      const size_t n = std::strlen(p->name) + std::strlen(p->value);
      // The 4 covers '=', ';' and a pair of braces, an upper bound for the connect form. The
      // extended form has no braces and needs exactly 2 more than name and value.
      full += n + 4;
      if (std::string(p->name) != "ODBCDM") ex_need += n + 2;
    }
    std::unique_ptr<char[]> whole(new char[full]);
    generate_connection_string(&cs, whole.get(), static_cast<int32_t>(full - 1));
    const std::string uncut = whole.get();
    // The remainder is at most full - 1, so lengths run from an empty result up to the uncut form.
    const int32_t length = static_cast<int32_t>(rng() % full);
    std::unique_ptr<char[]> cut(new char[static_cast<size_t>(length) + 1]);
    const std::string part = generate_connection_string(&cs, cut.get(), length);
    EXPECT_LE(part.size(), static_cast<size_t>(length));
    // The cut text must be a prefix of the uncut one, and the next check wants it empty or ending
    // in ';', where a pair stops.
    EXPECT_EQ(uncut.compare(0, part.size(), part), 0);
    EXPECT_TRUE(part.empty() || part.back() == ';');

    std::unique_ptr<char[]> ex(new char[ex_need]);
    generate_connection_string_ex(&cs, ex.get());
    EXPECT_EQ(std::strlen(ex.get()) + 1, ex_need);
    // Starts at 2, the smallest length for which the config form is expected to succeed; with 1 it
    // returns null and the assertion below would fail.
    const int32_t cfg_len = 2 + static_cast<int32_t>(rng() % full);
    std::unique_ptr<char[]> cfg(new char[static_cast<size_t>(cfg_len)]);
    ASSERT_EQ(generate_connection_string_config(&cs, cfg.get(), cfg_len), cfg.get());
  }
}

// Repeats one parse while allocations fail at different points. A failed parse must return -2,
// leave an empty structure and bring the number of live blocks back to the baseline. The callback
// answers false after a failure and true once the parse has succeeded with the full result.
TEST_F(ConnStr, ParseUnderAllocationFailureLeavesEmptyAndLeaksNothing) {
  qntest::LiveBlocks live;
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  // Taken after the handle is made, so the handle's own blocks are part of the baseline and do not
  // count as leaks.
  const long before = live.count();
  // The second dsn sends the parser through replacing a stored value as well as adding new pairs,
  // and the braces add a quoted value.
  const char *text = "DSN=sales;UID=clerk;DRIVER={x;y};dsn=again";
  qntest::sweep_alloc_failures([&](long) {
    con_str cs;
    int rc = parse_connection_string(&cs, h, text, SQL_NTS, 0);
    if (rc == 0) {
      EXPECT_EQ(show(pairs_of(cs)), show({{"DSN", "again"}, {"UID", "clerk"}, {"DRIVER", "x;y"}}));
      return true;
    }
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(cs.count, 0);
    EXPECT_EQ(cs.list, nullptr);
    EXPECT_EQ(live.count(), before);  // the pairs made so far were given back
    return false;
  });
  qn_mem_release_handle(h);
  EXPECT_EQ(live.count(), 0);
}

TEST_F(ConnStr, EditsUnderAllocationFailureKeepOldText) {
  con_str cs = parse("DSN=a;UID=u");
  {
    // The failure is confined to this block because pairs_of and show, called after it, allocate
    // strings of their own.
    qntest::FailAllocAt fail(1);
    EXPECT_EQ(append_pair(&cs, "UID", "v", mem), -2);
    EXPECT_EQ(append_pair(&cs, "PWD", "p", mem), -2);
    // The results of these two calls are not looked at; what counts is that the old value "a" and
    // the old name "UID" are still there afterwards.
    modify_connection_string(&cs, "DSN", "b", mem);
    change_connection_string(&cs, "UID", "USER", mem);
  }
  EXPECT_EQ(show(pairs_of(cs)), show({{"DSN", "a"}, {"UID", "u"}}));
}

}  // namespace
