// Error headers and diagnostic records: posting with ODBC 2 translation,
// and the answers to SQLGetDiagRec and SQLGetDiagField.
#include "qnsupp/diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "internal/diag_impl.h"
#include "qnsupp/strfunc.h"

// Keeps a list of diagnostic records on an error header and answers queries about it. A post
// formats its message on the stack, copies the texts through the header's memory handle and
// appends the record to the list. The query functions then find records by their 1-based position
// and copy fields out to the caller. Clearing releases the records but leaves the header ready for
// the next call, while freeing also gives up the header. A header has to come from
// CreateErrorHeader, because the posting and clearing code reaches a reserve record stored right
// behind it in the same block.
static_assert(offsetof(ErrorHeader, memory) == 16 && offsetof(ErrorHeader, row_count) == 40 &&
                  sizeof(ErrorHeader) == 48,
              "error header layout");
// The numbers hold only with 8-byte pointers: next starts at 48 and the record ends at 56. Adding
// or reordering a field in the shared declaration stops the build here.
static_assert(offsetof(DiagRecord, origin) == 8 && offsetof(DiagRecord, native_error) == 24 &&
                  offsetof(DiagRecord, sqlstate) == 32 && offsetof(DiagRecord, next) == 48 &&
                  sizeof(DiagRecord) == 56,
              "diagnostic record layout");

extern "C" {

// Exported through its declaration in qnsupp/diag.h.
const diag_state_map map_table[QN_MAP_TABLE_ROWS + 1] = {
    {"01001", "01S03"}, {"HY019", "22003"}, {"22007", "22008"}, {"22018", "22005"},
    {"07005", "24000"}, {"07008", "S1000"}, {"07009", "S1002"}, {"42000", "37000"},
    {"HY018", "70100"}, {"42S01", "S0001"}, {"42S02", "S0002"}, {"42S11", "S0011"},
    {"42S12", "S0012"}, {"42S21", "S0021"}, {"42S22", "S0022"}, {"42S23", "S0023"},
    {"HY000", "S1000"}, {"HY001", "S1001"}, {"HY003", "S1003"}, {"HY004", "S1004"},
    {"HY008", "S1008"}, {"HY009", "S1009"}, {"HY024", "S1009"}, {"HY092", "S1009"},
    {"HY007", "S1010"}, {"HY010", "S1010"}, {"HY011", "S1011"}, {"HY012", "S1012"},
    {"HY090", "S1090"}, {"HY091", "S1091"}, {"HY092", "S1092"}, {"HY096", "S1096"},
    {"HY097", "S1097"}, {"HY098", "S1098"}, {"HY099", "S1099"}, {"HY100", "S1100"},
    {"HY101", "S1101"}, {"HY103", "S1103"}, {"HY104", "S1104"}, {"HY105", "S1105"},
    {"HY106", "S1106"}, {"HY107", "S1107"}, {"HY108", "S1108"}, {"HY109", "S1109"},
    {"HY110", "S1110"}, {"HY111", "S1111"}, {"HYC00", "S1C00"}, {"HYT00", "S1T00"},
    {nullptr, nullptr}};

}  // extern "C"

