/*
 * The driver's exported ODBC entry points. Each hands its arguments to the
 * implementation in handles.c or statement.c and, when the connection's data
 * source names a "Trace" file, writes one trace entry with the call's
 * arguments and its return code in the trace log's directive language
 * (pointers as %p, integers as %I, the return code as %e).
 *
 * ODBC lets threads share environments and connections, and the driver
 * manager serializes nothing unless told to, so every call holds the lock of
 * the handle it changes for its whole length: a connection's lock covers the
 * connection and all its statements (they share its memory handle, profile,
 * cursor names and trace), an environment's covers its list of connections.
 * Allocating or freeing a handle holds its parent's lock. SQLCancel alone
 * does not wait (see there).
 */
#include <stdlib.h>
#include <string.h>

#include "driver.h"

/* A macro and not a function because __LINE__ has to expand where the entry point writes its
   trace, so each entry carries the line of its own call. The file name is fixed text, so renaming
   the file means editing it here. The format string comes first in the variable part, and its
   directives must match the arguments that follow in number and type. Use it only while the
   handle's lock is held, because statements of one connection share the trace. */
#define qs_trace(dbc, ...) qs_trace_at(dbc, "entry.c", __LINE__, __VA_ARGS__)

/* Gives the length argument that goes with a %S directive. The caller's length counts the original
   text, but what is printed is the copy made by qs_trace_escape, so the count is taken anew from
   that copy: if length is 10 and shown holds "SELECT 1", the result is 8. A length of 0 is
   measured the same way. */
int qs_trace_length(const char *shown, SQLINTEGER length) {
  /* The NULL test has to come before strlen. A caller that passed SQL_NTS gets SQL_NTS back, so
     the entry shows a null-terminated argument as such and not as a count the application never
     gave. */
  if (shown == NULL || length == SQL_NTS) return SQL_NTS;
  size_t n = strlen(shown);
  /* Counts up to 32767 are returned as they are, which also keeps the cast to int within range.
     From 32768 on, SQL_NTS is returned, so the text is then delimited by its terminator and no
     longer by a count. */
  return n > INT16_MAX ? SQL_NTS : (int)n;
}

/* Here type is the kind of handle to create and input is its parent, so the lock is chosen one
   level up: the environment's for a new connection, the connection's for a new statement. For the
   other types no lock is taken and lock stays NULL. */
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output) {
  qs_dbc *dbc = qs_trace_target(type, input);
  /* A new handle joins its parent's list of children: the parent's lock. */
  qs_lock *lock = type == SQL_HANDLE_DBC    ? qs_enter(SQL_HANDLE_ENV, input)
                  : type == SQL_HANDLE_STMT ? qs_enter(SQL_HANDLE_DBC, input)
                                            : NULL;
  /* The parent's lock is already held at this point, so two threads allocating under the same
     parent cannot change its list of children at once. */
  SQLRETURN rc = qs_SQLAllocHandle(type, input, output);
  qs_trace(dbc, "SQLAllocHandle(%I, %p, %p) returns %e", (int)type, (void *)input, (void *)output,
           (int)rc);
  /* lock is NULL when an environment was allocated, so qs_leave has to accept NULL. */
  qs_leave(lock);
  return rc;
}

/* Frees a handle under a lock that outlives it. A connection is freed under its environment's lock
   and a statement under its connection's, so the lock can still be released once the handle is
   gone. Other handle types pass through without a lock here. */
SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  qs_dbc *dbc = qs_trace_target(type, handle);
  /* A handle leaves its parent's list of children: the parent's lock (a
   * statement's parent is its connection, whose lock it shares). */
  qs_lock *lock = type == SQL_HANDLE_DBC ? qs_enter_parent(handle) : NULL;
  /* Done as a separate step because a statement needs no parent lookup: entering by the statement
     already yields the connection's lock. The two conditions exclude each other, so at most one
     lock is ever held. */
  if (type == SQL_HANDLE_STMT) lock = qs_enter(SQL_HANDLE_STMT, handle);
  /* Traced before the handle is gone. */
  qs_trace(dbc, "SQLFreeHandle(%I, %p)", (int)type, (void *)handle);
  /* The entry above has no "returns" part because the result is not known until here, and by then
     the handle may be gone. Moving the trace below this call to gain the return code would use a
     freed connection when type is SQL_HANDLE_DBC. */
  SQLRETURN rc = qs_SQLFreeHandle(type, handle);
  qs_leave(lock);
  return rc;
}

