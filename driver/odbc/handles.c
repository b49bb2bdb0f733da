/*
 * Environment and connection handles, connecting, diagnostics, driver
 * information and the trace.
 *
 * Each handle owns a memory handle under its parent's and an error header
 * made from it; SQLFreeHandle releases the memory handle, and with it every
 * record, text and child the handle made. Connecting reads the data source's
 * settings through the profile store, with the installer's profile reader as
 * its hook for data-source sections, and keeps the parsed connection string
 * in the connection object, where the library's USER function reads it.
 */
#include <odbcinst.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "driver.h"

/* The text is formatted here first and handed to PostError as an argument of "%s", so a percent
   sign in the finished message is not read as a format again. Text beyond QN_DIAG_MESSAGE_MAX
   characters is cut. The result comes from SetReturnCode with SQL_ERROR, which lets callers post
   and leave in one statement: return qs_post(...). */
SQLRETURN qs_post(ErrorHeader *error, const char *sqlstate, const char *format, ...) {
  char message[QN_DIAG_MESSAGE_MAX + 1];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  PostError(error, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", sqlstate, "%s", message);
  return SetReturnCode(error, SQL_ERROR);
}

/* May be called with no connection or with the trace off: both cases return before the arguments
   are touched. dbc->trace is non-null only between a successful start_trace and disconnect, so
   that pointer serves as the on/off switch. */
void qs_trace_at(qs_dbc *dbc, const char *file, int line, const char *format, ...) {
  if (dbc == NULL || dbc->trace == NULL) return;
  va_list ap;
  va_start(ap, format);
  _log_message(file, line, 0, dbc->trace, format, ap);
  va_end(ap);
}

/* Turns a text into one printable trace line by escaping backslashes, line breaks, tabs and other
   control bytes. The result comes from malloc and belongs to the caller, who must free it. NULL
   means the trace is off, the text is null, the size would overflow or memory ran out, so callers
   must be ready to print without it. */
char *qs_trace_escape(const qs_dbc *dbc, const void *text, SQLINTEGER length) {
  if (dbc == NULL || dbc->trace == NULL || text == NULL) return NULL;
  const unsigned char *t = text;
  /* SQL_NTS means the text is terminated and is measured; another negative length counts as zero
     and gives an empty string. With a given length the text need not be terminated, and zero bytes
     inside it are escaped like other control bytes. */
  size_t n = length == SQL_NTS ? strlen(text) : (size_t)(length < 0 ? 0 : length);
  /* Keeps 4 * n + 1 below from wrapping around, which would allocate a small buffer for a long
     text. */
  if (n > SIZE_MAX / 4 - 1) return NULL;
  /* The longest escape is four characters for one input byte, plus one for the terminator. For the
     three bytes 'a', line feed and 0x01 this reserves 13 bytes, and the loop writes 1 + 2 + 4 = 7
     characters. */
  char *out = malloc(4 * n + 1);
  if (out == NULL) return NULL;
  char *w = out;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = t[i];
    /* The backslash itself is doubled, so an escape written here can be told apart from the same
       characters in the original text. */
    if (c == '\\') {
      *w++ = '\\';
      *w++ = '\\';
    } else if (c == '\n') {
      *w++ = '\\';
      *w++ = 'n';
    } else if (c == '\r') {
      *w++ = '\\';
      *w++ = 'r';
    } else if (c == '\t') {
      *w++ = '\\';
      *w++ = 't';
    } else if (c < 0x20 || c == 0x7f) {
      /* sprintf also writes a terminator after the four characters. It fits even after the last
         input byte because of the extra byte in the allocation, and the next character or the
         final terminator overwrites it. Bytes from 0x80 up take the branch below unchanged, so
         UTF-8 text stays readable. */
      w += sprintf(w, "\\x%02x", c);
    } else {
      *w++ = (char)c;
    }
  }
  *w = '\0';
  return out;
}

/* Finds the connection whose trace a call on this handle belongs to, by the kind stored in the
   object rather than by the type argument. An environment has no trace of its own and gives NULL,
   which qs_trace_at and qs_trace_escape accept. */
qs_dbc *qs_trace_target(SQLSMALLINT type, SQLHANDLE handle) {
  (void)type;
  if (handle == NULL) return NULL;
  switch (((diag_parent_object *)handle)->kind) {
    case QS_DBC:
      return handle;
    case QS_STMT:
      return ((qs_stmt *)handle)->dbc;
    case QS_DESC:
      /* A descriptor reaches its connection through its statement, so its stmt pointer must be set
         before the descriptor is handed out. */
      return ((qs_desc *)handle)->stmt->dbc;
    default:
      return NULL;
  }
}

/* The statement's driver object from its ODBC handle. */
static int valid(void *handle, int32_t kind) {
  /* Reads the handle through diag_parent_object, which works because the handle structures carry
     the kind in a common head at their start; that head must stay their first member. A null
     handle or one of another kind is refused, which is what the entry functions turn into
     SQL_INVALID_HANDLE. */
  return handle != NULL && ((diag_parent_object *)handle)->kind == kind;
}

/* ---- locks ------------------------------------------------------------ */

static qs_lock *lock_of(SQLSMALLINT type, SQLHANDLE handle) {
  /* Statements and descriptors have no lock of their own: they share their connection's, so calls
     on two statements of one connection run one after the other. Environments and connections have
     one each. The kind is checked before a pointer inside the object is followed. */
  switch (type) {
    case SQL_HANDLE_ENV:
      return valid(handle, QS_ENV) ? &((qs_env *)handle)->lock : NULL;
    case SQL_HANDLE_DBC:
      return valid(handle, QS_DBC) ? &((qs_dbc *)handle)->lock : NULL;
    case SQL_HANDLE_STMT:
      return valid(handle, QS_STMT) ? &((qs_stmt *)handle)->dbc->lock : NULL;
    case SQL_HANDLE_DESC:
      return valid(handle, QS_DESC) ? &((qs_desc *)handle)->stmt->dbc->lock : NULL;
    default:
      return NULL;
  }
}

/* Takes the lock that guards the handle and returns it for qs_leave. An invalid handle gives NULL
   and locks nothing; the caller may go on, as the entry function then refuses the handle itself.
   The mutexes are created with default attributes, so a thread must not enter again while it holds
   the same lock, for example for a second statement of that connection. */
qs_lock *qs_enter(SQLSMALLINT type, SQLHANDLE handle) {
  qs_lock *lock = lock_of(type, handle);
  if (lock != NULL) pthread_mutex_lock(lock);
  return lock;
}

/* Locks the environment above a connection, for calls that end the connection itself. Holding the
   connection's own lock there would mean destroying a locked mutex and unlocking it after its
   memory was released. */
qs_lock *qs_enter_parent(SQLHANDLE dbc_handle) {
  if (!valid(dbc_handle, QS_DBC)) return NULL;
  qs_lock *lock = &((qs_dbc *)dbc_handle)->env->lock;
  pthread_mutex_lock(lock);
  return lock;
}

/* Like qs_enter but does not wait. NULL stands both for a lock that is held elsewhere and for an
   invalid handle, so a caller that has to tell them apart must check the handle separately. */
qs_lock *qs_try_enter(SQLSMALLINT type, SQLHANDLE handle) {
  qs_lock *lock = lock_of(type, handle);
  return lock != NULL && pthread_mutex_trylock(lock) == 0 ? lock : NULL;
}

/* Accepts the NULL of a failed enter, so callers can pair enter and leave without a test. The lock
   must still exist, which is why freeing a connection goes with qs_enter_parent. */
void qs_leave(qs_lock *lock) {
  if (lock != NULL) pthread_mutex_unlock(lock);
}

/* ---- environment ------------------------------------------------------ */

static SQLRETURN alloc_env(SQLHANDLE *out) {
  /* An environment has no parent, so its memory handle is made under NULL. Until the error header
     exists there is nowhere to post a diagnostic, which is why failures here return plain
     SQL_ERROR. Each failure after this line releases the memory handle, and with it whatever was
     already allocated. */
  mem_handle *memory = qn_mem_alloc_handle(NULL);
  if (memory == NULL) return SQL_ERROR;
  qs_env *env = qn_mem_alloc(memory, sizeof *env);
  if (env == NULL) {
    qn_mem_release_handle(memory);
    return SQL_ERROR;
  }
  memset(env, 0, sizeof *env);
  env->head.kind = QS_ENV;
  /* Version 3 is the starting value until the application sets SQL_ATTR_ODBC_VERSION;
     odbc_version_set stays zero to show that it has not done so. */
  env->head.odbc_version = 3;
  env->memory = memory;
  env->error = CreateErrorHeader(memory, env);
  if (env->error == NULL) {
    qn_mem_release_handle(memory);
    return SQL_ERROR;
  }
  env->cp_match = SQL_CP_STRICT_MATCH;
  /* Created after the last step that can fail, so the error exits above have no mutex to destroy. */
  pthread_mutex_init(&env->lock, NULL);
  *out = env;
  return SQL_SUCCESS;
}

/* Builds a connection under the environment's memory handle. Failures are posted on the
   environment, because the new connection has no usable error header yet and its handle is not
   given to the application. */
