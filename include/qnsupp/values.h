/**
 * \defgroup qnsupp_values qnsupp/values.h - the typed SQL value held in a value node (Value, qnsupp/nodes.h): conversions to and from ODBC types and the dm record, readers and writers, duplication, sharing and release, comparison, and rendering as SQL literal text.
 *
 * \details Sources: src/values/values.cpp, src/values/values_compare.cpp,
 * src/values/values_text.cpp.
 *
 * The dm record is the flat form in which drivers keep a value in a row
 * buffer. It is read and written byte by byte (no alignment is assumed;
 * integers are in the host's byte order):
 * \verbatim
 *   offset 0   int32 length: SQL_NULL_DATA (-1) for a null value, else the
 *              number of data bytes that follow (any negative length reads
 *              as null);
 *   offset 4   int32 data_size of a binary value, 0 for any other type;
 *   offset 8   int32 the value type (written, never read back by
 *              dm_to_value);
 *   offset 12  the data bytes: VT_INTEGER, VT_BIT 4; VT_DOUBLE, VT_BIGINT 8;
 *              VT_CHAR the text without its null; VT_BINARY the bytes;
 *              VT_DATE, VT_TIME 6 (the structure); VT_TIMESTAMP 16;
 *              VT_NUMERIC 19; both interval types 28 (the structure with
 *              its padding). Types without a dm form (VT_NULL, the keyword
 *              placeholders 15 to 18, the long types) have none: length 0.
 * \endverbatim
 *
 * Rules shared by every call of this family, stated once here:
 *  - The readers never fail: a null value (null_indicator not 0), a null
 *    pointer and a value of a type the reader does not handle read as 0,
 *    0.0, the empty text or unknown, as each call says. A VT_CHAR value
 *    whose string_value is null reads as the empty text.
 *  - Conversions to an integer truncate toward zero and clamp at the
 *    target's range: a double, a text or a numeric beyond the range gives the
 *    largest or smallest integer of the target (a digit string of any length
 *    saturates), and a not-a-number double gives 0. (A VT_BIGINT read as a
 *    32-bit integer is the exception: it gives its low 32 bits.)
 *  - The writers leave null_indicator alone unless they say otherwise; a
 *    null pointer is ignored.
 *  - Ownership: duplicate_value and duplicate_value_ex allocate from the
 *    memory handle passed; release_value releases a value with its own text
 *    and its long buffer. Value nodes carry two reference counts: the node's
 *    share_count (holders of one shared node) and the memory block count of
 *    its long buffer (values holding one buffer).
 *  - Text rendering: the caller's buffer has no length argument; the caller
 *    provides the size the QN_TEXT_SIZE_* definitions below give for the
 *    value, and nothing is written past it.
 *  - No diagnostic record is posted; a value node is used by one thread at a
 *    time.
 * @{
 */
#ifndef QNSUPP_VALUES_H
#define QNSUPP_VALUES_H

#include "qnsupp/common.h"
#include "qnsupp/memory.h"
#include "qnsupp/nodes.h"

QN_BEGIN_DECLS

/**
 * sql_to_value_type's answer for an SQL type without a value type.
 */
#define QN_NO_VALUE_TYPE (-9999)
/**
 * Bytes of a dm record in front of its data.
 */
#define QN_DM_HEADER_SIZE 12

/**
 * Buffer sizes for value_as_text and interval_as_text, terminator included.
 * value_as_text needs, by value type:
 */
#define QN_TEXT_SIZE_INTEGER 12   /**< VT_INTEGER, VT_BIT */
#define QN_TEXT_SIZE_BIGINT 21    /**< VT_BIGINT */
#define QN_TEXT_SIZE_DOUBLE 320   /**< VT_DOUBLE ("%f" of the largest doubles) */
#define QN_TEXT_SIZE_NUMERIC 170  /**< VT_NUMERIC */
#define QN_TEXT_SIZE_DATE 24      /**< VT_DATE */
#define QN_TEXT_SIZE_TIME 23      /**< VT_TIME */
#define QN_TEXT_SIZE_TIMESTAMP 43 /**< VT_TIMESTAMP */
#define QN_TEXT_SIZE_INTERVAL 128 /**< both interval types; also interval_as_text */
#define QN_TEXT_SIZE_NULL 7       /**< VT_NULL, and any null value */
/**
 * VT_CHAR of length bytes: every character may be a doubled quote.
 */
#define QN_TEXT_SIZE_CHAR(length) (2 * (size_t)(length) + 3)
/**
 * VT_BINARY of data_size bytes.
 */