namespace {

// The record kept ready in every header for an out-of-memory report: a
// post of HY001 that cannot have its own record (or one of its texts)
// takes this one instead, so running out of memory is always reported.
// Its texts live in fixed areas beside it and are never released.
struct ReserveRecord {
  // Its text pointers aim at the arrays below, so neither the record nor its texts may go to
  // qn_mem_free.
  DiagRecord record;
  bool linked;  // in the header's list until the header is cleared
  char sqlstate[6];
  char origin[64];
  char subclass_origin[16];
  char message[128];
};

// What CreateErrorHeader allocates: the header, then its reserve.
struct HeaderBlock {
  ErrorHeader header;
  ReserveRecord reserve;
};
// reserve_of casts a header pointer to its block, and FreeErrorHeader hands the header's address
// to qn_mem_free as the address of the whole block. Both need the header at offset 0.
static_assert(offsetof(HeaderBlock, header) == 0, "the header opens its block");

// Valid only for a header that CreateErrorHeader allocated; for a bare ErrorHeader the result
// would point past its end.
ReserveRecord *reserve_of(ErrorHeader *header) noexcept {
  return &reinterpret_cast<HeaderBlock *>(header)->reserve;
}

// This is the ODBC 3 spelling, so compare a state with it before translate_state has run.
constexpr const char *kMemoryState = "HY001";

// Copies text into a fixed area of size bytes, cut to fit, zero-terminated.
template <size_t N>
void copy_cut(char (&area)[N], const char *text) noexcept {
  // At most N - 1 bytes are taken, which leaves room for the terminator: the 6-byte sqlstate area
  // holds five characters. A null text gives an empty string.
  size_t n = text ? strnlen(text, N - 1) : 0;
  if (n) std::memcpy(area, text, n);
  area[n] = '\0';
}

// Appends at the tail, so record 1 is the oldest post. The count moves together with the list,
// because the query functions check their range against record_count before they walk the list.
void link_record(ErrorHeader *header, DiagRecord *rec) noexcept {
  rec->next = nullptr;
  if (header->last_record)
    header->last_record->next = rec;
  else
    header->first_record = rec;
  header->last_record = rec;
  header->record_count++;
}

// Posts the reserve with the given fields; nothing when it is already
// posted (the header then holds an out-of-memory record already).
void post_reserve(ErrorHeader *header, int32_t class_origin, int32_t column_number,
                  const char *origin, int32_t native_error, int32_t row_number,
                  const char *subclass_origin, const char *sqlstate, const char *message) noexcept {
  // No allocation happens from here on, which is what lets this path work when memory is
  // exhausted. The price is shorter texts: a message keeps at most 127 bytes and an origin 63.
  ReserveRecord *reserve = reserve_of(header);
  if (reserve->linked) return;
  copy_cut(reserve->sqlstate, sqlstate);
  copy_cut(reserve->origin, origin);
  copy_cut(reserve->subclass_origin, subclass_origin);
  copy_cut(reserve->message, message);
  DiagRecord *rec = &reserve->record;
  rec->class_origin = class_origin;
  rec->column_number = column_number;
  rec->native_error = native_error;
  rec->row_number = row_number;
  rec->origin = reserve->origin;
  rec->sqlstate = reserve->sqlstate;
  rec->subclass_origin = reserve->subclass_origin;
  rec->message_text = reserve->message;
  reserve->linked = true;
  link_record(header, rec);
}

// Frees the four texts but not the record itself. Not for the reserve, whose texts are arrays
// inside the header's block.
void release_texts(mem_handle *memory, DiagRecord *rec) noexcept {
  qn_mem_free(memory, rec->origin);
  qn_mem_free(memory, rec->message_text);
  qn_mem_free(memory, rec->sqlstate);
  qn_mem_free(memory, rec->subclass_origin);
}

// Returns either a pointer into the static table or the argument itself, so there is nothing to
// free. For example HY010 gives S1010, while a state without a row, such as 08001, comes back
// unchanged.
const char *translate_state(const char *state) noexcept {
  if (!state) return state;
  // The row with null pointers ends the loop, and the first matching row wins, so the order of the
  // rows matters.
  for (const diag_state_map *row = map_table; row->odbc3_state; row++)
    if (std::strcmp(row->odbc3_state, state) == 0) return row->odbc2_state;
  return state;
}

void release_records(ErrorHeader *header) noexcept {
  mem_handle *memory = header->memory;
  ReserveRecord *reserve = reserve_of(header);
  DiagRecord *rec = header->first_record;
  while (rec) {
    // The link is read before the record is freed, since it lives inside that record.
    DiagRecord *next = rec->next;
    // The reserve is told apart by its address. It is part of the header's block and must outlive
    // this loop.
    if (rec != &reserve->record) {
      release_texts(memory, rec);
      qn_mem_free(memory, rec);
    }
    rec = next;
  }
  // Makes the reserve available again for the next out-of-memory report; left set, post_reserve
  // would ignore that report.
  reserve->linked = false;
  header->first_record = nullptr;
  header->last_record = nullptr;
  header->record_count = 0;
}

// Record record_number (1-based) of the header; the caller checked the range.
const DiagRecord *record_at(const ErrorHeader *header, int32_t record_number) noexcept {
  const DiagRecord *rec = header->first_record;
  // Record 3 is reached after two steps. If the list ends early the result is null, which the
  // callers turn into SQL_ERROR.
  for (int32_t i = 1; rec && i < record_number; i++) rec = rec->next;
  return rec;
}

SQLRETURN copy_text(SQLPOINTER value, int32_t buffer_length, SQLSMALLINT *string_length,
                    const char *text) noexcept {
  return static_cast<SQLRETURN>(
      copy_str_buffer(static_cast<char *>(value), buffer_length, string_length, text));
}

// The callers name T explicitly because it sets how many bytes are written: a 32-bit row count of
// 5 goes out as a full SQLLEN. The memcpy asks no alignment of the caller's buffer, and a null
// buffer still yields SQL_SUCCESS.
template <typename T>
SQLRETURN put_integer(SQLPOINTER value, T answer) noexcept {
  if (value) std::memcpy(value, &answer, sizeof answer);
  return SQL_SUCCESS;
}

}  // namespace

