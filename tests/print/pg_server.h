// A private PostgreSQL server for the printer's round-trip test: a cluster
// made with initdb in a temporary directory, listening only on a Unix socket
// in that directory, run by an unprivileged user (the postgres system user
// when the test runs as root), stopped and removed by stop().
#ifndef QN_TESTS_PRINT_PG_SERVER_H
#define QN_TESTS_PRINT_PG_SERVER_H

#include <fcntl.h>
#include <ftw.h>
#include <glob.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qntest {

class PgServer {
 public:
  // The directory of the Debian package's server programs (the highest
  // version under /usr/lib/postgresql), or "" when none is installed.
  static std::string find_bindir() {
    glob_t g{};
    std::string best;
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0) {
      for (size_t i = 0; i < g.gl_pathc; i++) {
        std::string p = g.gl_pathv[i];
        std::string dir = p.substr(0, p.size() - std::string("/initdb").size());
        if (access((dir + "/pg_ctl").c_str(), X_OK) == 0 &&
            access((dir + "/postgres").c_str(), X_OK) == 0 &&
            (best.empty() || version_of(dir) > version_of(best)))
          best = dir;
      }
    }
    globfree(&g);
    return best;
  }

  // Makes the cluster and starts the server. On failure returns false with
  // the reason in error().
  bool start() {
    bindir_ = find_bindir();
    if (bindir_.empty()) {
      error_ =
          "PostgreSQL server programs not found under /usr/lib/postgresql/*/bin (install the "
          "postgresql package, or set QN_SKIP_POSTGRES to skip this test)";
      return false;
    }
    char tmpl[] = "/tmp/qnpgXXXXXX";
    if (mkdtemp(tmpl) == nullptr) return fail("mkdtemp failed");
    dir_ = tmpl;
    if (geteuid() == 0) {
      struct passwd *pw = getpwnam("postgres");
      if (pw == nullptr) return fail("running as root but there is no postgres user");
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
      if (chown(dir_.c_str(), uid_, gid_) != 0)
        return fail("chown of the cluster directory failed");
      as_other_ = true;
    }
    std::string data = dir_ + "/data";
    std::string log = dir_ + "/initdb.log";
    if (!run({bindir_ + "/initdb", "-D", data, "-U", "qn", "--auth=trust", "--locale=C",
              "--encoding=UTF8", "--no-sync"},
             log))
      return fail("initdb failed:\n" + read_file(log));
    std::string options =
        "-c listen_addresses='' -k " + dir_ + " -p " + std::to_string(kPort) + " -c fsync=off";
    log_ = dir_ + "/server.log";
    if (!run({bindir_ + "/pg_ctl", "-D", data, "-l", log_, "-o", options, "-w", "-t", "120",
              "start"},
             dir_ + "/pg_ctl.log"))
      return fail("pg_ctl start failed:\n" + read_file(dir_ + "/pg_ctl.log") + read_file(log_));
    started_ = true;
    std::string conninfo =
        "host=" + dir_ + " port=" + std::to_string(kPort) + " user=qn dbname=postgres";
    conn_ = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn_) != CONNECTION_OK)
      return fail(std::string("connect: ") + PQerrorMessage(conn_));
    return true;
  }

  // Stops the server and removes the directory; safe to call more than once.
  void stop() {
    if (conn_ != nullptr) {
      PQfinish(conn_);
      conn_ = nullptr;
    }
    if (started_) {
      run({bindir_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"},
          dir_ + "/pg_ctl_stop.log");
      started_ = false;
    }
    if (!dir_.empty()) {
      nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
      dir_.clear();
    }
  }

  PGconn *conn() const { return conn_; }
  const std::string &error() const { return error_; }
  std::string server_log() const { return read_file(log_); }
  const std::string &directory() const { return dir_; }

 private:
  static constexpr int kPort = 54329;  // names the socket file only

  static double version_of(const std::string &dir) {
    // /usr/lib/postgresql/<version>/bin
    std::string v = dir.substr(std::string("/usr/lib/postgresql/").size());
    return std::atof(v.c_str());
  }

  static std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
  }

  bool fail(const std::string &why) {
    error_ = why;
    return false;
  }

  // Runs a program as the server's user with its output in log; true when
  // it exits with status 0.
  bool run(const std::vector<std::string> &args, const std::string &log) const {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        if (as_other_ && fchown(fd, uid_, gid_) != 0) _exit(126);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
      }
      if (as_other_) {
        if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(126);
      }
      if (chdir(dir_.c_str()) != 0) _exit(126);
      std::vector<char *> argv;
      for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string bindir_, dir_, log_, error_;
  bool as_other_ = false, started_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  PGconn *conn_ = nullptr;
};

}  // namespace qntest

#endif
