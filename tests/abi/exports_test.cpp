// The dynamic symbol table of libqnsupp.so against the project's export
// list (src/libqnsupp.map): nothing outside the list is exported, and every
// name of the families built so far (tests/abi/exports/*.txt) is present.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Returns what the command wrote to standard output. A command that cannot be started gives an
// empty string, which the callers' assertions turn into a failure.
std::string run(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::set<std::string> exported_symbols() {
  std::set<std::string> names;
  std::istringstream in(run(std::string("nm -D --defined-only ") + QN_SHARED_LIBRARY));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string addr, type, name;
    // A defined symbol has an address, a type letter and a name; lines with fewer fields are
    // skipped.
    if (!(fields >> addr >> type >> name)) continue;
    auto at = name.find('@');
    // Cuts a symbol version off, so that name@@VER compares equal to the plain name in the map.
    if (at != std::string::npos) name.erase(at);
    names.insert(name);
  }
  return names;
}

std::set<std::string> map_globals() {
  std::ifstream in(QN_SOURCE_DIR "/src/libqnsupp.map");
  std::set<std::string> names;
  std::string line;
  // Takes an indented single name ending in a semicolon. A wildcard such as *; does not match and
  // so allows nothing.
  std::regex entry("^\\s+([A-Za-z_][A-Za-z0-9_]*);\\s*$");
  std::smatch m;
  bool in_global = false;
  while (std::getline(in, line)) {
    if (line.find("global:") != std::string::npos)
      in_global = true;
    else if (line.find("local:") != std::string::npos)
      in_global = false;
    else if (in_global && std::regex_match(line, m, entry))
      names.insert(m[1]);
  }
  return names;
}

std::set<std::string> built_families() {
  std::set<std::string> names;
  std::string dir = QN_SOURCE_DIR "/tests/abi/exports";
  DIR *d = opendir(dir.c_str());
  if (!d) return names;
  while (struct dirent *e = readdir(d)) {
    std::string f = e->d_name;
    // The length test keeps the subtraction from wrapping on the entries . and .. and asks for at
    // least one character before .txt.
    if (f.size() < 5 || f.substr(f.size() - 4) != ".txt") continue;
    std::ifstream in(dir + "/" + f);
    std::string name;
    while (in >> name) names.insert(name);
  }
  closedir(d);
  return names;
}

TEST(Exports, NothingOutsideTheList) {
  auto exported = exported_symbols();
  auto allowed = map_globals();
  // A floor on the parsed list, so a map that was not found or no longer matches the pattern is
  // reported as such.
  ASSERT_GT(allowed.size(), 200u);
  // Without this, an nm that failed would leave the loop nothing to check and the test would pass.
  ASSERT_FALSE(exported.empty());
  for (const auto &name : exported) EXPECT_TRUE(allowed.count(name)) << name << " is exported";
}

TEST(Exports, EveryBuiltFamilyIsPresent) {
  auto exported = exported_symbols();
  auto allowed = map_globals();
  auto wanted = built_families();
  // Guards against a missing or empty exports directory, which would also pass unnoticed.
  ASSERT_FALSE(wanted.empty());
  for (const auto &name : wanted) {
    EXPECT_TRUE(allowed.count(name)) << name << " is not in the export list";
    EXPECT_TRUE(exported.count(name)) << name << " is missing from the library";
  }
}

TEST(Exports, Soname) {
  std::string dyn = run(std::string("readelf -d ") + QN_SHARED_LIBRARY);
  EXPECT_NE(dyn.find("Library soname: [libqnsupp.so.1]"), std::string::npos) << dyn;
}

}  // namespace
