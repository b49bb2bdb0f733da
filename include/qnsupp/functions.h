/*
 * qnsupp/functions.h - the ODBC scalar functions: the two function
 * catalogues, their lookups, dispatch, and the handler of every function.
 *
 * Catalogues: `functions` holds the 73 ODBC function names (ids 0 to 68),
 * `scalar_functions` the 8 SQL-92 forms (negative ids: BIT_LENGTH,
 * CHAR_LENGTH, LOWER, POSITION ... IN, SUBSTRING ... FROM ... FOR and the
 * like). Both are constant, sorted by name without regard to case, and
 * reached through the lookups below; a descriptor pointer stays valid for
 * the life of the process. Where two names share an id, every lookup by id
 * answers with the first of them in table order, searching `functions`
 * before `scalar_functions`.
 *
 * Handlers: every func_ handler has the signature qn_function_handler and
 * these shared rules, stated once here:
 *  - ctx is required and its recovery point must be set (setjmp on
 *    ctx->jump_buffer, qnsupp/exec.h); ctx->statement and its connection
 *    are required by every handler that reads a long character argument or
 *    a connection member.
 *  - args holds count value-node pointers in argument order; a handler of a
 *    fixed number of arguments reads exactly that many, so args must hold
 *    them all (no null pointers). Handlers never change or release their
 *    arguments.
 *  - The result is a new value node (kind 154) allocated from ctx->memory;
 *    it belongs to that handle and goes with it. A handler returns null,
 *    with nothing posted, when its result node cannot be allocated (and
 *    where a handler says so, when it has no result).
 *  - NULL: unless a handler says otherwise, a result is NULL
 *    (null_indicator -1, value_type still the function's result type)
 *    when any argument is NULL (null_indicator not 0).
 *  - Character arguments are VT_CHAR values (their own zero-terminated
 *    text; a null string_value reads as the empty text) or VT_LONG_CHAR
 *    values, read in full through the connection's rewind_long and
 *    extract_long callbacks into a scratch copy that the handler releases
 *    before it returns. A value of any other type reads as the empty text.
 *    Integer arguments are read with get_int_from_value, double arguments
 *    with get_double_from_value (qnsupp/values.h), whatever their type.
 *  - Lengths and positions count bytes; positions are 1-based. A character
 *    result's length field holds its text's byte count without the
 *    terminating zero.
 *  - Errors leave through the evaluation error exit: the return code of the
 *    statement's error header becomes SQL_ERROR, one record is posted there
 *    (class origin "ODBC 3.0", subclass origin "ODBC3.0", the default
 *    origin prefixed to the message, native error 0, row and column 0),
 *    ctx->return_code becomes SQL_ERROR and control returns to the recovery
 *    point with -1. Results allocated before the exit stay in ctx->memory;
 *    a handler's scratch copies are released before it leaves. The records:
 *      HY000 "Extract from LONG VARCHAR error"  a long argument could not be
 *                                                read (or copied)
 *      HY001 "Memory allocation error"           a result text could not be
 *                                                allocated, or its size does
 *                                                not fit a value's length
 *      HY001 "Memory allocation error zimp"      the same in CHAR, CONCAT
 *                                                and DATABASE
 *      HY000 "DOMAIN error"                      numeric domain errors
 *      22012 "Division by zero"                  MOD by zero
 *    and the EXTRACT records of the date and time section.
 *
 * Threads: no locks. The catalogues are read only; calls on different
 * contexts may run on different threads, except that the current-date
 * functions and RAND use process-wide C library state.
 */
#ifndef QNSUPP_FUNCTIONS_H
#define QNSUPP_FUNCTIONS_H

#include "qnsupp/common.h"
#include "qnsupp/exec.h"
#include "qnsupp/nodes.h"

QN_BEGIN_DECLS

/* Type-class masks of FunctionInfo.result_types and arg_types. The library
 * itself reads only FN_OPTIONAL; the others are for the driver's type
 * checking. */
