/*
 * The wide (SQLWCHAR) entry points: each ODBC 3 W call whose narrow form
 * the driver exports. The driver keeps its text in UTF-8, so this file is
 * the one place where UTF-16 meets it: each call converts its UTF-16 inputs
 * to UTF-8 (unicode.c), runs the same qs_SQL... implementation as its narrow
 * form under the same lock, converts the UTF-8 answers back to UTF-16 and
 * writes its trace entry, as entry.c does for the narrow calls.
 *
 * Inputs: a surrogate pair becomes one character; an unpaired surrogate is
 * refused with HY000 before anything runs. An input length is counted in
 * characters (SQLWCHAR units) for the SQLWCHAR arguments, in bytes for the
 * values of SQLSetConnectAttrW and SQLSetDescFieldW; SQL_NTS reads to the 0
 * unit; any other negative length is handed on unconverted for the
 * implementation to refuse as it refuses it from a narrow call.
 *
 * Outputs: the implementation writes the whole answer into a scratch
 * buffer, which is converted into the application's buffer whole characters
 * at a time (never half a surrogate pair) with a terminator. Lengths are
 * counted as ODBC counts them for the call: in characters for the SQLWCHAR
 * buffers (SQLDescribeColW, SQLGetDiagRecW, SQLDriverConnectW, ...), in bytes
 * for SQLGetInfoW, SQLColAttributeW, SQLGetDiagFieldW, SQLGetConnectAttrW
 * and SQLGetDescFieldW. A cut answer returns SQL_SUCCESS_WITH_INFO with
 * 01004 posted (the diagnostic calls post nothing about themselves) and the
 * length of the whole answer. Only string-valued attributes, fields and
 * information types are converted; numeric ones pass through untouched
 * (no statement attribute of ODBC 3 is a string, so SQLGetStmtAttrW and
 * SQLSetStmtAttrW only take the wide call's lock and trace).
 */
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "driver.h"

/* A macro, so that __LINE__ expands where the entry point traces and each entry carries the line
   of its own call; a function here would give the same line for all of them. The variable
   arguments must match the format after dbc. */
#define qs_trace(dbc, ...) qs_trace_at(dbc, "wide.c", __LINE__, __VA_ARGS__)
/* Works on true arrays only: given a pointer, or an array received as a parameter, sizeof would
   measure the pointer and the count would be wrong. */
#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* The longest answer an SQLSMALLINT length describes. */
#define SMALL_TEXT INT16_MAX

/* ---- the call: trace target, lock, diagnostics ------------------------- */

typedef struct wide_call {
  qs_dbc *dbc;        /* where the trace entry goes, or null */
  qs_lock *lock;      /* the handle's lock, or null for an invalid handle */
  ErrorHeader *error; /* the handle's diagnostics, or null for an invalid handle */
} wide_call;

/* Opens each entry point of this file. The diagnostics are looked up after qs_enter, so that the
   handle's lock is already held when the entry point begins to use them. Whoever calls this must
   end with one qs_leave(call.lock), after the trace entry and on every path; that is why the entry
   points have a single return at the bottom. For an invalid handle lock and error are null, and
   the helpers below test error before they rely on it. */
static wide_call wide_begin(SQLSMALLINT type, SQLHANDLE handle) {
  wide_call call;
  call.dbc = qs_trace_target(type, handle);
  call.lock = qs_enter(type, handle);
  call.error = qs_error_of(type, handle);
  return call;
}

/* Refuses the call before it runs: clears the handle's diagnostics as the
 * implementation would, posts one record and returns SQL_ERROR. */
static SQLRETURN refuse(const wide_call *call, const char *state, const char *message, size_t at) {
  /* Clearing comes first: the implementation that would have cleared the old records is not going
     to run, and the new record must not stand behind those of an earlier call. A position of 0
     means that there is none to name, which is why callers pass positions counted from 1. */
  SetupErrorHeader(call->error, 0);
  return at > 0 ? qs_post(call->error, state, "%s at character %zu", message, at)
                : qs_post(call->error, state, "%s", message);
}

/* Turns a successful rc into SQL_SUCCESS_WITH_INFO for an answer cut to
 * fit the application's buffer, posting 01004 when post is non-zero. */
static SQLRETURN cut(const wide_call *call, SQLRETURN rc, int post) {
  /* An error or SQL_NO_DATA stays as it is; only SQL_SUCCESS and SQL_SUCCESS_WITH_INFO can become
     SQL_SUCCESS_WITH_INFO. */
  if (!SQL_SUCCEEDED(rc)) return rc;
  if (post && call->error != NULL)
    PostError(call->error, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", "01004",
              "String data, right truncated");
  /* Returned even when nothing was posted, so the application still learns of the cut from the
     result and from the length it gets. */
  return SQL_SUCCESS_WITH_INFO;
}

/* ---- inputs ------------------------------------------------------------ */

/* A UTF-8 copy of a wide input as the implementation takes it. */
typedef struct wide_text {
  SQLCHAR *text;     /* null for a null input; no_text for an invalid length */
  SQLINTEGER length; /* bytes, SQL_NTS, or the application's invalid length */
} wide_text;

/* A marker known by its address: it is not null, so the implementation sees a text with a bad
   length rather than an absent text, and text_free recognises it and does not hand static storage
   to free. Its one byte is zero, so it also reads as a terminated string. */
static SQLCHAR no_text[1];

/* Converts units of in (or to its 0 unit for SQL_NTS) into t. limit is the
 * largest count the implementation's length argument holds: a longer text
 * is passed as terminated (SQL_NTS). Returns SQL_SUCCESS, or refuses the
 * call (unpaired surrogate, memory). */
static SQLRETURN text_in(const wide_call *call, const SQLWCHAR *in, SQLINTEGER length,
                         SQLINTEGER limit, wide_text *t) {
  /* Both fields are set before any return, so t can go to text_free whatever the result is. */
  t->text = NULL;
  t->length = length;
  /* A null input stays null with the length the application gave, for the implementation to judge.
     With an invalid handle the input is not even read: the implementation is still called and
     reports the handle itself. */
  if (in == NULL || call->error == NULL) return SQL_SUCCESS;
  /* A negative length other than SQL_NTS must not reach the size_t cast below, where it would
     become a huge count. It travels on unchanged beside no_text. */
  if (length < 0 && length != SQL_NTS) {
    t->text = no_text;
    return SQL_SUCCESS;
  }
  /* A length of 0 is a valid empty text, not a missing one: it gives a one-byte copy holding just
     the terminator. */
  size_t units = length == SQL_NTS ? qs_utf16_length(in) : (size_t)length;
  size_t bytes = 0;
  /* The first pass has no buffer and only measures, so for a non-empty text it reports
     QS_UTF_TRUNCATED, which is expected here; only the unpaired result matters. In that case bytes
     holds the index of the bad unit instead of a length, and 1 is added for the message: for the
     units 'a', 0xD800, 'b' the index is 1 and the message names character 2. */
  if (qs_utf16_to_utf8(in, units, NULL, 0, &bytes) == QS_UTF_UNPAIRED)
    return refuse(call, "HY000", "Invalid UTF-16 text: unpaired surrogate", bytes + 1);
  /* The extra byte is for the terminator, which the second pass needs in order to write the last
     character and which SQL_NTS relies on below. */
  t->text = malloc(bytes + 1);
  if (t->text == NULL) return refuse(call, "HY001", "Memory allocation error", 0);
  /* The result needs no test: the units were checked by the first pass and the buffer has the size
     that pass measured. */
  qs_utf16_to_utf8(in, units, (char *)t->text, bytes + 1, NULL);
  /* UTF-8 can need more bytes than there were units, so a valid wide length may not fit the narrow
     argument. With a limit of 32767, a text of 12000 characters of three bytes each comes to 36000
     bytes; cast to SQLSMALLINT that would go wrong, so the terminated copy is passed as SQL_NTS
     instead. */
  t->length = bytes <= (size_t)limit ? (SQLINTEGER)bytes : SQL_NTS;
  return SQL_SUCCESS;
}

