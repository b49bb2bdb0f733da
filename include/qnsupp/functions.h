/**
 * \defgroup qnsupp_functions qnsupp/functions.h - the ODBC scalar functions: the two function catalogues, their lookups, dispatch, and the handler of every function.
 *
 * \details Sources: src/functions/functions.cpp (catalogues, dispatch), functions_string.cpp,
 * functions_phonetic.cpp, functions_numeric.cpp, functions_datetime.cpp,
 * functions_system.cpp.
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
 *    it belongs to that handle and goes with it. A handler returns null
 *    when its result node cannot be allocated, after posting HY001 "Memory
 *    allocation error" on the statement's error header and setting its
 *    return code and ctx->return_code to SQL_ERROR (no jump); and, with
 *    nothing posted, when the call gives too few arguments or, where a
 *    handler says so, when it has no result (execute_function tells how a
 *    caller tells these apart).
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
 *    \verbatim
 *      HY000 "Extract from LONG VARCHAR error"  a long argument could not be
 *                                                read (or copied)
 *      HY001 "Memory allocation error"           a result text could not be
 *                                                allocated, or its size does
 *                                                not fit a value's length
 *      HY001 "Memory allocation error zimp"      the same in CHAR, CONCAT
 *                                                and DATABASE
 *      HY000 "DOMAIN error"                      numeric domain errors
 *      22012 "Division by zero"                  MOD by zero
 *      07006 "Restricted data type attribute violation"
 *                                                an argument outside its
 *                                                class (execute_function)
 *    \endverbatim
 *    and the EXTRACT records of the date and time section.
 *
 * Threads: no locks. The catalogues are read only; calls on different
 * contexts may run on different threads, except that the current-date
 * functions and RAND use process-wide C library state.
 * @{
 */
#ifndef QNSUPP_FUNCTIONS_H
#define QNSUPP_FUNCTIONS_H

#include "qnsupp/common.h"
#include "qnsupp/exec.h"
#include "qnsupp/nodes.h"

QN_BEGIN_DECLS

/**
 * Type-class masks of FunctionInfo.result_types and arg_types. The library
 * itself reads only FN_OPTIONAL; the others are for the driver's type
 * checking.
 */
enum {
  FN_STRING = 0x1,     /**< character string */
  FN_INTEGER = 0x2,    /**< integer */
  FN_CHARACTER = 0x4,  /**< character (CHAR's result, POSITION's operands) */
  FN_DOUBLE = 0x8,     /**< floating point */
  FN_DATE = 0x10,      /**< date */
  FN_TIME = 0x20,      /**< time */
  FN_TIMESTAMP = 0x40, /**< timestamp */
  FN_INTERVAL = 0x80,  /**< interval */
  FN_KEYWORD = 0x100,  /**< a keyword operand (EXTRACT's field, the interval
                          of TIMESTAMPADD and TIMESTAMPDIFF) */
  FN_ANY = 0x200,      /**< any type; as a result: the type of the arguments */
  FN_OPTIONAL = 0x800  /**< this argument may be left out */
};

/**
 * Function ids. Every row of the two catalogues, in table order, as
 * X(name, id): QN_FUNCTION_ROWS for `functions`, QN_SQL92_FUNCTION_ROWS for
 * `scalar_functions`. The catalogues are written from these lists and a
 * test holds the two to each other row by row, so a name below is always
 * the catalogue's id for that name. Names that share an id (CHAR_LENGTH and
 * CHARACTER_LENGTH, CURDATE and CURRENT_DATE, CURTIME and CURRENT_TIME,
 * SUBSTR and SUBSTRING) each have their own enumerator of the same value.
 */
#define QN_FUNCTION_ROWS(X) \
  X(ABS, 0)                 \
  X(ACOS, 1)                \
  X(ASCII, 2)               \
  X(ASIN, 3)                \
  X(ATAN, 4)                \
  X(ATAN2, 5)               \
  X(BIT_LENGTH, 6)          \
  X(CEILING, 7)             \
  X(CHAR, 8)                \
  X(CHARACTER_LENGTH, 9)    \
  X(CHAR_LENGTH, 9)         \
  X(CONCAT, 10)             \
  X(CONVERT, 11)            \
  X(COS, 12)                \
  X(COT, 13)                \
  X(CURDATE, 14)            \
  X(CURRENT_DATE, 14)       \
  X(CURRENT_TIME, 15)       \
  X(CURRENT_TIMESTAMP, 16)  \
  X(CURTIME, 15)            \
  X(DATABASE, 17)           \
  X(DAYNAME, 18)            \
  X(DAYOFMONTH, 19)         \
  X(DAYOFWEEK, 20)          \
  X(DAYOFYEAR, 21)          \
  X(DEGREES, 22)            \
  X(DIFFERENCE, 23)         \
  X(EXP, 24)                \
  X(EXTRACT, 25)            \
  X(FLOOR, 26)              \
  X(HOUR, 27)               \
  X(IFNULL, 28)             \
  X(INSERT, 29)             \
  X(LCASE, 30)              \
  X(LEFT, 31)               \
  X(LENGTH, 32)             \
  X(LOCATE, 33)             \
  X(LOG, 34)                \
  X(LOG10, 35)              \
  X(LTRIM, 36)              \
  X(MINUTE, 37)             \
  X(MOD, 38)                \
  X(MONTH, 39)              \
  X(MONTHNAME, 40)          \
  X(NOW, 41)                \
  X(OCTET_LENGTH, 42)       \
  X(PI, 43)                 \
  X(POSITION, 44)           \
  X(POWER, 45)              \
  X(QUARTER, 46)            \
  X(RADIANS, 47)            \
  X(RAND, 48)               \
  X(REPEAT, 49)             \
  X(REPLACE, 50)            \
  X(RIGHT, 51)              \
  X(ROUND, 52)              \
  X(RTRIM, 53)              \
  X(SECOND, 54)             \
  X(SIGN, 55)               \
  X(SIN, 56)                \
  X(SOUNDEX, 57)            \
  X(SPACE, 58)              \
  X(SQRT, 59)               \
  X(SUBSTR, 60)             \
  X(SUBSTRING, 60)          \
  X(TAN, 61)                \
  X(TIMESTAMPADD, 62)       \
  X(TIMESTAMPDIFF, 63)      \
  X(TRUNCATE, 64)           \
  X(UCASE, 65)              \
  X(USER, 66)               \
  X(WEEK, 67)               \
  X(YEAR, 68)