#define QN_TEXT_SIZE_BINARY(data_size) (2 * (size_t)(data_size) + 4)
/**
 * Enough for every value type other than VT_CHAR and VT_BINARY.
 */
#define QN_TEXT_SIZE_FIXED QN_TEXT_SIZE_DOUBLE
/* value_as_text_ex needs what value_as_text needs for the value plus the
 * lengths of the prefix and suffix it writes for the value's type. */

/**
 * \brief The value type of an ODBC SQL type code: BIT, TINYINT, SMALLINT, INTEGER give
 * VT_INTEGER; BIGINT VT_BIGINT; CHAR, VARCHAR VT_CHAR; BINARY, VARBINARY VT_BINARY; LONGVARCHAR
 * VT_LONG_CHAR; LONGVARBINARY VT_LONG_BINARY; NUMERIC, DECIMAL VT_NUMERIC; FLOAT, REAL, DOUBLE
 * VT_DOUBLE; DATE, TIME, TIMESTAMP (both codes each) VT_DATE, VT_TIME, VT_TIMESTAMP; the
 * year-month intervals 101, 102, 107 VT_INTERVAL_YM; the day-time intervals 103 to 106 and 108 to
 * 113 VT_INTERVAL_DS.
 *
 * \param[in] sql_type an ODBC SQL type code.
 *
 * \return the value type code above; QN_NO_VALUE_TYPE for any other code (the wide character
 * types among them).
 */
QN_API int32_t sql_to_value_type(int32_t sql_type);

/**
 * \brief Data bytes of a dm record of a column: BIT, TINYINT, SMALLINT, INTEGER 4; BIGINT, FLOAT,
 * REAL, DOUBLE 8; CHAR, VARCHAR, BINARY, VARBINARY the column size (0 when it is negative);
 * NUMERIC, DECIMAL 19; DATE, TIME (9, 10, 91, 92) 6; TIMESTAMP (11, 93) 16; intervals 101 to 113
 * 28; the long types and every other code 0.
 *
 * \param[in] sql_type the column's ODBC SQL type code.
 * \param[in] column_size the column size, read for the character and binary types.
 *
 * \return the number of data bytes.
 */
QN_API int32_t get_dm_length(int32_t sql_type, int32_t column_size);

/**
 * \brief Bytes of a buffer of an ODBC C type (or of the SQL codes drivers also pass): UTINYINT,
 * STINYINT, BIT, TINYINT 1; USHORT, SSHORT, SHORT 2; ULONG, SLONG, LONG, FLOAT (7) 4; UBIGINT,
 * SBIGINT, BIGINT, FLOAT (6), DOUBLE 8; NUMERIC, DECIMAL 19; 9, 10, 91, 92 6; 11, 93 16;
 * intervals 101 to 113 28; BINARY, VARBINARY, CHAR, VARCHAR and DEFAULT (99) the column size (0
 * when it is negative); the long types and every other code 0.
 *
 * \param[in] column_size the column size, read for the character, binary and DEFAULT types.
 * \param[in] type an ODBC C type code (or SQL type code).
 *
 * \return the number of bytes.
 */
QN_API int32_t get_buffer_length(int32_t column_size, int32_t type);

/**
 * \brief Writes the value as a dm record (see the header comment).
 *
 * A null value writes length -1 and no data; a text or binary value with a null string_value or a
 * negative length writes no data (length 0).
 *
 * \param[out] dm required, room for QN_DM_HEADER_SIZE plus the value's data bytes
 *            (get_length_from_dm).
 * \param[in] value required.
 */
QN_API void value_to_dm(void *dm, const Value *value);

/**
 * \brief Reads a dm record into a value prepared by the caller.
 *
 * A negative record length sets null_indicator to -1 and changes nothing else. Otherwise
 * null_indicator and no_share become 0 and: VT_CHAR sets length, copies the bytes and puts a null
 * after them; VT_BINARY sets data_size from the record, length, and copies the bytes; a type with
 * a fixed dm form copies its data bytes into data; other types change no more.
 *
 * \param[in] dm required.
 * \param[in,out] value required: value_type is already the column's type (the record's type word
 * is not read) and, for VT_CHAR and VT_BINARY, string_value points at a buffer of at least the
 * record's length + 1 bytes (null: only the lengths are set).
 */
QN_API void dm_to_value(const void *dm, Value *value);

/**
 * \brief Data bytes of a dm record read as the value's type: 0 for a null record or a type
 * without a dm form; the record's length for VT_CHAR and VT_BINARY; else the type's fixed count
 * (4, 8, 6, 16, 19 or 28).
 *
 * \param[in] dm,value required (a null value gives 0).
 *
 * \return the number of data bytes.
 */