static SQLRETURN alloc_dbc(qs_env *env, SQLHANDLE *out) {
  SetupErrorHeader(env->error, 0);
  mem_handle *memory = qn_mem_alloc_handle(env->memory);
  qs_dbc *dbc = memory ? qn_mem_alloc(memory, sizeof *dbc) : NULL;
  if (dbc == NULL) {
    if (memory) qn_mem_release_handle(memory);
    return qs_post(env->error, "HY001", "Memory allocation error");
  }
  memset(dbc, 0, sizeof *dbc);
  dbc->head.kind = QS_DBC;
  /* The version is copied at this moment: a later change of the environment's version does not
     reach connections that already exist. */
  dbc->head.odbc_version = env->head.odbc_version;
  dbc->env = env;
  dbc->memory = memory;
  dbc->error = CreateErrorHeader(memory, dbc);
  /* The embedded conn object is what the library works on. It shares the connection's memory
     handle, and the two callbacks below let it read and rewind long data without knowing the
     driver's own structures. */
  dbc->conn.memory = memory;
  dbc->conn.extract_long = extract_from_long_buffer;
  dbc->conn.rewind_long = rewind_long_buffer;
  init_con_str(&dbc->conn.connect_attributes);
  /* The check comes late but before the handle is published. Releasing the memory handle also
     takes the dbc object and what was set up in it, so dbc must not be touched afterwards. */
  if (dbc->error == NULL) {
    qn_mem_release_handle(memory);
    return qs_post(env->error, "HY001", "Memory allocation error");
  }
  /* These are options of the handle, not of one session: they can be changed before connecting,
     and disconnect leaves them as they are for the next connect. */
  dbc->autocommit = SQL_AUTOCOMMIT_ON;
  dbc->access_mode = SQL_MODE_READ_WRITE;
  pthread_mutex_init(&dbc->lock, NULL);
  *out = dbc;
  return SQL_SUCCESS;
}

SQLRETURN qs_alloc_stmt(qs_dbc *dbc, SQLHANDLE *out);
SQLRETURN qs_free_stmt(qs_stmt *s);

/* Checks that the parent is of the right kind for the requested handle and passes on to the
   matching allocator. The parent is ignored for an environment. A null output pointer gives
   SQL_ERROR with no diagnostic record, since it is tested before the parent is known to be valid. */
SQLRETURN qs_SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output) {
  if (output == NULL) return SQL_ERROR;
  switch (type) {
    case SQL_HANDLE_ENV:
      return alloc_env(output);
    case SQL_HANDLE_DBC:
      if (!valid(input, QS_ENV)) return SQL_INVALID_HANDLE;
      return alloc_dbc(input, output);
    case SQL_HANDLE_STMT:
      if (!valid(input, QS_DBC)) return SQL_INVALID_HANDLE;
      return qs_alloc_stmt(input, output);
    case SQL_HANDLE_DESC:
      /* Each statement has its four implicit descriptors; descriptors of the
       * application's own are not offered. */
      if (!valid(input, QS_DBC)) return SQL_INVALID_HANDLE;
      SetupErrorHeader(((qs_dbc *)input)->error, 0);
      return qs_post(((qs_dbc *)input)->error, "HYC00", "Optional feature not implemented");
    default:
      return SQL_ERROR;
  }
}

/* Undoes what connecting set up and works on a half-made connection too, because each part is
   tested before it is closed. It leaves dbc->error alone, so connect_backend can call it and still
   post or return the reason of the failure. The handle, its options and its parsed connection
   string stay. */
static void disconnect(qs_dbc *dbc) {
  /* The back end is closed first, while the profile it was given in its settings is still open. */
  if (dbc->bconn != NULL) dbc->backend->disconnect(dbc->bconn);
  dbc->bconn = NULL;
  dbc->backend = NULL;
  dbc->escapes = NULL;
  if (dbc->profile) close_registry(dbc->profile);
  if (dbc->trace) close_registry(dbc->trace);
  dbc->profile = dbc->trace = NULL;
  /* A non-empty path means start_trace made a private directory, even if writing the profile in it
     failed later. The profile and a copy of the same name ending in "~" are removed first, since
     rmdir works only on an empty directory. */
  if (dbc->trace_profile[0]) {
    char path[sizeof dbc->trace_profile + 8];
    unlink(dbc->trace_profile);
    snprintf(path, sizeof path, "%s~", dbc->trace_profile);
    unlink(path);
    /* Cutting the path at its last slash leaves the directory: "/tmp/qnodbc-XXXXXX/trace.ini"
       becomes "/tmp/qnodbc-XXXXXX", with the X's being what mkdtemp put there. */
    char *slash = strrchr(dbc->trace_profile, '/');
    if (slash) {
      *slash = '\0';
      rmdir(dbc->trace_profile);
    }
    /* An empty path marks that nothing is left to delete, so a second call does not try to remove
       the directory again. */
    dbc->trace_profile[0] = '\0';
  }
  dbc->connected = 0;
}

/* Ends an object by releasing its memory handle rather than its single allocations. Descriptors
   fall to the default branch and give SQL_ERROR, because they are part of their statement and
   cannot be freed by the application. */
SQLRETURN qs_SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  switch (type) {
    case SQL_HANDLE_ENV: {
      if (!valid(handle, QS_ENV)) return SQL_INVALID_HANDLE;
      qs_env *env = handle;
      /* Clearing the kind takes the object out of what valid() accepts. It has to happen before
         the release, because the object itself lies in the memory that is given back. */
      env->head.kind = 0;
      pthread_mutex_destroy(&env->lock);
      qn_mem_release_handle(env->memory);
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_DBC: {
      if (!valid(handle, QS_DBC)) return SQL_INVALID_HANDLE;
      qs_dbc *dbc = handle;
      /* A connection that is still open is closed here first. Releasing the memory alone would not
         close the back end's session or delete the trace's files on disk. */
      if (dbc->connected) disconnect(dbc);
      dbc->head.kind = 0;
      /* The caller holds the environment's lock, not this one: freeing a
       * connection that another thread still uses is the application's
       * error, as ODBC says. */
      pthread_mutex_destroy(&dbc->lock);
      qn_mem_release_handle(dbc->memory);
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT:
      if (!valid(handle, QS_STMT)) return SQL_INVALID_HANDLE;
      return qs_free_stmt(handle);
    default:
      return SQL_ERROR;
  }
}

/* Environment attributes here are integers passed in the pointer argument itself, so value is
   converted and not dereferenced, and length has no use. A value outside the accepted set is
   refused with HY024 before anything is stored. */
SQLRETURN qs_SQLSetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value,
                           SQLINTEGER length) {
  (void)length;
  if (!valid(handle, QS_ENV)) return SQL_INVALID_HANDLE;
  qs_env *env = handle;
  SetupErrorHeader(env->error, 0);
  intptr_t v = (intptr_t)value;
  switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
      if (v != SQL_OV_ODBC2 && v != SQL_OV_ODBC3 && v != 380)
        return qs_post(env->error, "HY024", "Invalid attribute value");
      /* Inside the driver there are two behaviours, 2 and 3; the other accepted values count as 3.
         The value as given is kept in odbc_version_set, so an application that set 380 reads 380
         back while head.odbc_version is 3. */
      env->head.odbc_version = v == SQL_OV_ODBC2 ? 2 : 3;
      /* The error header holds its own copy of the version, so both have to change together or the
         diagnostics would follow the old one. */
      env->error->odbc_version = (int32_t)env->head.odbc_version;
      env->odbc_version_set = (SQLUINTEGER)v;
      return SQL_SUCCESS;
    case SQL_ATTR_CONNECTION_POOLING:
      if (v != SQL_CP_OFF && v != SQL_CP_ONE_PER_DRIVER && v != SQL_CP_ONE_PER_HENV)
        return qs_post(env->error, "HY024", "Invalid attribute value");
      env->pooling = (SQLUINTEGER)v;
      return SQL_SUCCESS;
    case SQL_ATTR_CP_MATCH:
      if (v != SQL_CP_STRICT_MATCH && v != SQL_CP_RELAXED_MATCH)
        return qs_post(env->error, "HY024", "Invalid attribute value");
      env->cp_match = (SQLUINTEGER)v;
      return SQL_SUCCESS;
    case SQL_ATTR_OUTPUT_NTS:
      /* Output texts are always terminated. */
      if (v != SQL_TRUE) return qs_post(env->error, "HYC00", "Optional feature not implemented");
      return SQL_SUCCESS;
    default:
      return qs_post(env->error, "HY092", "Invalid attribute/option identifier");
  }
}

/* Collects the answer as a 32-bit integer and writes it once at the end. Both output pointers may
   be null, and the buffer length is not looked at, so value must have room for four bytes. */
SQLRETURN qs_SQLGetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value,
                           SQLINTEGER length, SQLINTEGER *out_length) {
  (void)length;
  if (!valid(handle, QS_ENV)) return SQL_INVALID_HANDLE;
  qs_env *env = handle;
  SetupErrorHeader(env->error, 0);
  SQLUINTEGER answer;
  switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
      /* Zero in odbc_version_set means the application never chose a version; the answer is then
         derived from the default in head.odbc_version, which gives SQL_OV_ODBC3. */
      answer = env->odbc_version_set
                   ? env->odbc_version_set
                   : (SQLUINTEGER)(env->head.odbc_version == 2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3);
      break;
    case SQL_ATTR_OUTPUT_NTS:
      answer = SQL_TRUE;
      break;
    case SQL_ATTR_CONNECTION_POOLING:
      answer = env->pooling;
      break;
    case SQL_ATTR_CP_MATCH:
      answer = env->cp_match;
      break;
    default:
      return qs_post(env->error, "HY092", "Invalid attribute/option identifier");
  }
  if (value) memcpy(value, &answer, sizeof answer);
  if (out_length) *out_length = sizeof answer;
  return SQL_SUCCESS;
}

/* ---- connecting ------------------------------------------------------- */