#define QN_SQL92_FUNCTION_ROWS(X) \
  X(BIT_LENGTH, -6)               \
  X(CHARACTER_LENGTH, -1)         \
  X(CHAR_LENGTH, -1)              \
  X(LOWER, -7)                    \
  X(OCTET_LENGTH, -2)             \
  X(POSITION, -3)                 \
  X(SUBSTRING, -4)                \
  X(UPPER, -8)

#define QN_FN_ENUMERATOR_(name, id) QN_FN_##name = (id),
#define QN_FN_SQL92_ENUMERATOR_(name, id) QN_FN_SQL92_##name = (id),

/**
 * \brief QN_FN_ABS (0) .. QN_FN_YEAR (68): the ids of `functions`.
 */
enum qn_function_id { QN_FUNCTION_ROWS(QN_FN_ENUMERATOR_) };

/**
 * \brief QN_FN_SQL92_BIT_LENGTH (-6) .. QN_FN_SQL92_UPPER (-8): the ids of
 * `scalar_functions`, and QN_FN_SQL92_TRIM (-5), the SQL-92 TRIM form that
 * the printer writes but neither catalogue holds (no lookup finds it).
 */
enum qn_sql92_function_id { QN_SQL92_FUNCTION_ROWS(QN_FN_SQL92_ENUMERATOR_) QN_FN_SQL92_TRIM = -5 };

/**
 * The id sql92_get_function_id answers for a name neither place holds.
 */
#define QN_FUNCTION_UNKNOWN (-99)
/**
 * Most argument positions a descriptor describes.
 */
#define QN_FUNCTION_MAX_ARGS 10

typedef struct FunctionInfo FunctionInfo;

/**
 * The signature of every func_ handler (rules in the opening comment).
 * ctx: the evaluation's context. count: the number of arguments given.
 * args: count value nodes (for IFNULL: the argument nodes to evaluate).
 * ifnull_only, eval_data: handed on by execute_function; only IFNULL reads
 * them. info: the descriptor the call came through (TIMESTAMPADD reads its
 * result_sql_type).
 */
typedef Value *(*qn_function_handler)(ExecContext *ctx, int32_t count, Value **args,
                                      int32_t ifnull_only, void *eval_data,
                                      const FunctionInfo *info);

/**
 * One catalogue row.
 */
struct FunctionInfo {
  const char *name;                         /**< upper case, as the parser accepts it */
  int32_t id;                               /**< two names may share one id */
  int32_t arg_count;                        /**< the greatest number of arguments */
  qn_function_handler handler;              /**< computes the function */
  uint32_t result_types;                    /**< type-class mask of the result */
  uint32_t arg_types[QN_FUNCTION_MAX_ARGS]; /**< per position; 0 past arg_count */
  int32_t result_sql_type;                  /**< 0 in the catalogues; a caller's copy may set
                                               SQL_TYPE_DATE (91) or SQL_TYPE_TIME (92) for
                                               TIMESTAMPADD */
};

/**
 * \brief Looks a function up by name.
 *
 * Allocates nothing; posts nothing.
 *
 * \param[in] name zero-terminated, matched whole without regard to case; null answers
 * QN_FUNCTION_UNKNOWN.
 * \param[in] sql92_form 0 searches `functions`, any other value `scalar_functions`.
 *
 * \return the row's id, or QN_FUNCTION_UNKNOWN (-99) when the searched catalogue has no such
 * name.
 */
QN_API int32_t sql92_get_function_id(const char *name, int32_t sql92_form);

/**
 * \brief The name of the first row with this id, searching `functions` and then
 * `scalar_functions`.
 *
 * \param[in] id a function id (QN_FN_* or QN_FN_SQL92_*).
 *
 * \return the catalogue's own constant text (never released by the caller), or null when no row
 * has the id (id -5, TRIM, is in neither).
 */