QN_API int32_t get_length_from_dm(const void *dm, const Value *value);

/**
 * \brief Reads the value as a 32-bit integer.
 *
 * \param[in] value null allowed.
 *
 * \return by value_type: VT_INTEGER, VT_BIT the integer; VT_DOUBLE the double truncated toward
 * zero; VT_CHAR the leading integer of the text as atoi reads it (leading white space, an
 * optional sign, digits); VT_NUMERIC numeric_to_int (qnsupp/numeric.h); VT_BIGINT its low 32
 * bits; 0 for a null value and for any other type.
 */
QN_API int32_t get_int_from_value(const Value *value);

/**
 * \brief Reads the value as a double.
 *
 * \param[in] value null allowed.
 *
 * \return by value_type: VT_INTEGER, VT_BIT the integer exactly; VT_DOUBLE the double; VT_CHAR
 * the text as atof reads it; VT_NUMERIC numeric_to_double; VT_BIGINT the nearest double; 0.0 for
 * a null value and for any other type.
 */
QN_API double get_double_from_value(const Value *value);

/**
 * \brief Reads the value as a 64-bit integer.
 *
 * \param[in] value null allowed.
 *
 * \return by value_type: VT_INTEGER, VT_BIT the integer sign-extended; VT_DOUBLE the double
 * truncated toward zero; VT_CHAR the leading integer of the text as atoll reads it; VT_NUMERIC
 * numeric_to_bigint; VT_BIGINT the integer; 0 for a null value and for any other type.
 */
QN_API int64_t get_bigint_from_value(const Value *value);

/**
 * \brief The value's text: string_value itself (not a copy) for a non-null VT_CHAR value, the
 * empty text for a VT_CHAR value without text, for a null value and for every other type.
 *
 * The text lives as long as the value.
 *
 * \param[in] value null allowed.
 *
 * \return the text, owned by the value, never null.
 */
QN_API const char *get_string_from_value(const Value *value);

/**
 * \brief Stores d into the value by its current type: VT_INTEGER, VT_BIT d truncated toward zero
 * into int_value; VT_DOUBLE d; VT_NUMERIC d converted with double_to_numeric at the precision and
 * scale held in numeric_value (left unchanged when the conversion fails); VT_BIGINT d truncated
 * toward zero.
 *
 * Any other type is left unchanged; null_indicator is not touched.
 *
 * \param[in,out] value null allowed (nothing happens).
 * \param[in] d the number to store.
 */
QN_API void set_value_to_double(Value *value, double d);

/**
 * \brief Reads the value as a truth value.
 *
 * \param[in] value null allowed (reads as unknown).
 *
 * \return QN_UNKNOWN (2) when null_indicator is not 0, else QN_TRUE (1) when int_value is not 0,
 * else QN_FALSE (0).
 */
QN_API int get_trivalue_from_value(const Value *value);

/**
 * \brief Makes the value a truth value: value_type VT_INTEGER, and for t = 2 a null
 * (null_indicator -1, int_value left as it was), for t = 1 int_value 1 and null_indicator 0, for
 * any other t int_value 0 and null_indicator 0.
 *
 * \param[out] value null allowed (nothing happens).
 * \param[in] t QN_TRUE (1), QN_FALSE (0) or QN_UNKNOWN (2).
 */
QN_API void set_trivalue_in_value(Value *value, int t);

/**
 * \brief Copies the source value over the destination node: every field of src except the
 * destination's own share_count and memory, which describe the node's holders and its handle
 * rather than the value.
 *
 * \param[out] dst null allowed (nothing happens).
 * \param[in] src null allowed (nothing happens).
 */
QN_API void set_value_to_interval(Value *dst, const Value *src);

/**
 * \brief An interval as one count of its smallest unit, by interval_type: YEAR, MONTH, DAY, HOUR,
 * MINUTE, SECOND the field itself; YEAR TO MONTH year * 12 + month; DAY TO HOUR day * 24 + hour;
 * DAY TO MINUTE day * 1440 + hour * 60 + minute; DAY TO SECOND day * 86400 + hour * 3600 + minute
 * * 60 + second; HOUR TO MINUTE hour * 60 + minute; HOUR TO SECOND hour * 3600 + minute * 60 +
 * second; MINUTE TO SECOND minute * 60 + second; any other type 0.
 *
 * The sign is not applied; the arithmetic is 32-bit and wraps.
 *
 * \param[in] value null allowed (gives 0).
 * \param[out] fraction null allowed: the fraction for the types ending in seconds, else 0.
 *
 * \return the count, or 0.
 */
QN_API int32_t get_long_from_interval(const Value *value, int32_t *fraction);