/* Reads key of the data source through the profile store; "" when unset. */
static void dsn_setting(qs_dbc *dbc, const char *key, char *out, int size) {
  /* The buffer is emptied first, so a connection without a profile or without a data source name
     gives "", the same as a key that is not set. Callers cannot tell these cases apart and treat
     them alike. */
  out[0] = '\0';
  if (dbc->profile && dbc->dsn[0])
    get_profile_string(dbc->profile, 2, dbc->dsn, key, "", out, size);
}

/* Turns the trace on: the trace log writes to the file that {settings}
 * log_file of its profile names, so the connection keeps a private profile
 * file holding the data source's "Trace" file name. */
static void start_trace(qs_dbc *dbc, const char *file) {
  /* mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
     literal. A failure in this function is not reported: the connection goes on with dbc->trace
     null, that is, without a trace. */
  char dir[] = "/tmp/qnodbc-XXXXXX";
  /* One line of the profile holds the name: a line break would end it. */
  if (file[0] == '\0' || strpbrk(file, "\r\n") != NULL || mkdtemp(dir) == NULL) return;
  /* The path is stored before the file is opened, so disconnect removes the directory even when
     one of the steps below fails. */
  snprintf(dbc->trace_profile, sizeof dbc->trace_profile, "%s/trace.ini", dir);
  FILE *f = fopen(dbc->trace_profile, "w");
  if (f == NULL) return;
  int ok = fprintf(f, "{settings}\nlog_file = %s\n", file) > 0;
  /* fclose runs whatever fprintf returned. Its own result counts as well, because buffered text
     may meet a full disk only when the file is closed. */
  if (fclose(f) != 0 || !ok) return;
  profile_handle *p = open_registry();
  if (p == NULL) return;
  set_config(p, dbc->trace_profile);
  /* Set last, once the profile is complete: from here on qs_trace_at writes messages. */
  dbc->trace = p;
}

/* A setting for the back end: the connection string's, else the data
 * source's (the qn_settings reader). */
static const char *setting(void *context, const char *keyword, char *buffer, size_t size) {
  /* Looks in the connection string first and in the data source second, and copies the value into
     the caller's buffer, so the text outlives the closing of the profile. An empty value in the
     connection string is returned as "" and hides the data source's value; an empty value in the
     data source counts as unset and gives NULL. */
  qs_dbc *dbc = context;
  const char *given = get_attribute_value(&dbc->conn.connect_attributes, keyword);
  if (given != NULL) {
    snprintf(buffer, size, "%s", given);
    return buffer;
  }
  /* The profile reader takes an int size, so a larger buffer is offered to it as INT32_MAX bytes. */
  dsn_setting(dbc, keyword, buffer, (int)(size > INT32_MAX ? INT32_MAX : size));
  return buffer[0] ? buffer : NULL;
}

/* Opens the back end the Backend setting names; none (or "none") is the
 * evaluator. On failure the connection is closed again. */
static SQLRETURN connect_backend(qs_dbc *dbc) {
  /* Runs as the last step of finish_connect, with the profile open and the connection string
     completed, because setting() reads both. A name of more than 63 characters is cut by this
     buffer and is then looked up in its cut form. */
  char name[64];
  const char *wanted = setting(dbc, "Backend", name, sizeof name);
  /* Covers both forms of "not given" that setting() has: NULL and an empty string. */
  if (wanted == NULL || wanted[0] == '\0') wanted = "none";
  const qn_backend *backend = qn_find_backend(wanted);
  if (backend == NULL) {
    disconnect(dbc);
    /* wanted points into the local buffer or at a literal, not into the profile, so it can still
       be printed after disconnect has closed everything. */
    return qs_post(dbc->error, "08001",
                   "Unknown back end \"%s\" (Backend=none, sqlite or postgresql)", wanted);
  }
  /* The back end asks for its own keywords through the setting callback, with this connection as
     the context. Access mode and login timeout are taken from the handle as they are now, so an
     application sets them before connecting for them to count here. */
  qn_settings settings = {.context = dbc,
                          .get = setting,
                          .read_only = dbc->access_mode == SQL_MODE_READ_ONLY,
                          .login_timeout = dbc->login_timeout,
                          .profile = dbc->profile};
  qn_bconn *conn = NULL;
  SQLRETURN rc = backend->connect(&settings, dbc->error, &conn);
  if (!SQL_SUCCEEDED(rc)) {
    /* dbc->bconn is still null at this point, so disconnect clears the profile and the trace but
       does not call the back end. The back end's own records are in dbc->error already, and its
       return code is passed on. */
    disconnect(dbc);
    return rc;
  }
  /* Stored only after the connect succeeded. Much of the driver tests bconn before it calls
     through backend, so the two are set together here and cleared together in disconnect. */
  dbc->backend = backend;
  dbc->escapes = backend->escapes;
  dbc->bconn = conn;
  /* Autocommit may have been turned off while there was no connection; qs_SQLSetConnectAttr could
     only note it then, and it is applied here. If the back end refuses, the new session is closed,
     as bconn is now set and disconnect ends it. */
  if (dbc->autocommit == SQL_AUTOCOMMIT_OFF) {
    SQLRETURN off = backend->set_autocommit(conn, 0, dbc->error);
    if (!SQL_SUCCEEDED(off)) {
      disconnect(dbc);
      return off;
    }
  }
  /* The back end's code is returned rather than a plain success, so SQL_SUCCESS_WITH_INFO and its
     warnings reach the application. */
  return rc;
}

/* The common second half of qs_SQLConnect and qs_SQLDriverConnect. Both must have filled dbc->dsn
   and the connection string before. It opens the profile, fills gaps in the string from the data
   source, starts the trace and opens the back end, in that order, since each step reads what the
   earlier ones left. */
static SQLRETURN finish_connect(qs_dbc *dbc) {
  char value[512];
  dbc->profile = open_registry();
  if (dbc->profile == NULL) return qs_post(dbc->error, "HY001", "Memory allocation error");
  /* The hook must be in place before the first dsn_setting below, which reads the data source's
     section through this profile. */
  set_ini_function(dbc->profile, SQLGetPrivateProfileString);
  if (dbc->dsn[0]) set_dsn(dbc->profile, dbc->dsn);
  con_str *cs = &dbc->conn.connect_attributes;
  /* These are the settings the driver itself reads later from the connection string, so they are
     copied into it. Other keywords stay in the data source, where setting() finds them on demand. */
  static const char *const keys[] = {"Database", "UID", "Trace"};
  for (size_t i = 0; i < sizeof keys / sizeof keys[0]; i++) {
    /* A value the application gave wins over the data source. With "DSN=sales;UID=ann" and a data
       source holding UID=bob and Database=shop, UID stays ann and Database=shop is appended. */
    if (get_attribute_value(cs, keys[i]) != NULL) continue;
    dsn_setting(dbc, keys[i], value, sizeof value);
    if (value[0] && append_pair(cs, keys[i], value, dbc->memory) < 0)
      return qs_post(dbc->error, "HY001", "Memory allocation error");
  }
  /* The keys are appended as "Database" and "Trace" but looked up in capitals here, so this code
     depends on get_attribute_value ignoring case. An absent or empty database is stored as NULL,
     which the readers of database_name turn into "". */
  const char *db = get_attribute_value(cs, "DATABASE");
  dbc->conn.database_name = (db && db[0]) ? string_duplicate(db, dbc->memory) : NULL;
  const char *trace = get_attribute_value(cs, "TRACE");
  /* Started before the back end is opened, so the trace is already on while connect_backend runs. */
  if (trace && trace[0]) start_trace(dbc, trace);
  /* Set before connect_backend, which calls disconnect on failure and so resets it to zero; a
     failed back end therefore leaves the handle free for another attempt. */
  dbc->connected = 1;
  return connect_backend(dbc);
}

/* Turns an ODBC counted text into a terminated string, cut to the buffer. With size 256 and a text
   of 300 bytes, 255 bytes are copied and the last place holds the terminator. A null text or a
   negative length other than SQL_NTS gives "". The size must be at least 1. */
static void copy_counted(char *out, size_t size, const SQLCHAR *text, SQLSMALLINT length) {
  out[0] = '\0';
  if (text == NULL) return;
  size_t n = length == SQL_NTS ? strlen((const char *)text) : (size_t)(length < 0 ? 0 : length);
  if (n >= size) n = size - 1;
  memcpy(out, text, n);
  out[n] = '\0';
}

/* Expresses the three arguments as a connection string with DSN, UID and PWD, so that the rest of
   connecting is the same as for qs_SQLDriverConnect. */
SQLRETURN qs_SQLConnect(SQLHDBC handle, SQLCHAR *dsn, SQLSMALLINT dsn_length, SQLCHAR *uid,
                        SQLSMALLINT uid_length, SQLCHAR *pwd, SQLSMALLINT pwd_length) {
  if (!valid(handle, QS_DBC)) return SQL_INVALID_HANDLE;
  qs_dbc *dbc = handle;
  SetupErrorHeader(dbc->error, 0);
  if (dbc->connected) return qs_post(dbc->error, "08002", "Connection name in use");
  copy_counted(dbc->dsn, sizeof dbc->dsn, dsn, dsn_length);
  char text[256];
  con_str *cs = &dbc->conn.connect_attributes;
  /* disconnect keeps the old pairs, so the string is started anew for each attempt; otherwise a
     handle used a second time would carry values of its earlier connection. */
  init_con_str(cs);
  if (append_pair(cs, "DSN", dbc->dsn, dbc->memory) < 0)
    return qs_post(dbc->error, "HY001", "Memory allocation error");
  copy_counted(text, sizeof text, uid, uid_length);
  /* An empty user name is left out rather than stored as "", so that finish_connect sees UID as
     not given and takes the data source's value. The password is treated the same way below,
     though finish_connect does not copy that one. */
  if (text[0] && append_pair(cs, "UID", text, dbc->memory) < 0)
    return qs_post(dbc->error, "HY001", "Memory allocation error");
  copy_counted(text, sizeof text, pwd, pwd_length);
  if (text[0] && append_pair(cs, "PWD", text, dbc->memory) < 0)
    return qs_post(dbc->error, "HY001", "Memory allocation error");
  SQLRETURN rc = finish_connect(dbc);
  return rc;
}