QN_API const char *sql92_get_function_name(int32_t id);

/**
 * \brief The first descriptor with this id, searched as by sql92_get_function_name.
 *
 * \param[in] id a function id (QN_FN_* or QN_FN_SQL92_*).
 *
 * \return a pointer into the constant catalogue, or null when none.
 */
QN_API const FunctionInfo *sql92_get_function_info(int32_t id);

/**
 * \brief The number of arguments a function takes.
 *
 * For the first row with the id: *greatest = its arg_count and *least = the number of its first
 * arg_count positions whose class lacks FN_OPTIONAL. For an id that neither catalogue holds, both
 * are set to 0.
 *
 * \param[in] id a function id (QN_FN_* or QN_FN_SQL92_*).
 * \param[out] least,greatest required.
 */
QN_API void sql92_get_function_arg_range(int32_t id, int32_t *least, int32_t *greatest);

/**
 * \brief Runs a function on argument values.
 *
 * Before the handler runs, each of the first min(count, info->arg_count) arguments is held to its
 * position's class in info->arg_types; one outside it takes the error exit 07006 "Restricted data
 * type attribute violation" and the handler does not run. A NULL argument (null pointer, null
 * indicator set, VT_NULL) is in every class, and FN_ANY and FN_KEYWORD positions are not looked
 * at (IFNULL's and the keyword arguments may be the driver's own nodes). Otherwise by value type:
 * \verbatim
 *   FN_STRING, FN_CHARACTER  VT_CHAR, VT_LONG_CHAR
 *   FN_INTEGER, FN_DOUBLE    VT_INTEGER, VT_BIT, VT_DOUBLE, VT_NUMERIC,
 *                            VT_BIGINT, VT_CHAR (read as its leading number)
 *   FN_DATE, FN_TIME, FN_TIMESTAMP  VT_DATE, VT_TIME, VT_TIMESTAMP
 *   FN_INTERVAL              VT_INTERVAL_YM, VT_INTERVAL_DS
 * \endverbatim
 * and no class but FN_ANY holds any other type (binary, long binary, the keyword placeholders
 * VT_CURRENT_DATE to VT_CURRENT_TIMESTAMP). So YEAR of a text, or CONCAT of a date, is that error
 * rather than a misread payload.
 *
 * A null from a handler means one of three things, told apart by the statement's diagnostics:
 *  - no memory: the result node could not be allocated; ctx->return_code
 *    and the return code of the statement's error header are SQL_ERROR and
 *    the header holds an HY001 "Memory allocation error" record: posted
 *    then, even when memory is too short to post (the header keeps a record
 *    ready for it), or, when that ready record already tells of an earlier
 *    shortage since the header was last cleared, that record;
 *  - too few arguments: count is below the least of
 *    sql92_get_function_arg_range; nothing was posted;
 *  - no result for these arguments: the function leaves the work to the
 *    caller (CONVERT) or has no answer for this type (ABS of a text);
 *    nothing was posted.
 *
 * \param[in] info required: a catalogue descriptor or the caller's copy of one.
 * \param[in,out] ctx as the handler takes it (opening comment).
 * \param[in] count,args as the handler takes them (opening comment).
 * \param[in] ifnull_only non-zero runs only IFNULL: for any other handler nothing runs and the
 * result is null (the caller evaluates the arguments and calls again with 0).
 * \param[in] eval_data handed on to the handler.
 *
 * \return what info->handler returns when called with ctx, count, args, ifnull_only, eval_data
 * and info; null when info or its handler is null.
 *
 * Diagnostics: those of the check above and of the handler.
 */
QN_API Value *execute_function(const FunctionInfo *info, ExecContext *ctx, int32_t count,
                               Value **args, int32_t ifnull_only, void *eval_data);

/**
 * \defgroup qnsupp_functions_string String functions.
 * \ingroup qnsupp_functions
 *
 * \details Blank means the space byte (0x20) only. "Trimmed" below means the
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
 * @{
 */