enum {
  FN_STRING = 0x1,     /* character string */
  FN_INTEGER = 0x2,    /* integer */
  FN_CHARACTER = 0x4,  /* character (CHAR's result, POSITION's operands) */
  FN_DOUBLE = 0x8,     /* floating point */
  FN_DATE = 0x10,      /* date */
  FN_TIME = 0x20,      /* time */
  FN_TIMESTAMP = 0x40, /* timestamp */
  FN_INTERVAL = 0x80,  /* interval */
  FN_KEYWORD = 0x100,  /* a keyword operand (EXTRACT's field, the interval
                          of TIMESTAMPADD and TIMESTAMPDIFF) */
  FN_ANY = 0x200,      /* any type; as a result: the type of the arguments */
  FN_OPTIONAL = 0x800  /* this argument may be left out */
};

/* The id sql92_get_function_id answers for a name neither place holds. */
#define QN_FUNCTION_UNKNOWN (-99)
/* Most argument positions a descriptor describes. */
#define QN_FUNCTION_MAX_ARGS 10

typedef struct FunctionInfo FunctionInfo;

/* The signature of every func_ handler (rules in the opening comment).
 * ctx: the evaluation's context. count: the number of arguments given.
 * args: count value nodes (for IFNULL: the argument nodes to evaluate).
 * ifnull_only, eval_data: handed on by execute_function; only IFNULL reads
 * them. info: the descriptor the call came through (TIMESTAMPADD reads its
 * result_sql_type). */
typedef Value *(*qn_function_handler)(ExecContext *ctx, int32_t count, Value **args,
                                      int32_t ifnull_only, void *eval_data,
                                      const FunctionInfo *info);

/* One catalogue row. */
struct FunctionInfo {
  const char *name;                         /* upper case, as the parser accepts it */
  int32_t id;                               /* two names may share one id */
  int32_t arg_count;                        /* the greatest number of arguments */
  qn_function_handler handler;              /* computes the function */
  uint32_t result_types;                    /* type-class mask of the result */
  uint32_t arg_types[QN_FUNCTION_MAX_ARGS]; /* per position; 0 past arg_count */
  int32_t result_sql_type;                  /* 0 in the catalogues; a caller's copy may set
                                               SQL_TYPE_DATE (91) or SQL_TYPE_TIME (92) for
                                               TIMESTAMPADD */
};

/* Looks a function up by name.
 * name: in, zero-terminated, matched whole without regard to case; null
 * answers QN_FUNCTION_UNKNOWN. sql92_form: 0 searches `functions`, any
 * other value `scalar_functions`.
 * Returns the row's id, or QN_FUNCTION_UNKNOWN (-99) when the searched
 * catalogue has no such name. Allocates nothing; posts nothing. */
QN_API int32_t sql92_get_function_id(const char *name, int32_t sql92_form);

/* The name of the first row with this id, searching `functions` and then
 * `scalar_functions`.
 * Returns the catalogue's own constant text (never released by the
 * caller), or null when no row has the id (id -5, TRIM, is in neither). */
QN_API const char *sql92_get_function_name(int32_t id);

/* The first descriptor with this id, searched as by sql92_get_function_name.
 * Returns a pointer into the constant catalogue, or null when none. */
QN_API const FunctionInfo *sql92_get_function_info(int32_t id);

/* The number of arguments a function takes.
 * id: in. least, greatest: out, required.
 * For the first row with the id: *greatest = its arg_count and *least = the
 * number of its first arg_count positions whose class lacks FN_OPTIONAL.
 * For an id that neither catalogue holds, both are set to 0. */
QN_API void sql92_get_function_arg_range(int32_t id, int32_t *least, int32_t *greatest);

/* Runs a function on argument values.
 * info: in, required: a catalogue descriptor or the caller's copy of one.
 * ctx, count, args: as the handler takes them (opening comment).
 * ifnull_only: non-zero runs only IFNULL: for any other handler nothing
 * runs and the result is null (the caller evaluates the arguments and calls
 * again with 0). eval_data: handed on to the handler.
 * Returns what info->handler returns when called with ctx, count, args,
 * ifnull_only, eval_data and info; null when info or its handler is null.
 * Diagnostics: those of the handler. */
QN_API Value *execute_function(const FunctionInfo *info, ExecContext *ctx, int32_t count,
                               Value **args, int32_t ifnull_only, void *eval_data);

