// Connection strings: parsing texts into pairs, the three output forms with
// their bounds, the editors, and allocation failure.
#include "qnsupp/connstr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/failalloc.h"

namespace qn {
// The tests read this counter before and after a call and work with the difference, so its
// starting value does not matter. It is declared here by hand, so type and namespace must match
// the definition or the program will not link.
extern std::atomic<long> connstr_keyword_probes;  // pairs examined by lookups that add pairs
}

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Walks the list in order and copies it out. It also checks the stored count against both the
// pairs seen and ListCount, so each test that compares content through here checks the bookkeeping
// of the con_str as well.
Pairs pairs_of(const con_str &cs) {
  Pairs out;
  for (ListNode *e = ListFirst(cs.list); e; e = ListNext(e)) {
    auto *p = static_cast<con_pair *>(ListData(e));
    // The copy into std::string makes the result independent of the list, which may be edited or
    // released afterwards. Both pointers must be non-null; an empty value is an empty string.
    out.emplace_back(p->name, p->value);
  }
  EXPECT_EQ(cs.count, static_cast<int32_t>(out.size()));
  EXPECT_EQ(ListCount(cs.list), cs.count);
  return out;
}

// Puts the pairs into one string so that a failed comparison prints readable content. Order,
// letter case and empty values stay visible: DSN=a and an empty UID give "[DSN|a][UID|]".
std::string show(const Pairs &pairs) {
  std::string s;
  for (const auto &[k, v] : pairs) s += "[" + k + "|" + v + "]";
  return s;
}

// The text in a heap block of exactly its length, without a terminator, so
// the sanitizer reports any read past a counted length.
std::unique_ptr<char[]> exact_copy(const std::string &text) {
  // An empty text still gets one byte, so the block has real storage while the caller passes a
  // count of 0.
  std::unique_ptr<char[]> block(new char[text.size() ? text.size() : 1]);
  std::memcpy(block.get(), text.data(), text.size());
  return block;
}

// The fixture object is new for each test, and with it the memory handle. Lists are not freed one
// by one: their pairs and strings come from mem and go back when TearDown releases it.
class ConnStr : public ::testing::Test {
 protected:
  void TearDown() override { qn_mem_release_handle(mem); }
  con_str parse(const char *text, int flags = 0) {
    // Left uninitialised on purpose: the parser has to set up the con_str itself and may not read
    // what was in it before.
    con_str cs;
    EXPECT_EQ(parse_connection_string(&cs, mem, text, SQL_NTS, flags), QN_OK);
    return cs;
  }
  // A con_str holding exactly these pairs, names as given: repeated and
  // mixed-case names too, as the renaming editors can leave them.
  con_str raw(const Pairs &pairs) {
    // Builds the list by hand because append_pair would upper-case the names and fold repeated
    // ones into a single pair, and those are the states wanted here.
    con_str cs;
    init_con_str(&cs);
    for (const auto &[k, v] : pairs) {
      auto *p = static_cast<con_pair *>(qn_mem_alloc(mem, sizeof(con_pair)));
      p->name = copy(k);
      p->value = copy(v);
      // The list pointer must be taken back from ListAppend, as the list starts out empty. The
      // count is kept apart from the list and has to be raised by hand, or pairs_of reports a
      // mismatch.
      cs.list = ListAppend(p, cs.list, mem);
      cs.count++;
    }
    return cs;
  }
  // Copies the text with its terminator into memory owned by mem, as the pair's strings are read
  // as C strings. The result of the allocation is not checked, so no forced failure may be active
  // here.
  char *copy(const std::string &text) {
    auto *c = static_cast<char *>(qn_mem_alloc(mem, text.size() + 1));
    std::memcpy(c, text.c_str(), text.size() + 1);
    return c;
  }
  // Goes through append_pair, so names come out upper-cased and repeated names collapse:
  // "Description" is stored as DESCRIPTION. Use raw() where the names must stay as written.
  con_str build(const Pairs &pairs) {
    con_str cs;
    init_con_str(&cs);
    for (const auto &[k, v] : pairs) EXPECT_EQ(append_pair(&cs, k.c_str(), v.c_str(), mem), QN_OK);
    return cs;
  }
  // Created before the test body runs. A test that swaps in another handle must swap this one
  // back, because TearDown releases whatever mem holds at the end.
  mem_handle *mem = qn_mem_alloc_handle(nullptr);
};