/**
 * \brief ASCII(text): the first byte as a signed 8-bit number (0x80-0xFF give -128..-1); 0 for
 * the empty text.
 *
 * A long text is read only as far as its first byte.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_ascii(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/**
 * \brief CHAR(code): a text of one byte, the code's low 8 bits, with length 1 (a low byte of 0
 * gives an empty text whose length field is still 1).
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_char(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/**
 * \brief BIT_LENGTH(text): 8 times the text's byte count, trailing blanks included (a long text:
 * 8 times its total length).
 *
 * A count beyond INT32_MAX is given exactly as a VT_BIGINT.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_bit_length(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                              void *eval_data, const FunctionInfo *info);

/**
 * \brief CHAR_LENGTH, CHARACTER_LENGTH, OCTET_LENGTH(text): the text's byte count, trailing
 * blanks included (a long text: its total length); beyond INT32_MAX a VT_BIGINT.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_char_length(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                               void *eval_data, const FunctionInfo *info);

/**
 * \brief LENGTH(text): the byte count of the trimmed text (0 for blanks only).
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_length(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);

/**
 * \brief CONCAT(text1, text2): trimmed text1 followed by trimmed text2.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_concat(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);

/**
 * \brief INSERT(text1, start, length, text2), both texts trimmed: the first k bytes of text1,
 * then text2, then text1 from byte offset k + length to its end, where k = 0 for a start of 0 or
 * 1, else start - 1 capped at text1's length (the start compared as unsigned, so a negative start
 * keeps all of text1).
 *
 * So INSERT('abcdef', 3, 2, 'XY') is 'abXYef', and a start past the end, or negative, appends
 * text2 to text1. A negative length is taken as 0: nothing of text1 is removed, and the rest of
 * text1 follows text2 from offset k.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_insert(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);

/**
 * \brief LEFT(text, count), untrimmed: the first count bytes, or the whole text when it is
 * shorter than count (unsigned: a negative count gives the whole text).
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_left(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/**
 * \brief RIGHT(text, count), trimmed: the last count bytes, or the whole trimmed text when it is
 * shorter than count (unsigned: a negative count gives the whole text).
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_right(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/**
 * \brief SUBSTRING, SUBSTR(text, start [, length]), text trimmed; the length is read only when
 * count is 3, and a length of 0 counts as not given.
 *
 * A start past the trimmed text (unsigned: a negative start too) gives the empty text. Without a
 * length: the text from position start to its end; with one: at most length bytes from position
 * start. A start of 0 reads as 1; a negative length gives the empty text. So SUBSTRING('abcdef',
 * 3, 2) is 'cd', SUBSTRING('abcdef', 5, 10) is 'ef' and SUBSTRING('abcdef', 2, 0) is 'bcdef'.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_substring(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                             void *eval_data, const FunctionInfo *info);

/**
 * \brief LOCATE(needle, haystack [, start]), untrimmed: the 1-based position in the haystack of
 * the first occurrence of the needle at or after position start (1 when start is not given, is
 * NULL, or is below 1), or 0 when there is none or start lies past the haystack's end.
 *
 * An empty needle is found at start. The result is NULL only when the needle or the haystack is
 * NULL.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_locate(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);

/**
 * \brief POSITION(needle IN haystack), needle trimmed, haystack not: the 1-based position of the
 * needle's first occurrence, or 0.
 *
 * An empty needle (or one of blanks only) is found at position 1.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_position(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                            void *eval_data, const FunctionInfo *info);

/**
 * \brief LTRIM(text): the text without its leading blanks.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_ltrim(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/**
 * \brief RTRIM(text): the text without its trailing blanks.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_rtrim(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/**
 * \brief LCASE, LOWER(text): a copy with every byte passed through tolower (in the C locale only
 * A-Z change).
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_lcase(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/**
 * \brief UCASE, UPPER(text): a copy with every byte passed through toupper (in the C locale only
 * a-z change).
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_ucase(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/**
 * \brief REPEAT(text, count): the trimmed text written count times in a row.
 *
 * A count of 0 or less gives the empty text.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_repeat(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);

/**
 * \brief REPLACE(text, search, replacement), all three trimmed: text with every occurrence of
 * search, found left to right without overlap, replaced by the replacement (which is never
 * rescanned).
 *
 * An empty search text (or one of blanks only) matches nothing: the result is the trimmed text.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_replace(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/**
 * \brief SPACE(count): count blanks; a count of 0 or less gives the empty text.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_space(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/** @} */

/**
 * \defgroup qnsupp_functions_numeric Numeric functions.
 * \ingroup qnsupp_functions
 *
 * \details Arguments are read as doubles (get_double_from_value) or, where a
 * function says integer, as 32-bit integers (get_int_from_value), whatever
 * their value type; only ABS, and ROUND and TRUNCATE for their first
 * argument, look at the type itself. Results are VT_DOUBLE
 * unless a function says otherwise; overflow and infinities are what the C
 * math library returns. The result is NULL of the function's result type
 * when any argument is NULL (the NULL literal VT_NULL included). Pi is the
 * double nearest to 3.14159 (five decimals) in PI, DEGREES and RADIANS. A
 * call that gives fewer arguments than a handler reads returns null with
 * nothing allocated or posted.
 *
 * Integer results never wrap: one that its type cannot hold takes the exit
 * 22003 "Numeric value out of range" (CEILING and FLOOR beyond the 32-bit
 * range or of NaN, ABS of the most negative 32-bit or 64-bit integer).
 * Domain errors take the exit HY000 "DOMAIN error"; every domain test fails
 * for NaN.
 * @{
 */

/**
 * \brief ABS(x): the absolute value in x's own value type, read from its payload: VT_INTEGER and
 * VT_BIGINT negated when negative (the most negative value of either takes the exit 22003);
 * VT_DOUBLE -x when x < 0, else x (so -0.0 and NaN come back unchanged); VT_NUMERIC a copy with
 * sign 1 (positive) and the precision, scale and digits of x.
 *
 * A non-NULL x of any other type has no result: null is returned, nothing is allocated or posted.
 * A NULL x gives NULL of x's value type.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         when too few arguments are given, or for a non-NULL x of any other type (the family's
 * shared rules).
 */
