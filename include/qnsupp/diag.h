/**
 * \defgroup qnsupp_diag qnsupp/diag.h - ODBC diagnostic areas: error headers and their records.
 *
 * \details Sources: src/diag/diag.cpp.
 *
 * Every driver handle (environment, connection, statement) owns an error
 * header, the ODBC diagnostic area of that handle. The driver clears it with
 * SetupErrorHeader when an ODBC function begins, posts records with PostError
 * (or PostDalError) as things go wrong, sets the return code with
 * SetReturnCode, and answers SQLGetDiagRec and SQLGetDiagField with
 * GetDiagRec and GetDiagField. A header made for an ODBC 2 application
 * (odbc_version other than 3) translates each posted SQLSTATE through
 * map_table.
 *
 * Messages: a posted message is "[" origin "]" followed by the printf-style
 * formatted text; the origin defaults to "Quarnel ODBC". A finished message
 * holds at most QN_DIAG_MESSAGE_MAX (1023) bytes, prefix included: a longer
 * one is cut at that many bytes and stored zero-terminated; nothing is ever
 * written past the message area. The origin is copied literally and never
 * read as a format.
 *
 * Ownership: the header, its records and their texts are allocated from the
 * memory handle given to CreateErrorHeader and go with it; ClearErrorHeader
 * releases the records, FreeErrorHeader the header too. Texts read back go
 * into caller buffers by the rules of copy_str_buffer (qnsupp/strfunc.h): a
 * buffer length counts bytes including the terminator; the full length is
 * reported; a cut text gives SQL_SUCCESS_WITH_INFO.
 *
 * Failures: when a record cannot be allocated nothing is posted and the
 * header is unchanged; a text whose copy failed reads as the empty text.
 * Out-of-memory reports are the exception: every header keeps one record
 * ready, so a post of SQLSTATE HY001 that cannot have its own record, or
 * one of its texts, is posted whole in that record instead, needing no
 * memory (its texts are cut to 5, 63, 15 and 127 bytes: state, origin,
 * subclass origin, message). Until the header is cleared it serves once; a
 * second HY001 post without memory then follows the rule above, the first
 * record already telling of it. A header is made only by
 * CreateErrorHeader: the ready record lies in the block behind it.
 * A null header is accepted by every call and changes nothing (reads give
 * SQL_ERROR).
 *
 * Threads: a header is used by one thread at a time. map_table is constant.
 * @{
 */
#ifndef QNSUPP_DIAG_H
#define QNSUPP_DIAG_H

#include "qnsupp/common.h"
#include "qnsupp/memory.h"
#include "qnsupp/nodes.h"

QN_BEGIN_DECLS

/**
 * Longest finished message in bytes, "[origin]" prefix included.
 */
#define QN_DIAG_MESSAGE_MAX 1023
/**
 * The origin used when the poster gives none.
 */
#define QN_DIAG_DEFAULT_ORIGIN "Quarnel ODBC"
/**
 * The answer to SQL_DIAG_SERVER_NAME.
 */
#define QN_DIAG_SERVER_NAME "Quarnel ODBC 3.0"
/**
 * Class origin selectors of PostError.
 */
#define QN_CLASS_ODBC3 1 /**< class origin "ODBC 3.0" */
#define QN_CLASS_ISO 2   /**< class origin "ISO 9075" (any value but 1) */

/**
 * One diagnostic record (a node block of type NODE_DIAG_RECORD, 301).
 */
typedef struct DiagRecord {
  int32_t class_origin;    /**< 1: "ODBC 3.0"; any other value: "ISO 9075" */
  int32_t column_number;   /**< SQL_DIAG_COLUMN_NUMBER */
  char *origin;            /**< raising component; SQL_DIAG_CONNECTION_NAME */
  char *message_text;      /**< "[origin]" + formatted text */
  int32_t native_error;    /**< SQL_DIAG_NATIVE */
  int32_t row_number;      /**< SQL_DIAG_ROW_NUMBER */
  char *sqlstate;          /**< five characters, after translation */
  char *subclass_origin;   /**< SQL_DIAG_SUBCLASS_ORIGIN, as posted */
  struct DiagRecord *next; /**< next newer record, or null */
} DiagRecord;