// The table fixes the parsing rules. DSN=DEFAULT is added when no DSN, DRIVER or FILEDSN was
// found, unless the flag forbids it; an empty text or a lone ';' gives no pairs at all. Repeated
// names keep the first place and take the last value.
TEST_F(ConnStr, ParseTexts) {
  struct Case {
    std::string text;
    int32_t length;  // SQL_NTS, or a count (the text is then handed over unterminated)
    int flags;
    Pairs pairs;
  };
  // One ';' ends a value and a second one becomes part of the next name, hence ";UID". With a
  // count of 9, "DRIVER={x;y}" is seen as "DRIVER={x" and gives "x"; with 11 the closing brace is
  // cut off and the value is still "x;y". In the last case a zero byte ends the text although the
  // count goes on to 11.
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
      // The text is cut before it is copied, so the bytes after the count do not exist in the
      // block. A parser that looked for a terminator would leave the block instead of quietly
      // reading the rest.
      auto block = exact_copy(c.text.substr(0, static_cast<size_t>(c.length)));
      rc = parse_connection_string(&cs, mem, block.get(), c.length, c.flags);
    }
    EXPECT_EQ(rc, QN_OK);
    EXPECT_EQ(show(pairs_of(cs)), show(c.pairs));
  }
}

TEST_F(ConnStr, ParseRejectsBadArgumentsAndForgetsOldContent) {
  con_str cs = parse("DSN=a;UID=b");
  // SQL_NTS is the one negative length with a meaning; another negative length is refused. The
  // con_str is emptied even then, so a caller does not go on with the pairs of the previous parse.
  EXPECT_EQ(parse_connection_string(&cs, mem, "DSN=a", -5, 0), QN_CONNSTR_BAD_ARGUMENT);
  EXPECT_EQ(pairs_of(cs), Pairs{});
  EXPECT_EQ(parse_connection_string(nullptr, mem, "DSN=a", SQL_NTS, 0), QN_CONNSTR_BAD_ARGUMENT);
  // A null text is accepted and gives an empty list, without the default DSN, just like an empty
  // text.
  EXPECT_EQ(parse_connection_string(&cs, mem, nullptr, SQL_NTS, 0), QN_OK);
  EXPECT_EQ(pairs_of(cs), Pairs{});
  cs = parse("UID=x");
  // The second parse starts over instead of adding to the list: UID=x and the default DSN that
  // came with it are both gone.
  EXPECT_EQ(parse_connection_string(&cs, mem, "PWD=y", SQL_NTS, QN_CONSTR_NO_DEFAULT_DSN), QN_OK);
  EXPECT_EQ(show(pairs_of(cs)), show({{"PWD", "y"}}));
}

// Names are matched in any case and stored upper-cased. Lookup tells a pair with an empty value
// (NOTE gives "") from a missing pair (PWD gives null), so callers must not treat the two alike.
TEST_F(ConnStr, AppendPairAndLookup) {
  con_str cs;
  init_con_str(&cs);
  EXPECT_EQ(get_attribute_value(&cs, "DSN"), nullptr);
  EXPECT_EQ(append_pair(&cs, "dsn", "a", mem), QN_OK);
  EXPECT_EQ(append_pair(&cs, "Uid", "clerk", mem), QN_OK);
  EXPECT_EQ(append_pair(&cs, "Note", "", mem), QN_OK);
  EXPECT_EQ(append_pair(&cs, "DSN", "b", mem), QN_OK);  // replaced in place
  // A null value is refused with its own code and leaves the pair as it was: UID is still "clerk"
  // below.
  EXPECT_EQ(append_pair(&cs, "UID", nullptr, mem), QN_CONNSTR_NO_VALUE);
  EXPECT_EQ(append_pair(nullptr, "UID", "x", mem), QN_CONNSTR_BAD_ARGUMENT);
  EXPECT_EQ(show(pairs_of(cs)), show({{"DSN", "b"}, {"UID", "clerk"}, {"NOTE", ""}}));
  EXPECT_STREQ(get_attribute_value(&cs, "uid"), "clerk");
  EXPECT_STREQ(get_attribute_value(&cs, "NOTE"), "");
  EXPECT_EQ(get_attribute_value(&cs, "PWD"), nullptr);
  EXPECT_EQ(get_attribute_value(&cs, nullptr), nullptr);
  EXPECT_EQ(get_attribute_value(nullptr, "UID"), nullptr);

  con_str parsed = parse("DSN=sales;UID=clerk");
  EXPECT_STREQ(get_attribute_value(&parsed, "uid"), "clerk");
  // A name has to match in full: "UI" does not find UID. In the next parse the blank after ';'
  // belongs to the name, so "UID" does not find " UID".
  EXPECT_EQ(get_attribute_value(&parsed, "UI"), nullptr);
  con_str blank = parse("DSN=a; UID=b");
  EXPECT_EQ(get_attribute_value(&blank, "UID"), nullptr);

  init_con_str(nullptr);  // allowed, does nothing
}