QN_API Value *func_abs(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);

/**
 * \brief ACOS(x): arc cosine in radians.
 *
 * Exit HY000 "DOMAIN error" unless -1 <= x <= 1.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_acos(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/**
 * \brief ASIN(x): arc sine in radians.
 *
 * Exit HY000 "DOMAIN error" unless -1 <= x <= 1.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_asin(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/**
 * \brief ATAN(x): arc tangent in radians.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_atan(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/**
 * \brief ATAN2(y, x): atan2 with the first argument as y and the second as x.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_atan2(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/**
 * \brief CEILING(x): the smallest whole number not below x, VT_INTEGER.
 *
 * Exit 22003 "Numeric value out of range" when it lies outside the 32-bit range or x is NaN.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_ceiling(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/**
 * \brief COS(x): cosine of x radians.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_cos(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);

/**
 * \brief COT(x): 1 / tan(x).
 *
 * Exit HY000 "DOMAIN error" when tan(x) is exactly 0.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_cot(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);

/**
 * \brief DEGREES(x): (x * 180) / pi, pi being 3.14159.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_degrees(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/**
 * \brief EXP(x): e to the power x.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_exp(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);

/**
 * \brief FLOOR(x): the largest whole number not above x, VT_INTEGER.
 *
 * Exit 22003 "Numeric value out of range" when it lies outside the 32-bit range or x is NaN.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_floor(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/**
 * \brief LOG(x): natural logarithm.
 *
 * Exit HY000 "DOMAIN error" unless x > 0.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_log(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);

/**
 * \brief LOG10(x): decimal logarithm.
 *
 * Exit HY000 "DOMAIN error" unless x > 0.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_log10(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/**
 * \brief MOD(a, b), both integers: the remainder of the truncating division, with a's sign
 * (MOD(-7, 3) is -1, MOD(7, -3) is 1), VT_INTEGER.
 *
 * A divisor of -1 gives 0 for every a, the most negative integer included. Exit 22012 "Division
 * by zero" when b is 0.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_mod(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);

/**
 * \brief PI(): 3.14159 (the double nearest to it).
 *
 * Never NULL.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_pi(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                      void *eval_data, const FunctionInfo *info);

/**
 * \brief POWER(x, n): pow(x, n) with n read as an integer, so a fractional exponent loses its
 * fraction first (POWER(2, 0.5) is 1).
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_power(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/**
 * \brief RADIANS(x): (x * pi) / 180, pi being 3.14159.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_radians(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/**
 * \brief RAND([seed]): the C library generator's next number (rand) as a double, a whole number
 * from 0 to RAND_MAX.
 *
 * When count is at least 1 the seed argument is read: NULL gives NULL (the generator is left
 * alone), otherwise the generator is first reseeded with srand(seed as integer), so RAND(s) gives
 * the same value for the same s. The generator's state is the process's: seeding it changes the
 * sequence every thread sees.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_rand(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/**
 * \brief ROUND(x, n): x rounded at decimal place n (n an integer; negative n rounds to tens,
 * hundreds ...), halves away from zero on both sides of 0: ROUND(2.5, 0) is 3, ROUND(-2.5, 0) is
 * -3, ROUND(1250, -2) is 1300.
 *
 * The result is the double nearest to x's exact decimal value rounded at place n, so
 * ROUND(5929700191386.0205, 2) is 5929700191386.02. x's exact value is its own: a VT_NUMERIC's
 * digits and scale, a VT_INTEGER's, VT_BIT's or VT_BIGINT's integer (ROUND of a NUMERIC 2.675 at
 * 2 is 2.68), a VT_DOUBLE's binary value, and any other type as get_double_from_value reads it.
 * When x has no digit past place n it comes back as it is (a double unchanged: ROUND(1.5, 400) is
 * 1.5; an exact value as the double nearest to it); a place left of every digit gives 0, and a
 * rounded value past the double range gives an infinity (ROUND(1.7e308, -308)). A zero result is
 * +0; NaN and infinities come back unchanged.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_round(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/**
 * \brief SIGN(x): -1 unless 0 <= x (so NaN gives -1), else 0 for zero (-0.0 included) and 1
 * above, VT_INTEGER.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_sign(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/**
 * \brief SIN(x): sine of x radians.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_sin(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);

/**
 * \brief SQRT(x): square root.
 *
 * Exit HY000 "DOMAIN error" unless x >= 0.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_sqrt(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/**
 * \brief TAN(x): tangent of x radians.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_tan(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);

/**
 * \brief TRUNCATE(x, n): x with the digits after place n dropped, toward zero (TRUNCATE(-2.7, 0)
 * is -2, TRUNCATE(1234.567, -2) is 1200): the double nearest to x's exact decimal value cut at
 * place n, x's exact value and the other rules as in ROUND.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_truncate(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                            void *eval_data, const FunctionInfo *info);

/** @} */

