// The SQLite back end driven through its interface table, as the ODBC
// layer drives it: settings in, value nodes both ways, diagnostics on an
// error header.
//
//   SqliteEnv env;                       // a temporary directory, a header
//   ASSERT_EQ(env.connect("a.db"), SQL_SUCCESS);
//   env.ok("CREATE TABLE t(a INTEGER)");
//   auto rows = env.rows("SELECT a FROM t WHERE a > ?", {env.integer(1)});
//
// Values are compared through render(): one canonical text per value node
// (type letter, then the value), so a test sees the type handed out too.
#ifndef QN_TESTS_DRIVER_SQLITE_FIXTURE_H
#define QN_TESTS_DRIVER_SQLITE_FIXTURE_H

#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include "backend.h"
}

#include "value_nodes.h"

namespace qntest {

using Rows = std::vector<std::vector<std::string>>;

inline const qn_backend &B() { return qn_sqlite_backend; }

class SqliteEnv : public qntest::ValueNodes {
 public:
  SqliteEnv() {
    char tmpl[] = "/tmp/qn_sqlite_XXXXXX";
    const char *d = mkdtemp(tmpl);
    dir = d ? d : "/tmp";
    memory = qn_mem_alloc_handle(nullptr);
    error = CreateErrorHeader(memory, nullptr);
    statement.connection = &dconn;
    statement.error_header = error;
    statement.clock = time(nullptr);
    statement.state = QN_STMT_TIMEOUT_FIRST_STATE;
  }
  ~SqliteEnv() {
    if (stmt) B().finalize(stmt);
    if (conn) B().disconnect(conn);
    qn_mem_release_handle(memory);
    std::error_code ec;
    if (dir != "/tmp") std::filesystem::remove_all(dir, ec);
    if (ec) ADD_FAILURE() << "cannot remove " << dir << ": " << ec.message();
  }
  SqliteEnv(const SqliteEnv &) = delete;
  SqliteEnv &operator=(const SqliteEnv &) = delete;

  // Disconnects (which finalizes the kept statement too).
  void disconnect() {
    if (conn) B().disconnect(conn);
    conn = nullptr;
    stmt = nullptr;
  }

  std::string path(const std::string &name) const { return dir + "/" + name; }

  // Connects to a file of the temporary directory (or ":memory:").
  SQLRETURN connect(const std::string &name, int read_only = 0, const char *busy = nullptr) {
    settings_map.clear();
    settings_map["database"] = name == ":memory:" || name[0] == '/' ? name : path(name);
    if (busy) settings_map["busytimeout"] = busy;
    qn_settings s{};
    s.context = this;
    s.get = &SqliteEnv::get;
    s.read_only = read_only;
    ClearErrorHeader(error);
    return B().connect(&s, error, &conn);
  }

  // Prepares and runs a statement, keeping it for fetch.
  SQLRETURN run(const std::string &sql, const std::vector<Value *> &params = {}) {
    if (stmt) B().finalize(stmt);
    stmt = nullptr;
    ClearErrorHeader(error);
    SQLRETURN r = B().prepare(conn, sql.data(), sql.size(), error, &stmt);
    if (!SQL_SUCCEEDED(r)) return r;
    return B().execute(stmt, params.data(), (int32_t)params.size(), &statement, error);
  }

  void ok(const std::string &sql, const std::vector<Value *> &params = {}) {
    SQLRETURN r = run(sql, params);
    EXPECT_TRUE(SQL_SUCCEEDED(r)) << sql << ": " << message();
  }

  // Fetches the rest of the kept statement; the values stay in memory.
  SQLRETURN fetch_all(std::vector<std::vector<Value *>> &out) {
    int32_t n = B().column_count(stmt);
    for (;;) {
      std::vector<Value *> row((size_t)n, nullptr);
      SQLRETURN r = B().fetch(stmt, memory, row.data(), &statement, error);
      if (r == SQL_NO_DATA) return SQL_SUCCESS;
      if (!SQL_SUCCEEDED(r)) return r;
      out.push_back(row);
    }
  }

  Rows rows(const std::string &sql, const std::vector<Value *> &params = {}) {
    Rows result;
    SQLRETURN r = run(sql, params);
    EXPECT_TRUE(SQL_SUCCEEDED(r)) << sql << ": " << message();
    if (!SQL_SUCCEEDED(r)) return result;
    return take_rows();
  }