/* Writes the completed connection string (every pair, as the application
 * may reconnect with it) into out; 01004 when out is too short for it. The
 * text is made at its own length, so nothing of it is lost before the
 * application's buffer is met. */
static SQLRETURN completed_string(qs_dbc *dbc, SQLCHAR *out, SQLSMALLINT out_size,
                                  SQLSMALLINT *out_length) {
  /* Works in two passes: measure the pairs, then generate the text into a buffer of that size. The
     buffer comes from the connection's memory handle and is given back at the end, so repeated
     connects on one handle do not pile up copies. */
  con_str *cs = &dbc->conn.connect_attributes;
  size_t room = 1;
  for (ListNode *n = ListFirst(cs->list); n != NULL; n = ListNext(n)) {
    const con_pair *p = ListData(n);
    /* The four extra characters cover one "=", two braces and one ";" per pair. For DSN with the
       value test that is 3 + 4 + 4 = 11, the length of "DSN={test};", and the initial 1 of room is
       for the terminator. */
    room += strlen(p->name) + strlen(p->value) + 4; /* "=", "{", "}", ";" */
  }
  if (room > INT32_MAX) return qs_post(dbc->error, "HY001", "Memory allocation error");
  char *text = qn_mem_alloc(dbc->memory, room);
  if (text == NULL) return qs_post(dbc->error, "HY001", "Memory allocation error");
  generate_connection_string(cs, text, (int32_t)(room - 1));
  size_t n = strlen(text);
  /* The full length is reported even when the text is cut below, so the application can learn the
     size it needs. The output is 16 bits wide, hence the limit of INT16_MAX. */
  if (out_length) *out_length = (SQLSMALLINT)(n > INT16_MAX ? INT16_MAX : n);
  SQLRETURN rc = SQL_SUCCESS;
  if (out != NULL) {
    if (out_size > 0) {
      /* One byte is kept for the terminator. For a text of 20 characters, an out_size of 21 takes
         it whole, while 20 takes 19 characters and leads to the warning below. */
      size_t fit = n < (size_t)out_size ? n : (size_t)out_size - 1;
      memcpy(out, text, fit);
      out[fit] = '\0';
    }
    /* Also true for an out_size of zero, where nothing was written at all. The cast to size_t
       relies on the caller having refused negative sizes, as they would turn into huge ones here. */
    if ((size_t)out_size <= n) {
      PostError(dbc->error, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", "01004",
                "String data, right truncated");
      rc = SQL_SUCCESS_WITH_INFO;
    }
  }
  qn_mem_free(dbc->memory, text);
  return rc;
}

/* Parses the given string, takes the data source name out of it, connects and writes the completed
   string. No dialog is shown, so the window and the completion mode have no effect, and missing
   settings are not asked for. */
SQLRETURN qs_SQLDriverConnect(SQLHDBC handle, SQLHWND window, SQLCHAR *in, SQLSMALLINT in_length,
                              SQLCHAR *out, SQLSMALLINT out_size, SQLSMALLINT *out_length,
                              SQLUSMALLINT completion) {
  (void)window;
  (void)completion;
  if (!valid(handle, QS_DBC)) return SQL_INVALID_HANDLE;
  qs_dbc *dbc = handle;
  SetupErrorHeader(dbc->error, 0);
  if (dbc->connected) return qs_post(dbc->error, "08002", "Connection name in use");
  con_str *cs = &dbc->conn.connect_attributes;
  init_con_str(cs);
  if (in == NULL) return qs_post(dbc->error, "HY009", "Invalid use of null pointer");
  /* Tested before connecting: completed_string does unsigned arithmetic with this size, and a
     refusal after the back end was opened would leave a connection behind a failed call. */
  if (out_size < 0) return qs_post(dbc->error, "HY090", "Invalid string or buffer length");
  if (parse_connection_string(cs, dbc->memory, (const char *)in, in_length, 0) < 0)
    return qs_post(dbc->error, "HY001", "Memory allocation error");
  const char *dsn = get_attribute_value(cs, "DSN");
  /* The name DEFAULT counts as no data source. dbc->dsn is then empty, finish_connect skips
     set_dsn, and dsn_setting answers "" for each key, leaving the connection string as the one
     source of settings. */
  snprintf(dbc->dsn, sizeof dbc->dsn, "%s", dsn && strcmp(dsn, "DEFAULT") != 0 ? dsn : "");
  SQLRETURN rc = finish_connect(dbc);
  if (rc == SQL_SUCCESS) rc = completed_string(dbc, out, out_size, out_length);
  return rc;
}

/* Closes the session but keeps the handle, which can connect again with the options it has. A
   handle that is not connected gives 08003. */
SQLRETURN qs_SQLDisconnect(SQLHDBC handle) {
  if (!valid(handle, QS_DBC)) return SQL_INVALID_HANDLE;
  qs_dbc *dbc = handle;
  SetupErrorHeader(dbc->error, 0);
  if (!dbc->connected) return qs_post(dbc->error, "08003", "Connection does not exist");
  disconnect(dbc);
  return SQL_SUCCESS;
}

/* Statements of this driver read and change nothing stored, so a
 * transaction has nothing to hold: autocommit may be turned off and
 * SQLEndTran then commits or rolls back the empty work. */
SQLRETURN qs_SQLSetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                               SQLINTEGER length) {
  (void)length;
  if (!valid(handle, QS_DBC)) return SQL_INVALID_HANDLE;
  qs_dbc *dbc = handle;
  SetupErrorHeader(dbc->error, 0);
  /* Integer attributes travel in the pointer itself, as with the environment's. The value is
     SQLULEN wide and thus may exceed the 32-bit fields it is stored in, which the timeouts below
     allow for. */
  SQLULEN v = (SQLULEN)value;
  switch (attribute) {
    case SQL_ATTR_LOGIN_TIMEOUT:
      if (v > INT32_MAX) {
        /* The largest value that can be kept is used, and 01S02 tells the application so; the
           assignment further down would otherwise cut off the upper bits. */
        dbc->login_timeout = INT32_MAX;
        PostError(dbc->error, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", "01S02",
                  "Option value changed");
        return SQL_SUCCESS_WITH_INFO;
      }
      dbc->login_timeout = (int32_t)v;
      return SQL_SUCCESS;
    case SQL_ATTR_CONNECTION_TIMEOUT:
      dbc->connection_timeout = (SQLUINTEGER)(v > UINT32_MAX ? UINT32_MAX : v);
      return SQL_SUCCESS;
    case SQL_ATTR_AUTOCOMMIT:
      if (v != SQL_AUTOCOMMIT_ON && v != SQL_AUTOCOMMIT_OFF)
        return qs_post(dbc->error, "HY024", "Invalid attribute value");
      /* A live session is told first and the field changes only if that worked, so dbc->autocommit
         keeps matching the back end after a failure. Without a session the value is just noted,
         and connect_backend applies it later. */
      if (dbc->bconn != NULL && (SQLUINTEGER)v != dbc->autocommit) {
        SQLRETURN rc = dbc->backend->set_autocommit(dbc->bconn, v == SQL_AUTOCOMMIT_ON, dbc->error);
        if (!SQL_SUCCEEDED(rc)) return rc;
      }
      dbc->autocommit = (SQLUINTEGER)v;
      return SQL_SUCCESS;
    case SQL_ATTR_ACCESS_MODE:
      if (v != SQL_MODE_READ_WRITE && v != SQL_MODE_READ_ONLY)
        return qs_post(dbc->error, "HY024", "Invalid attribute value");
      /* This does not tell an open session. The back end gets the mode in its settings at connect
         time; after that, the field is read here for the attribute itself and for
         SQL_DATA_SOURCE_READ_ONLY. */
      dbc->access_mode = (SQLUINTEGER)v;
      return SQL_SUCCESS;
    case SQL_ATTR_TXN_ISOLATION: {
      /* The back end's levels (the evaluator offers none). */
      SQLUINTEGER offered = 0;
      /* One call gives two answers: the current level as the result, and the mask of offered
         levels through the pointer. The level is asked for each time and not cached on the
         connection. */
      SQLUINTEGER level = dbc->bconn != NULL ? dbc->backend->isolation(dbc->bconn, &offered) : 0;
      /* Isolation levels are single bits, so the mask test checks for an offered level. A back end
         offering 2 and 8 accepts either of them, while 4 gives HYC00. */
      if (dbc->bconn == NULL || (offered & (SQLUINTEGER)v) == 0)
        return qs_post(dbc->error, "HYC00", "Optional feature not implemented");
      /* set_isolation is optional in a back end. Where it exists it decides the result; where it
         does not, a request for another offered level ends in the 01S02 warning below, and a
         request for the current level succeeds silently. */
      if ((SQLUINTEGER)v != level && dbc->backend->set_isolation != NULL)
        return dbc->backend->set_isolation(dbc->bconn, (SQLUINTEGER)v, dbc->error);
      if ((SQLUINTEGER)v != level) {
        /* The back end runs at one level; a stronger one asked for is kept
         * as that level. */
        PostError(dbc->error, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", "01S02",
                  "Option value changed");
        return SQL_SUCCESS_WITH_INFO;
      }
      return SQL_SUCCESS;
    }
    case SQL_ATTR_QUIET_MODE:
      dbc->quiet_mode = (SQLLEN)v;
      return SQL_SUCCESS;
    case SQL_ATTR_ANSI_APP:
      /* Told by the driver manager; the driver speaks UTF-8 either way. */
      return SQL_SUCCESS;
    case SQL_ATTR_ASYNC_ENABLE:
      if (v != SQL_ASYNC_ENABLE_OFF)
        return qs_post(dbc->error, "HYC00", "Optional feature not implemented");
      return SQL_SUCCESS;
    case SQL_ATTR_METADATA_ID:
      if (v != SQL_FALSE && v != SQL_TRUE)
        return qs_post(dbc->error, "HY024", "Invalid attribute value");
      dbc->metadata_id = (SQLUINTEGER)v;
      return SQL_SUCCESS;
    case SQL_ATTR_AUTO_IPD:
    case SQL_ATTR_CONNECTION_DEAD:
      return qs_post(dbc->error, "HY092", "Invalid attribute/option identifier");
    default:
      return qs_post(dbc->error, "HYC00", "Optional feature not implemented");
  }
}