/* Accepts null texts, since free does, and skips the shared no_text. The pointers are not reset,
   so an array that may be freed again has to be cleared by the caller, as names_in does. */
static void text_free(wide_text *t, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (t[i].text != no_text) free(t[i].text);
}

/* The n SQLWCHAR arguments of a catalog call, given as (text, length)
 * pairs after n, into t[0..n-1]; on a refusal the converted ones are freed
 * and every t[i] is empty. */
static SQLRETURN names_in(const wide_call *call, wide_text *t, size_t n, ...) {
  /* Lengths are read as int because an SQLSMALLINT is promoted to int when passed through the
     dots. The callers cast to int as well, and n must equal the number of pairs they pass: nothing
     here can check it. */
  va_list ap;
  va_start(ap, n);
  SQLRETURN rc = SQL_SUCCESS;
  for (size_t i = 0; i < n; i++) {
    const SQLWCHAR *in = va_arg(ap, const SQLWCHAR *);
    int length = va_arg(ap, int);
    /* The loop runs to the end even after a refusal, without converting further: every text has to
       become null at least, or text_free would be given uninitialised pointers. */
    t[i].text = NULL;
    if (rc == SQL_SUCCESS) rc = text_in(call, in, length, SMALL_TEXT, &t[i]);
  }
  va_end(ap);
  /* The entry points call text_free on the same array at their end whatever happened, so the texts
     freed here must be null by then or they would be freed twice. The lengths of entries not
     converted stay unset; after a refusal only the texts may be read. */
  if (rc != SQL_SUCCESS) {
    text_free(t, n);
    for (size_t i = 0; i < n; i++) t[i].text = NULL;
  }
  return rc;
}

/* ---- outputs ----------------------------------------------------------- */

/* Room for a UTF-8 answer; null (refused) when memory is out. */
static char *scratch(const wide_call *call, size_t bytes, SQLRETURN *rc) {
  /* Zeroed memory makes the answer an empty terminated string from the start, so the strlen of the
     later conversion stops inside the buffer even when the implementation wrote nothing. *rc is
     touched on failure only: callers set it to SQL_SUCCESS beforehand. */
  char *p = calloc(bytes, 1);
  if (p == NULL) *rc = refuse(call, "HY001", "Memory allocation error", 0);
  return p;
}

/* Converts the implementation's answer (bytes of UTF-8) into out, room
 * units long (out may be null: only measured), storing the whole answer's
 * length in units in *units. Returns non-zero when the answer was cut. */
static int text_out(const char *text, size_t bytes, SQLWCHAR *out, SQLLEN room, size_t *units) {
  /* A size of 0 keeps the conversion from writing anything, not even the terminator. It serves
     both a null buffer and one without room, and the answer is still measured. */
  size_t size = out != NULL && room > 0 ? (size_t)room : 0;
  /* One unit of room always goes to the terminator. With room 4 and an answer of two letters and a
     surrogate pair, the pair would need units 3 and 4 and leave no place for the 0; so the two
     letters and the 0 are written, the last unit stays unused, *units becomes 4 and the answer
     counts as cut. */
  int r = qs_utf8_to_utf16(text, bytes, out, size, units);
  /* Without a buffer the application asked only for the length, so the truncation which the
     conversion reports for size 0 is no cut. A malformed sequence in the answer is replaced by
     U+FFFD and does not change the result. */
  return out != NULL && (r & QS_UTF_TRUNCATED);
}

/* The byte count of an answer of units characters, as an SQLSMALLINT
 * length word holds it. */
static SQLSMALLINT small_bytes(size_t units) {
  /* Doubling can leave the range of the length word: 100 units give 200, but 20000 units would
     give 40000 and are reported as 32767. */
  return (SQLSMALLINT)(units * 2 > SMALL_TEXT ? SMALL_TEXT : units * 2);
}

/* Converts an answer of a character-counted SQLSMALLINT buffer: *length
 * (may be null) gets the units. Returns the call's result. */
static SQLRETURN small_chars_out(const wide_call *call, SQLRETURN rc, const char *text,
                                 SQLSMALLINT bytes, SQLWCHAR *out, SQLSMALLINT room,
                                 SQLSMALLINT *length, int post) {
  /* On failure, or for a negative length, the application's buffer and length are left alone. */
  if (!SQL_SUCCEEDED(rc) || bytes < 0) return rc;
  size_t units = 0;
  /* The reported byte count can exceed what the scratch buffer holds, since it describes the whole
     answer; strlen gives what is really there. The smaller of the two keeps the conversion within
     both. */
  size_t have = strlen(text) < (size_t)bytes ? strlen(text) : (size_t)bytes;
  /* The units are counted anew because bytes and units differ. An answer of six letters, one of
     them taking two bytes, has bytes 7 and units 6; with room 4 the application gets three letters
     and the 0, the length 6 and SQL_SUCCESS_WITH_INFO. */
  int was_cut = text_out(text, have, out, room, &units);
  if (length) *length = (SQLSMALLINT)(units > SMALL_TEXT ? SMALL_TEXT : units);
  /* An answer the implementation itself cut has its 01004 posted already. */
  return was_cut ? cut(call, rc, post && bytes < SMALL_TEXT) : rc;
}

/* ---- which values are texts -------------------------------------------- */

static int listed(const SQLINTEGER *list, size_t n, SQLINTEGER value) {
  /* Each list holds a few dozen values at most, so a plain scan in no particular order will do;
     adding a value needs no sorting. */
  for (size_t i = 0; i < n; i++)
    if (list[i] == value) return 1;
  return 0;
}

/* Decides which branch SQLGetInfoW takes, so the list has to agree with what qs_SQLGetInfo
   answers. A string type left out would have its UTF-8 bytes written straight into the
   application's UTF-16 buffer; a numeric type put in would have its binary value converted as if
   it were text. */