/* Unlike the connection calls, this one has no trace file to write to, since a trace is named by a
   connection's data source and an environment belongs to no single connection. */
SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value,
                                SQLINTEGER length) {
  /* Stays NULL for the whole call, so qs_trace_at has to cope with a NULL connection. The trace
     line is kept so that the function has the same shape as the others. */
  qs_dbc *dbc = NULL;
  qs_lock *lock = qs_enter(SQL_HANDLE_ENV, handle);
  SQLRETURN rc = qs_SQLSetEnvAttr(handle, attribute, value, length);
  qs_trace(dbc, "SQLSetEnvAttr(%p, %I, %p, %I) returns %e", (void *)handle, (int)attribute,
           (void *)value, (int)length, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value,
                                SQLINTEGER length, SQLINTEGER *out_length) {
  qs_dbc *dbc = NULL;
  qs_lock *lock = qs_enter(SQL_HANDLE_ENV, handle);
  /* Reading takes the lock as well, so a value cannot be changed by SQLSetEnvAttr on another
     thread while it is being copied out. */
  SQLRETURN rc = qs_SQLGetEnvAttr(handle, attribute, value, length, out_length);
  qs_trace(dbc, "SQLGetEnvAttr(%p, %I, %p, %I, %p) returns %e", (void *)handle, (int)attribute,
           (void *)value, (int)length, (void *)out_length, (int)rc);
  qs_leave(lock);
  return rc;
}

/* Connects first and traces afterwards, because the data source that names the trace file is
   itself chosen by this call. */
SQLRETURN SQL_API SQLConnect(SQLHDBC handle, SQLCHAR *dsn, SQLSMALLINT dsn_length, SQLCHAR *uid,
                             SQLSMALLINT uid_length, SQLCHAR *pwd, SQLSMALLINT pwd_length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_DBC, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_DBC, handle);
  SQLRETURN rc = qs_SQLConnect(handle, dsn, dsn_length, uid, uid_length, pwd, pwd_length);
  /* Makes a printable copy of the data source name, owned by this function. It must live until the
     trace line has been written and is released right after it. */
  char *shown = qs_trace_escape(dbc, dsn, dsn_length == SQL_NTS ? SQL_NTS : dsn_length);
  /* The escaped name is passed with SQL_NTS, since dsn_length describes the caller's buffer and
     not the copy. %S uses up two arguments, the text and its length. The user name and password
     are logged as addresses and lengths, so their characters do not enter the trace; keep them as
     %p when changing this line. */
  qs_trace(dbc, "SQLConnect(%p, %S, %p, %I, %p, %I) returns %e", (void *)handle, shown, SQL_NTS,
           (void *)uid, (int)uid_length, (void *)pwd, (int)pwd_length, (int)rc);
  free(shown);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC handle, SQLHWND window, SQLCHAR *in,
                                   SQLSMALLINT in_length, SQLCHAR *out, SQLSMALLINT out_size,
                                   SQLSMALLINT *out_length, SQLUSMALLINT completion) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_DBC, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_DBC, handle);
  SQLRETURN rc =
      qs_SQLDriverConnect(handle, window, in, in_length, out, out_size, out_length, completion);
  /* The connection string can hold a password, so it is logged as an address with its length and
     not through %S as SQLPrepare does with its text. The output buffer is treated alike, because
     the completed string can repeat the same keywords. */
  qs_trace(dbc, "SQLDriverConnect(%p, %p, %p, %I, %p, %I, %p, %I) returns %e", (void *)handle,
           (void *)window, (void *)in, (int)in_length, (void *)out, (int)out_size,
           (void *)out_length, (int)completion, (int)rc);
  qs_leave(lock);
  return rc;
}

/* Ends the session but leaves the connection handle allocated until SQLFreeHandle. That is why dbc
   and the lock can still be used after the implementation returns, and why this entry, unlike the
   one for freeing, can include the return code. */