/* Gathers most answers in a 32-bit value that is written at the end. The window handle and the
   catalog name have other sizes, so these cases write their output themselves and return early. */
SQLRETURN qs_SQLGetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                               SQLINTEGER length, SQLINTEGER *out_length) {
  if (!valid(handle, QS_DBC)) return SQL_INVALID_HANDLE;
  qs_dbc *dbc = handle;
  SetupErrorHeader(dbc->error, 0);
  SQLUINTEGER answer;
  switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT:
      answer = dbc->autocommit;
      break;
    case SQL_ATTR_LOGIN_TIMEOUT:
      answer = (SQLUINTEGER)dbc->login_timeout;
      break;
    case SQL_ATTR_CONNECTION_TIMEOUT:
      answer = dbc->connection_timeout;
      break;
    case SQL_ATTR_CONNECTION_DEAD:
      /* Answers from the driver's own flag and does not ask the back end, so a session lost on the
         server side still counts as alive until disconnect clears the flag. */
      answer = dbc->connected ? SQL_CD_FALSE : SQL_CD_TRUE;
      break;
    case SQL_ATTR_ACCESS_MODE:
      answer = dbc->access_mode;
      break;
    case SQL_ATTR_TXN_ISOLATION: {
      SQLUINTEGER offered = 0;
      answer = dbc->bconn != NULL ? dbc->backend->isolation(dbc->bconn, &offered) : 0;
      break;
    }
    case SQL_ATTR_ASYNC_ENABLE:
      answer = SQL_ASYNC_ENABLE_OFF;
      break;
    case SQL_ATTR_AUTO_IPD:
      answer = SQL_FALSE;
      break;
    case SQL_ATTR_METADATA_ID:
      answer = dbc->metadata_id;
      break;
    case SQL_ATTR_QUIET_MODE: {
      /* Stored as SQLLEN, which is 8 bytes on 64-bit platforms; sending it through the 32-bit
         answer would cut the handle. */
      SQLLEN q = dbc->quiet_mode;
      if (value) memcpy(value, &q, sizeof q);
      if (out_length) *out_length = sizeof q;
      return SQL_SUCCESS;
    }
    case SQL_ATTR_CURRENT_CATALOG: {
      int16_t n = 0;
      /* Truncation is reported only when there was a buffer. A null value pointer is a request for
         the length alone and succeeds without a warning. */
      int cut = copy_str_buffer(value, length, &n,
                                dbc->conn.database_name ? dbc->conn.database_name : "");
      if (out_length) *out_length = n;
      if (cut == QN_TRUNCATED && value != NULL) {
        PostError(dbc->error, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", "01004",
                  "String data, right truncated");
        return SQL_SUCCESS_WITH_INFO;
      }
      return SQL_SUCCESS;
    }
    default:
      return qs_post(dbc->error, "HY092", "Invalid attribute/option identifier");
  }
  if (value) memcpy(value, &answer, sizeof answer);
  if (out_length) *out_length = sizeof answer;
  return SQL_SUCCESS;
}

/* Picks the error header by type and handle first, since the checks after it need one to post on.
   A wrong handle gives SQL_INVALID_HANDLE and a type other than environment or connection gives
   SQL_ERROR, both without a record. */
SQLRETURN qs_SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
  ErrorHeader *error;
  if (type == SQL_HANDLE_ENV && valid(handle, QS_ENV))
    error = ((qs_env *)handle)->error;
  else if (type == SQL_HANDLE_DBC && valid(handle, QS_DBC))
    error = ((qs_dbc *)handle)->error;
  else if (type == SQL_HANDLE_ENV || type == SQL_HANDLE_DBC)
    return SQL_INVALID_HANDLE;
  else
    return SQL_ERROR;
  SetupErrorHeader(error, 0);
  if (completion != SQL_COMMIT && completion != SQL_ROLLBACK)
    return qs_post(error, "HY012", "Invalid transaction operation code");
  if (type == SQL_HANDLE_DBC && !((qs_dbc *)handle)->connected)
    return qs_post(error, "08003", "Connection does not exist");
  /* Each connection of an environment ends its own work. */
  if (type == SQL_HANDLE_DBC && ((qs_dbc *)handle)->bconn != NULL) {
    qs_dbc *dbc = handle;
    /* The back end receives 1 for commit and 0 for rollback, and posts its failures on the
       connection's header. A connection without a back-end session has no work to end and
       succeeds. */
    return dbc->backend->end_transaction(dbc->bconn, completion == SQL_COMMIT, error);
  }
  return SQL_SUCCESS;
}

/* ---- diagnostics ------------------------------------------------------ */

static ErrorHeader *header_of(SQLSMALLINT type, SQLHANDLE handle) {
  /* Finds the error header in which a handle's records are kept. Unlike the locks, headers are not
     shared: statements and descriptors have their own. */
  switch (type) {
    case SQL_HANDLE_ENV:
      return valid(handle, QS_ENV) ? ((qs_env *)handle)->error : NULL;
    case SQL_HANDLE_DBC:
      return valid(handle, QS_DBC) ? ((qs_dbc *)handle)->error : NULL;
    case SQL_HANDLE_STMT:
      return valid(handle, QS_STMT) ? ((qs_stmt *)handle)->error : NULL;
    case SQL_HANDLE_DESC:
      return valid(handle, QS_DESC) ? ((qs_desc *)handle)->error : NULL;
    default:
      return NULL;
  }
}

ErrorHeader *qs_error_of(SQLSMALLINT type, SQLHANDLE handle) { return header_of(type, handle); }

/* Does not call SetupErrorHeader as the other entry functions do, because that would prepare the
   header for a new call while its records are still to be read. A failure of this function itself
   posts no record for the same reason. */
SQLRETURN qs_SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                           SQLCHAR *sqlstate, SQLINTEGER *native, SQLCHAR *message,
                           SQLSMALLINT buffer_length, SQLSMALLINT *text_length) {
  ErrorHeader *h = header_of(type, handle);
  if (h == NULL) return SQL_INVALID_HANDLE;
  /* A separate variable of the library's exact integer type, as SQLINTEGER need not be the same
     type. It starts at zero, so the application gets a defined native code even when GetDiagRec
     finds no record. */
  int32_t native32 = 0;
  SQLRETURN rc = GetDiagRec(h, record, sqlstate, &native32, message, buffer_length, text_length);
  if (native) *native = native32;
  return rc;
}

/* Passes the handle type on to the library in addition to the header. As in qs_SQLGetDiagRec, the
   header is left as it is. */
SQLRETURN qs_SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                             SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT buffer_length,
                             SQLSMALLINT *string_length) {
  ErrorHeader *h = header_of(type, handle);
  if (h == NULL) return SQL_INVALID_HANDLE;
  return GetDiagField(type, h, record, identifier, value, buffer_length, string_length);
}

/* ---- driver information ----------------------------------------------- */

typedef struct fn_bit {
  /* The name as the function catalogue knows it, which may differ from the name in the ODBC
     constant: DATABASE stands for SQL_FN_SYS_DBNAME and USER for SQL_FN_SYS_USERNAME. */
  const char *name;
  SQLUINTEGER bit;
} fn_bit;

/* Every function of an ODBC bitmask whose name the catalogue holds. */
/* The outer joins a connection's statements may use: the back end's (none
 * on the evaluator: it has no tables to join). */
static SQLUINTEGER outer_joins(qs_dbc *dbc) {
  /* outer_joins is optional in a back end, and its absence counts as no support. The result is a
     mask of SQL_OJ_ bits, used whole for SQL_OJ_CAPABILITIES and tested for the left join alone
     for SQL_OUTER_JOINS. */
  if (dbc->bconn == NULL || dbc->backend->outer_joins == NULL) return 0;
  return dbc->backend->outer_joins(dbc->bconn);
}

/* Asks the catalogue for each name and sets the bit unless the answer is -99, its value for an
   unknown name. The reported functions thus follow the catalogue: a function added there shows up
   as soon as its name is in the table. sql92_form selects which form of the name is looked up. */
static SQLUINTEGER mask_from_catalogue(const fn_bit *bits, size_t n, int sql92_form) {
  SQLUINTEGER mask = 0;
  for (size_t i = 0; i < n; i++)
    if (sql92_get_function_id(bits[i].name, sql92_form) != -99) mask |= bits[i].bit;
  return mask;
}