static int info_is_text(SQLUSMALLINT type) {
  static const SQLINTEGER texts[] = {SQL_ACCESSIBLE_PROCEDURES,
                                     SQL_ACCESSIBLE_TABLES,
                                     SQL_CATALOG_NAME,
                                     SQL_CATALOG_NAME_SEPARATOR,
                                     SQL_CATALOG_TERM,
                                     SQL_COLLATION_SEQ,
                                     SQL_COLUMN_ALIAS,
                                     SQL_DATA_SOURCE_NAME,
                                     SQL_DATA_SOURCE_READ_ONLY,
                                     SQL_DATABASE_NAME,
                                     SQL_DBMS_NAME,
                                     SQL_DBMS_VER,
                                     SQL_DESCRIBE_PARAMETER,
                                     SQL_DM_VER,
                                     SQL_DRIVER_NAME,
                                     SQL_DRIVER_ODBC_VER,
                                     SQL_DRIVER_VER,
                                     SQL_EXPRESSIONS_IN_ORDERBY,
                                     SQL_IDENTIFIER_QUOTE_CHAR,
                                     SQL_INTEGRITY,
                                     SQL_KEYWORDS,
                                     SQL_LIKE_ESCAPE_CLAUSE,
                                     SQL_MAX_ROW_SIZE_INCLUDES_LONG,
                                     SQL_MULT_RESULT_SETS,
                                     SQL_MULTIPLE_ACTIVE_TXN,
                                     SQL_NEED_LONG_DATA_LEN,
                                     SQL_ODBC_VER,
                                     SQL_ORDER_BY_COLUMNS_IN_SELECT,
                                     SQL_OUTER_JOINS,
                                     SQL_PROCEDURE_TERM,
                                     SQL_PROCEDURES,
                                     SQL_ROW_UPDATES,
                                     SQL_SCHEMA_TERM,
                                     SQL_SEARCH_PATTERN_ESCAPE,
                                     SQL_SERVER_NAME,
                                     SQL_SPECIAL_CHARACTERS,
                                     SQL_TABLE_TERM,
                                     SQL_USER_NAME,
                                     SQL_XOPEN_CLI_YEAR};
  return listed(texts, COUNT(texts), type);
}

/* Text fields of SQLColAttribute and of descriptor records. */
static int field_is_text(SQLINTEGER field) {
  /* Shared by SQLColAttributeW, SQLGetDescFieldW and SQLSetDescFieldW, so a field added here
     changes all three. The last entry is the ODBC 2 identifier of the column name, whose number
     differs from that of SQL_DESC_NAME; both have to be listed. */
  static const SQLINTEGER texts[] = {SQL_DESC_BASE_COLUMN_NAME, SQL_DESC_BASE_TABLE_NAME,
                                     SQL_DESC_CATALOG_NAME,     SQL_DESC_LABEL,
                                     SQL_DESC_LITERAL_PREFIX,   SQL_DESC_LITERAL_SUFFIX,
                                     SQL_DESC_LOCAL_TYPE_NAME,  SQL_DESC_NAME,
                                     SQL_DESC_SCHEMA_NAME,      SQL_DESC_TABLE_NAME,
                                     SQL_DESC_TYPE_NAME,        SQL_COLUMN_NAME};
  return listed(texts, COUNT(texts), field);
}

/* The SQLSTATE is a text here although it always has five characters. Fields such as the native
   error or the record count are integers, and SQLGetDiagFieldW passes them through. */
static int diag_is_text(SQLSMALLINT field) {
  static const SQLINTEGER texts[] = {SQL_DIAG_CLASS_ORIGIN,    SQL_DIAG_SUBCLASS_ORIGIN,
                                     SQL_DIAG_CONNECTION_NAME, SQL_DIAG_SERVER_NAME,
                                     SQL_DIAG_MESSAGE_TEXT,    SQL_DIAG_SQLSTATE,
                                     SQL_DIAG_DYNAMIC_FUNCTION};
  return listed(texts, COUNT(texts), field);
}

/* Governs reading and setting alike. For setting it matters doubly: the value of another attribute
   may be an integer carried in the pointer argument, and taking it for a text would read memory at
   that number. */
static int connect_attr_is_text(SQLINTEGER attribute) {
  static const SQLINTEGER texts[] = {SQL_ATTR_CURRENT_CATALOG, SQL_ATTR_TRACEFILE,
                                     SQL_ATTR_TRANSLATE_LIB};
  return listed(texts, COUNT(texts), attribute);
}

/* The UTF-8 copy of a string value given with a byte count (SQL_NTS, or
 * a negative count handed on as it is). */
static SQLRETURN value_in(const wide_call *call, SQLPOINTER value, SQLINTEGER length,
                          wide_text *t) {
  /* Bytes become units, and an odd last byte is dropped: 14 and 15 bytes both give 7 units.
     Negative counts must skip the division, which would turn SQL_NTS (-3) into -1 and so a
     terminated text into one with an invalid length. */
  SQLINTEGER units = length >= 0 ? length / (SQLINTEGER)sizeof(SQLWCHAR) : length;
  return text_in(call, value, units, INT32_MAX, t);
}

/* ---- connections ------------------------------------------------------- */