// The three forms leave out different pairs. The connect form drops DRIVER and DESCRIPTION beside
// a leading DSN, puts braces around DRIVER when it stands without one, and keeps ODBCDM. The
// extended form drops ODBCDM and adds no braces. The config form keeps all pairs of these cases
// and ends each with a zero byte.
TEST_F(ConnStr, OutputForms) {
  struct Case {
    Pairs pairs;
    std::string connect, extended, config;
  };
  using namespace std::string_literals;
  // The config texts need the s suffix: built from a plain literal, the string would end at the
  // first zero byte. An empty list still gives two zero bytes.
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
    // The filler makes a missing terminator show up as extra '#' characters. The length passed is
    // 255 for 256 bytes because it does not count the terminator.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(generate_connection_string(&cs, buf, 255), buf);
    EXPECT_EQ(std::string(buf), c.connect);

    // The extended form in a block of exactly the documented size.
    size_t need = 1;
    // Each pair takes its name, '=', its value and ';', plus one terminator for the whole. The
    // first case needs 1 + 6 + 9 + 14 + 6 = 36 bytes for 35 characters. The names here are not
    // upper-cased yet, which does not change their length.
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
    // Compared by count, since the zero bytes between the pairs would end a C string comparison
    // after the first pair.
    EXPECT_EQ(std::string(cfg.get(), c.config.size()), c.config);
  }
  EXPECT_EQ(generate_connection_string(nullptr, nullptr, 10), nullptr);
  EXPECT_EQ(generate_connection_string_ex(nullptr, nullptr), nullptr);
}