/**
 * \brief A new copy of the value allocated from memory.
 *
 * A null source gives a null value: every field 0 but kind, memory, value_type VT_NULL and
 * null_indicator -1. A VT_CHAR or VT_BINARY source with data gives a node holding a copy of the
 * data inside it (inline_data 1; for binary the larger of length and data_size bytes are copied),
 * with no_share 0. Every other source is copied field by field (no_share 0 for text and binary
 * without data). The copy has share_count 0 and memory set to memory; a long value's copy holds
 * clone_long_buffer(source's buffer, memory); any other copy has no long buffer.
 *
 * Release with release_value.
 *
 * \param[in] memory required.
 * \param[in] source null allowed.
 *
 * \return the copy, or null when memory is exhausted (nothing is left allocated then).
 */
QN_API Value *duplicate_value(mem_handle *memory, const Value *source);

/**
 * \brief Shares the value when it can: when source is not null, belongs to memory
 * (source->memory) and no_share is 0, source itself is returned with share_count raised by one
 * (and its long buffer, if any, gains a reference for the new holder).
 *
 * Otherwise the result of duplicate_value(memory, source). Every holder releases its hold with
 * release_value.
 *
 * \param[in] memory the handle the result must belong to.
 * \param[in,out] source the value to share or copy; its share_count goes up when it is shared.
 *
 * \return source itself, or the copy duplicate_value makes (null when memory is exhausted).
 */
QN_API Value *duplicate_value_ex(mem_handle *memory, Value *source);

/**
 * \brief Releases one hold of the value.
 *
 * When share_count is above 0 it drops by one (and the long buffer, if any, loses the reference
 * that hold had); otherwise the value's own text (VT_CHAR or VT_BINARY data outside the node,
 * inline_data 0), its long buffer (long_buffer cleared) and the node are released with
 * qn_mem_free.
 *
 * \param[in] memory not consulted.
 * \param[in,out] value null allowed (nothing happens).
 */
QN_API void release_value(mem_handle *memory, Value *value);

/**
 * \brief Orders two values, NULLs first: two null values compare equal, a null value sorts before
 * any other.
 *
 * Otherwise the left value's type decides how both are read (the caller brings them to comparable
 * types):
 * \verbatim
 *   VT_CHAR: against VT_CHAR, the texts with the shorter one extended with
 *     blanks to the longer one's length (trailing blanks never decide), as
 *     strcmp compares them; against another type, strcmp with the text
 *     value_as_text gives for the right value (the text 12 equals the
 *     integer 12; a right value with no text form compares as the empty
 *     text);
 *   VT_BINARY: the right value is binary too; equal data sizes compare
 *     their bytes, otherwise both are extended with zero bytes to the length
 *     of the one with the larger data_size (unsigned bytes, as memcmp); a
 *     right value of another type reads as no bytes;
 *   VT_INTEGER, VT_BIT, VT_BIGINT: both read with get_int_from_value or
 *     get_bigint_from_value, ordered without overflow;
 *   VT_DOUBLE: both read as doubles, in one total order: -infinity, the
 *     finite values, +infinity, then NaN; every NaN equals every other NaN
 *     (so sorting, grouping and duplicate removal keep NaNs together at the
 *     end), equal infinities are equal, and -0.0 equals 0.0;
 *   VT_NUMERIC: numeric_compare against VT_NUMERIC, else as doubles in the
 *     order above;
 *   VT_DATE, VT_TIME, VT_TIMESTAMP, both interval types: date_compare,
 *     time_compare, timestamp_compare, interval_compare of the two payloads
 *     (the right payload read as the same structure);
 *   any other type: 0.
 * \endverbatim
 *
 * \param[in] a,b required.
 *
 * \return a negative number, 0 or a positive number as a sorts before, with or after b.
 */
QN_API int compare_values(const Value *a, const Value *b);

/**
 * \brief Orders two dm records, NULLs (negative lengths) first as compare_values does, by the
 * type word of a (b's is not read), on their data areas: VT_CHAR strncmp and VT_BINARY memcmp
 * over a's length (the records are of one column, in slots of its dm length); VT_INTEGER, VT_BIT,
 * VT_BIGINT, VT_NUMERIC, the date and time types and the intervals by their values (records may
 * be unaligned: each payload is copied out first); VT_DOUBLE in the order compare_values gives
 * doubles (-infinity, finite values, +infinity, NaN; NaN equals NaN); any other type 0.
 *
 * \param[in] a,b required.
 *
 * \return -1, 0 or 1; for text and binary the strncmp or memcmp result.
 */
QN_API int compare_dm(const void *a, const void *b);