SQLRETURN SQL_API SQLDisconnect(SQLHDBC handle) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_DBC, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_DBC, handle);
  SQLRETURN rc = qs_SQLDisconnect(handle);
  qs_trace(dbc, "SQLDisconnect(%p) returns %e", (void *)handle, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                    SQLINTEGER length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_DBC, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_DBC, handle);
  SQLRETURN rc = qs_SQLSetConnectAttr(handle, attribute, value, length);
  /* In ODBC the value is an integer or a pointer depending on the attribute, and it is logged as
     %p in both cases. Turning autocommit off, for example, passes 0 and therefore shows up as a
     null pointer. */
  qs_trace(dbc, "SQLSetConnectAttr(%p, %I, %p, %I) returns %e", (void *)handle, (int)attribute,
           (void *)value, (int)length, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                    SQLINTEGER length, SQLINTEGER *out_length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_DBC, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_DBC, handle);
  SQLRETURN rc = qs_SQLGetConnectAttr(handle, attribute, value, length, out_length);
  /* Both value and out_length are places the implementation writes to. The entry records their
     addresses, not what was stored there, so a trace shows that a value was asked for but not
     which one came back. */
  qs_trace(dbc, "SQLGetConnectAttr(%p, %I, %p, %I, %p) returns %e", (void *)handle, (int)attribute,
           (void *)value, (int)length, (void *)out_length, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
  qs_dbc *dbc = qs_trace_target(type, handle);
  /* The handle type decides the lock: with SQL_HANDLE_DBC it is the connection's, with
     SQL_HANDLE_ENV the environment's, which covers the list of its connections. */
  qs_lock *lock = qs_enter(type, handle);
  SQLRETURN rc = qs_SQLEndTran(type, handle, completion);
  qs_trace(dbc, "SQLEndTran(%I, %p, %I) returns %e", (int)type, (void *)handle, (int)completion,
           (int)rc);
  qs_leave(lock);
  return rc;
}

/* Serves several handle types, so type is passed on both to find the trace and to choose the lock.
   A statement's messages are collected in its error area while it runs, as the s->error arguments
   in engine.c show, so reading them has to wait until a running call on that connection has
   finished. */
SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                SQLCHAR *sqlstate, SQLINTEGER *native, SQLCHAR *message,
                                SQLSMALLINT buffer_length, SQLSMALLINT *text_length) {
  qs_dbc *dbc = qs_trace_target(type, handle);
  qs_lock *lock = qs_enter(type, handle);
  SQLRETURN rc =
      qs_SQLGetDiagRec(type, handle, record, sqlstate, native, message, buffer_length, text_length);
  qs_trace(dbc, "SQLGetDiagRec(%I, %p, %I, %p, %p, %p, %I, %p) returns %e", (int)type,
           (void *)handle, (int)record, (void *)sqlstate, (void *)native, (void *)message,
           (int)buffer_length, (void *)text_length, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                  SQLSMALLINT identifier, SQLPOINTER value,
                                  SQLSMALLINT buffer_length, SQLSMALLINT *string_length) {
  qs_dbc *dbc = qs_trace_target(type, handle);
  qs_lock *lock = qs_enter(type, handle);
  /* identifier selects which diagnostic field is wanted, and with it whether value receives text
     or a number. This layer does not interpret it: the buffer and its length go through unchanged. */
  SQLRETURN rc =
      qs_SQLGetDiagField(type, handle, record, identifier, value, buffer_length, string_length);
  qs_trace(dbc, "SQLGetDiagField(%I, %p, %I, %I, %p, %I, %p) returns %e", (int)type, (void *)handle,
           (int)record, (int)identifier, (void *)value, (int)buffer_length, (void *)string_length,
           (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                             SQLSMALLINT *length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_DBC, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_DBC, handle);
  SQLRETURN rc = qs_SQLGetInfo(handle, type, value, size, length);
  qs_trace(dbc, "SQLGetInfo(%p, %I, %p, %I, %p) returns %e", (void *)handle, (int)type,
           (void *)value, (int)size, (void *)length, (int)rc);
  qs_leave(lock);
  return rc;
}

/* How much is written to out depends on function: one flag for a single function, a whole array
   for the values that ask about all of them. The caller has to supply the matching space, since no
   size is passed. */
SQLRETURN SQL_API SQLGetFunctions(SQLHDBC handle, SQLUSMALLINT function, SQLUSMALLINT *out) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_DBC, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_DBC, handle);
  SQLRETURN rc = qs_SQLGetFunctions(handle, function, out);
  qs_trace(dbc, "SQLGetFunctions(%p, %I, %p) returns %e", (void *)handle, (int)function,
           (void *)out, (int)rc);
  qs_leave(lock);
  return rc;
}

/* Prepares the statement, then logs its text. The text is escaped only after the implementation
   has returned, so the caller's buffer is read a second time and must stay unchanged for the whole
   call. */
SQLRETURN SQL_API SQLPrepare(SQLHSTMT handle, SQLCHAR *text, SQLINTEGER length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLPrepare(handle, text, length);
  char *shown = qs_trace_escape(dbc, text, length);
  /* The length shown is that of the escaped copy, worked out by qs_trace_length. It is evaluated
     before shown is freed, and the order must stay so because both arguments refer to that copy. */
  qs_trace(dbc, "SQLPrepare(%p, %S) returns %e", (void *)handle, shown,
           qs_trace_length(shown, length), (int)rc);
  free(shown);
  qs_leave(lock);
  return rc;
}