namespace qn {

// Builds the message, then the record, and links the record last, so the list never shows one that
// is still being filled. The header's return code is not touched; callers set it through
// SetReturnCode.
void post_error_v(ErrorHeader *header, int32_t class_origin, int32_t column_number,
                  const char *origin, int32_t native_error, int32_t row_number,
                  const char *subclass_origin, const char *sqlstate, const char *format,
                  va_list args) {
  if (!header) return;
  // Decided before the translation below, which turns HY001 into S1001 for a header whose version
  // is not 3 and would hide the match.
  const bool out_of_memory = sqlstate && std::strcmp(sqlstate, kMemoryState) == 0;
  if (header->odbc_version != 3) sqlstate = translate_state(sqlstate);
  if (!origin) origin = QN_DIAG_DEFAULT_ORIGIN;

  // "[origin]" then the formatted text, both bounded by the one area: a
  // longer message is cut at QN_DIAG_MESSAGE_MAX bytes.
  char message[QN_DIAG_MESSAGE_MAX + 1];
  int prefix = std::snprintf(message, sizeof message, "[%s]", origin);
  size_t used = prefix < 0 ? 0 : static_cast<size_t>(prefix);
  // snprintf returns the length it wanted to write, which can exceed the area when the origin is
  // long. Clamping keeps used as a valid index; the formatted text is then skipped, as no room is
  // left.
  if (used >= sizeof message) used = sizeof message - 1;
  message[used] = '\0';
  if (format && used < sizeof message - 1) {
    va_list copy;
    // vsnprintf leaves the list it consumes unusable, so it works on a copy.
    va_copy(copy, args);
    if (std::vsnprintf(message + used, sizeof message - used, format, copy) < 0)
      message[used] = '\0';
    va_end(copy);
  }

  mem_handle *memory = header->memory;
  auto *rec = static_cast<DiagRecord *>(newNode(sizeof(DiagRecord), NODE_DIAG_RECORD, memory));
  if (rec) {
    rec->class_origin = class_origin;
    rec->column_number = column_number;
    rec->native_error = native_error;
    rec->row_number = row_number;
    // A failed copy leaves the field null on purpose: it reads as "".
    rec->origin = string_duplicate(origin, memory);
    rec->sqlstate = string_duplicate(sqlstate, memory);
    rec->subclass_origin = string_duplicate(subclass_origin, memory);
    rec->message_text = string_duplicate(message, memory);
  }
  // A record counts as whole only when all four texts were copied.
  const bool whole =
      rec && rec->origin && rec->sqlstate && rec->message_text && rec->subclass_origin;
  // Other states skip this branch: a partial record is still linked, and with no record at all the
  // post is dropped. The same holds for an HY001 post while the reserve is already in the list.
  if (out_of_memory && !whole && !reserve_of(header)->linked) {
    // Memory ran out while reporting that memory ran out: the report goes
    // into the reserve, which needs none.
    if (rec) {
      // The partial record was never linked, so release_records would not find it and it has to be
      // freed here.
      release_texts(memory, rec);
      qn_mem_free(memory, rec);
    }
    // Passes the stack message and the already translated state, so an ODBC 2 header shows S1001
    // in the reserve too.
    post_reserve(header, class_origin, column_number, origin, native_error, row_number,
                 subclass_origin, sqlstate, message);
    return;
  }
  if (rec) link_record(header, rec);
}

}  // namespace qn