/**
 * A diagnostic area (a node block of type NODE_ERROR_HEADER, 300; after
 * creation its first word is function_code, not a kind). Texts of the
 * records may be null after a failed copy; they read as "".
 */
typedef struct ErrorHeader {
  int32_t function_code;    /**< SQL_DIAG_DYNAMIC_FUNCTION_CODE; 0 when cleared */
  int32_t return_code;      /**< SQL_DIAG_RETURNCODE */
  int32_t record_count;     /**< SQL_DIAG_NUMBER */
  int32_t odbc_version;     /**< 3: ODBC 3 states; other: translated to ODBC 2 */
  mem_handle *memory;       /**< the header's handle */
  DiagRecord *first_record; /**< oldest record (record number 1), or null */
  DiagRecord *last_record;  /**< newest record, or null */
  int32_t row_count;        /**< SQL_DIAG_ROW_COUNT */
} ErrorHeader;

/**
 * One row of map_table: an ODBC 3 SQLSTATE and the ODBC 2 state it becomes.
 */
typedef struct diag_state_map {
  const char *odbc3_state;
  const char *odbc2_state;
} diag_state_map;

/**
 * Number of rows of map_table before its terminating pair of nulls.
 */
#define QN_MAP_TABLE_ROWS 48

/**
 * The ODBC 3 to ODBC 2 SQLSTATE map, 48 rows then {NULL, NULL}. Lookups take
 * the first row whose ODBC 3 state matches exactly (so HY092 becomes S1009).
 * Read-only.
 */
QN_API extern const diag_state_map map_table[QN_MAP_TABLE_ROWS + 1];

/**
 * Driver objects read by position (the slot rule of qnsupp/nodes.h: a 32-bit
 * kind in slot 0, then pointer-sized slots, slot n at byte offset
 * n * sizeof(void *)). CreateErrorHeader reads the ODBC version from slot 2
 * of its parent; PostDalError reads the header from slot 4 of kinds 200 and
 * 202 and from slot 3 of kind 201. Slots the library does not read are
 * reserved for the driver.
 */
enum { DAL_OBJECT_200 = 200, DAL_OBJECT_201 = 201, DAL_OBJECT_202 = 202 };

/**
 * Any parent object of CreateErrorHeader.
 */
typedef struct diag_parent_object {
  int32_t kind;          /**< slot 0: not read by CreateErrorHeader */
  intptr_t reserved1;    /**< slot 1 */
  intptr_t odbc_version; /**< slot 2: copied (low 32 bits) to the header */
} diag_parent_object;

/**
 * Driver objects of kinds 200 and 202: the header in slot 4.
 */
typedef struct dal_object_200 {
  int32_t kind;              /**< slot 0: 200 or 202 */
  intptr_t reserved1;        /**< slot 1 */
  intptr_t odbc_version;     /**< slot 2: read when used as a parent */
  intptr_t reserved3;        /**< slot 3 */
  ErrorHeader *error_header; /**< slot 4 */
} dal_object_200;
typedef dal_object_200 dal_object_202;

/**
 * Driver objects of kind 201: the header in slot 3.
 */
typedef struct dal_object_201 {
  int32_t kind;              /**< slot 0: 201 */
  intptr_t reserved1;        /**< slot 1 */
  intptr_t odbc_version;     /**< slot 2: read when used as a parent */
  ErrorHeader *error_header; /**< slot 3 */
} dal_object_201;

/**
 * Generic view of a driver object read by position.
 */
typedef struct dal_object_slots {
  node_slot slot[5];
} dal_object_slots;