/**
 * \defgroup qnsupp_functions_datetime Date and time functions.
 * \ingroup qnsupp_functions
 *
 * \details Dates, times and timestamps are VT_DATE, VT_TIME and VT_TIMESTAMP values
 * holding SQL_DATE_STRUCT, SQL_TIME_STRUCT and SQL_TIMESTAMP_STRUCT; a date
 * and a timestamp begin with the same year, month and day, so the functions
 * of a date read both alike (and read any other type's payload the same
 * way). Day numbers are Julian day numbers in automatic calendar mode
 * (qnsupp/calendar.h: Julian calendar up to 1752-09-02, then 1752-09-14 and
 * the Gregorian calendar). Days of the week count 0 = Sunday .. 6 =
 * Saturday for every day number, including those before 4713 BC.
 *
 * The statement's clock: every current value, and the date a time is given
 * when it must become a timestamp, comes from ctx->statement->clock broken
 * down into local time with localtime_r (the TZ rules of the process). All
 * calls of one statement therefore see one instant; the system clock is
 * never read here. A clock the C library cannot break down reads as
 * 1970-01-01 00:00:00 UTC; a clock whose year the 16-bit year cannot hold
 * (past 32767) takes the exit 22008 "Datetime field overflow" wherever it
 * is read.
 *
 * Interval keywords of TIMESTAMPADD and TIMESTAMPDIFF: the first argument
 * is the parse-tree node the driver's parser made of the keyword, a
 * NODE_COLUMN_NAME whose column is a NODE_IDENTIFIER holding the text
 * (args[0] points at it; it is not a value node and its NULL state is not
 * looked at). The texts, compared exactly (case matters): SQL_TSI_FRAC_SECOND
 * (billionths of a second), SQL_TSI_SECOND, SQL_TSI_MINUTE, SQL_TSI_HOUR,
 * SQL_TSI_DAY, SQL_TSI_WEEK, SQL_TSI_MONTH, SQL_TSI_QUARTER, SQL_TSI_YEAR.
 * Any other node or text is an unknown keyword.
 *
 * Counts past 32 bits: a TIMESTAMPDIFF result or an EXTRACT count that a
 * signed 32-bit integer cannot hold takes the exit 22003 "Numeric value out
 * of range"; TIMESTAMPADD scales its count to seconds, days or months on 64
 * bits, so no count is refused; nothing wraps.
 *
 * As with the other groups, the NULL literal (VT_NULL) counts as a NULL
 * argument, and a call that gives fewer arguments than a handler reads
 * returns null with nothing allocated or posted.
 *
 * Threads: localtime_r keeps the breakdown private to the call; the local
 * time zone is the process's.
 * @{
 */