extern "C" {

QN_API ErrorHeader *CreateErrorHeader(mem_handle *memory, const void *parent) {
  if (!memory) return nullptr;
  // The header and the record it keeps ready for out-of-memory reports, in
  // one zeroed block.
  auto *header =
      static_cast<ErrorHeader *>(newNode(sizeof(HeaderBlock), NODE_ERROR_HEADER, memory));
  if (!header) return nullptr;
  header->function_code = 0;  // newNode put the kind in the first word
  header->memory = memory;
  // The version is copied at creation and decides later whether post_error_v translates states.
  // Without a parent the header uses ODBC 3 states.
  header->odbc_version =
      parent ? static_cast<int32_t>(static_cast<const diag_parent_object *>(parent)->odbc_version)
             : 3;
  return header;
}

// The memory handle and ODBC version survive, so the header can take new posts at once.
QN_API void ClearErrorHeader(ErrorHeader *header) {
  if (!header) return;
  release_records(header);
  header->function_code = 0;
  header->return_code = 0;
  header->row_count = 0;
}

QN_API void SetupErrorHeader(ErrorHeader *header, int32_t function_code) {
  if (!header) return;
  // Clearing sets function_code to 0, so it has to come before the new code is stored.
  ClearErrorHeader(header);
  header->return_code = 0;
  header->function_code = function_code;
}

QN_API void FreeErrorHeader(ErrorHeader *header) {
  if (!header) return;
  // The records are released first, because both the list and the memory handle needed to free
  // them are in the header.
  ClearErrorHeader(header);
  qn_mem_free(header->memory, header);
}

// The header keeps the full 32-bit code, while the result is its low 16 bits read as signed: -1
// becomes 0xFFFF and returns as -1, and 65537 returns as 1. A null header only skips the storing.
QN_API SQLRETURN SetReturnCode(ErrorHeader *header, int32_t code) {
  if (header) header->return_code = code;
  return static_cast<SQLRETURN>(static_cast<uint16_t>(static_cast<uint32_t>(code) & 0xFFFFu));
}

// The value lands in row_count, which SQL_DIAG_ROW_COUNT reports. The number of posted records is
// record_count, kept by link_record.
QN_API void SetErrorCount(ErrorHeader *header, int32_t count) {
  if (header) header->row_count = count;
}

QN_API void PostError(ErrorHeader *header, int32_t class_origin, int32_t column_number,
                      const char *origin, int32_t native_error, int32_t row_number,
                      const char *subclass_origin, const char *sqlstate, const char *format, ...) {
  va_list args;
  va_start(args, format);
  qn::post_error_v(header, class_origin, column_number, origin, native_error, row_number,
                   subclass_origin, sqlstate, format, args);
  va_end(args);
}

// The object must begin with a node_header, whose kind selects the layout in which the error
// header is found. Kinds not listed are ignored without a report.
QN_API void PostDalError(void *object, const char *origin, int32_t native_error,
                         const char *sqlstate, const char *message) {
  if (!object) return;
  ErrorHeader *header;
  switch (static_cast<const node_header *>(object)->kind) {
    case DAL_OBJECT_200:
    case DAL_OBJECT_202:
      header = static_cast<dal_object_200 *>(object)->error_header;
      break;
    case DAL_OBJECT_201:
      header = static_cast<dal_object_201 *>(object)->error_header;
      break;
    default:
      return;
  }
  if (!header) return;
  SetReturnCode(header, SQL_ERROR);
  // The message travels as an argument of "%s", so a percent sign in it is copied and not read as
  // a conversion.
  PostError(header, QN_CLASS_ISO, 0, origin, native_error, 0, "ISO 9075", sqlstate, "%s",
            message ? message : "");
}

QN_API SQLRETURN GetDiagRec(ErrorHeader *header, int32_t record_number, SQLCHAR *sqlstate,
                            SQLINTEGER *native_error, SQLCHAR *message, int32_t buffer_length,
                            SQLSMALLINT *text_length) {
  if (!header) return SQL_ERROR;
  // The upper bound is tested first: on an empty header record 1 gives SQL_NO_DATA, while 0 or a
  // negative number gives SQL_ERROR.
  if (record_number > header->record_count) return SQL_NO_DATA;
  if (record_number < 1) return SQL_ERROR;
  const DiagRecord *rec = record_at(header, record_number);
  if (!rec) return SQL_ERROR;
  // Six bytes hold a five-character state and its terminator. The result of this copy is dropped;
  // the function's return code comes from the message copy alone.
  if (sqlstate) copy_str_buffer(reinterpret_cast<char *>(sqlstate), 6, nullptr, rec->sqlstate);
  if (native_error) *native_error = rec->native_error;
  return static_cast<SQLRETURN>(copy_str_buffer(reinterpret_cast<char *>(message), buffer_length,
                                                text_length, rec->message_text));
}

QN_API SQLRETURN GetDiagField(int32_t handle_type, ErrorHeader *header, int32_t record_number,
                              int32_t identifier, SQLPOINTER value, int32_t buffer_length,
                              SQLSMALLINT *string_length) {
  if (!header) return SQL_ERROR;
  // The range is checked before the identifier is looked at, so it applies to header fields too.
  // Record 0 passes both checks and suits header fields, which belong to no record.
  if (record_number > header->record_count) return SQL_NO_DATA;
  if (record_number < 0) return SQL_ERROR;
  const bool statement = handle_type == SQL_HANDLE_STMT;

  switch (identifier) {  // fields of the header
    case SQL_DIAG_RETURNCODE:
      return put_integer<SQLRETURN>(value, static_cast<SQLRETURN>(header->return_code));
    case SQL_DIAG_NUMBER:
      return put_integer<SQLINTEGER>(value, header->record_count);
    case SQL_DIAG_ROW_COUNT:
      if (!statement) return SQL_ERROR;
      return put_integer<SQLLEN>(value, header->row_count);
    case SQL_DIAG_DYNAMIC_FUNCTION:
      if (!statement) return SQL_ERROR;
      return copy_text(value, buffer_length, string_length, function_string(header->function_code));
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
      if (!statement) return SQL_ERROR;
      return put_integer<SQLINTEGER>(value, header->function_code);
    case SQL_DIAG_CURSOR_ROW_COUNT:
      if (!statement) return SQL_ERROR;
      return put_integer<SQLLEN>(value, 0);
    default:
      break;
  }

  // Unknown identifiers are turned away before a record is looked up. This also lets the last
  // switch treat its default as the one identifier left, so a new record field needs a case in
  // both switches.
  switch (identifier) {  // fields of a record
    case SQL_DIAG_SQLSTATE:
    case SQL_DIAG_NATIVE:
    case SQL_DIAG_MESSAGE_TEXT:
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
    case SQL_DIAG_ROW_NUMBER:
    case SQL_DIAG_COLUMN_NUMBER:
      break;
    default:
      return SQL_ERROR;
  }
  // Header fields have returned by now, so record 0, accepted above, is an error here.
  if (record_number < 1) return SQL_ERROR;
  const DiagRecord *rec = record_at(header, record_number);
  if (!rec) return SQL_ERROR;
  switch (identifier) {
    case SQL_DIAG_SQLSTATE:
      return copy_text(value, buffer_length, string_length, rec->sqlstate);
    case SQL_DIAG_NATIVE:
      return put_integer<SQLINTEGER>(value, rec->native_error);
    case SQL_DIAG_MESSAGE_TEXT:
      return copy_text(value, buffer_length, string_length, rec->message_text);
    case SQL_DIAG_CLASS_ORIGIN:
      // Any class other than QN_CLASS_ODBC3 is reported as ISO 9075.
      return copy_text(value, buffer_length, string_length,
                       rec->class_origin == QN_CLASS_ODBC3 ? "ODBC 3.0" : "ISO 9075");
    case SQL_DIAG_SUBCLASS_ORIGIN:
      return copy_text(value, buffer_length, string_length, rec->subclass_origin);
    // Answers with the origin given to the post, the same text that stands in brackets at the
    // start of the message.
    case SQL_DIAG_CONNECTION_NAME:
      return copy_text(value, buffer_length, string_length, rec->origin);
    case SQL_DIAG_SERVER_NAME:
      return copy_text(value, buffer_length, string_length, QN_DIAG_SERVER_NAME);
    case SQL_DIAG_ROW_NUMBER:
      return put_integer<SQLLEN>(value, rec->row_number);
    default:  // SQL_DIAG_COLUMN_NUMBER
      return put_integer<SQLINTEGER>(value, rec->column_number);
  }
}

// Returns string literals that the caller must not free. Codes without a case, such as the 0 that
// clearing leaves behind, give an empty string and not null.
QN_API const char *function_string(int32_t function_code) {
  switch (function_code) {
    case SQL_DIAG_DROP_INDEX:
      return "DROP INDEX";
    case SQL_DIAG_CREATE_INDEX:
      return "CREATE INDEX";
    case SQL_DIAG_ALTER_TABLE:
      return "ALTER TABLE";
    case SQL_DIAG_DELETE_WHERE:
      return "DELETE WHERE";
    case SQL_DIAG_DROP_TABLE:
      return "DROP TABLE";
    case SQL_DIAG_DROP_VIEW:
      return "DROP VIEW";
    case SQL_DIAG_DYNAMIC_DELETE_CURSOR:
      return "DYNAMIC DELETE CURSOR";
    case SQL_DIAG_GRANT:
      return "GRANT";
    case SQL_DIAG_INSERT:
      return "INSERT";
    case SQL_DIAG_REVOKE:
      return "REVOKE";
    case SQL_DIAG_CREATE_TABLE:
      return "CREATE TABLE";
    case SQL_DIAG_DYNAMIC_UPDATE_CURSOR:
      return "DYNAMIC UPDATE CURSOR";
    case SQL_DIAG_UPDATE_WHERE:
      return "UPDATE WHERE";
    case SQL_DIAG_CREATE_VIEW:
      return "CREATE VIEW";
    case SQL_DIAG_SELECT_CURSOR:
      return "SELECT CURSOR";
    default:
      return "";
  }
}

}  // extern "C"