/* Layout checks: the driver objects follow the slot rule. */
#ifdef __cplusplus
#define QN_DAL_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QN_DAL_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#define QN_DAL_SLOT(type, member, n) \
  QN_DAL_ASSERT(offsetof(type, member) == (n) * sizeof(node_slot), #type "." #member)
QN_DAL_SLOT(diag_parent_object, kind, 0);
QN_DAL_SLOT(diag_parent_object, odbc_version, 2);
QN_DAL_ASSERT(sizeof(diag_parent_object) == 3 * sizeof(node_slot), "diag_parent_object size");
QN_DAL_SLOT(dal_object_200, kind, 0);
QN_DAL_SLOT(dal_object_200, odbc_version, 2);
QN_DAL_SLOT(dal_object_200, error_header, 4);
QN_DAL_ASSERT(sizeof(dal_object_200) == 5 * sizeof(node_slot), "dal_object_200 size");
QN_DAL_SLOT(dal_object_201, kind, 0);
QN_DAL_SLOT(dal_object_201, odbc_version, 2);
QN_DAL_SLOT(dal_object_201, error_header, 3);
QN_DAL_ASSERT(sizeof(dal_object_201) == 4 * sizeof(node_slot), "dal_object_201 size");
QN_DAL_ASSERT(sizeof(dal_object_slots) == 5 * sizeof(node_slot), "dal_object_slots size");
#undef QN_DAL_SLOT
#undef QN_DAL_ASSERT

/**
 * \brief Makes a cleared header.
 *
 * The header's block also holds the record kept ready for out-of-memory reports.
 *
 * \param[in] memory required; the header, its records and texts come from it.
 * \param[in] parent null allowed; a driver object laid out as diag_parent_object whose slot 2
 * gives odbc_version (null: 3).
 *
 * \return the header (function_code, return_code, record_count, row_count 0, no records), or null
 * when memory is exhausted or memory is null.
 */
QN_API ErrorHeader *CreateErrorHeader(mem_handle *memory, const void *parent);

/**
 * \brief Clears the header as ClearErrorHeader, then sets return_code to 0 and function_code to
 * function_code.
 *
 * \param[in,out] header null allowed.
 * \param[in] function_code the dynamic function code stored in function_code.
 */
QN_API void SetupErrorHeader(ErrorHeader *header, int32_t function_code);

/**
 * \brief Releases every record with its texts; function_code, return_code, record_count,
 * row_count and both record pointers become 0; odbc_version and memory stay.
 *
 * \param[in,out] header null allowed.
 */
QN_API void ClearErrorHeader(ErrorHeader *header);

/**
 * \brief Clears the header and releases it to its memory handle.
 *
 * The pointer is invalid afterwards.
 *
 * \param[in,out] header null allowed.
 */
QN_API void FreeErrorHeader(ErrorHeader *header);

/**
 * \brief Stores code in return_code.
 *
 * \param[in,out] header null allowed: nothing is stored.
 * \param[in] code the return code.
 *
 * \return the low 16 bits of code taken as a signed 16-bit return code.
 */
QN_API SQLRETURN SetReturnCode(ErrorHeader *header, int32_t code);

/**
 * \brief Stores count in row_count (answered as SQL_DIAG_ROW_COUNT).
 *
 * \param[in,out] header null allowed.
 * \param[in] count the row count.
 */
QN_API void SetErrorCount(ErrorHeader *header, int32_t count);

/**
 * \brief Appends one record.
 *
 * The message is "[" origin "]" + formatted text, cut to QN_DIAG_MESSAGE_MAX bytes. record_count
 * goes up by one. When the record cannot be allocated nothing changes; a text whose copy fails
 * stays null (reads as ""). A sqlstate of "HY001" (as given, before translation) that meets
 * either failure is posted whole in the header's ready record instead, while that record is not
 * already posted (opening comment).
 *
 * \param[in,out] header the header the record goes to; null allowed (nothing happens).
 * \param[in] class_origin QN_CLASS_ODBC3 (1) or any other value for "ISO 9075".
 * \param[in] column_number SQL_DIAG_COLUMN_NUMBER of the record.
 * \param[in] origin null gives QN_DIAG_DEFAULT_ORIGIN; copied literally.
 * \param[in] native_error SQL_DIAG_NATIVE of the record.
 * \param[in] row_number SQL_DIAG_ROW_NUMBER of the record.
 * \param[in] subclass_origin,sqlstate copied (null reads as ""); on a header whose odbc_version
 * is not 3 the sqlstate is first translated through map_table.
 * \param[in] format printf-style, with its arguments; null reads as "".
 */
QN_API void PostError(ErrorHeader *header, int32_t class_origin, int32_t column_number,
                      const char *origin, int32_t native_error, int32_t row_number,
                      const char *subclass_origin, const char *sqlstate, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 9, 10)))
#endif
    ;