/* The lock is held for as long as the statement runs, so a slow statement keeps the other calls on
   the same connection waiting, those on its other statements included. SQLCancel is the way to
   reach it meanwhile. */
SQLRETURN SQL_API SQLExecute(SQLHSTMT handle) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLExecute(handle);
  qs_trace(dbc, "SQLExecute(%p) returns %e", (void *)handle, (int)rc);
  qs_leave(lock);
  return rc;
}

/* Traced in the same way as SQLPrepare, with the escaped text and its own length. No parameter
   values appear in the entry; those are read when engine.c builds the value nodes for the run. */
SQLRETURN SQL_API SQLExecDirect(SQLHSTMT handle, SQLCHAR *text, SQLINTEGER length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLExecDirect(handle, text, length);
  char *shown = qs_trace_escape(dbc, text, length);
  qs_trace(dbc, "SQLExecDirect(%p, %S) returns %e", (void *)handle, shown,
           qs_trace_length(shown, length), (int)rc);
  free(shown);
  qs_leave(lock);
  return rc;
}

/* Records where a parameter's value will be found. data and indicator belong to the application
   and are read when the statement runs, not now, so they have to stay valid until then. */
SQLRETURN SQL_API SQLBindParameter(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT io_type,
                                   SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN column_size,
                                   SQLSMALLINT decimal_digits, SQLPOINTER data,
                                   SQLLEN buffer_length, SQLLEN *indicator) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLBindParameter(handle, number, io_type, c_type, sql_type, column_size,
                                     decimal_digits, data, buffer_length, indicator);
  qs_trace(dbc, "SQLBindParameter(%p, %I, %I, %I, %I, %I, %I, %p, %I, %p) returns %e",
           (void *)handle, (int)number, (int)io_type, (int)c_type, (int)sql_type, (int)column_size,
           (int)decimal_digits, (void *)data, (int)buffer_length, (void *)indicator, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT handle, SQLSMALLINT *count) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLNumParams(handle, count);
  qs_trace(dbc, "SQLNumParams(%p, %p) returns %e", (void *)handle, (void *)count, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT *count) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLNumResultCols(handle, count);
  qs_trace(dbc, "SQLNumResultCols(%p, %p) returns %e", (void *)handle, (void *)count, (int)rc);
  qs_leave(lock);
  return rc;
}

/* Several results come back through separate pointers, each of them logged as an address. The name
   buffer is the only one with a size, and name_length lets the implementation report the length of
   the name. */
SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT handle, SQLUSMALLINT column, SQLCHAR *name,
                                 SQLSMALLINT name_size, SQLSMALLINT *name_length,
                                 SQLSMALLINT *sql_type, SQLULEN *size, SQLSMALLINT *digits,
                                 SQLSMALLINT *nullable) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLDescribeCol(handle, column, name, name_size, name_length, sql_type, size,
                                   digits, nullable);
  qs_trace(dbc, "SQLDescribeCol(%p, %I, %p, %I, %p, %p, %p, %p, %p) returns %e", (void *)handle,
           (int)column, (void *)name, (int)name_size, (void *)name_length, (void *)sql_type,
           (void *)size, (void *)digits, (void *)nullable, (int)rc);
  qs_leave(lock);
  return rc;
}

/* An attribute comes back either as text, through text and text_length, or as a number, through
   number, depending on field. Both sets of outputs are therefore passed down and logged for every
   call. */
SQLRETURN SQL_API SQLColAttribute(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field,
                                  SQLPOINTER text, SQLSMALLINT text_size, SQLSMALLINT *text_length,
                                  SQLLEN *number) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLColAttribute(handle, column, field, text, text_size, text_length, number);
  qs_trace(dbc, "SQLColAttribute(%p, %I, %I, %p, %I, %p, %p) returns %e", (void *)handle,
           (int)column, (int)field, (void *)text, (int)text_size, (void *)text_length,
           (void *)number, (int)rc);
  qs_leave(lock);
  return rc;
}

/* target and indicator are kept for later fetches, which write each row's value there, so the
   buffers must outlive this call. A changed binding cannot meet a fetch halfway, since both hold
   the connection's lock. */