SQLRETURN SQL_API SQLConnectW(SQLHDBC handle, SQLWCHAR *dsn, SQLSMALLINT dsn_length, SQLWCHAR *uid,
                              SQLSMALLINT uid_length, SQLWCHAR *pwd, SQLSMALLINT pwd_length) {
  wide_call call = wide_begin(SQL_HANDLE_DBC, handle);
  wide_text t[3];
  /* All three texts are converted before the implementation sees any, so a bad surrogate in the
     last one still stops the call before a connection is tried. */
  SQLRETURN rc =
      names_in(&call, t, 3, dsn, (int)dsn_length, uid, (int)uid_length, pwd, (int)pwd_length);
  /* The casts lose nothing: names_in converts with the SMALL_TEXT limit, and a longer copy has
     SQL_NTS as its length. */
  if (rc == SQL_SUCCESS)
    rc = qs_SQLConnect(handle, t[0].text, (SQLSMALLINT)t[0].length, t[1].text,
                       (SQLSMALLINT)t[1].length, t[2].text, (SQLSMALLINT)t[2].length);
  /* Only the data source name is shown as text; user and password appear as address and length.
     SQL_NTS is right for each text that names_in can leave, since the copies are terminated, and
     after a refusal the text is null. This has to run before text_free releases the copy. */
  char *shown = qs_trace_escape(call.dbc, t[0].text, SQL_NTS);
  qs_trace(call.dbc, "SQLConnectW(%p, %S, %p, %I, %p, %I) returns %e", (void *)handle, shown,
           SQL_NTS, (void *)uid, (int)uid_length, (void *)pwd, (int)pwd_length, (int)rc);
  free(shown);
  text_free(t, 3);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC handle, SQLHWND window, SQLWCHAR *in,
                                    SQLSMALLINT in_length, SQLWCHAR *out, SQLSMALLINT out_size,
                                    SQLSMALLINT *out_length, SQLUSMALLINT completion) {
  wide_call call = wide_begin(SQL_HANDLE_DBC, handle);
  wide_text t;
  /* Sets rc for the whole call: both the scratch buffer and the implementation depend on it, and a
     refusal here goes straight on to the trace and the clean-up. */
  SQLRETURN rc = text_in(&call, in, in_length, SMALL_TEXT, &t);
  /* Made even when out is null, because the length of the completed string can still be asked for
     and has to be counted in characters, which needs the text itself. An invalid handle gets no
     buffer, as there are no diagnostics to refuse through. */
  char *answer = rc == SQL_SUCCESS && call.error ? scratch(&call, SMALL_TEXT + 1, &rc) : NULL;
  /* Tested again because scratch may have failed since and set rc to SQL_ERROR. */
  if (rc == SQL_SUCCESS) {
    /* Starts at 0 so that an implementation which leaves the length alone yields an empty answer,
       not a random count. */
    SQLSMALLINT bytes = 0;
    /* The completed string is wanted when out is given; a negative size is
     * the implementation's to refuse. */
    rc = qs_SQLDriverConnect(handle, window, t.text, (SQLSMALLINT)t.length,
                             answer ? (SQLCHAR *)answer : NULL,
                             out_size < 0 ? out_size : (SQLSMALLINT)SMALL_TEXT, &bytes, completion);
    /* Replaces rc, as a string that fitted the scratch buffer may still be too long for the
       application's. The out-of-room case is judged against out_size, in characters. */
    if (answer) rc = small_chars_out(&call, rc, answer, bytes, out, out_size, out_length, 1);
  }
  /* The connection strings are traced by address only, so whatever credentials they hold do not
     appear in the entry. */
  qs_trace(call.dbc, "SQLDriverConnectW(%p, %p, %p, %I, %p, %I, %p, %I) returns %e", (void *)handle,
           (void *)window, (void *)in, (int)in_length, (void *)out, (int)out_size,
           (void *)out_length, (int)completion, (int)rc);
  free(answer);
  text_free(&t, 1);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                     SQLINTEGER length) {
  wide_call call = wide_begin(SQL_HANDLE_DBC, handle);
  SQLRETURN rc;
  if (connect_attr_is_text(attribute)) {
    wide_text t;
    /* An invalid handle still succeeds here with a null text, so the implementation is reached and
       can refuse the handle itself. */
    rc = value_in(&call, value, length, &t);
    if (rc == SQL_SUCCESS) rc = qs_SQLSetConnectAttr(handle, attribute, t.text, t.length);
    /* The copy lives only for the length of the call, so the implementation has to keep its own if
       it needs the value later. */
    text_free(&t, 1);
  } else {
    /* The value may be an integer in a pointer's place, so neither it nor the length is
       interpreted here. */
    rc = qs_SQLSetConnectAttr(handle, attribute, value, length);
  }
  qs_trace(call.dbc, "SQLSetConnectAttrW(%p, %I, %p, %I) returns %e", (void *)handle,
           (int)attribute, (void *)value, (int)length, (int)rc);
  qs_leave(call.lock);
  return rc;
}

/* Runs a getter whose text answer has an SQLINTEGER byte count with a
 * scratch big enough for the whole answer, then converts it into value
 * (room bytes) with lengths in bytes (characters when in_chars). */
typedef SQLRETURN (*long_getter)(void *context, SQLPOINTER text, SQLINTEGER size,
                                 SQLINTEGER *length);

/* Context goes to the getter untouched; it carries the handle and the other arguments that differ
   from call to call. Callers make sure that the handle is valid and room is not negative. A null
   value measures only. When memory is out the function returns before it has written value or
   length. */
static SQLRETURN long_text_out(const wide_call *call, long_getter get, void *context,
                               SQLPOINTER value, SQLINTEGER room, SQLINTEGER *length,
                               int in_chars) {
  SQLRETURN rc = SQL_SUCCESS;
  SQLINTEGER size = 1024, bytes = 0;
  char *answer = NULL;
  /* The first call tries 1024 bytes, which spares most answers a second one; if the answer is
     longer, its reported length gives the size for the second. An answer of 3000 bytes reports
     3000, and the next buffer has 3001. There is no third attempt: should the answer have grown
     meanwhile, what fits is converted. */
  for (int attempt = 0; attempt < 2; attempt++) {
    /* Frees the buffer that was too small before the larger one is made; on the first attempt this
       is free(NULL). */
    free(answer);
    answer = scratch(call, (size_t)size, &rc);
    if (answer == NULL) return rc;
    rc = get(context, answer, size, &bytes);
    /* A length equal to size is too long as well, because the terminator needs a byte: 1024 bytes
       fit a buffer of 1025, not one of 1024. */
    if (!SQL_SUCCEEDED(rc) || bytes < size) break;
    /* One more than INT32_MAX would overflow the signed size below. */
    if (bytes == INT32_MAX) break;
    size = bytes + 1;
  }
  if (SQL_SUCCEEDED(rc) && bytes >= 0) {
    size_t units = 0;
    /* Counts what the buffer really holds rather than trusting bytes, which describes the whole
       answer and can be larger after a cut. */
    size_t have = strlen(answer);
    /* The application's room in units: for a byte-counted call a room of 11 bytes holds 5 units, 4
       of text and the 0. */
    SQLLEN units_room = in_chars ? room : room / (SQLINTEGER)sizeof(SQLWCHAR);
    int was_cut = text_out(answer, have, value, units_room, &units);
    if (length) {
      /* The length describes the whole answer, not the part written, so an application can size
         its buffer from it and call again. It leaves out the terminator, and is held to INT32_MAX
         as doubling could go past it. */
      size_t n = in_chars ? units : units * sizeof(SQLWCHAR);
      *length = (SQLINTEGER)(n > INT32_MAX ? INT32_MAX : n);
    }
    if (was_cut) rc = cut(call, rc, 1);
  }
  free(answer);
  return rc;
}

/* Packs the arguments of qs_SQLGetConnectAttr that long_text_out does not know, since a
   long_getter has a single context pointer. It sits on the caller's stack and is used only while
   long_text_out runs. */
typedef struct connect_attr_call {
  SQLHDBC handle;
  SQLINTEGER attribute;
} connect_attr_call;

/* May be called twice for one application call, so reading the attribute must not depend on how
   often it is done. */