/* ------------------------------------------------------------------------
 * String functions.
 *
 * Blank means the space byte (0x20) only. "Trimmed" below means the
 * text's trailing blanks are left out of what the function works on; the
 * argument itself is never changed (its text and length field stay as they
 * were). A count or position read as a 32-bit integer is compared as
 * unsigned where a handler says so, so a negative one behaves as a very
 * large one. Results of the character functions are VT_CHAR, of the others
 * VT_INTEGER. A result text that cannot be allocated, or whose length would
 * pass INT32_MAX, takes the exit HY001 "Memory allocation error" ("...
 * zimp" in CHAR and CONCAT). The NULL literal (VT_NULL) counts as a NULL
 * argument. A call that gives fewer arguments than a handler reads returns
 * null with nothing allocated or posted.
 * ------------------------------------------------------------------------ */

/* ASCII(text): the first byte as a signed 8-bit number (0x80-0xFF give
 * -128..-1); 0 for the empty text. A long text is read only as far as its
 * first byte. */
QN_API Value *func_ascii(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/* CHAR(code): a text of one byte, the code's low 8 bits, with length 1 (a
 * low byte of 0 gives an empty text whose length field is still 1). */
QN_API Value *func_char(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/* BIT_LENGTH(text): 8 times the text's byte count, trailing blanks
 * included (a long text: 8 times its total length). A count beyond
 * INT32_MAX is given exactly as a VT_BIGINT. */
QN_API Value *func_bit_length(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                              void *eval_data, const FunctionInfo *info);

/* CHAR_LENGTH, CHARACTER_LENGTH, OCTET_LENGTH(text): the text's byte count,
 * trailing blanks included (a long text: its total length); beyond
 * INT32_MAX a VT_BIGINT. */
QN_API Value *func_char_length(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                               void *eval_data, const FunctionInfo *info);

/* LENGTH(text): the byte count of the trimmed text (0 for blanks only). */
QN_API Value *func_length(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);

/* CONCAT(text1, text2): trimmed text1 followed by trimmed text2. */
QN_API Value *func_concat(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);

/* INSERT(text1, start, length, text2), both texts trimmed: the first k
 * bytes of text1, then text2, then text1 from byte offset k + length to its
 * end, where k = 0 for a start of 0 or 1, else start - 1 capped at text1's
 * length (the start compared as unsigned, so a negative start keeps all of
 * text1). So INSERT('abcdef', 3, 2, 'XY') is 'abXYef', and a start past the
 * end, or negative, appends text2 to text1. A negative length is taken as
 * 0: nothing of text1 is removed, and the rest of text1 follows text2 from
 * offset k. */
QN_API Value *func_insert(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);

/* LEFT(text, count), untrimmed: the first count bytes, or the whole text
 * when it is shorter than count (unsigned: a negative count gives the
 * whole text). */
QN_API Value *func_left(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/* RIGHT(text, count), trimmed: the last count bytes, or the whole trimmed
 * text when it is shorter than count (unsigned: a negative count gives the
 * whole text). */
QN_API Value *func_right(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/* SUBSTRING, SUBSTR(text, start [, length]), text trimmed; the length is
 * read only when count is 3, and a length of 0 counts as not given.
 * A start past the trimmed text (unsigned: a negative start too) gives the
 * empty text. Without a length: the text from position start to its end;
 * with one: at most length bytes from position start. A start of 0 reads
 * as 1; a negative length gives the empty text. So SUBSTRING('abcdef', 3,
 * 2) is 'cd', SUBSTRING('abcdef', 5, 10) is 'ef' and SUBSTRING('abcdef', 2,
 * 0) is 'bcdef'. */
QN_API Value *func_substring(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                             void *eval_data, const FunctionInfo *info);

/* LOCATE(needle, haystack [, start]), untrimmed: the 1-based position in
 * the haystack of the first occurrence of the needle at or after position
 * start (1 when start is not given, is NULL, or is below 1), or 0 when
 * there is none or start lies past the haystack's end. An empty needle is
 * found at start. The result is NULL only when the needle or the haystack
 * is NULL. */
QN_API Value *func_locate(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);

/* POSITION(needle IN haystack), needle trimmed, haystack not: the 1-based
 * position of the needle's first occurrence, or 0. An empty needle (or one
 * of blanks only) is found at position 1. */
QN_API Value *func_position(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                            void *eval_data, const FunctionInfo *info);

/* LTRIM(text): the text without its leading blanks. */
QN_API Value *func_ltrim(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/* RTRIM(text): the text without its trailing blanks. */
QN_API Value *func_rtrim(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/* LCASE, LOWER(text): a copy with every byte passed through tolower (in
 * the C locale only A-Z change). */
QN_API Value *func_lcase(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/* UCASE, UPPER(text): a copy with every byte passed through toupper (in
 * the C locale only a-z change). */
QN_API Value *func_ucase(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/* REPEAT(text, count): the trimmed text written count times in a row. A
 * count of 0 or less gives the empty text. */
QN_API Value *func_repeat(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);

/* REPLACE(text, search, replacement), all three trimmed: text with every
 * occurrence of search, found left to right without overlap, replaced by
 * the replacement (which is never rescanned). An empty search text (or one
 * of blanks only) matches nothing: the result is the trimmed text. */
QN_API Value *func_replace(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/* SPACE(count): count blanks; a count of 0 or less gives the empty text. */
QN_API Value *func_space(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/* ------------------------------------------------------------------------
 * Numeric functions.
 * ------------------------------------------------------------------------ */

/* ABS(x): the absolute value, in x's type. */
QN_API Value *func_abs(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);
/* ACOS(x): arc cosine, double. */
QN_API Value *func_acos(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);
/* ASIN(x): arc sine, double. */
QN_API Value *func_asin(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);
/* ATAN(x): arc tangent, double. */
QN_API Value *func_atan(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);
/* ATAN2(y, x): arc tangent of y / x, double. */
QN_API Value *func_atan2(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);
/* CEILING(x): the smallest integer not below x. */
QN_API Value *func_ceiling(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);
/* COS(x): cosine, double. */
QN_API Value *func_cos(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);
/* COT(x): cotangent, double. */
QN_API Value *func_cot(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);
/* DEGREES(x): radians to degrees, double. */
QN_API Value *func_degrees(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);
/* EXP(x): e to the power x, double. */
QN_API Value *func_exp(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);
/* FLOOR(x): the largest integer not above x. */
QN_API Value *func_floor(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);
/* LOG(x): natural logarithm, double. */
QN_API Value *func_log(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);
/* LOG10(x): decimal logarithm, double. */
QN_API Value *func_log10(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);
/* MOD(a, b): the remainder of a / b, integer. */
QN_API Value *func_mod(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);
/* PI(): pi, double. */
QN_API Value *func_pi(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                      void *eval_data, const FunctionInfo *info);
/* POWER(x, n): x to the power n, double. */
QN_API Value *func_power(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);
/* RADIANS(x): degrees to radians, double. */
QN_API Value *func_radians(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);
/* RAND([seed]): a pseudo-random double. */
QN_API Value *func_rand(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);
/* ROUND(x, n): x rounded to n decimal places, double. */
QN_API Value *func_round(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);
/* SIGN(x): -1, 0 or 1, integer. */
QN_API Value *func_sign(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);
/* SIN(x): sine, double. */
QN_API Value *func_sin(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);
/* SQRT(x): square root, double. */
QN_API Value *func_sqrt(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);
/* TAN(x): tangent, double. */
QN_API Value *func_tan(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);
/* TRUNCATE(x, n): x truncated to n decimal places, double. */
QN_API Value *func_truncate(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                            void *eval_data, const FunctionInfo *info);

/* ------------------------------------------------------------------------
 * Date and time functions.
 * ------------------------------------------------------------------------ */

/* CURDATE, CURRENT_DATE(): the statement's clock as a local date. */
QN_API Value *func_curdate(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);
/* CURTIME, CURRENT_TIME([precision]): the statement's clock as a local
 * time. */
QN_API Value *func_curtime(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);
/* CURRENT_TIMESTAMP([precision]): the statement's clock as a local
 * timestamp. */
QN_API Value *func_curtstamp(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                             void *eval_data, const FunctionInfo *info);
/* NOW(): the statement's clock as a local timestamp. */
QN_API Value *func_now(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);
/* YEAR(date or timestamp): the year, integer. */
QN_API Value *func_year(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);
/* MONTH(date or timestamp): the month 1-12, integer. */
QN_API Value *func_month(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);
/* DAYOFMONTH(date or timestamp): the day of the month, integer. */
QN_API Value *func_dayofmonth(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                              void *eval_data, const FunctionInfo *info);
/* QUARTER(date or timestamp): the quarter 1-4, integer. */
QN_API Value *func_quarter(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);
/* DAYOFWEEK(date or timestamp): the day of the week, integer. */
QN_API Value *func_dayofweek(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                             void *eval_data, const FunctionInfo *info);
/* DAYOFYEAR(date or timestamp): the day of the year, integer. */
QN_API Value *func_dayofyear(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                             void *eval_data, const FunctionInfo *info);
/* WEEK(date or timestamp): the week of the year, integer. */
QN_API Value *func_week(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);
/* DAYNAME(date or timestamp): the day's name, character. */
QN_API Value *func_dayname(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);
/* MONTHNAME(date or timestamp): the month's name, character. */
QN_API Value *func_monthname(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                             void *eval_data, const FunctionInfo *info);
/* HOUR(time or timestamp): the hour, integer. */
QN_API Value *func_hour(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);
/* MINUTE(time or timestamp): the minute, integer. */
QN_API Value *func_minute(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);
/* SECOND(time or timestamp): the second, integer. */
QN_API Value *func_second(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);
/* EXTRACT(field FROM source): one field of a datetime or interval,
 * integer. */
QN_API Value *func_extract(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);
/* TIMESTAMPADD(interval keyword, count, source): source moved by count
 * units; reads info->result_sql_type. */
QN_API Value *func_timestampadd(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                                void *eval_data, const FunctionInfo *info);
/* TIMESTAMPDIFF(interval keyword, start, end): the number of units from
 * start to end, integer. */
QN_API Value *func_timestampdiff(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                                 void *eval_data, const FunctionInfo *info);

/* ------------------------------------------------------------------------
 * System and conversion functions.
 * ------------------------------------------------------------------------ */

/* DATABASE(): the connection's current database, character. */
QN_API Value *func_database(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                            void *eval_data, const FunctionInfo *info);
/* USER(): the UID of the connection string, character. */
QN_API Value *func_user(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);
/* IFNULL(expression, replacement): evaluates its argument nodes through
 * ctx->evaluate and gives the first value unless it is NULL. */
QN_API Value *func_ifnull(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);
/* CONVERT(value, type): no result here (null); the caller converts. */
QN_API Value *func_convert(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/* ------------------------------------------------------------------------
 * Phonetic matching.
 *
 * A text's code is four characters: its first byte upper-cased, then three
 * digits from the letter table "01230120022455012623010202" (A to Z) for
 * the letters that follow; bytes that are not letters and digits 0 are
 * skipped, a digit equal to the character last written is skipped (the
 * first letter itself counts as written, so 'Lloyd' is L430), and unfilled
 * places stay 0. A text that does not begin with a letter (the empty text
 * included) has no code. Neither handler trims its arguments. As with the
 * string functions, the NULL literal counts as NULL and a call with too few
 * arguments returns null with nothing posted.
 * ------------------------------------------------------------------------ */

/* SOUNDEX(text): the text's four-character code, VT_CHAR of length 4;
 * NULL when the text is NULL or has no code. A result text that cannot be
 * allocated takes the exit HY001 "Memory allocation error". */
QN_API Value *func_soundex(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/* DIFFERENCE(text1, text2): a distance between the two codes, VT_INTEGER:
 * 0 when neither text has a code, 27000 when exactly one has none, else
 * 1000 * |first letter 1 - first letter 2| + |digits 1 - digits 2|, the
 * letters as byte values and each code's three digits as one decimal number
 * (S530 against J520 is 9010). 0 means equal codes; coded texts never
 * differ by more than 25999. NULL when either text is NULL. */
QN_API Value *func_difference(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                              void *eval_data, const FunctionInfo *info);

QN_END_DECLS

#endif /* QNSUPP_FUNCTIONS_H */