SQLRETURN SQL_API SQLBindCol(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT c_type,
                             SQLPOINTER target, SQLLEN buffer_length, SQLLEN *indicator) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLBindCol(handle, column, c_type, target, buffer_length, indicator);
  qs_trace(dbc, "SQLBindCol(%p, %I, %I, %p, %I, %p) returns %e", (void *)handle, (int)column,
           (int)c_type, (void *)target, (int)buffer_length, (void *)indicator, (int)rc);
  qs_leave(lock);
  return rc;
}

/* When a result is streamed, moving on releases the memory of the previous row (qs_engine_next_row
   in engine.c). The lock keeps this from happening while another thread is still inside a call
   that reads the row. */
SQLRETURN SQL_API SQLFetch(SQLHSTMT handle) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLFetch(handle);
  qs_trace(dbc, "SQLFetch(%p) returns %e", (void *)handle, (int)rc);
  qs_leave(lock);
  return rc;
}

/* Copies one column of the current row out to the application. Values of a streamed row last only
   until the next row is read, so this has to run under the same lock as SQLFetch. */
SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT c_type,
                             SQLPOINTER target, SQLLEN buffer_length, SQLLEN *indicator) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLGetData(handle, column, c_type, target, buffer_length, indicator);
  qs_trace(dbc, "SQLGetData(%p, %I, %I, %p, %I, %p) returns %e", (void *)handle, (int)column,
           (int)c_type, (void *)target, (int)buffer_length, (void *)indicator, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT handle, SQLLEN *count) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLRowCount(handle, count);
  qs_trace(dbc, "SQLRowCount(%p, %p) returns %e", (void *)handle, (void *)count, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT handle) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLMoreResults(handle);
  qs_trace(dbc, "SQLMoreResults(%p) returns %e", (void *)handle, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT handle) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLCloseCursor(handle);
  qs_trace(dbc, "SQLCloseCursor(%p) returns %e", (void *)handle, (int)rc);
  qs_leave(lock);
  return rc;
}

/* With the SQL_DROP option ODBC lets this call free the statement itself. The trace afterwards
   stays valid because dbc was looked up beforehand and the handle is only printed as an address,
   and the lock belongs to the connection, which remains. */
SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLFreeStmt(handle, option);
  qs_trace(dbc, "SQLFreeStmt(%p, %I) returns %e", (void *)handle, (int)option, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT handle) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  /* SQLCancel is the one call meant to arrive while another thread runs a
   * statement of the connection, so it never waits for the lock: when the
   * lock is held, it only raises the running statement's cancel flag. */
  qs_lock *lock = qs_try_enter(SQL_HANDLE_STMT, handle);
  /* The second argument tells the implementation whether this thread owns the connection's lock, 1
     if so and 0 if not. Only with 1 may it touch state that the lock protects. */
  SQLRETURN rc = qs_SQLCancel(handle, lock != NULL);
  /* Without the lock there is no trace entry, since the thread running the statement may be
     writing to the same trace, and there is nothing to release. A cancel that arrives during a run
     therefore does not appear in the log. */
  if (lock != NULL) {
    qs_trace(dbc, "SQLCancel(%p) returns %e", (void *)handle, (int)rc);
    qs_leave(lock);
  }
  return rc;
}

/* Cursor names are shared by the statements of a connection, so the connection's lock also keeps
   two threads from giving the same name to two statements at the same moment. */
SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT handle, SQLCHAR *name, SQLSMALLINT length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLSetCursorName(handle, name, length);
  qs_trace(dbc, "SQLSetCursorName(%p, %p, %I) returns %e", (void *)handle, (void *)name,
           (int)length, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT handle, SQLCHAR *name, SQLSMALLINT size,
                                   SQLSMALLINT *length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLGetCursorName(handle, name, size, length);
  qs_trace(dbc, "SQLGetCursorName(%p, %p, %I, %p) returns %e", (void *)handle, (void *)name,
           (int)size, (void *)length, (int)rc);
  qs_leave(lock);
  return rc;
}

/* engine.c reads query_timeout once, when a run starts: a clock of 1000 and a timeout of 30 give a
   deadline of 1030, and a timeout of 0 gives none. The lock keeps a change of attribute from
   landing in the middle of an execute or a fetch. */
SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLSetStmtAttr(handle, attribute, value, length);
  qs_trace(dbc, "SQLSetStmtAttr(%p, %I, %p, %I) returns %e", (void *)handle, (int)attribute,
           (void *)value, (int)length, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER length, SQLINTEGER *out_length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLGetStmtAttr(handle, attribute, value, length, out_length);
  qs_trace(dbc, "SQLGetStmtAttr(%p, %I, %p, %I, %p) returns %e", (void *)handle, (int)attribute,
           (void *)value, (int)length, (void *)out_length, (int)rc);
  qs_leave(lock);
  return rc;
}