static SQLRETURN get_connect_attr(void *context, SQLPOINTER text, SQLINTEGER size,
                                  SQLINTEGER *length) {
  connect_attr_call *c = context;
  return qs_SQLGetConnectAttr(c->handle, c->attribute, text, size, length);
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                     SQLINTEGER length, SQLINTEGER *out_length) {
  wide_call call = wide_begin(SQL_HANDLE_DBC, handle);
  SQLRETURN rc;
  /* An invalid handle or a negative length takes the other branch even for a text, so that the
     implementation refuses it with its own diagnostics and the wide call reports the same error as
     the narrow one. */
  if (connect_attr_is_text(attribute) && call.error != NULL && length >= 0) {
    connect_attr_call c = {handle, attribute};
    rc = long_text_out(&call, get_connect_attr, &c, value, length, out_length, 0);
  } else {
    rc = qs_SQLGetConnectAttr(handle, attribute, value, length, out_length);
  }
  qs_trace(call.dbc, "SQLGetConnectAttrW(%p, %I, %p, %I, %p) returns %e", (void *)handle,
           (int)attribute, (void *)value, (int)length, (void *)out_length, (int)rc);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                              SQLSMALLINT *length) {
  wide_call call = wide_begin(SQL_HANDLE_DBC, handle);
  SQLRETURN rc = SQL_SUCCESS;
  /* The scratch path needs a handle whose diagnostics can take a record, and a size that can be
     halved. Everything else, numeric types included, goes to the implementation with the
     application's own buffer and size. */
  if (info_is_text(type) && call.error != NULL && size >= 0) {
    char *answer = scratch(&call, SMALL_TEXT + 1, &rc);
    if (answer) {
      SQLSMALLINT bytes = 0;
      rc = qs_SQLGetInfo(handle, type, answer, SMALL_TEXT, &bytes);
      /* The shared helper counts in characters while this call answers in bytes, so the count goes
         to a local first and is doubled below. For an answer of 12 characters and a size of 10
         bytes the room is 5: 4 characters and the 0 are written, and *length becomes 24. */
      SQLSMALLINT units = 0;
      rc = small_chars_out(&call, rc, answer, bytes, value, (SQLSMALLINT)(size / 2), &units, 1);
      /* A cut answer counts as success here, so the application does get the full length; after an
         error its length word is left alone. */
      if (SQL_SUCCEEDED(rc) && length) *length = small_bytes((size_t)units);
      free(answer);
    }
  } else {
    rc = qs_SQLGetInfo(handle, type, value, size, length);
  }
  qs_trace(call.dbc, "SQLGetInfoW(%p, %I, %p, %I, %p) returns %e", (void *)handle, (int)type,
           (void *)value, (int)size, (void *)length, (int)rc);
  qs_leave(call.lock);
  return rc;
}

/* Carries the converted statement next to the handle, so that get_native can run the translation
   again for a longer answer without converting the input twice. */
typedef struct native_call {
  SQLHDBC handle;
  wide_text in;
} native_call;

/* Here the length of the answer can differ from that of the input, so long_text_out has to learn
   it from the first call. */
static SQLRETURN get_native(void *context, SQLPOINTER text, SQLINTEGER size, SQLINTEGER *length) {
  native_call *c = context;
  return qs_SQLNativeSql(c->handle, c->in.text, c->in.length, text, size, length);
}

SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC handle, SQLWCHAR *in, SQLINTEGER in_length, SQLWCHAR *out,
                                SQLINTEGER out_size, SQLINTEGER *out_length) {
  wide_call call = wide_begin(SQL_HANDLE_DBC, handle);
  /* text_in sets both fields of the copy anew, so the initial values matter only until the next
     line. */
  native_call c = {handle, {NULL, in_length}};
  SQLRETURN rc = text_in(&call, in, in_length, INT32_MAX, &c.in);
  if (rc == SQL_SUCCESS) {
    /* The last argument 1 makes room and length count characters, as this call defines them even
       though its getter has the same shape as the byte-counted ones. In the other branch null is
       passed for out: the implementation would otherwise write UTF-8 into a wide buffer. */
    if (call.error != NULL && out_size >= 0)
      rc = long_text_out(&call, get_native, &c, out, out_size, out_length, 1);
    else
      rc = qs_SQLNativeSql(handle, c.in.text, c.in.length, NULL, out_size, out_length);
  }
  qs_trace(call.dbc, "SQLNativeSqlW(%p, %p, %I, %p, %I, %p) returns %e", (void *)handle, (void *)in,
           (int)in_length, (void *)out, (int)out_size, (void *)out_length, (int)rc);
  /* Only now, since get_native reads the copy in each attempt. */
  text_free(&c.in, 1);
  qs_leave(call.lock);
  return rc;
}

/* ---- diagnostics ------------------------------------------------------- */

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                 SQLWCHAR *sqlstate, SQLINTEGER *native, SQLWCHAR *message,
                                 SQLSMALLINT buffer_length, SQLSMALLINT *text_length) {
  wide_call call = wide_begin(type, handle);
  SQLRETURN rc = SQL_SUCCESS;
  /* Five characters of SQLSTATE and the terminator. */
  char state[6] = "";
  /* Plain calloc instead of scratch: on failure scratch would go through refuse, which clears the
     handle's records, the very ones the application is asking for. */
  char *answer = call.error != NULL && buffer_length >= 0 ? calloc(SMALL_TEXT + 1, 1) : NULL;
  if (call.error != NULL && buffer_length >= 0 && answer == NULL) {
    rc = SQL_ERROR; /* no record can be posted about the diagnostic call itself */
  } else {
    SQLSMALLINT bytes = 0;
    /* native needs no conversion and goes straight through. Without an answer buffer the
       application's own size is passed on, so that a negative one is refused as in the narrow
       call. */
    rc = qs_SQLGetDiagRec(type, handle, record, (SQLCHAR *)state, native, (SQLCHAR *)answer,
                          answer ? (SQLSMALLINT)SMALL_TEXT : buffer_length, &bytes);
    /* The application's buffer has to hold six units, five characters and the 0; no size is passed
       for it. A null sqlstate means that the state is not wanted. */
    if (SQL_SUCCEEDED(rc) && sqlstate) qs_utf8_to_utf16(state, strlen(state), sqlstate, 6, NULL);
    if (answer)
      rc = small_chars_out(&call, rc, answer, bytes, message, buffer_length, text_length, 0);
  }
  qs_trace(call.dbc, "SQLGetDiagRecW(%I, %p, %I, %p, %p, %p, %I, %p) returns %e", (int)type,
           (void *)handle, (int)record, (void *)sqlstate, (void *)native, (void *)message,
           (int)buffer_length, (void *)text_length, (int)rc);
  free(answer);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                   SQLSMALLINT identifier, SQLPOINTER value,
                                   SQLSMALLINT buffer_length, SQLSMALLINT *string_length) {
  wide_call call = wide_begin(type, handle);
  SQLRETURN rc;
  char *answer = NULL;
  /* The allocation stands last in the condition, so it is tried only for a text field of a valid
     handle with a usable length. The next branch repeats the first three tests without it and is
     therefore reached exactly when the allocation failed. */
  if (diag_is_text(identifier) && call.error != NULL && buffer_length >= 0 &&
      (answer = calloc(SMALL_TEXT + 1, 1)) != NULL) {
    SQLSMALLINT bytes = 0, units = 0;
    rc = qs_SQLGetDiagField(type, handle, record, identifier, answer, SMALL_TEXT, &bytes);
    /* The final 0 suppresses the 01004 record: posting it would alter the records being read. A
       cut shows only in the result and in the length. */
    rc = small_chars_out(&call, rc, answer, bytes, value, (SQLSMALLINT)(buffer_length / 2), &units,
                         0);
    if (SQL_SUCCEEDED(rc) && string_length) *string_length = small_bytes((size_t)units);
  } else if (diag_is_text(identifier) && call.error != NULL && buffer_length >= 0) {
    rc = SQL_ERROR; /* memory is out; nothing can be posted about the call */
  } else {
    /* Integer fields are written by the implementation directly into value, whose length argument
       has no meaning as a count of characters. */
    rc = qs_SQLGetDiagField(type, handle, record, identifier, value, buffer_length, string_length);
  }
  qs_trace(call.dbc, "SQLGetDiagFieldW(%I, %p, %I, %I, %p, %I, %p) returns %e", (int)type,
           (void *)handle, (int)record, (int)identifier, (void *)value, (int)buffer_length,
           (void *)string_length, (int)rc);
  free(answer);
  qs_leave(call.lock);
  return rc;
}