/**
 * \brief Writes the value as SQL literal text into buffer and returns it; a null value returns
 * the constant text "NULL" and leaves the buffer alone.
 * \verbatim
 *   VT_INTEGER, VT_BIT "%d"; VT_BIGINT "%lld";
 *   VT_DOUBLE: "%f" with trailing fraction zeros (and a bare point) removed
 *     when that text reads back as the same double (2.5, 100, 0, -0);
 *     otherwise the shortest text that reads back as the same double,
 *     in exponent form when that is shorter (1e-07, 0.1234567);
 *   VT_NUMERIC numeric_to_string;
 *   VT_CHAR the text between single quotes, each quote doubled ('O''Brien';
 *     the empty text ''): at most length characters, ending early at a null;
 *   VT_BINARY B' then each of the data_size bytes as two upper-case
 *     hexadecimal digits, then ' (B'' for a data_size below 1);
 *   VT_DATE {d'YYYY-MM-DD'}; VT_TIME {t'HH:MM:SS'}; VT_TIMESTAMP
 *     {ts'YYYY-MM-DD HH:MM:SS'} (the fraction is not written);
 *   both interval types the keyword form of interval_as_text in braces;
 *   VT_NULL " NULL " (with its blanks);
 *   any other type: nothing (the buffer is returned as it was).
 * \endverbatim
 *
 * \param[in] value required.
 * \param[out] buffer QN_TEXT_SIZE_* bytes for the value (see above); null gives the constant
 * empty text.
 *
 * \return buffer, or a constant text as said; the caller owns the buffer.
 */
QN_API const char *value_as_text(const Value *value, char *buffer);

/**
 * \brief As value_as_text, with the caller's text around date, time, timestamp and binary
 * literals.
 *
 * A null value writes "NULL" into the buffer. VT_DATE date_prefix YYYY-MM-DD date_suffix; VT_TIME
 * time_prefix HH:MM:SS time_suffix; VT_TIMESTAMP timestamp_prefix YYYY-MM-DD HH:MM:SS
 * timestamp_suffix. With timestamp_mode non-zero, tested in this order: all six fields 0 gives
 * NULL; hour, minute and second 0 gives the date alone, and year, month and day 0 the time alone,
 * between the timestamp prefix and suffix. VT_BINARY with a data_size of 1 or more:
 * binary_prefix, the bytes in hexadecimal, binary_suffix; otherwise '' (no prefix or suffix).
 * Every other type as value_as_text (into the buffer). Prefixes and suffixes: null reads as the
 * empty text.
 *
 * \param[in] value null allowed (writes "NULL").
 * \param[out] buffer the size value_as_text needs plus the lengths of the prefix and suffix used.
 * \param[in] date_prefix,date_suffix the text before and after a date; null reads as "".
 *  * \param[in] time_prefix,time_suffix the text before and after a time; null reads as "".
 *  * \param[in] timestamp_prefix,timestamp_suffix the text before and after a timestamp; null
 *            reads as "".
 *  * \param[in] binary_prefix,binary_suffix the text before and after binary data; null reads
 *            as "".
 *  * \param[in] timestamp_mode non-zero shortens the timestamps as above.
 *
 * \return the text (the buffer, or a constant text).
 */
QN_API const char *value_as_text_ex(const Value *value, char *buffer, const char *date_prefix,
                                    const char *date_suffix, const char *time_prefix,
                                    const char *time_suffix, const char *timestamp_prefix,
                                    const char *timestamp_suffix, const char *binary_prefix,
                                    const char *binary_suffix, int timestamp_mode);

/**
 * \brief Writes the interval_value of value as text into buffer and returns it.
 *
 * keyword_form 0: the fields alone, with a leading - for a negative interval (1-02, 3
 * 04:05:06.25). Otherwise the SQL literal with its qualifier: INTERVAL -'1-02' YEAR(4) TO MONTH,
 * INTERVAL '7' SECOND(3,6). The fields are written in the order the type names them, the leading
 * one as a plain number and the others with two digits; a non-zero fraction follows the seconds
 * after a point as nine digits without trailing zeros (0.25 s is .25). In the keyword form the
 * leading precision is written unless it is 2 or 0, and the seconds precision unless it is 6 or 0
 * (a SECOND interval writes both unless they are 2 and 6). An interval type outside 1 to 13
 * writes no fields.
 *
 * \param[in] value required.
 * \param[out] buffer QN_TEXT_SIZE_INTERVAL bytes.
 * \param[in] keyword_form 0 for the fields alone, else the SQL literal.
 *
 * \return buffer.
 */
QN_API char *interval_as_text(const Value *value, char *buffer, int keyword_form);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_VALUES_H */