/* Works on a connection and not on a statement, so it takes the connection's handle type for both
   the trace and the lock. The SQL text is logged only by address here, and in_length may be
   SQL_NTS. */
SQLRETURN SQL_API SQLNativeSql(SQLHDBC handle, SQLCHAR *in, SQLINTEGER in_length, SQLCHAR *out,
                               SQLINTEGER out_size, SQLINTEGER *out_length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_DBC, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_DBC, handle);
  SQLRETURN rc = qs_SQLNativeSql(handle, in, in_length, out, out_size, out_length);
  qs_trace(dbc, "SQLNativeSql(%p, %p, %I, %p, %I, %p) returns %e", (void *)handle, (void *)in,
           (int)in_length, (void *)out, (int)out_size, (void *)out_length, (int)rc);
  qs_leave(lock);
  return rc;
}

/* The first of the catalog calls, which answer with a result set on the statement, read with the
   usual fetch calls. Each name travels with its length, and the entry holds addresses only: it
   tells a NULL argument from one that was given, but not which name was asked for. */
SQLRETURN SQL_API SQLTables(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                            SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl, SQLCHAR *ty,
                            SQLSMALLINT tyl) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLTables(handle, c, cl, sc, sl, t, tl, ty, tyl);
  qs_trace(dbc, "SQLTables(%p, %p, %I, %p, %I, %p, %I, %p, %I) returns %e", (void *)handle,
           (void *)c, (int)cl, (void *)sc, (int)sl, (void *)t, (int)tl, (void *)ty, (int)tyl,
           (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLColumns(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                             SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl, SQLCHAR *co,
                             SQLSMALLINT col) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLColumns(handle, c, cl, sc, sl, t, tl, co, col);
  qs_trace(dbc, "SQLColumns(%p, %p, %I, %p, %I, %p, %I, %p, %I) returns %e", (void *)handle,
           (void *)c, (int)cl, (void *)sc, (int)sl, (void *)t, (int)tl, (void *)co, (int)col,
           (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLStatistics(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                                SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl, SQLUSMALLINT unique,
                                SQLUSMALLINT reserved) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLStatistics(handle, c, cl, sc, sl, t, tl, unique, reserved);
  qs_trace(dbc, "SQLStatistics(%p, %p, %I, %p, %I, %p, %I, %I, %I) returns %e", (void *)handle,
           (void *)c, (int)cl, (void *)sc, (int)sl, (void *)t, (int)tl, (int)unique, (int)reserved,
           (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT handle, SQLUSMALLINT id, SQLCHAR *c, SQLSMALLINT cl,
                                    SQLCHAR *sc, SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl,
                                    SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLSpecialColumns(handle, id, c, cl, sc, sl, t, tl, scope, nullable);
  qs_trace(dbc, "SQLSpecialColumns(%p, %I, %p, %I, %p, %I, %p, %I, %I, %I) returns %e",
           (void *)handle, (int)id, (void *)c, (int)cl, (void *)sc, (int)sl, (void *)t, (int)tl,
           (int)scope, (int)nullable, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                                 SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLPrimaryKeys(handle, c, cl, sc, sl, t, tl);
  qs_trace(dbc, "SQLPrimaryKeys(%p, %p, %I, %p, %I, %p, %I) returns %e", (void *)handle, (void *)c,
           (int)cl, (void *)sc, (int)sl, (void *)t, (int)tl, (int)rc);
  qs_leave(lock);
  return rc;
}

/* In the ODBC argument order the first three pairs of name and length describe the primary key's
   table and the last three the foreign key's. All six pairs have the same types, so the compiler
   does not notice if two are exchanged; keep the order the same in the signature, the call and the
   trace. */
SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT handle, SQLCHAR *pc, SQLSMALLINT pcl, SQLCHAR *ps,
                                 SQLSMALLINT psl, SQLCHAR *pt, SQLSMALLINT ptl, SQLCHAR *fc,
                                 SQLSMALLINT fcl, SQLCHAR *fs, SQLSMALLINT fsl, SQLCHAR *ft,
                                 SQLSMALLINT ftl) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLForeignKeys(handle, pc, pcl, ps, psl, pt, ptl, fc, fcl, fs, fsl, ft, ftl);
  qs_trace(dbc, "SQLForeignKeys(%p, %p, %I, %p, %I, %p, %I, %p, %I, %p, %I, %p, %I) returns %e",
           (void *)handle, (void *)pc, (int)pcl, (void *)ps, (int)psl, (void *)pt, (int)ptl,
           (void *)fc, (int)fcl, (void *)fs, (int)fsl, (void *)ft, (int)ftl, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLProcedures(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                                SQLSMALLINT sl, SQLCHAR *p, SQLSMALLINT pl) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLProcedures(handle, c, cl, sc, sl, p, pl);
  qs_trace(dbc, "SQLProcedures(%p, %p, %I, %p, %I, %p, %I) returns %e", (void *)handle, (void *)c,
           (int)cl, (void *)sc, (int)sl, (void *)p, (int)pl, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                                      SQLSMALLINT sl, SQLCHAR *p, SQLSMALLINT pl, SQLCHAR *co,
                                      SQLSMALLINT col) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLProcedureColumns(handle, c, cl, sc, sl, p, pl, co, col);
  qs_trace(dbc, "SQLProcedureColumns(%p, %p, %I, %p, %I, %p, %I, %p, %I) returns %e",
           (void *)handle, (void *)c, (int)cl, (void *)sc, (int)sl, (void *)p, (int)pl, (void *)co,
           (int)col, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT handle, SQLSMALLINT type) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLGetTypeInfo(handle, type);
  qs_trace(dbc, "SQLGetTypeInfo(%p, %I) returns %e", (void *)handle, (int)type, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT handle, SQLSMALLINT orientation, SQLLEN offset) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLFetchScroll(handle, orientation, offset);
  qs_trace(dbc, "SQLFetchScroll(%p, %I, %I) returns %e", (void *)handle, (int)orientation,
           (int)offset, (int)rc);
  qs_leave(lock);
  return rc;
}

/* One step in supplying parameter data at execution time, where SQLParamData and SQLPutData are
   called in turn until everything has been sent. The lock covers each call and not the whole
   exchange, so calls from other threads on the same connection can come in between. The entry
   shows the address that receives the token, not the token itself. */
SQLRETURN SQL_API SQLParamData(SQLHSTMT handle, SQLPOINTER *token) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLParamData(handle, token);
  qs_trace(dbc, "SQLParamData(%p, %p) returns %e", (void *)handle, (void *)token, (int)rc);
  qs_leave(lock);
  return rc;
}

/* length is signed because ODBC also uses negative markers here, such as SQL_NULL_DATA (-1) for a
   null value and SQL_NTS (-3) for terminated text. They are passed on and logged unchanged, so a
   negative number in the trace is a marker and not a size. */
SQLRETURN SQL_API SQLPutData(SQLHSTMT handle, SQLPOINTER data, SQLLEN length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLPutData(handle, data, length);
  qs_trace(dbc, "SQLPutData(%p, %p, %I) returns %e", (void *)handle, (void *)data, (int)length,
           (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT *sql_type,
                                   SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLDescribeParam(handle, number, sql_type, size, digits, nullable);
  qs_trace(dbc, "SQLDescribeParam(%p, %I, %p, %p, %p, %p) returns %e", (void *)handle, (int)number,
           (void *)sql_type, (void *)size, (void *)digits, (void *)nullable, (int)rc);
  qs_leave(lock);
  return rc;
}

/* A descriptor belongs to a statement, and through it to a connection, so entering by
   SQL_HANDLE_DESC takes the same lock as the statement calls. Reading a field thus cannot overlap
   with a bind or an execute on that connection. */
SQLRETURN SQL_API SQLGetDescField(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT field,
                                  SQLPOINTER value, SQLINTEGER buffer_length, SQLINTEGER *length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_DESC, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_DESC, handle);
  SQLRETURN rc = qs_SQLGetDescField(handle, record, field, value, buffer_length, length);
  qs_trace(dbc, "SQLGetDescField(%p, %I, %I, %p, %I, %p) returns %e", (void *)handle, (int)record,
           (int)field, (void *)value, (int)buffer_length, (void *)length, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLSetDescField(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT field,
                                  SQLPOINTER value, SQLINTEGER buffer_length) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_DESC, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_DESC, handle);
  SQLRETURN rc = qs_SQLSetDescField(handle, record, field, value, buffer_length);
  qs_trace(dbc, "SQLSetDescField(%p, %I, %I, %p, %I) returns %e", (void *)handle, (int)record,
           (int)field, (void *)value, (int)buffer_length, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLGetDescRec(SQLHDESC handle, SQLSMALLINT record, SQLCHAR *name,
                                SQLSMALLINT buffer_length, SQLSMALLINT *name_length,
                                SQLSMALLINT *type, SQLSMALLINT *subtype, SQLLEN *length,
                                SQLSMALLINT *precision, SQLSMALLINT *scale, SQLSMALLINT *nullable) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_DESC, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_DESC, handle);
  SQLRETURN rc = qs_SQLGetDescRec(handle, record, name, buffer_length, name_length, type, subtype,
                                  length, precision, scale, nullable);
  /* A shortened entry: the eight output arguments are left out and only the descriptor, the record
     number and the result are logged. */
  qs_trace(dbc, "SQLGetDescRec(%p, %I) returns %e", (void *)handle, (int)record, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLSetDescRec(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT type,
                                SQLSMALLINT subtype, SQLLEN length, SQLSMALLINT precision,
                                SQLSMALLINT scale, SQLPOINTER data, SQLLEN *string_length,
                                SQLLEN *indicator) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_DESC, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_DESC, handle);
  SQLRETURN rc = qs_SQLSetDescRec(handle, record, type, subtype, length, precision, scale, data,
                                  string_length, indicator);
  qs_trace(dbc, "SQLSetDescRec(%p, %I, %I) returns %e", (void *)handle, (int)record, (int)type,
           (int)rc);
  qs_leave(lock);
  return rc;
}

/* The entry goes to the trace of the target's connection, the side that is changed. If source and
   target are the same handle, both comparisons below are false and both steps name that one
   handle. */
SQLRETURN SQL_API SQLCopyDesc(SQLHDESC source, SQLHDESC target) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_DESC, target);
  /* Both descriptors belong to statements of one connection, or the copy
   * takes both connections' locks in address order. */
  qs_lock *first = qs_enter(SQL_HANDLE_DESC, source < target ? source : target);
  /* Only tried and not waited for: when both descriptors belong to one connection, first is
     already that connection's lock, and waiting would mean waiting for this very thread. */
  qs_lock *second = qs_try_enter(SQL_HANDLE_DESC, source < target ? target : source);
  /* Reached with NULL when the lock was not obtained. The validity checks come before the casts,
     and && stops at the first failure, so stmt is read only from descriptors that passed. The
     blocking wait follows only if the connections differ; otherwise second stays NULL and first
     alone covers the copy. */
  if (second == NULL && qs_valid_desc(source) && qs_valid_desc(target) &&
      ((qs_desc *)source)->stmt->dbc != ((qs_desc *)target)->stmt->dbc)
    second = qs_enter(SQL_HANDLE_DESC, source < target ? target : source);
  SQLRETURN rc = qs_SQLCopyDesc(source, target);
  qs_trace(dbc, "SQLCopyDesc(%p, %p) returns %e", (void *)source, (void *)target, (int)rc);
  /* Released in the reverse order of taking them. second may be NULL here, which qs_leave has to
     accept. */
  qs_leave(second);
  qs_leave(first);
  return rc;
}

SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                                     SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLTablePrivileges(handle, c, cl, sc, sl, t, tl);
  /* Logs just the statement and the result; the names the caller asked about do not appear in the
     entry, not even as addresses. */
  qs_trace(dbc, "SQLTablePrivileges(%p) returns %e", (void *)handle, (int)rc);
  qs_leave(lock);
  return rc;
}

SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT handle, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *sc,
                                      SQLSMALLINT sl, SQLCHAR *t, SQLSMALLINT tl, SQLCHAR *co,
                                      SQLSMALLINT col) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLColumnPrivileges(handle, c, cl, sc, sl, t, tl, co, col);
  qs_trace(dbc, "SQLColumnPrivileges(%p) returns %e", (void *)handle, (int)rc);
  qs_leave(lock);
  return rc;
}

/* The ODBC 2 form of a scrolling fetch. The row count and the row status go to the pointers given
   in this call, while SQLFetchScroll has no such arguments, so the two need separate
   implementations below this layer. */
SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT handle, SQLUSMALLINT orientation, SQLLEN offset,
                                   SQLULEN *rows, SQLUSMALLINT *status) {
  qs_dbc *dbc = qs_trace_target(SQL_HANDLE_STMT, handle);
  qs_lock *lock = qs_enter(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLExtendedFetch(handle, orientation, offset, rows, status);
  qs_trace(dbc, "SQLExtendedFetch(%p, %I, %I, %p, %p) returns %e", (void *)handle, (int)orientation,
           (int)offset, (void *)rows, (void *)status, (int)rc);
  qs_leave(lock);
  return rc;
}