/* ---- statements -------------------------------------------------------- */

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT handle, SQLWCHAR *text, SQLINTEGER length) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  wide_text t;
  /* The length argument of the implementation is an SQLINTEGER, so INT32_MAX is the limit and
     SQL_NTS is substituted only beyond it. */
  SQLRETURN rc = text_in(&call, text, length, INT32_MAX, &t);
  if (rc == SQL_SUCCESS) rc = qs_SQLPrepare(handle, t.text, t.length);
  /* Escapes the UTF-8 copy, not the application's text, and must come before text_free. After a
     refusal the copy is null. The length traced beside it starts from the application's argument,
     which counts units, not from the byte count in t. */
  char *shown = qs_trace_escape(call.dbc, t.text, t.length);
  qs_trace(call.dbc, "SQLPrepareW(%p, %S) returns %e", (void *)handle, shown,
           qs_trace_length(shown, length), (int)rc);
  free(shown);
  text_free(&t, 1);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT handle, SQLWCHAR *text, SQLINTEGER length) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  wide_text t;
  /* Follows the same path as SQLPrepareW; a statement with an unpaired surrogate is refused here,
     so nothing of it is executed. */
  SQLRETURN rc = text_in(&call, text, length, INT32_MAX, &t);
  if (rc == SQL_SUCCESS) rc = qs_SQLExecDirect(handle, t.text, t.length);
  /* Taken after the implementation has run, so that the entry can show the statement together with
     its result. */
  char *shown = qs_trace_escape(call.dbc, t.text, t.length);
  qs_trace(call.dbc, "SQLExecDirectW(%p, %S) returns %e", (void *)handle, shown,
           qs_trace_length(shown, length), (int)rc);
  free(shown);
  text_free(&t, 1);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT handle, SQLUSMALLINT column, SQLWCHAR *name,
                                  SQLSMALLINT name_size, SQLSMALLINT *name_length,
                                  SQLSMALLINT *sql_type, SQLULEN *size, SQLSMALLINT *digits,
                                  SQLSMALLINT *nullable) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = SQL_SUCCESS;
  /* A null name still gets a scratch buffer, as name_length must be counted in characters and only
     the text can give that. */
  char *answer = call.error != NULL && name_size >= 0 ? scratch(&call, SMALL_TEXT + 1, &rc) : NULL;
  if (rc == SQL_SUCCESS) {
    SQLSMALLINT bytes = 0;
    /* Type, size, digits and nullability are numbers and go directly into the application's
       variables; only the name takes the way through the scratch buffer. If the name is then cut,
       the others are complete all the same. */
    rc = qs_SQLDescribeCol(handle, column, (SQLCHAR *)answer,
                           answer ? (SQLSMALLINT)SMALL_TEXT : name_size, &bytes, sql_type, size,
                           digits, nullable);
    if (answer) rc = small_chars_out(&call, rc, answer, bytes, name, name_size, name_length, 1);
  }
  qs_trace(call.dbc, "SQLDescribeColW(%p, %I, %p, %I, %p, %p, %p, %p, %p) returns %e",
           (void *)handle, (int)column, (void *)name, (int)name_size, (void *)name_length,
           (void *)sql_type, (void *)size, (void *)digits, (void *)nullable, (int)rc);
  free(answer);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field,
                                   SQLPOINTER text, SQLSMALLINT text_size, SQLSMALLINT *text_length,
                                   SQLLEN *number) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = SQL_SUCCESS;
  /* One call serves texts and numbers, and the field alone decides which. For a number, text and
     its size are passed on as they are and the answer arrives in number. */
  if (field_is_text(field) && call.error != NULL && text_size >= 0) {
    char *answer = scratch(&call, SMALL_TEXT + 1, &rc);
    if (answer) {
      SQLSMALLINT bytes = 0, units = 0;
      rc = qs_SQLColAttribute(handle, column, field, answer, SMALL_TEXT, &bytes, number);
      /* Halves the byte size to units and later doubles the count again, as SQLGetInfoW does: a
         text_size of 9 gives room 4, so 3 characters and the 0. */
      rc = small_chars_out(&call, rc, answer, bytes, text, (SQLSMALLINT)(text_size / 2), &units, 1);
      if (SQL_SUCCEEDED(rc) && text_length) *text_length = small_bytes((size_t)units);
      free(answer);
    }
  } else {
    rc = qs_SQLColAttribute(handle, column, field, text, text_size, text_length, number);
  }
  qs_trace(call.dbc, "SQLColAttributeW(%p, %I, %I, %p, %I, %p, %p) returns %e", (void *)handle,
           (int)column, (int)field, (void *)text, (int)text_size, (void *)text_length,
           (void *)number, (int)rc);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLSetCursorNameW(SQLHSTMT handle, SQLWCHAR *name, SQLSMALLINT length) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  wide_text t;
  /* With the SMALL_TEXT limit the cast on the next line cannot change the length. */
  SQLRETURN rc = text_in(&call, name, length, SMALL_TEXT, &t);
  if (rc == SQL_SUCCESS) rc = qs_SQLSetCursorName(handle, t.text, (SQLSMALLINT)t.length);
  qs_trace(call.dbc, "SQLSetCursorNameW(%p, %p, %I) returns %e", (void *)handle, (void *)name,
           (int)length, (int)rc);
  text_free(&t, 1);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT handle, SQLWCHAR *name, SQLSMALLINT size,
                                    SQLSMALLINT *length) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = SQL_SUCCESS;
  /* Null both for an invalid handle and for a negative size; the implementation then gets the
     application's size and a null buffer, and its result is returned unconverted. */
  char *answer = call.error != NULL && size >= 0 ? scratch(&call, SMALL_TEXT + 1, &rc) : NULL;
  if (rc == SQL_SUCCESS) {
    SQLSMALLINT bytes = 0;
    rc = qs_SQLGetCursorName(handle, (SQLCHAR *)answer, answer ? (SQLSMALLINT)SMALL_TEXT : size,
                             &bytes);
    /* A name that does not fit returns SQL_SUCCESS_WITH_INFO with its full length in characters,
       so a call with length + 1 units of room gets all of it. */
    if (answer) rc = small_chars_out(&call, rc, answer, bytes, name, size, length, 1);
  }
  qs_trace(call.dbc, "SQLGetCursorNameW(%p, %p, %I, %p) returns %e", (void *)handle, (void *)name,
           (int)size, (void *)length, (int)rc);
  free(answer);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                  SQLINTEGER length) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  /* The value is passed on unread: it can be an integer or the address of a variable the
     application has bound. */
  SQLRETURN rc = qs_SQLSetStmtAttr(handle, attribute, value, length);
  qs_trace(call.dbc, "SQLSetStmtAttrW(%p, %I, %p, %I) returns %e", (void *)handle, (int)attribute,
           (void *)value, (int)length, (int)rc);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                  SQLINTEGER length, SQLINTEGER *out_length) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  SQLRETURN rc = qs_SQLGetStmtAttr(handle, attribute, value, length, out_length);
  qs_trace(call.dbc, "SQLGetStmtAttrW(%p, %I, %p, %I, %p) returns %e", (void *)handle,
           (int)attribute, (void *)value, (int)length, (void *)out_length, (int)rc);
  qs_leave(call.lock);
  return rc;
}