  Rows take_rows() {
    Rows result;
    std::vector<std::vector<Value *>> values;
    SQLRETURN r = fetch_all(values);
    EXPECT_TRUE(SQL_SUCCEEDED(r)) << message();
    for (auto &row : values) {
      std::vector<std::string> texts;
      for (Value *v : row) texts.push_back(render(v));
      result.push_back(texts);
    }
    return result;
  }

  std::string state() const {
    const DiagRecord *d = error->last_record;
    return d && d->sqlstate ? d->sqlstate : "";
  }
  std::string message() const {
    const DiagRecord *d = error->last_record;
    return d && d->message_text ? d->message_text : "";
  }
  int32_t native() const { return error->last_record ? error->last_record->native_error : 0; }

  // The whole content of a long value.
  static std::string long_text(Value *v) {
    long_buffer *lb = v->long_buffer;
    int32_t n = long_buffer_length(lb);
    std::string out((size_t)n + 1, '\0');
    rewind_long_buffer(lb);
    int32_t total = 0;
    int binary = v->value_type == VT_LONG_BINARY;
    EXPECT_EQ(extract_from_long_buffer(lb, out.data(), binary ? n : n + 1, &total, binary), QN_OK);
    out.resize((size_t)n);
    return out;
  }

  static std::string hex(const char *p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; i++) {
      snprintf(b, sizeof b, "%02X", (unsigned char)p[i]);
      s += b;
    }
    return s;
  }

  // The canonical text: "I:12", "B:12", "D:2.5", "C:abc", "X:00FF",
  // "N(10,2):12.3" (precision, value scale, digits), "d:2024-01-31",
  // "t:10:20:30", "T:2024-01-31 10:20:30.5", "b:1", "L:<bytes>" and "LX:<hex>"
  // for long values, "NULL".
  static std::string render(Value *v) {
    if (v == nullptr) return "<none>";
    if (v->null_indicator != 0 || v->value_type == VT_NULL) return "NULL";
    char b[256];
    switch (v->value_type) {
      case VT_INTEGER:
        return "I:" + std::to_string(v->data.int_value);
      case VT_BIT:
        return "b:" + std::to_string(v->data.int_value);
      case VT_BIGINT:
        return "B:" + std::to_string(v->data.bigint_value);
      case VT_DOUBLE:
        snprintf(b, sizeof b, "D:%.17g", v->data.double_value);
        return b;
      case VT_CHAR:
        return "C:" + std::string(v->data.string_value, (size_t)v->length);
      case VT_BINARY:
        return "X:" + hex(v->data.string_value, (size_t)v->length);
      case VT_NUMERIC: {
        char t[QN_TEXT_SIZE_NUMERIC];
        numeric_to_string(&v->data.numeric_value, t, sizeof t, nullptr);
        snprintf(b, sizeof b, "N(%d,%d):%s", v->precision, v->scale, t);
        return b;
      }
      case VT_DATE:
        snprintf(b, sizeof b, "d:%04d-%02u-%02u", v->data.date_value.year, v->data.date_value.month,
                 v->data.date_value.day);
        return b;
      case VT_TIME:
        snprintf(b, sizeof b, "t:%02u:%02u:%02u", v->data.time_value.hour,
                 v->data.time_value.minute, v->data.time_value.second);
        return b;
      case VT_TIMESTAMP: {
        const SQL_TIMESTAMP_STRUCT &t = v->data.timestamp_value;
        snprintf(b, sizeof b, "T:%04d-%02u-%02u %02u:%02u:%02u.%09u", t.year, t.month, t.day,
                 t.hour, t.minute, t.second, (unsigned)t.fraction);
        return b;
      }
      case VT_LONG_CHAR:
        return "L:" + long_text(v);
      case VT_LONG_BINARY: {
        std::string s = long_text(v);
        return "LX:" + hex(s.data(), s.size());
      }
      default:
        return "?" + std::to_string(v->value_type);
    }
  }

  std::string dir;
  ErrorHeader *error = nullptr;
  driver_connection dconn{};
  driver_statement statement{};
  qn_bconn *conn = nullptr;
  qn_bstmt *stmt = nullptr;
  std::map<std::string, std::string> settings_map;

 private:
  static const char *get(void *context, const char *keyword, char *buffer, size_t size) {
    auto *self = static_cast<SqliteEnv *>(context);
    for (auto &[k, v] : self->settings_map)
      if (strcasecmp(k.c_str(), keyword) == 0) {
        snprintf(buffer, size, "%s", v.c_str());
        return buffer;
      }
    return nullptr;
  }
};

}  // namespace qntest

#endif