/**
 * \brief CURDATE, CURRENT_DATE(): the statement's clock as a local date, VT_DATE.
 *
 * Never NULL.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_curdate(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/**
 * \brief CURTIME, CURRENT_TIME([precision]): the statement's clock as a local time of day (hour,
 * minute, second), VT_TIME.
 *
 * The precision is not read. Never NULL.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_curtime(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/**
 * \brief CURRENT_TIMESTAMP([precision]): the statement's clock as a local timestamp with fraction
 * 0, VT_TIMESTAMP, whatever the precision (it is not read).
 *
 * Never NULL.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_curtstamp(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                             void *eval_data, const FunctionInfo *info);

/**
 * \brief NOW(): as CURRENT_TIMESTAMP.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_now(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info);

/**
 * \brief YEAR(date or timestamp): the year, signed (1 BC is -1), VT_INTEGER.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_year(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/**
 * \brief MONTH(date or timestamp): the month field, VT_INTEGER.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_month(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                         void *eval_data, const FunctionInfo *info);

/**
 * \brief DAYOFMONTH(date or timestamp): the day field, VT_INTEGER.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_dayofmonth(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                              void *eval_data, const FunctionInfo *info);

/**
 * \brief QUARTER(date or timestamp): (month - 1) / 3 + 1, VT_INTEGER: 1 for January to March ...
 * 4 for October to December.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_quarter(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/**
 * \brief DAYOFWEEK(date or timestamp): 1 = Sunday .. 7 = Saturday, VT_INTEGER.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_dayofweek(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                             void *eval_data, const FunctionInfo *info);

/**
 * \brief DAYOFYEAR(date or timestamp): the day number less that of 1 January of the same year,
 * plus 1 (2000-12-31 is 366; 1752 has 355 days), VT_INTEGER.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_dayofyear(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                             void *eval_data, const FunctionInfo *info);

/**
 * \brief WEEK(date or timestamp): the week of the year, VT_INTEGER.
 *
 * Weeks begin on Sunday and week 1 is the one holding 1 January (possibly short): with J the
 * date's day number and J1 that of 1 January, (J - J1 + day of the week of J1) / 7 + 1. 1 January
 * is always week 1; the largest value is 54.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_week(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/**
 * \brief DAYNAME(date or timestamp): "Sunday" .. "Saturday", VT_CHAR, a new text with its byte
 * count in length.
 *
 * A text that cannot be allocated takes the exit HY001 "Memory allocation error".
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_dayname(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/**
 * \brief MONTHNAME(date or timestamp): "January" .. "December", VT_CHAR, as DAYNAME.
 *
 * A month outside 1..12 has no name: the result is NULL.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_monthname(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                             void *eval_data, const FunctionInfo *info);

/**
 * \brief HOUR(time or timestamp): the hour of a VT_TIME, else of the timestamp payload,
 * VT_INTEGER.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_hour(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/**
 * \brief MINUTE(time or timestamp): the minute, as HOUR.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_minute(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);

/**
 * \brief SECOND(time or timestamp): the whole second (the fraction is dropped), as HOUR.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_second(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);

/**
 * \brief EXTRACT(field FROM source): VT_INTEGER; NULL when either is NULL.
 *
 * field: an integer value: 0 YEAR, 1 MONTH, 2 DAY, 3 HOUR, 4 MINUTE, 5 SECOND. By the source's
 * value type:
 *  - VT_DATE: year, month, day; 0 for the time fields.
 *  - VT_TIME: hour, minute, second; 0 for the date fields.
 *  - VT_TIMESTAMP: each field.
 *  - VT_INTERVAL_YM: with M the interval's whole amount in months
 *    (negative for a negative interval; read on 64 bits, never wrapped):
 *    YEAR M / 12, MONTH M, truncated
 *    toward zero (the whole interval in that unit). DAY, HOUR, MINUTE and
 *    SECOND take the exit HY000 "Cannot extract DAY from INTERVAL
 *    YEAR/MONTH" (HOUR, MINUTE, SECOND likewise).
 *  - VT_INTERVAL_DS: with S the interval's whole amount in whole seconds
 *    (likewise never wrapped): DAY S / 86400,
 *    HOUR S / 3600, MINUTE S / 60, SECOND S, truncated toward zero. YEAR and
 *    MONTH take the exit HY000 "Cannot extract YEAR/MONTH from INTERVAL
 *    DAY".
 * A field outside 0..5, or a source of any other type, gives 0. A count outside the 32-bit range
 * (SECOND FROM INTERVAL '24856' DAY) takes the exit 22003 "Numeric value out of range".
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_extract(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/**
 * \brief TIMESTAMPADD(keyword, count, source): source moved by count units.
 *
 * The result type comes from info->result_sql_type (info null reads as 0): SQL_TYPE_DATE (91) a
 * VT_DATE, SQL_TYPE_TIME (92) a VT_TIME, anything else a VT_TIMESTAMP. NULL of that type when
 * count or source is NULL. The source is first converted to the result type: to a date, a date or
 * the date of a timestamp (a time takes the statement's date); to a time, a time or the time of
 * day of a timestamp (a date is 00:00:00); to a timestamp, a timestamp whole, a date at 00:00:00,
 * a time on the statement's date with fraction 0. count is read as an integer. Then, by keyword,
 * with the datetime additions of qnsupp/interval.h on the converted value (month steps keep the
 * day or move it to the month's last day: 2024-01-31 plus a month is 2024-02-29):
 *  - SQL_TSI_FRAC_SECOND: count billionths of a second (a time result
 *    keeps only their whole seconds);
 *  - SQL_TSI_SECOND, _MINUTE, _HOUR: count x 1, 60, 3600 seconds (a time
 *    result wraps at midnight);
 *  - SQL_TSI_DAY, _WEEK: count x 1 or 7 days, added as days (a time is
 *    unchanged);
 *  - SQL_TSI_MONTH, _QUARTER, _YEAR: count x 1, 3, 12 months (a time is
 *    unchanged).
 * An unknown keyword leaves the converted source as the result. Counts are scaled on 64 bits; a
 * date or timestamp result outside -4713-01-01 .. 32767-12-31 takes the exit 22008 "Datetime
 * field overflow" (SQL_TSI_YEAR 30744 from 2024-01-01). Years of 0 or less are left as they are
 * by the additions.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data handed on by execute_function; not read here.
 * \param[in] info the descriptor the call came through; its result_sql_type gives the result type
 *   (null reads as 0).
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_timestampadd(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                                void *eval_data, const FunctionInfo *info);

/**
 * \brief TIMESTAMPDIFF(keyword, start, end): the number of whole units from start to end,
 * VT_INTEGER; NULL when start or end is NULL.
 *
 * Both are made timestamps first (a date at 00:00:00, a time on the statement's date). The
 * elapsed time is exact: day numbers, seconds of the day and fractions. The sign is -1 when start
 * is later than end, else +1, and the count is that of the magnitude, truncated:
 *  - SQL_TSI_FRAC_SECOND billionths; _SECOND seconds; _MINUTE minutes;
 *    _HOUR hours; _DAY whole days of 86400 seconds (12:00 to 11:59:59 the
 *    next day is 0); _WEEK whole days / 7;
 *  - SQL_TSI_MONTH: counting from the earlier of the two, the largest n
 *    such that earlier + n months (the month-end rule of TIMESTAMPADD) is
 *    not later than the later one, time of day included: 2024-01-31 to
 *    2024-02-29 is 1, to 2024-02-28 is 0, and 2024-03-31 to 2024-02-29 is
 *    -1. SQL_TSI_QUARTER is that n / 3 and SQL_TSI_YEAR n / 12 (2024-02-29
 *    to 2025-02-28 is 1 year).
 * Equal operands give 0; an unknown keyword gives 0. A count past the 32-bit range
 * (SQL_TSI_FRAC_SECOND beyond about 2.1 seconds, _SECOND beyond about 68 years) takes the exit
 * 22003 "Numeric value out of range".
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_timestampdiff(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                                 void *eval_data, const FunctionInfo *info);

/** @} */