/* ---- catalogs ---------------------------------------------------------- */

#define N(i) t[i].text, (SQLSMALLINT)t[i].length

SQLRETURN SQL_API SQLTablesW(SQLHSTMT handle, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *sc,
                             SQLSMALLINT sl, SQLWCHAR *tb, SQLSMALLINT tl, SQLWCHAR *ty,
                             SQLSMALLINT tyl) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  wide_text t[4];
  /* Nothing goes to the implementation unless all four names convert. A null name stays null,
     which in catalog calls is not the same as an empty one, so the two must be kept apart. */
  SQLRETURN rc = names_in(&call, t, 4, c, (int)cl, sc, (int)sl, tb, (int)tl, ty, (int)tyl);
  /* Each N(i) expands to two arguments, the text and its length, and reads the local array, which
     must therefore be named t. The index follows the order of the pairs given to names_in;
     changing one order without the other would swap names silently. */
  if (rc == SQL_SUCCESS) rc = qs_SQLTables(handle, N(0), N(1), N(2), N(3));
  qs_trace(call.dbc, "SQLTablesW(%p, %p, %I, %p, %I, %p, %I, %p, %I) returns %e", (void *)handle,
           (void *)c, (int)cl, (void *)sc, (int)sl, (void *)tb, (int)tl, (void *)ty, (int)tyl,
           (int)rc);
  text_free(t, 4);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLColumnsW(SQLHSTMT handle, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *sc,
                              SQLSMALLINT sl, SQLWCHAR *tb, SQLSMALLINT tl, SQLWCHAR *co,
                              SQLSMALLINT col) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  wide_text t[4];
  SQLRETURN rc = names_in(&call, t, 4, c, (int)cl, sc, (int)sl, tb, (int)tl, co, (int)col);
  if (rc == SQL_SUCCESS) rc = qs_SQLColumns(handle, N(0), N(1), N(2), N(3));
  qs_trace(call.dbc, "SQLColumnsW(%p, %p, %I, %p, %I, %p, %I, %p, %I) returns %e", (void *)handle,
           (void *)c, (int)cl, (void *)sc, (int)sl, (void *)tb, (int)tl, (void *)co, (int)col,
           (int)rc);
  text_free(t, 4);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT handle, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *sc,
                                 SQLSMALLINT sl, SQLWCHAR *tb, SQLSMALLINT tl, SQLUSMALLINT unique,
                                 SQLUSMALLINT reserved) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  wide_text t[3];
  SQLRETURN rc = names_in(&call, t, 3, c, (int)cl, sc, (int)sl, tb, (int)tl);
  /* The two options at the end are numbers and need no conversion. */
  if (rc == SQL_SUCCESS) rc = qs_SQLStatistics(handle, N(0), N(1), N(2), unique, reserved);
  qs_trace(call.dbc, "SQLStatisticsW(%p, %p, %I, %p, %I, %p, %I, %I, %I) returns %e",
           (void *)handle, (void *)c, (int)cl, (void *)sc, (int)sl, (void *)tb, (int)tl,
           (int)unique, (int)reserved, (int)rc);
  text_free(t, 3);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT handle, SQLUSMALLINT id, SQLWCHAR *c, SQLSMALLINT cl,
                                     SQLWCHAR *sc, SQLSMALLINT sl, SQLWCHAR *tb, SQLSMALLINT tl,
                                     SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  wide_text t[3];
  SQLRETURN rc = names_in(&call, t, 3, c, (int)cl, sc, (int)sl, tb, (int)tl);
  /* The identifier type stands before the names and the two options after them, as the narrow call
     takes them; none of the three is text. */
  if (rc == SQL_SUCCESS) rc = qs_SQLSpecialColumns(handle, id, N(0), N(1), N(2), scope, nullable);
  qs_trace(call.dbc, "SQLSpecialColumnsW(%p, %I, %p, %I, %p, %I, %p, %I, %I, %I) returns %e",
           (void *)handle, (int)id, (void *)c, (int)cl, (void *)sc, (int)sl, (void *)tb, (int)tl,
           (int)scope, (int)nullable, (int)rc);
  text_free(t, 3);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT handle, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *sc,
                                  SQLSMALLINT sl, SQLWCHAR *tb, SQLSMALLINT tl) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  wide_text t[3];
  SQLRETURN rc = names_in(&call, t, 3, c, (int)cl, sc, (int)sl, tb, (int)tl);
  if (rc == SQL_SUCCESS) rc = qs_SQLPrimaryKeys(handle, N(0), N(1), N(2));
  qs_trace(call.dbc, "SQLPrimaryKeysW(%p, %p, %I, %p, %I, %p, %I) returns %e", (void *)handle,
           (void *)c, (int)cl, (void *)sc, (int)sl, (void *)tb, (int)tl, (int)rc);
  text_free(t, 3);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT handle, SQLWCHAR *pc, SQLSMALLINT pcl, SQLWCHAR *ps,
                                  SQLSMALLINT psl, SQLWCHAR *pt, SQLSMALLINT ptl, SQLWCHAR *fc,
                                  SQLSMALLINT fcl, SQLWCHAR *fs, SQLSMALLINT fsl, SQLWCHAR *ft,
                                  SQLSMALLINT ftl) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  wide_text t[6];
  /* The count 6, the size of t, the pairs listed here and the N(i) below must change together:
     va_arg would read past the arguments if the count were larger than the list. */
  SQLRETURN rc = names_in(&call, t, 6, pc, (int)pcl, ps, (int)psl, pt, (int)ptl, fc, (int)fcl, fs,
                          (int)fsl, ft, (int)ftl);
  /* The first three names describe the primary key table and the last three the foreign key table,
     so the halves must not be exchanged. */
  if (rc == SQL_SUCCESS) rc = qs_SQLForeignKeys(handle, N(0), N(1), N(2), N(3), N(4), N(5));
  qs_trace(call.dbc,
           "SQLForeignKeysW(%p, %p, %I, %p, %I, %p, %I, %p, %I, %p, %I, %p, %I) returns %e",
           (void *)handle, (void *)pc, (int)pcl, (void *)ps, (int)psl, (void *)pt, (int)ptl,
           (void *)fc, (int)fcl, (void *)fs, (int)fsl, (void *)ft, (int)ftl, (int)rc);
  text_free(t, 6);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLProceduresW(SQLHSTMT handle, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *sc,
                                 SQLSMALLINT sl, SQLWCHAR *p, SQLSMALLINT pl) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  wide_text t[3];
  SQLRETURN rc = names_in(&call, t, 3, c, (int)cl, sc, (int)sl, p, (int)pl);
  if (rc == SQL_SUCCESS) rc = qs_SQLProcedures(handle, N(0), N(1), N(2));
  qs_trace(call.dbc, "SQLProceduresW(%p, %p, %I, %p, %I, %p, %I) returns %e", (void *)handle,
           (void *)c, (int)cl, (void *)sc, (int)sl, (void *)p, (int)pl, (int)rc);
  text_free(t, 3);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT handle, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *sc,
                                       SQLSMALLINT sl, SQLWCHAR *p, SQLSMALLINT pl, SQLWCHAR *co,
                                       SQLSMALLINT col) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  wide_text t[4];
  SQLRETURN rc = names_in(&call, t, 4, c, (int)cl, sc, (int)sl, p, (int)pl, co, (int)col);
  /* Four names reach the implementation, so t, the count for names_in and the final text_free all
     use 4. */
  if (rc == SQL_SUCCESS) rc = qs_SQLProcedureColumns(handle, N(0), N(1), N(2), N(3));
  qs_trace(call.dbc, "SQLProcedureColumnsW(%p, %p, %I, %p, %I, %p, %I, %p, %I) returns %e",
           (void *)handle, (void *)c, (int)cl, (void *)sc, (int)sl, (void *)p, (int)pl, (void *)co,
           (int)col, (int)rc);
  text_free(t, 4);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT handle, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *sc,
                                      SQLSMALLINT sl, SQLWCHAR *tb, SQLSMALLINT tl) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  wide_text t[3];
  SQLRETURN rc = names_in(&call, t, 3, c, (int)cl, sc, (int)sl, tb, (int)tl);
  if (rc == SQL_SUCCESS) rc = qs_SQLTablePrivileges(handle, N(0), N(1), N(2));
  /* The entry names only the handle and the result; the arguments are left out. */
  qs_trace(call.dbc, "SQLTablePrivilegesW(%p) returns %e", (void *)handle, (int)rc);
  text_free(t, 3);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT handle, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *sc,
                                       SQLSMALLINT sl, SQLWCHAR *tb, SQLSMALLINT tl, SQLWCHAR *co,
                                       SQLSMALLINT col) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  wide_text t[4];
  SQLRETURN rc = names_in(&call, t, 4, c, (int)cl, sc, (int)sl, tb, (int)tl, co, (int)col);
  if (rc == SQL_SUCCESS) rc = qs_SQLColumnPrivileges(handle, N(0), N(1), N(2), N(3));
  qs_trace(call.dbc, "SQLColumnPrivilegesW(%p) returns %e", (void *)handle, (int)rc);
  text_free(t, 4);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT handle, SQLSMALLINT type) {
  wide_call call = wide_begin(SQL_HANDLE_STMT, handle);
  /* There is no text argument to convert, so the call only adds the lock and the trace. */
  SQLRETURN rc = qs_SQLGetTypeInfo(handle, type);
  qs_trace(call.dbc, "SQLGetTypeInfoW(%p, %I) returns %e", (void *)handle, (int)type, (int)rc);
  qs_leave(call.lock);
  return rc;
}