/* Works on true arrays only; applied to a pointer parameter it would give a wrong count, which is
   why mask_from_catalogue receives the count as an argument. */
#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* LOCATE stands twice because ODBC has one bit for the form with a start position and one for the
   form without. A single catalogue entry turns on both. */
static const fn_bit string_bits[] = {{"ASCII", SQL_FN_STR_ASCII},
                                     {"BIT_LENGTH", SQL_FN_STR_BIT_LENGTH},
                                     {"CHAR", SQL_FN_STR_CHAR},
                                     {"CHAR_LENGTH", SQL_FN_STR_CHAR_LENGTH},
                                     {"CHARACTER_LENGTH", SQL_FN_STR_CHARACTER_LENGTH},
                                     {"CONCAT", SQL_FN_STR_CONCAT},
                                     {"DIFFERENCE", SQL_FN_STR_DIFFERENCE},
                                     {"INSERT", SQL_FN_STR_INSERT},
                                     {"LCASE", SQL_FN_STR_LCASE},
                                     {"LEFT", SQL_FN_STR_LEFT},
                                     {"LENGTH", SQL_FN_STR_LENGTH},
                                     {"LOCATE", SQL_FN_STR_LOCATE},
                                     {"LOCATE", SQL_FN_STR_LOCATE_2},
                                     {"LTRIM", SQL_FN_STR_LTRIM},
                                     {"OCTET_LENGTH", SQL_FN_STR_OCTET_LENGTH},
                                     {"POSITION", SQL_FN_STR_POSITION},
                                     {"REPEAT", SQL_FN_STR_REPEAT},
                                     {"REPLACE", SQL_FN_STR_REPLACE},
                                     {"RIGHT", SQL_FN_STR_RIGHT},
                                     {"RTRIM", SQL_FN_STR_RTRIM},
                                     {"SOUNDEX", SQL_FN_STR_SOUNDEX},
                                     {"SPACE", SQL_FN_STR_SPACE},
                                     {"SUBSTRING", SQL_FN_STR_SUBSTRING},
                                     {"UCASE", SQL_FN_STR_UCASE}};
static const fn_bit numeric_bits[] = {
    {"ABS", SQL_FN_NUM_ABS},         {"ACOS", SQL_FN_NUM_ACOS},
    {"ASIN", SQL_FN_NUM_ASIN},       {"ATAN", SQL_FN_NUM_ATAN},
    {"ATAN2", SQL_FN_NUM_ATAN2},     {"CEILING", SQL_FN_NUM_CEILING},
    {"COS", SQL_FN_NUM_COS},         {"COT", SQL_FN_NUM_COT},
    {"DEGREES", SQL_FN_NUM_DEGREES}, {"EXP", SQL_FN_NUM_EXP},
    {"FLOOR", SQL_FN_NUM_FLOOR},     {"LOG", SQL_FN_NUM_LOG},
    {"LOG10", SQL_FN_NUM_LOG10},     {"MOD", SQL_FN_NUM_MOD},
    {"PI", SQL_FN_NUM_PI},           {"POWER", SQL_FN_NUM_POWER},
    {"RADIANS", SQL_FN_NUM_RADIANS}, {"RAND", SQL_FN_NUM_RAND},
    {"ROUND", SQL_FN_NUM_ROUND},     {"SIGN", SQL_FN_NUM_SIGN},
    {"SIN", SQL_FN_NUM_SIN},         {"SQRT", SQL_FN_NUM_SQRT},
    {"TAN", SQL_FN_NUM_TAN},         {"TRUNCATE", SQL_FN_NUM_TRUNCATE}};
static const fn_bit timedate_bits[] = {{"CURDATE", SQL_FN_TD_CURDATE},
                                       {"CURRENT_DATE", SQL_FN_TD_CURRENT_DATE},
                                       {"CURRENT_TIME", SQL_FN_TD_CURRENT_TIME},
                                       {"CURRENT_TIMESTAMP", SQL_FN_TD_CURRENT_TIMESTAMP},
                                       {"CURTIME", SQL_FN_TD_CURTIME},
                                       {"DAYNAME", SQL_FN_TD_DAYNAME},
                                       {"DAYOFMONTH", SQL_FN_TD_DAYOFMONTH},
                                       {"DAYOFWEEK", SQL_FN_TD_DAYOFWEEK},
                                       {"DAYOFYEAR", SQL_FN_TD_DAYOFYEAR},
                                       {"EXTRACT", SQL_FN_TD_EXTRACT},
                                       {"HOUR", SQL_FN_TD_HOUR},
                                       {"MINUTE", SQL_FN_TD_MINUTE},
                                       {"MONTH", SQL_FN_TD_MONTH},
                                       {"MONTHNAME", SQL_FN_TD_MONTHNAME},
                                       {"NOW", SQL_FN_TD_NOW},
                                       {"QUARTER", SQL_FN_TD_QUARTER},
                                       {"SECOND", SQL_FN_TD_SECOND},
                                       {"TIMESTAMPADD", SQL_FN_TD_TIMESTAMPADD},
                                       {"TIMESTAMPDIFF", SQL_FN_TD_TIMESTAMPDIFF},
                                       {"WEEK", SQL_FN_TD_WEEK},
                                       {"YEAR", SQL_FN_TD_YEAR}};
static const fn_bit system_bits[] = {
    {"DATABASE", SQL_FN_SYS_DBNAME}, {"IFNULL", SQL_FN_SYS_IFNULL}, {"USER", SQL_FN_SYS_USERNAME}};
/* This table and the next are looked up with sql92_form set to 1, unlike the scalar function
   tables above, which use 0. */
static const fn_bit sql92_string_bits[] = {{"CONVERT", SQL_SSF_CONVERT},
                                           {"LOWER", SQL_SSF_LOWER},
                                           {"UPPER", SQL_SSF_UPPER},
                                           {"SUBSTRING", SQL_SSF_SUBSTRING}};
static const fn_bit sql92_numeric_bits[] = {{"BIT_LENGTH", SQL_SNVF_BIT_LENGTH},
                                            {"CHAR_LENGTH", SQL_SNVF_CHAR_LENGTH},
                                            {"CHARACTER_LENGTH", SQL_SNVF_CHARACTER_LENGTH},
                                            {"OCTET_LENGTH", SQL_SNVF_OCTET_LENGTH},
                                            {"POSITION", SQL_SNVF_POSITION}};

/* The common end of the text answers: copies the text into the application's buffer and reports
   the length. With a null buffer the call serves to ask for the length, so a cut is not reported
   then. */