/**
 * \defgroup qnsupp_functions_system System and conversion functions.
 * \ingroup qnsupp_functions
 *
 * \details DATABASE and USER read ctx->statement->connection (a missing statement
 * or connection reads as one without a database or UID). Their results are
 * VT_CHAR texts copied into ctx->memory; a NULL result still carries a
 * one-byte empty text with length 0.
 * @{
 */

/**
 * \brief DATABASE(): a copy of the connection's database_name with its byte count in length; NULL
 * when database_name is null.
 *
 * A copy that cannot be allocated takes the exit HY001 "Memory allocation error zimp".
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_database(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                            void *eval_data, const FunctionInfo *info);

/**
 * \brief USER(): a copy of the value of the keyword UID (any letter case) in the connection's
 * connect_attributes (get_attribute_value); the empty text for UID= with no value; NULL when the
 * keyword is absent.
 *
 * A copy that cannot be allocated takes the exit HY001 "Memory allocation error".
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_user(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                        void *eval_data, const FunctionInfo *info);

/**
 * \brief IFNULL(expression, replacement): the two arguments are the driver's nodes, evaluated
 * through ctx->evaluate, so the replacement is evaluated only when needed.
 *
 * 1. The first is evaluated with words (ifnull_only, eval_data, 0). A null
 *    answer gives null (no result) and nothing more is evaluated.
 * 2. When that value is not NULL (null_indicator 0 and not the NULL
 *    literal VT_NULL), it is the result: the very node the callback
 *    returned.
 * 3. Otherwise the second is evaluated with words (0, 0, 0) and its answer
 *    (a value, NULL or not, or null) is the result.
 *
 * IFNULL allocates nothing itself and is the one handler execute_function runs when ifnull_only
 * is non-zero. Null is returned, with nothing evaluated, when ctx->evaluate is null or count is
 * below 2. Errors of the callback (which may itself leave through the recovery point) pass
 * through unchanged.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; its
 *            evaluate callback evaluates the two arguments.
 * \param[in] count the number of arguments given (2).
 * \param[in] args the two argument nodes to evaluate: the expression and the replacement.
 * \param[in] ifnull_only,eval_data handed to the callback with the first argument.
 * \param[in] info not read.
 *
 * \return the node the callback answered for the first argument when it is not NULL, else its
 *         answer for the second; null as above.
 */
QN_API Value *func_ifnull(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                          void *eval_data, const FunctionInfo *info);

/**
 * \brief CONVERT(value, type): no result: returns null at once, allocating and posting nothing,
 * so that the caller converts.
 *
 * \param[in] ctx not used.
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return null, always.
 */
QN_API Value *func_convert(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/** @} */

/**
 * \defgroup qnsupp_functions_phonetic Phonetic matching.
 * \ingroup qnsupp_functions
 *
 * \details A text's code is four characters: its first byte upper-cased, then three
 * digits from the letter table "01230120022455012623010202" (A to Z) for
 * the letters that follow; bytes that are not letters and digits 0 are
 * skipped, a digit equal to the character last written is skipped (the
 * first letter itself counts as written, so 'Lloyd' is L430), and unfilled
 * places stay 0. A text that does not begin with a letter (the empty text
 * included) has no code. Neither handler trims its arguments. As with the
 * string functions, the NULL literal counts as NULL and a call with too few
 * arguments returns null with nothing posted.
 * @{
 */

/**
 * \brief SOUNDEX(text): the text's four-character code, VT_CHAR of length 4; NULL when the text
 * is NULL or has no code.
 *
 * A result text that cannot be allocated takes the exit HY001 "Memory allocation error".
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_soundex(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                           void *eval_data, const FunctionInfo *info);

/**
 * \brief DIFFERENCE(text1, text2): a distance between the two codes, VT_INTEGER: 0 when neither
 * text has a code, 27000 when exactly one has none, else 1000 * |first letter 1 - first letter 2|
 * + |digits 1 - digits 2|, the letters as byte values and each code's three digits as one decimal
 * number (S530 against J520 is 9010).
 *
 * 0 means equal codes; coded texts never differ by more than 25999. NULL when either text is
 * NULL.
 *
 * \param[in,out] ctx the evaluation's context: required, with its recovery point set; the
 *            result comes from ctx->memory (the family's shared rules).
 * \param[in] count the number of arguments given.
 * \param[in] args count value nodes in argument order, read only.
 * \param[in] ifnull_only,eval_data,info handed on by execute_function; not read here.
 *
 * \return the result, a new value node from ctx->memory; null when it cannot be allocated
 *         or when too few arguments are given (the family's shared rules).
 */
QN_API Value *func_difference(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                              void *eval_data, const FunctionInfo *info);

/** @} */

QN_END_DECLS

/** @} */

#endif /* QNSUPP_FUNCTIONS_H */