/* ---- descriptors ------------------------------------------------------- */

typedef struct desc_field_call {
  /* With the two numbers below, these are the arguments of qs_SQLGetDescField that get_desc_field
     takes out of its context. */
  SQLHDESC handle;
  SQLSMALLINT record, field;
} desc_field_call;

/* Fits SQLGetDescFieldW to long_text_out, which may run it a second time with a larger buffer. */
static SQLRETURN get_desc_field(void *context, SQLPOINTER text, SQLINTEGER size,
                                SQLINTEGER *length) {
  desc_field_call *c = context;
  return qs_SQLGetDescField(c->handle, c->record, c->field, text, size, length);
}

SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT field,
                                   SQLPOINTER value, SQLINTEGER buffer_length, SQLINTEGER *length) {
  wide_call call = wide_begin(SQL_HANDLE_DESC, handle);
  SQLRETURN rc;
  /* For a text the final 0 passed below has room and length counted in bytes. Other fields hold
     integers or pointers, which the implementation writes into value itself. */
  if (field_is_text(field) && call.error != NULL && buffer_length >= 0) {
    desc_field_call c = {handle, record, field};
    rc = long_text_out(&call, get_desc_field, &c, value, buffer_length, length, 0);
  } else {
    rc = qs_SQLGetDescField(handle, record, field, value, buffer_length, length);
  }
  qs_trace(call.dbc, "SQLGetDescFieldW(%p, %I, %I, %p, %I, %p) returns %e", (void *)handle,
           (int)record, (int)field, (void *)value, (int)buffer_length, (void *)length, (int)rc);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLSetDescFieldW(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT field,
                                   SQLPOINTER value, SQLINTEGER buffer_length) {
  wide_call call = wide_begin(SQL_HANDLE_DESC, handle);
  SQLRETURN rc;
  /* A field that is not text, such as a bound data pointer, must reach the implementation exactly
     as given: converting it would store the address of a temporary copy. */
  if (field_is_text(field)) {
    wide_text t;
    rc = value_in(&call, value, buffer_length, &t);
    if (rc == SQL_SUCCESS) rc = qs_SQLSetDescField(handle, record, field, t.text, t.length);
    /* Also right after a refusal, when the text is null, and for an invalid length, when it is
       no_text. */
    text_free(&t, 1);
  } else {
    rc = qs_SQLSetDescField(handle, record, field, value, buffer_length);
  }
  qs_trace(call.dbc, "SQLSetDescFieldW(%p, %I, %I, %p, %I) returns %e", (void *)handle, (int)record,
           (int)field, (void *)value, (int)buffer_length, (int)rc);
  qs_leave(call.lock);
  return rc;
}

SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC handle, SQLSMALLINT record, SQLWCHAR *name,
                                 SQLSMALLINT buffer_length, SQLSMALLINT *name_length,
                                 SQLSMALLINT *type, SQLSMALLINT *subtype, SQLLEN *length,
                                 SQLSMALLINT *precision, SQLSMALLINT *scale,
                                 SQLSMALLINT *nullable) {
  wide_call call = wide_begin(SQL_HANDLE_DESC, handle);
  SQLRETURN rc = SQL_SUCCESS;
  char *answer =
      call.error != NULL && buffer_length >= 0 ? scratch(&call, SMALL_TEXT + 1, &rc) : NULL;
  if (rc == SQL_SUCCESS) {
    SQLSMALLINT bytes = 0;
    /* As in SQLDescribeColW, the numeric parts go straight to the application and only the name is
       converted, with its length in characters. */
    rc = qs_SQLGetDescRec(handle, record, (SQLCHAR *)answer,
                          answer ? (SQLSMALLINT)SMALL_TEXT : buffer_length, &bytes, type, subtype,
                          length, precision, scale, nullable);
    if (answer) rc = small_chars_out(&call, rc, answer, bytes, name, buffer_length, name_length, 1);
  }
  qs_trace(call.dbc, "SQLGetDescRecW(%p, %I) returns %e", (void *)handle, (int)record, (int)rc);
  /* Null when no buffer was made, which free accepts. */
  free(answer);
  qs_leave(call.lock);
  return rc;
}