static SQLRETURN info_text(qs_dbc *dbc, const char *text, SQLPOINTER value, SQLSMALLINT size,
                           SQLSMALLINT *length) {
  int16_t n = 0;
  int cut = copy_str_buffer(value, size, &n, text);
  if (length) *length = n;
  if (cut == QN_TRUNCATED && value != NULL) {
    PostError(dbc->error, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", "01004",
              "String data, right truncated");
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

/* Text answers leave through info_text at once. Numeric answers only fill a variable and break to
   the common end, which writes 16 or 32 bits according to is16. A new 16-bit case must set both
   u16 and is16, or the uninitialised u32 would be written. Some answers depend on the back end and
   differ before and after connecting. */
SQLRETURN qs_SQLGetInfo(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                        SQLSMALLINT *length) {
  if (!valid(handle, QS_DBC)) return SQL_INVALID_HANDLE;
  qs_dbc *dbc = handle;
  SetupErrorHeader(dbc->error, 0);
  SQLUINTEGER u32;
  SQLUSMALLINT u16;
  int is16 = 0;
  /* Belongs to the function and not to a case, because the back end may write its text here and
     return a pointer to it; info_text copies it out before the function returns. */
  char version[32];
  switch (type) {
    case SQL_DRIVER_NAME:
      return info_text(dbc, QS_DRIVER_NAME, value, size, length);
    case SQL_DRIVER_VER:
      return info_text(dbc, QS_DRIVER_VERSION, value, size, length);
    case SQL_DRIVER_ODBC_VER:
      return info_text(dbc, "03.00", value, size, length);
    case SQL_ODBC_VER:
      return info_text(dbc, "03.00", value, size, length);
    case SQL_DBMS_NAME:
    case SQL_DBMS_VER:
    case SQL_SCHEMA_TERM: {
      /* The engine's name, version and word for a schema when its back end
       * tells them; the driver's own otherwise. */
      const qn_backend *b = dbc->backend;
      /* The three tests guard an optional function and a live session. A NULL answer, whether from
         them or from the back end for this particular type, leads to the driver's own values
         below. */
      const char *engine = b != NULL && b->info_text != NULL && dbc->bconn != NULL
                               ? b->info_text(dbc->bconn, type, version, sizeof version)
                               : NULL;
      if (engine != NULL) return info_text(dbc, engine, value, size, length);
      if (type == SQL_SCHEMA_TERM) return info_text(dbc, "", value, size, length);
      if (type == SQL_DBMS_NAME) return info_text(dbc, "QnODBC", value, size, length);
      snprintf(version, sizeof version, "%s", qn_version());
      return info_text(dbc, version, value, size, length);
    }
    case SQL_DATA_SOURCE_NAME:
      /* Empty when the application connected without a data source or with the name DEFAULT. */
      return info_text(dbc, dbc->dsn, value, size, length);
    case SQL_SERVER_NAME:
      return info_text(dbc, "", value, size, length);
    case SQL_DATABASE_NAME:
      return info_text(dbc, dbc->conn.database_name ? dbc->conn.database_name : "", value, size,
                       length);
    case SQL_USER_NAME: {
      /* finish_connect has already merged the data source's UID into the string, so one lookup
         covers both origins. */
      const char *uid = get_attribute_value(&dbc->conn.connect_attributes, "UID");
      return info_text(dbc, uid ? uid : "", value, size, length);
    }
    case SQL_IDENTIFIER_QUOTE_CHAR:
      return info_text(dbc, "\"", value, size, length);
    case SQL_SEARCH_PATTERN_ESCAPE:
      return info_text(dbc, "\\", value, size, length);
    case SQL_CATALOG_NAME_SEPARATOR:
      return info_text(dbc, ".", value, size, length);
    case SQL_CATALOG_TERM:
      return info_text(dbc, "", value, size, length);
    case SQL_TABLE_TERM:
      return info_text(dbc, "table", value, size, length);
    case SQL_PROCEDURE_TERM:
      return info_text(dbc, "", value, size, length);
    case SQL_DATA_SOURCE_READ_ONLY:
      /* A back end without tables (no catalog: the evaluator) stores
       * nothing; one with tables opened for writing does. */
      return info_text(dbc,
                       dbc->bconn != NULL && dbc->backend->catalog != NULL &&
                               dbc->access_mode != SQL_MODE_READ_ONLY
                           ? "N"
                           : "Y",
                       value, size, length);
    case SQL_ACCESSIBLE_TABLES:
      return info_text(dbc, "Y", value, size, length);
    case SQL_ACCESSIBLE_PROCEDURES:
      return info_text(dbc, "N", value, size, length);
    case SQL_PROCEDURES:
      return info_text(dbc, "N", value, size, length);
    case SQL_COLUMN_ALIAS:
      return info_text(dbc, "Y", value, size, length);
    case SQL_EXPRESSIONS_IN_ORDERBY:
      return info_text(dbc, "N", value, size, length);
    case SQL_MULT_RESULT_SETS:
      return info_text(dbc, "N", value, size, length);
    case SQL_MULTIPLE_ACTIVE_TXN:
      return info_text(dbc, "Y", value, size, length);
    case SQL_NEED_LONG_DATA_LEN:
      return info_text(dbc, "N", value, size, length);
    case SQL_ORDER_BY_COLUMNS_IN_SELECT:
      return info_text(dbc, "N", value, size, length);
    case SQL_OUTER_JOINS:
      return info_text(dbc, outer_joins(dbc) & SQL_OJ_LEFT ? "Y" : "N", value, size, length);
    case SQL_ROW_UPDATES:
      return info_text(dbc, "N", value, size, length);
    case SQL_LIKE_ESCAPE_CLAUSE:
      return info_text(dbc, "N", value, size, length);
    case SQL_DESCRIBE_PARAMETER:
      return info_text(dbc, "Y", value, size, length);
    case SQL_INTEGRITY:
      return info_text(dbc, "N", value, size, length);
    case SQL_SPECIAL_CHARACTERS:
      return info_text(dbc, "", value, size, length);
    case SQL_KEYWORDS:
      return info_text(dbc, "", value, size, length);
    case SQL_STRING_FUNCTIONS:
      u32 = mask_from_catalogue(string_bits, COUNT(string_bits), 0);
      break;
    case SQL_NUMERIC_FUNCTIONS:
      u32 = mask_from_catalogue(numeric_bits, COUNT(numeric_bits), 0);
      break;
    case SQL_TIMEDATE_FUNCTIONS:
      u32 = mask_from_catalogue(timedate_bits, COUNT(timedate_bits), 0);
      break;
    case SQL_SYSTEM_FUNCTIONS:
      u32 = mask_from_catalogue(system_bits, COUNT(system_bits), 0);
      break;
    case SQL_SQL92_STRING_FUNCTIONS:
      u32 = mask_from_catalogue(sql92_string_bits, COUNT(sql92_string_bits), 1);
      break;
    case SQL_SQL92_NUMERIC_VALUE_FUNCTIONS:
      /* EXTRACT is added directly and does not depend on the catalogue, in contrast to the names
         in the table. */
      u32 =
          mask_from_catalogue(sql92_numeric_bits, COUNT(sql92_numeric_bits), 1) | SQL_SNVF_EXTRACT;
      break;
    case SQL_SQL92_DATETIME_FUNCTIONS:
      u32 = SQL_SDF_CURRENT_DATE | SQL_SDF_CURRENT_TIME | SQL_SDF_CURRENT_TIMESTAMP;
      break;
    case SQL_TIMEDATE_ADD_INTERVALS:
    case SQL_TIMEDATE_DIFF_INTERVALS:
      u32 = SQL_FN_TSI_FRAC_SECOND | SQL_FN_TSI_SECOND | SQL_FN_TSI_MINUTE | SQL_FN_TSI_HOUR |
            SQL_FN_TSI_DAY | SQL_FN_TSI_WEEK | SQL_FN_TSI_MONTH | SQL_FN_TSI_QUARTER |
            SQL_FN_TSI_YEAR;
      break;
    case SQL_CONVERT_FUNCTIONS:
      u32 = 0;
      break;
    case SQL_GETDATA_EXTENSIONS:
      u32 = SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND;
      break;
    case SQL_SCROLL_OPTIONS:
      u32 = SQL_SO_FORWARD_ONLY;
      break;
    case SQL_ASYNC_MODE:
      u32 = SQL_AM_NONE;
      break;
    case SQL_ODBC_INTERFACE_CONFORMANCE:
      u32 = SQL_OIC_CORE;
      break;
    case SQL_SQL_CONFORMANCE:
      u32 = SQL_SC_SQL92_ENTRY;
      break;
    case SQL_DATETIME_LITERALS:
      u32 = SQL_DL_SQL92_DATE | SQL_DL_SQL92_TIME | SQL_DL_SQL92_TIMESTAMP |
            SQL_DL_SQL92_INTERVAL_YEAR | SQL_DL_SQL92_INTERVAL_MONTH | SQL_DL_SQL92_INTERVAL_DAY |
            SQL_DL_SQL92_INTERVAL_HOUR | SQL_DL_SQL92_INTERVAL_MINUTE |
            SQL_DL_SQL92_INTERVAL_SECOND | SQL_DL_SQL92_INTERVAL_YEAR_TO_MONTH |
            SQL_DL_SQL92_INTERVAL_DAY_TO_HOUR | SQL_DL_SQL92_INTERVAL_DAY_TO_MINUTE |
            SQL_DL_SQL92_INTERVAL_DAY_TO_SECOND | SQL_DL_SQL92_INTERVAL_HOUR_TO_MINUTE |
            SQL_DL_SQL92_INTERVAL_HOUR_TO_SECOND | SQL_DL_SQL92_INTERVAL_MINUTE_TO_SECOND;
      break;
    case SQL_TXN_ISOLATION_OPTION:
    case SQL_DEFAULT_TXN_ISOLATION: {
      SQLUINTEGER offered = 0;
      /* The one call serves both information types: the mask of levels for the option, the current
         level for the default. Without a session both are zero. */
      SQLUINTEGER level = dbc->bconn != NULL ? dbc->backend->isolation(dbc->bconn, &offered) : 0;
      u32 = type == SQL_DEFAULT_TXN_ISOLATION ? level : offered;
      break;
    }
    case SQL_BOOKMARK_PERSISTENCE:
      u32 = 0;
      break;
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
    case SQL_STATIC_CURSOR_ATTRIBUTES2:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES2:
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
    case SQL_KEYSET_CURSOR_ATTRIBUTES2:
      u32 = 0;
      break;
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
      u32 = SQL_CA1_NEXT;
      break;
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2:
      u32 = SQL_CA2_READ_ONLY_CONCURRENCY;
      break;
    case SQL_MAX_CURSOR_NAME_LEN:
      u16 = 128;
      is16 = 1;
      break;
    case SQL_MAX_COLUMN_NAME_LEN:
      /* The driver's own limit, shared with SQL_MAX_IDENTIFIER_LEN below, so that the two answers
         agree when the constant changes. */
      u16 = QS_MAX_COLUMN_NAME;
      is16 = 1;
      break;
    case SQL_MAX_IDENTIFIER_LEN:
      u16 = QS_MAX_COLUMN_NAME;
      is16 = 1;
      break;
    case SQL_MAX_TABLE_NAME_LEN:
    case SQL_MAX_SCHEMA_NAME_LEN:
    case SQL_MAX_CATALOG_NAME_LEN:
    case SQL_MAX_PROCEDURE_NAME_LEN:
      u16 = 128;
      is16 = 1;
      break;
    case SQL_MAX_CONCURRENT_ACTIVITIES:
    case SQL_MAX_DRIVER_CONNECTIONS:
    case SQL_MAX_COLUMNS_IN_SELECT:
    case SQL_MAX_COLUMNS_IN_GROUP_BY:
    case SQL_MAX_COLUMNS_IN_ORDER_BY:
    case SQL_MAX_COLUMNS_IN_TABLE:
    case SQL_MAX_TABLES_IN_SELECT:
      /* For these limits zero means, in ODBC, that there is no fixed limit or that it is not
         known. */
      u16 = 0;
      is16 = 1;
      break;
    case SQL_TXN_CAPABLE: {
      /* Transactions where the back end offers an isolation level (the
       * evaluator, which stores nothing, offers none). */
      SQLUINTEGER offered = 0;
      /* Called just for the mask; the current level it returns is of no interest here. Without a
         session the mask stays zero and the answer is SQL_TC_NONE. */
      if (dbc->bconn != NULL) dbc->backend->isolation(dbc->bconn, &offered);
      u16 = offered != 0 ? SQL_TC_ALL : SQL_TC_NONE;
      is16 = 1;
      break;
    }
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
      u16 = SQL_CB_PRESERVE;
      is16 = 1;
      break;
    case SQL_CONCAT_NULL_BEHAVIOR:
      u16 = SQL_CB_NULL;
      is16 = 1;
      break;
    case SQL_NULL_COLLATION:
      u16 = SQL_NC_LOW;
      is16 = 1;
      break;
    case SQL_IDENTIFIER_CASE:
      u16 = SQL_IC_UPPER;
      is16 = 1;
      break;
    case SQL_QUOTED_IDENTIFIER_CASE:
      u16 = SQL_IC_SENSITIVE;
      is16 = 1;
      break;
    case SQL_CORRELATION_NAME:
      u16 = SQL_CN_NONE;
      is16 = 1;
      break;
    case SQL_NON_NULLABLE_COLUMNS:
      u16 = SQL_NNC_NULL;
      is16 = 1;
      break;
    case SQL_GROUP_BY:
      u16 = SQL_GB_NOT_SUPPORTED;
      is16 = 1;
      break;
    case SQL_FILE_USAGE:
      u16 = SQL_FILE_NOT_SUPPORTED;
      is16 = 1;
      break;
    case SQL_ODBC_API_CONFORMANCE:
      u16 = SQL_OAC_LEVEL1;
      is16 = 1;
      break;
    case SQL_ODBC_SQL_CONFORMANCE:
      u16 = SQL_OSC_MINIMUM;
      is16 = 1;
      break;
    case SQL_CATALOG_LOCATION:
      u16 = 0;
      is16 = 1;
      break;
    case SQL_CATALOG_USAGE:
    case SQL_SCHEMA_USAGE:
    case SQL_SUBQUERIES:
    case SQL_UNION:
    case SQL_ALTER_TABLE:
    case SQL_POS_OPERATIONS:
    case SQL_POSITIONED_STATEMENTS:
    case SQL_LOCK_TYPES:
    case SQL_STATIC_SENSITIVITY:
    case SQL_PARAM_ARRAY_ROW_COUNTS:
      /* One row count for the whole array. */
      u32 = SQL_PARC_NO_BATCH;
      break;
    case SQL_PARAM_ARRAY_SELECTS:
      /* One result holding the rows of every parameter set. */
      u32 = SQL_PAS_NO_BATCH;
      break;
    case SQL_OJ_CAPABILITIES:
      u32 = outer_joins(dbc);
      break;
    case SQL_BATCH_SUPPORT:
    case SQL_BATCH_ROW_COUNT:
    case SQL_MAX_ROW_SIZE:
    case SQL_MAX_STATEMENT_LEN:
    case SQL_MAX_CHAR_LITERAL_LEN:
    case SQL_MAX_BINARY_LITERAL_LEN:
    case SQL_MAX_INDEX_SIZE:
    case SQL_CONVERT_CHAR:
    case SQL_CONVERT_INTEGER:
    case SQL_CONVERT_VARCHAR:
    case SQL_CONVERT_NUMERIC:
    case SQL_CONVERT_DOUBLE:
    case SQL_AGGREGATE_FUNCTIONS:
    case SQL_SQL92_PREDICATES:
    case SQL_SQL92_RELATIONAL_JOIN_OPERATORS:
    case SQL_SQL92_VALUE_EXPRESSIONS:
    case SQL_CURSOR_SENSITIVITY:
      /* Zero has two meanings in this group: for a size it says that no limit is stated, and for a
         bitmask that none of its features is claimed. */
      u32 = 0;
      break;
    case SQL_MAX_ASYNC_CONCURRENT_STATEMENTS:
      u32 = 0;
      break;
    default:
      return qs_post(dbc->error, "HY096", "Information type out of range");
  }
  /* The two widths must not be mixed: ODBC fixes the size per information type, and four bytes
     written to an application's 16-bit variable would overwrite what lies behind it. memcpy also
     avoids any demand on the alignment of the buffer. Either pointer may be null. */
  if (is16) {
    if (value) memcpy(value, &u16, sizeof u16);
    if (length) *length = sizeof u16;
  } else {
    if (value) memcpy(value, &u32, sizeof u32);
    if (length) *length = sizeof u32;
  }
  return SQL_SUCCESS;
}

/* The one source for the three forms of qs_SQLGetFunctions. A driver manager may rely on these
   answers to decide what it can call, so a new entry function has to be added here to be reported.
   The order has no meaning, as the table is scanned from end to end. */
static const SQLUSMALLINT supported[] = {SQL_API_SQLALLOCHANDLE,
                                         SQL_API_SQLFREEHANDLE,
                                         SQL_API_SQLSETENVATTR,
                                         SQL_API_SQLGETENVATTR,
                                         SQL_API_SQLCONNECT,
                                         SQL_API_SQLDRIVERCONNECT,
                                         SQL_API_SQLDISCONNECT,
                                         SQL_API_SQLGETINFO,
                                         SQL_API_SQLGETFUNCTIONS,
                                         SQL_API_SQLEXECDIRECT,
                                         SQL_API_SQLPREPARE,
                                         SQL_API_SQLEXECUTE,
                                         SQL_API_SQLBINDPARAMETER,
                                         SQL_API_SQLNUMPARAMS,
                                         SQL_API_SQLNUMRESULTCOLS,
                                         SQL_API_SQLDESCRIBECOL,
                                         SQL_API_SQLCOLATTRIBUTE,
                                         SQL_API_SQLBINDCOL,
                                         SQL_API_SQLFETCH,
                                         SQL_API_SQLGETDATA,
                                         SQL_API_SQLROWCOUNT,
                                         SQL_API_SQLMORERESULTS,
                                         SQL_API_SQLCLOSECURSOR,
                                         SQL_API_SQLFREESTMT,
                                         SQL_API_SQLGETDIAGREC,
                                         SQL_API_SQLGETDIAGFIELD,
                                         SQL_API_SQLNATIVESQL,
                                         SQL_API_SQLSETCURSORNAME,
                                         SQL_API_SQLGETCURSORNAME,
                                         SQL_API_SQLSETSTMTATTR,
                                         SQL_API_SQLGETSTMTATTR,
                                         SQL_API_SQLCANCEL,
                                         SQL_API_SQLGETTYPEINFO,
                                         SQL_API_SQLTABLES,
                                         SQL_API_SQLCOLUMNS,
                                         SQL_API_SQLSTATISTICS,
                                         SQL_API_SQLSPECIALCOLUMNS,
                                         SQL_API_SQLPRIMARYKEYS,
                                         SQL_API_SQLFOREIGNKEYS,
                                         SQL_API_SQLPROCEDURES,
                                         SQL_API_SQLPROCEDURECOLUMNS,
                                         SQL_API_SQLSETCONNECTATTR,
                                         SQL_API_SQLGETCONNECTATTR,
                                         SQL_API_SQLENDTRAN,
                                         SQL_API_SQLFETCHSCROLL,
                                         SQL_API_SQLPARAMDATA,
                                         SQL_API_SQLPUTDATA,
                                         SQL_API_SQLDESCRIBEPARAM,
                                         SQL_API_SQLGETDESCFIELD,
                                         SQL_API_SQLSETDESCFIELD,
                                         SQL_API_SQLGETDESCREC,
                                         SQL_API_SQLSETDESCREC,
                                         SQL_API_SQLCOPYDESC,
                                         SQL_API_SQLTABLEPRIVILEGES,
                                         SQL_API_SQLCOLUMNPRIVILEGES,
                                         SQL_API_SQLEXTENDEDFETCH};

/* Answers in three shapes: a bitmap of the ODBC 3 functions, an array of 100 flags for the older
   ones, or one flag for a single function. The application must supply a buffer of the matching
   size, as nothing here can check it. */
SQLRETURN qs_SQLGetFunctions(SQLHDBC handle, SQLUSMALLINT function, SQLUSMALLINT *out) {
  if (!valid(handle, QS_DBC)) return SQL_INVALID_HANDLE;
  qs_dbc *dbc = handle;
  SetupErrorHeader(dbc->error, 0);
  if (out == NULL) return qs_post(dbc->error, "HY009", "Invalid use of null pointer");
  if (function == SQL_API_ODBC3_ALL_FUNCTIONS) {
    memset(out, 0, sizeof(SQLUSMALLINT) * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE);
    /* Sixteen functions share one element: the upper bits of the number choose the element and the
       lower four the bit. SQL_API_SQLALLOCHANDLE, which is 1001, sets bit 9 of element 62, since
       62 * 16 + 9 = 1001. */
    for (size_t i = 0; i < COUNT(supported); i++)
      out[supported[i] >> 4] |= (SQLUSMALLINT)(1u << (supported[i] & 0xF));
    return SQL_SUCCESS;
  }
  if (function == SQL_API_ALL_FUNCTIONS) {
    memset(out, 0, sizeof(SQLUSMALLINT) * 100);
    /* The older form is indexed directly by function number and ends at 99. Functions with higher
       numbers, such as SQL_API_SQLALLOCHANDLE, are skipped, as they would be written beyond the
       array. */
    for (size_t i = 0; i < COUNT(supported); i++)
      if (supported[i] < 100) out[supported[i]] = SQL_TRUE;
    return SQL_SUCCESS;
  }
  *out = SQL_FALSE;
  /* A number that is not in the table, known to ODBC or not, leaves the answer at SQL_FALSE and is
     no error. */
  for (size_t i = 0; i < COUNT(supported); i++)
    if (supported[i] == function) *out = SQL_TRUE;
  return SQL_SUCCESS;
}