// The length leaves out the terminator, and a pair that does not fit is dropped whole. With 11,
// "DSN=a;" takes 6 and "UID=u;" would need 12 in total, so the text stops after the first pair.
// Zero and negative lengths still write an empty string.
TEST_F(ConnStr, ConnectFormKeepsWholePairsWithinLength) {
  con_str cs = build({{"DSN", "a"}, {"DRIVER", "d"}, {"UID", "u"}});  // "DSN=a;UID=u;"
  struct Case {
    int32_t length;
    const char *text;
  };
  const Case cases[] = {{12, "DSN=a;UID=u;"},
                        {100, "DSN=a;UID=u;"},
                        {11, "DSN=a;"},
                        {6, "DSN=a;"},
                        {5, ""},
                        {0, ""},
                        {-4, ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    // Negative lengths are raised to 0 before adding the terminator's byte, because one byte is
    // written even then.
    size_t room = static_cast<size_t>(c.length > 0 ? c.length : 0) + 1;
    std::unique_ptr<char[]> buf(new char[room]);  // length + 1: the documented minimum
    EXPECT_EQ(std::string(generate_connection_string(&cs, buf.get(), c.length)), c.text);
  }
  con_str braced = build({{"DRIVER", "d"}});  // "DRIVER={d};" is 11 characters
  // The braces count towards the bound too: 10 characters plus a terminator cannot hold the 11 of
  // the braced pair, so nothing of it is written.
  char small[11];
  EXPECT_EQ(std::string(generate_connection_string(&braced, small, 10)), "");
}

// Here the length counts the zero bytes as well. Two pairs of 6 bytes and the closing zero need
// 13; with 12 the second pair is dropped and the first ends in a double zero, 7 bytes in total.
// With 6 not even the first pair fits beside the closing zero.
TEST_F(ConnStr, ConfigFormEndsEarlyWhenSpaceRunsOut) {
  using namespace std::string_literals;
  con_str cs = build({{"DSN", "a"}, {"UID", "u"}});
  struct Case {
    int32_t length;
    std::string bytes;  // what must stand at the start of the buffer
  };
  const Case cases[] = {
      {13, "DSN=a\0UID=u\0\0"s}, {12, "DSN=a\0\0"s}, {8, "DSN=a\0\0"s},
      {7, "DSN=a\0\0"s},         {6, "\0"s},         {2, "\0"s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    std::unique_ptr<char[]> buf(new char[static_cast<size_t>(c.length)]);
    // Bytes that were not written stay '#', so a missing closing zero is noticed. Just the start
    // of the buffer is compared; what follows the expected bytes is left open.
    std::memset(buf.get(), '#', static_cast<size_t>(c.length));
    ASSERT_EQ(generate_connection_string_config(&cs, buf.get(), c.length), buf.get());
    EXPECT_EQ(std::string(buf.get(), c.bytes.size()), c.bytes);
  }
  char one[1] = {'#'};
  // One byte is too small even for an empty result. The call returns null and must leave the byte
  // as it was.
  EXPECT_EQ(generate_connection_string_config(&cs, one, 1), nullptr);
  EXPECT_EQ(one[0], '#');
  EXPECT_EQ(generate_connection_string_config(&cs, nullptr, 10), nullptr);
}

// Each case parses a start text without the default DSN, applies one edit and compares the whole
// list, so an edit that disturbs a neighbouring pair fails too.
TEST_F(ConnStr, Editors) {
  struct Case {
    const char *name;
    const char *start;
    // The edit receives the con_str and the handle it was built from. Cases that need a second
    // string capture the fixture to reach parse().
    std::function<void(con_str *, mem_handle *)> edit;
    Pairs result;
  };
  const Case cases[] = {
      {"merge replaces and adds",
       "DSN=a;UID=u",
       [this](con_str *cs, mem_handle *m) {
         // The flag has to suppress the default DSN here: otherwise the source would carry
         // DSN=DEFAULT and the merge would overwrite DSN=a.
         con_str src = parse("uid=v;PWD=p", 1);
         merge_connection_string(cs, &src, m);
       },
       {{"DSN", "a"}, {"UID", "v"}, {"PWD", "p"}}},
      {"merge reaches every pair of a name",
       "UID=u;X=1",
       [this](con_str *cs, mem_handle *m) {
         // Renaming X to "uid" leaves two pairs of one name, which a parse alone cannot produce.
         // The merge must then change both and keep their different spellings.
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
         // An empty old name, an empty new name and a null new name are each ignored, so the three
         // calls together leave the list unchanged.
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
         // Deleting down to nothing and then adding checks that the emptied list can be used again
         // without a new init_con_str.
         delete_connection_string(cs, "A", m);
         delete_connection_string(cs, "B", m);
         append_pair(cs, "C", "3", m);
       },
       {{"C", "3"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    con_str cs = parse(c.start, QN_CONSTR_NO_DEFAULT_DSN);
    c.edit(&cs, mem);
    EXPECT_EQ(show(pairs_of(cs)), show(c.result));
  }
}

// Many pairs with keywords repeated in any case: the list is the one a
// search of the list for every pair would build - first appearance decides
// the place, the last value wins.
TEST_F(ConnStr, ParseOfManyRepeatedKeywordsKeepsFirstPlaceAndLastValue) {
  // The seed is fixed and the generator's sequence is defined by the standard, so a failure can be
  // repeated. 3000 pairs over at most 700 names make repeats frequent.
  const uint32_t seed = 20261224;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  Pairs model;
  std::string text;
  for (int i = 0; i < 3000; i++) {
    std::string key = "key" + std::to_string(rng() % 700);
    for (char &ch : key)
      if (rng() % 2) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string value = "v" + std::to_string(i);
    text += key + "=" + value + ";";
    std::string upper = key;
    for (char &ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    bool seen = false;
    // A plain linear search, slow but simple enough to serve as the reference. A hit overwrites
    // the value in place, which is the rule that the first appearance decides the position.
    for (auto &[k, v] : model)
      if (k == upper) {
        v = value;
        seen = true;
      }
    if (!seen) model.emplace_back(upper, value);
  }
  con_str cs = parse(text.c_str(), QN_CONSTR_NO_DEFAULT_DSN);
  EXPECT_EQ(show(pairs_of(cs)), show(model));
}

// The pairs a parse examines to find repeated keywords grow with the number
// of pairs, not with its square (a search of the list for every pair
// examines n * n / 2 of them: 50 million for 10,000 pairs).
TEST_F(ConnStr, ParseExaminesAFewPairsPerPair) {
  // Returns the pairs examined by one parse. The count check keeps a parse that lost pairs from
  // passing as a cheap one.
  auto probes_for = [this](const std::string &text, int32_t want_count) {
    const long before = qn::connstr_keyword_probes.load();
    con_str cs = parse(text.c_str(), QN_CONSTR_NO_DEFAULT_DSN);
    EXPECT_EQ(cs.count, want_count);
    return qn::connstr_keyword_probes.load() - before;
  };
  auto distinct = [](int n) {
    std::string text;
    char piece[32];
    for (int i = 0; i < n; i++) {
      // Fixed-width numbers give distinct names of equal length, already in upper case: the first
      // piece is "K000000=v;", 10 characters, well within the buffer.
      std::snprintf(piece, sizeof piece, "K%06d=v;", i);
      text += piece;
    }
    return text;
  };
  const long small = probes_for(distinct(10000), 10000);
  ASSERT_LE(small, 4L * 10000);  // stop here rather than parse 100,000 pairs slowly
  const long large = probes_for(distinct(100000), 100000);
  EXPECT_LE(large, 4L * 100000);
  // Ten times the pairs should cost about ten times the probes. The factor 20 leaves room for
  // uneven growth, while quadratic growth would show up as a factor of about 100.
  EXPECT_LE(large, 20 * (small + 1));

  std::string same;
  // The other extreme: 100,000 pairs whose names differ only in case and fold into one, so nearly
  // all of them are replacements rather than additions.
  for (int i = 0; i < 100000; i++) same += (i % 2 ? "uid=" : "UID=") + std::to_string(i) + ";";
  EXPECT_LE(probes_for(same, 1), 2L * 100000);

  // The last of 100,000 pairs is still found and keeps its place.
  con_str cs = parse(distinct(100000).c_str(), QN_CONSTR_NO_DEFAULT_DSN);
  EXPECT_STREQ(get_attribute_value(&cs, "k099999"), "v");
  EXPECT_STREQ(static_cast<con_pair *>(ListData(ListLast(cs.list)))->name, "K099999");
  EXPECT_STREQ(static_cast<con_pair *>(ListData(ListFirst(cs.list)))->name, "K000000");
}

// Random texts over the characters that matter, counted (unterminated) and
// terminated: every output stays inside its buffer, and a connect form cut
// by a length is the uncut form up to a pair boundary.
TEST_F(ConnStr, RandomTextsStayInBounds) {
  const uint32_t seed = 20261222;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // The letters can spell keywords with rules of their own, such as DSN, DRIVER and ODBCDM. The
  // last byte is above 127 and therefore negative where char is signed, which case conversion has
  // to cope with.
  const std::string alphabet = "=;{} DSNRIVEQTAGMOBCdsnx\xe9";
  for (int round = 0; round < 2000; round++) {
    std::string text(rng() % 40, ' ');
    for (char &ch : text) ch = alphabet[rng() % alphabet.size()];
    SCOPED_TRACE("text \"" + text + "\"");
    const int flags = static_cast<int>(rng() % 2);
    // The alphabet has no zero byte, so the counted and the terminated parse see the same text and
    // must give the same pairs.
    auto block = exact_copy(text);
    con_str cs;
    ASSERT_EQ(
        parse_connection_string(&cs, mem, block.get(), static_cast<int32_t>(text.size()), flags),
        0);
    con_str terminated;
    ASSERT_EQ(parse_connection_string(&terminated, mem, text.c_str(), SQL_NTS, flags), 0);
    EXPECT_EQ(show(pairs_of(cs)), show(pairs_of(terminated)));

    // full is an upper limit for the connect form: '=', ';' and two possible braces per pair, plus
    // the terminator. ex_need is exact for the extended form, which adds no braces and omits
    // ODBCDM.
    size_t full = 1, ex_need = 1;
    for (ListNode *e = ListFirst(cs.list); e; e = ListNext(e)) {
      auto *p = static_cast<con_pair *>(ListData(e));
      const size_t n = std::strlen(p->name) + std::strlen(p->value);
      full += n + 4;
      if (std::string(p->name) != "ODBCDM") ex_need += n + 2;
    }
    std::unique_ptr<char[]> whole(new char[full]);
    generate_connection_string(&cs, whole.get(), static_cast<int32_t>(full - 1));
    const std::string uncut = whole.get();
    // Falls between 0 and full - 1, so it covers both cuts inside the text and lengths that hold
    // all of it.
    const int32_t length = static_cast<int32_t>(rng() % full);
    std::unique_ptr<char[]> cut(new char[static_cast<size_t>(length) + 1]);
    const std::string part = generate_connection_string(&cs, cut.get(), length);
    EXPECT_LE(part.size(), static_cast<size_t>(length));
    // The cut text must be a prefix of the uncut one. This rules out skipping a long pair and
    // going on with a shorter one behind it.
    EXPECT_EQ(uncut.compare(0, part.size(), part), 0);
    EXPECT_TRUE(part.empty() || part.back() == ';');

    std::unique_ptr<char[]> ex(new char[ex_need]);
    generate_connection_string_ex(&cs, ex.get());
    EXPECT_EQ(std::strlen(ex.get()) + 1, ex_need);
    // Starts at 2 because a single byte is refused with null, and the assertion below expects
    // success.
    const int32_t cfg_len = 2 + static_cast<int32_t>(rng() % full);
    std::unique_ptr<char[]> cfg(new char[static_cast<size_t>(cfg_len)]);
    ASSERT_EQ(generate_connection_string_config(&cs, cfg.get(), cfg_len), cfg.get());
  }
}

TEST_F(ConnStr, ParseUnderAllocationFailureLeavesEmptyAndLeaksNothing) {
  qntest::LiveBlocks live;
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  // Taken after the handle exists, so it is the level to which a failed parse must return. The
  // final check expects 0 instead, because by then the handle itself has been released.
  const long before = live.count();
  // The repeated name at the end makes the parse replace a value as well as add pairs, so failures
  // are also tried after several pairs already exist.
  const char *text = "DSN=sales;UID=clerk;DRIVER={x;y};dsn=again";
  qntest::sweep_alloc_failures([&](long) {
    con_str cs;
    int rc = parse_connection_string(&cs, h, text, SQL_NTS, 0);
    if (rc == QN_OK) {
      EXPECT_EQ(show(pairs_of(cs)), show({{"DSN", "again"}, {"UID", "clerk"}, {"DRIVER", "x;y"}}));
      return true;
    }
    EXPECT_EQ(rc, QN_CONNSTR_NO_MEMORY);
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
    // The inner block limits the forced failure to these four edits; the parse before it and the
    // comparison after it run normally. The last two calls report nothing, so their failure shows
    // only in the unchanged pairs.
    qntest::FailAllocAt fail(1);
    EXPECT_EQ(append_pair(&cs, "UID", "v", mem), QN_CONNSTR_NO_MEMORY);
    EXPECT_EQ(append_pair(&cs, "PWD", "p", mem), QN_CONNSTR_NO_MEMORY);
    modify_connection_string(&cs, "DSN", "b", mem);
    change_connection_string(&cs, "UID", "USER", mem);
  }
  EXPECT_EQ(show(pairs_of(cs)), show({{"DSN", "a"}, {"UID", "u"}}));
}

std::string upper_of(std::string s) {
  // The cast matters: toupper is undefined for negative values other than EOF, which a signed char
  // can hold.
  for (char &ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// What a merge must give: for each source pair in turn, every target pair
// of its name (any case) takes its value; a name the target lacks is added
// at the end, upper-cased.
Pairs model_merge(Pairs target, const Pairs &source) {
  // target is a copy, so passing the same list as both arguments works. Names added on the way are
  // found by later source pairs: merging k=1, x=3, K=2, X=4 into X=0 gives X=4, K=2.
  for (const auto &[k, v] : source) {
    bool found = false;
    for (auto &[tk, tv] : target)
      if (upper_of(tk) == upper_of(k)) {
        tv = v;
        found = true;
      }
    if (!found) target.emplace_back(upper_of(k), v);
  }
  return target;
}

// Compares the merge with model_merge on chosen and random lists. The lists come from raw(), since
// repeated and mixed-case names on both sides are the hard part.
TEST_F(ConnStr, MergeAgreesWithSearchingTheTargetForEveryPair) {
  struct Case {
    const char *name;
    Pairs target, source;
  };
  const Case cases[] = {
      {"both empty", {}, {}},
      {"into empty", {}, {{"a", "1"}, {"B", "2"}}},
      {"from empty", {{"A", "1"}}, {}},
      {"disjoint", {{"DSN", "a"}}, {{"uid", "u"}, {"Pwd", "p"}}},
      {"replaces in any case", {{"DSN", "a"}, {"UID", "u"}}, {{"uid", "v"}, {"PWD", "p"}}},
      {"source repeats a new name", {{"X", "0"}}, {{"k", "1"}, {"x", "3"}, {"K", "2"}, {"X", "4"}}},
      {"every target pair of a name",
       {{"UID", "u"}, {"uid", "w"}, {"Uid", "x"}, {"B", "b"}},
       {{"UID", "z"}}},
      {"repeats on both sides", {{"A", "1"}, {"a", "2"}, {"C", "c"}}, {{"a", "3"}, {"A", "4"}}},
      {"a blank is part of the name", {{"DSN", "a"}}, {{" DSN", "b"}, {"DSN ", "c"}}},
      {"empty names and values", {{"", "e"}, {"V", ""}}, {{"", "f"}, {"v", "g"}, {"W", ""}}},
      {"added name named again later", {{"A", "1"}}, {{"n", "1"}, {"M", "2"}, {"N", "3"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    con_str target = raw(c.target);
    con_str source = raw(c.source);
    merge_connection_string(&target, &source, mem);
    EXPECT_EQ(show(pairs_of(target)), show(model_merge(c.target, c.source)));
    EXPECT_EQ(show(pairs_of(source)), show(c.source));  // the source is only read
  }

  // A merge with itself, repeated names included: each name's pairs take
  // the value of its last pair.
  const Pairs self = {{"A", "1"}, {"b", "2"}, {"a", "3"}, {"B", "4"}, {"C", "5"}};
  con_str cs = raw(self);
  // Source and target are one object here, so the list is read while its values change. The
  // expected result is A=3, b=4, a=3, B=4, C=5, with the spellings kept.
  merge_connection_string(&cs, &cs, mem);
  EXPECT_EQ(show(pairs_of(cs)), show(model_merge(self, self)));

  // Random pairs over a few names in random case, repeated on both sides.
  const uint32_t seed = 20270101;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto random_pairs = [&rng](size_t n) {
    Pairs out;
    for (size_t i = 0; i < n; i++) {
      // Twelve names for up to 14 pairs a side make repeats and matches between the sides common.
      std::string key = "k" + std::to_string(rng() % 12);
      for (char &ch : key)
        if (rng() % 2) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      out.emplace_back(key, "v" + std::to_string(rng() % 100));
    }
    return out;
  };
  for (int round = 0; round < 300; round++) {
    const Pairs t = random_pairs(rng() % 15), src = random_pairs(rng() % 15);
    con_str target = raw(t), source = raw(src);
    merge_connection_string(&target, &source, mem);
    ASSERT_EQ(show(pairs_of(target)), show(model_merge(t, src))) << "round " << round;
  }
}

// The pairs a merge examines grow with the number of pairs, not with its
// square: a search of the target for every source pair examines
// 10,000 * 10,000 of them for two strings of 10,000 pairs.
TEST_F(ConnStr, MergeExaminesAFewPairsPerPair) {
  auto text_of = [](int from, int n) {
    std::string text;
    char piece[32];
    for (int i = from; i < from + n; i++) {
      std::snprintf(piece, sizeof piece, i % 2 ? "K%06d=s;" : "k%06d=s;", i);
      text += piece;
    }
    return text;
  };
  auto probes_for = [&](int n) {
    // Half of the source's names are in the target already.
    con_str target = parse(text_of(0, n).c_str(), QN_CONSTR_NO_DEFAULT_DSN);
    // The source starts halfway through the target's range: for 10,000 pairs the names 5,000 to
    // 9,999 match and 5,000 more are new, which gives the 15,000 checked below.
    con_str source = parse(text_of(n / 2, n).c_str(), QN_CONSTR_NO_DEFAULT_DSN);
    // Read after both parses, which add to the same counter, so the difference covers the merge
    // alone.
    const long before = qn::connstr_keyword_probes.load();
    merge_connection_string(&target, &source, mem);
    const long probes = qn::connstr_keyword_probes.load() - before;
    EXPECT_EQ(target.count, n + n / 2);
    EXPECT_STREQ(get_attribute_value(&target, "K000000"), "s");
    return probes;
  };
  const long small = probes_for(10000);
  ASSERT_LE(small, 4L * 20000);  // stop here rather than merge 100,000 pairs slowly
  const long large = probes_for(100000);
  EXPECT_LE(large, 4L * 200000);

  // Many pairs of one name on both sides: each target pair changes once.
  Pairs same;
  // The last source pair carries 19999, so each target pair must end with that value. Trying every
  // source pair on every target pair would take 400 million probes against the 160,000 allowed.
  for (int i = 0; i < 20000; i++) same.emplace_back(i % 2 ? "uid" : "UID", std::to_string(i));
  con_str target = raw(same), source = raw(same);
  const long before = qn::connstr_keyword_probes.load();
  merge_connection_string(&target, &source, mem);
  EXPECT_LE(qn::connstr_keyword_probes.load() - before, 4L * 40000);
  for (const auto &[k, v] : pairs_of(target)) EXPECT_EQ(v, "19999") << k;
}

// Whatever allocation fails, the merge leaves a well-formed list: the
// target's pairs, then some of the names it adds in their order, each
// value the old one or one the source gives its name; nothing leaks.
TEST_F(ConnStr, MergeUnderAllocationFailureLeavesAWellFormedTarget) {
  const Pairs t = {{"DSN", "a"}, {"UID", "u"}, {"uid", "w"}};
  const Pairs src = {{"uid", "v"}, {"PWD", "p"}, {"dsn", "b"}, {"pwd", "q"}, {"X", "x"}};
  // The complete result is DSN=b, UID=v, uid=v, PWD=q, X=x. PWD is added by one source pair and
  // changed by a later one, so a failure may leave it with either value.
  const Pairs want = model_merge(t, src);
  qntest::LiveBlocks live;
  const long before = live.count();
  mem_handle *h = qn_mem_alloc_handle(nullptr);
  // The fixture's own handle waits in h during the sweep. It must be swapped back before the
  // release below, or TearDown would release the wrong one.
  std::swap(h, mem);  // raw() allocates from mem
  qntest::sweep_alloc_failures([&](long n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    // Failures are switched off while the inputs are built, since raw() writes through its
    // allocations without checking them. Arming after that makes n count the merge's own
    // allocations.
    qn::alloc_fail_clear();
    con_str target = raw(t), source = raw(src);
    qn::alloc_fail_at(n);
    merge_connection_string(&target, &source, mem);
    // Read directly after the merge, before the setting is cleared and before other allocations
    // can add to the number.
    const long attempts = qn::alloc_attempts();
    qn::alloc_fail_clear();
    const Pairs got = pairs_of(target);
    EXPECT_GE(got.size(), t.size());
    EXPECT_LE(got.size(), want.size());
    for (size_t i = 0; i < got.size() && i < want.size(); i++) {
      // Comparing by position means the added names must form a prefix of the expected ones: PWD
      // may appear without X, but not X without PWD.
      EXPECT_EQ(got[i].first, want[i].first);
      bool allowed = i < t.size() && got[i].second == t[i].second;
      for (const auto &[k, v] : src)
        if (upper_of(k) == upper_of(got[i].first) && v == got[i].second) allowed = true;
      EXPECT_TRUE(allowed) << got[i].first << "=" << got[i].second;
    }
    // Done only when the merge made fewer attempts than n, so that no failure was hit, and its
    // result is complete. A complete result despite a failure does not end the sweep.
    return attempts < n && show(got) == show(want);
  });
  std::swap(h, mem);
  qn_mem_release_handle(h);
  // The count was first taken before the handle was made, so this also covers the handle and the
  // inputs of all rounds.
  EXPECT_EQ(live.count(), before);
}

}  // namespace