/**
 * \brief Posts on a driver object's header: for kinds 200 and 202 the header in slot 4, for kind
 * 201 the one in slot 3 (dal_object_200, dal_object_201).
 *
 * Sets that header's return_code to -1 and appends a record with class origin "ISO 9075", column
 * 0, row 0, subclass origin "ISO 9075", the given origin (null: the default), native error and
 * SQLSTATE, and message as plain text (never read as a format).
 *
 * \param[in,out] object null allowed; objects of any other kind, or with a null header, are left
 * alone.
 * \param[in] origin null gives the default origin; copied literally.
 * \param[in] native_error the record's native error.
 * \param[in] sqlstate the record's SQLSTATE (null reads as "").
 * \param[in] message the message text, copied as plain text.
 */
QN_API void PostDalError(void *object, const char *origin, int32_t native_error,
                         const char *sqlstate, const char *message);

/**
 * \brief Answers SQLGetDiagRec from record record_number (1 is the oldest).
 *
 * \param[in] header the header read; null gives SQL_ERROR.
 * \param[in] record_number the record, 1 .. record_count.
 * \param[out] sqlstate null allowed, room for 6 bytes: the state and a null.
 * \param[out] native_error null allowed.
 * \param[out] message null allowed, buffer_length bytes.
 * \param[in] buffer_length the size of message in bytes, terminator included.
 * \param[out] text_length null allowed, the full message length (low 16 bits).
 * \retval SQL_NO_DATA when record_number > record_count,
 * \retval SQL_ERROR when it is below 1 (or header is null), else
 * \retval SQL_SUCCESS when the message fitted and
 * \retval SQL_SUCCESS_WITH_INFO when it was cut (or could not be copied).
 */
QN_API SQLRETURN GetDiagRec(ErrorHeader *header, int32_t record_number, SQLCHAR *sqlstate,
                            SQLINTEGER *native_error, SQLCHAR *message, int32_t buffer_length,
                            SQLSMALLINT *text_length);

/**
 * \brief Answers SQLGetDiagField.
 *
 * Integer answers are written at the width the ODBC headers give the field: SQLRETURN for
 * SQL_DIAG_RETURNCODE; SQLLEN for SQL_DIAG_ROW_COUNT, SQL_DIAG_CURSOR_ROW_COUNT (always 0) and
 * SQL_DIAG_ROW_NUMBER; SQLINTEGER for SQL_DIAG_NUMBER, SQL_DIAG_NATIVE,
 * SQL_DIAG_DYNAMIC_FUNCTION_CODE and SQL_DIAG_COLUMN_NUMBER. Text answers are copied into value
 * (buffer_length bytes) with copy_str_buffer, string_length (null allowed) receiving the full
 * length.
 *
 * \param[in] handle_type SQL_HANDLE_ENV/DBC/STMT/DESC; the statement-only fields
 * (SQL_DIAG_ROW_COUNT, SQL_DIAG_DYNAMIC_FUNCTION, SQL_DIAG_DYNAMIC_FUNCTION_CODE,
 * SQL_DIAG_CURSOR_ROW_COUNT) need SQL_HANDLE_STMT.
 * \param[in] header the header read; null gives SQL_ERROR.
 * \param[in] record_number 0 for header fields; record fields need 1 .. record_count.
 * \param[in] identifier the SQL_DIAG_* field to answer.
 * \param[out] value null allowed (nothing is written).
 * \param[in] buffer_length the size of value in bytes for a text answer, terminator included.
 * \param[out] string_length null allowed; receives the full length of a text answer.
 *
 * \retval SQL_NO_DATA when record_number > record_count;
 * \retval SQL_ERROR for a negative record number, a record field with record number 0, a
 *         statement-only field on another handle type, an unknown identifier or a null header;
 * \retval SQL_SUCCESS otherwise, or
 * \retval SQL_SUCCESS_WITH_INFO for a cut text.
 */
QN_API SQLRETURN GetDiagField(int32_t handle_type, ErrorHeader *header, int32_t record_number,
                              int32_t identifier, SQLPOINTER value, int32_t buffer_length,
                              SQLSMALLINT *string_length);

/**
 * \brief The text of a dynamic function code (SQL_DIAG_INSERT gives "INSERT", ...); "" for 0 and
 * every unknown code.
 *
 * The text is constant.
 *
 * \param[in] function_code an SQL_DIAG_* dynamic function code.
 *
 * \return the constant text; "" for 0 and unknown codes.
 */
QN_API const char *function_string(int32_t function_code);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_DIAG_H */
