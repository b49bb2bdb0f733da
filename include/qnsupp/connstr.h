/**
 * \defgroup qnsupp_connstr qnsupp/connstr.h - ODBC connection strings as ordered keyword/value pairs.
 *
 * \details Sources: src/config/connstr.cpp.
 *
 * A connection string is parsed into a con_str (a list of con_pair records
 * in order of first appearance), looked up and edited there, and written out
 * again in three forms: the connect form (for SQLDriverConnect's output), the
 * extended form (every pair) and the configuration form (the attribute list
 * of the ODBC configuration calls, entries separated by terminators).
 *
 * Text form: KEY=value;KEY=value... The keyword is everything up to the next
 * '=' (nothing is trimmed, so "; UID" is the keyword " UID" after the ';').
 * The value runs to the next ';' or the end. For the keyword DRIVER and every
 * keyword beginning with VTQTARGET or REMOTESTRING (any case) a value that
 * starts with '{' runs to the next '}' instead, without the braces, so it may
 * hold ';'; for all other keywords braces are ordinary characters.
 *
 * Rules shared by all calls:
 *  - Keywords compare without regard to case (the C library's toupper of each
 *    byte); pairs added by parsing or append_pair have upper-case names.
 *  - Connection strings are outside input: any bytes of any length parse
 *    without reading outside the text given, and the generators never write
 *    outside the buffer sizes stated below.
 *  - Null text arguments: a null con_str makes every call do nothing (and
 *    return the failure result where there is one); a null keyword matches
 *    no pair.
 *
 * Ownership: names, values, pair records and list blocks come from the
 * memory handle passed and go with it; the con_str itself is the caller's
 * plain struct (usable by value, e.g. inside a connection object). Values
 * returned by get_attribute_value belong to the con_str.
 *
 * Failures: allocation failure is reported by a negative result where the
 * call has a result; an edit that cannot allocate leaves the pair it would
 * have changed exactly as it was. Nothing is posted.
 *
 * Threads: a con_str is not locked; the caller serialises access to it.
 * @{
 */
#ifndef QNSUPP_CONNSTR_H
#define QNSUPP_CONNSTR_H

#include "qnsupp/common.h"
#include "qnsupp/list.h"
#include "qnsupp/memory.h"

QN_BEGIN_DECLS

/**
 * Flag of parse_connection_string: do not add the pair DSN=DEFAULT.
 */
#define QN_CONSTR_NO_DEFAULT_DSN 1

/**
 * Results of parse_connection_string and append_pair besides QN_OK (0).
 * QN_CONNSTR_NO_VALUE has the number of QN_TRUNCATED but means only that
 * append_pair was given no value; nothing of a connection string is ever
 * cut. Other families give -1 and -2 other meanings.
 */
enum {
  QN_CONNSTR_NO_VALUE = 1,      /**< append_pair: null value, nothing done */
  QN_CONNSTR_BAD_ARGUMENT = -1, /**< null con_str, or a negative length other than SQL_NTS */
  QN_CONNSTR_NO_MEMORY = -2     /**< memory exhausted; see each call for what is left */
};

/**
 * One keyword/value pair.
 */
typedef struct con_pair {
  char *name;  /**< the keyword, upper-cased when added (see the editors) */
  char *value; /**< never null once stored; may be "" */
} con_pair;

/**
 * A parsed connection string.
 */
typedef struct con_str {
  int32_t count;     /**< number of pairs; 0 means empty */
  struct List *list; /**< con_pair pointers in order, or null */
} con_str;

/**
 * \brief Sets count to 0 and list to null.
 *
 * The pairs of a previous content stay in their memory handle.
 *
 * \param[out] cs null allowed (nothing happens).
 */
QN_API void init_con_str(con_str *cs);

/**
 * \brief Parses a connection string into cs, which is first made empty.
 *
 * An empty text or the text ";" gives an empty con_str. Otherwise, when no keyword was exactly
 * DSN, DRIVER or FILEDSN (any case) and flags does not hold QN_CONSTR_NO_DEFAULT_DSN (bit 0), the
 * pair DSN=DEFAULT is added last. A keyword repeated later replaces the earlier value in its
 * place. Parsing ends at the first stretch without '='; a '{' value not closed runs to the end of
 * the text. Cost: time linear in the length of the text, whatever it holds (repeated keywords are
 * found through an index of the keywords seen, which lives only during the call and comes from
 * the system allocator).
 *
 * \param[out] cs the con_str to fill, first made empty; required (null gives
 *   QN_CONNSTR_BAD_ARGUMENT).
 * \param[in] memory required.
 * \param[in] text null reads as "".
 * \param[in] length the number of bytes of text, or SQL_NTS (-3) when text is zero-terminated;
 * with a count the text ends at length bytes or at the first zero byte before that, and no byte
 * beyond is read.
 * \param[in] flags QN_CONSTR_NO_DEFAULT_DSN (bit 0) or 0.
 *
 * \retval QN_OK cs holds the pairs;
 * \retval QN_CONNSTR_BAD_ARGUMENT for a null cs or a negative length other than SQL_NTS (cs is
 *         left empty);
 * \retval QN_CONNSTR_NO_MEMORY when memory is exhausted (cs is left empty and the pairs made so
 *         far are released).
 */
QN_API int parse_connection_string(con_str *cs, mem_handle *memory, const char *text,
                                   int32_t length, int flags);

/**
 * \brief Sets keyword to value: an existing pair of that keyword (any case) gets a copy of value
 * in its place; otherwise a pair with an upper-case copy of keyword and a copy of value is
 * appended and count goes up by one.
 *
 * Cost: the list is searched for the keyword, so building a list of n pairs with append_pair
 * takes time quadratic in n; parse_connection_string does not.
 *
 * \param[in,out] cs the pair list; null gives QN_CONNSTR_BAD_ARGUMENT.
 * \param[in] keyword null reads as "".
 * \param[in] value copied; null gives QN_CONNSTR_NO_VALUE.
 * \param[in] memory required.
 *
 * \retval QN_OK when added or replaced,
 * \retval QN_CONNSTR_NO_VALUE when value is null (nothing done),
 * \retval QN_CONNSTR_BAD_ARGUMENT for a null cs,
 * \retval QN_CONNSTR_NO_MEMORY when memory is exhausted (nothing changed).
 */
QN_API int append_pair(con_str *cs, const char *keyword, const char *value, mem_handle *memory);

/**
 * \brief The value of the first pair named keyword (any case): "" for a pair with an empty value,
 * null when there is none.
 *
 * The text belongs to cs.
 *
 * \param[in] cs null allowed (then null).
 * \param[in] keyword the keyword to look for, in any case.
 *
 * \return the value text, owned by cs, or null when no pair is named keyword.
 */
QN_API const char *get_attribute_value(const con_str *cs, const char *keyword);

/**
 * \brief Writes the connect form: each pair as "KEY=value;", DRIVER and the VTQTARGET* and
 * REMOTESTRING* keywords as "KEY={value};".
 *
 * Pairs named Description (any case) are left out, and so is DRIVER when a DSN pair exists. Whole
 * pairs only: the text stops before the first pair that would make it longer than length
 * characters.
 *
 * \param[in] cs null allowed.
 * \param[out] buffer it must hold length characters plus the terminator (length + 1 bytes).
 * \param[in] length a negative value reads as 0.
 *
 * \return buffer (the empty text for an empty or null cs), or null when buffer is null.
 */
QN_API char *generate_connection_string(const con_str *cs, char *buffer, int32_t length);

/**
 * \brief Writes the extended form: every pair except ODBCDM (any case) as "KEY=value;" (no
 * braces).
 *
 * The call takes no length: buffer must hold at least the sum over those pairs of strlen(name) +
 * strlen(value) + 2, plus 1 for the terminator; a buffer of generate_connection_string's length +
 * 1 bytes is not enough in general.
 *
 * \param[in] cs null allowed.
 * \param[out] buffer null allowed; large enough for every pair written (above).
 *
 * \return buffer (the empty text for an empty or null cs), or null when buffer is null.
 */
QN_API char *generate_connection_string_ex(const con_str *cs, char *buffer);

/**
 * \brief Writes the configuration form: each pair as "KEY=value" followed by a terminator, and
 * one more terminator after the last entry.
 *
 * An entry is written only when it, its terminator and the final terminator fit; when one does
 * not, the list ends there (the entries written stay valid). An empty or null cs writes two
 * terminators.
 *
 * \param[in] cs null allowed.
 * \param[out] buffer null allowed; length bytes.
 * \param[in] length bytes in buffer.
 *
 * \return buffer, or null (nothing written) when buffer is null or length is below 2.
 */
QN_API char *generate_connection_string_config(const con_str *cs, char *buffer, int32_t length);

/**
 * \brief For each pair of source in order: every pair of target with that name (any case) gets a
 * copy of its value; a name target lacks is added with append_pair.
 *
 * Time linear in the pairs of both (a name's pairs are changed once, to the value source gives it
 * last). When the merge's index cannot be allocated it falls back to searching target for every
 * pair, with the same result.
 *
 * \param[in,out] target the list that receives source's pairs.
 * \param[in] source null allowed (nothing happens); source may be target.
 * \param[in] memory target's.
 *
 * Allocation failure: a pair whose value could not be copied keeps its old value, a name that
 * could not be added is left out.
 */
QN_API void merge_connection_string(con_str *target, const con_str *source, mem_handle *memory);

/**
 * \brief The first pair named keyword gets a copy of value; nothing is added when there is none.
 *
 * A null value changes nothing.
 *
 * \param[in,out] cs the pair list.
 * \param[in] keyword the name looked for (any case).
 * \param[in] value copied; null changes nothing.
 * \param[in] memory cs's handle; the copy comes from it.
 */
QN_API void modify_connection_string(con_str *cs, const char *keyword, const char *value,
                                     mem_handle *memory);

/**
 * \brief The first pair named keyword is renamed to a copy of new_keyword exactly as given (not
 * upper-cased); an existing pair of the new name is not looked for.
 *
 * A null new_keyword changes nothing.
 *
 * \param[in,out] cs the pair list.
 * \param[in] keyword the name looked for (any case).
 * \param[in] new_keyword copied as given; null changes nothing.
 * \param[in] memory cs's handle; the copy comes from it.
 */
QN_API void change_connection_string(con_str *cs, const char *keyword, const char *new_keyword,
                                     mem_handle *memory);

/**
 * \brief Renames the last pair named keyword to a copy of new_keyword exactly as given, but only
 * when no pair named new_keyword exists (so no second pair of that name appears).
 *
 * Nothing happens when cs is empty or either keyword is null or "".
 *
 * \param[in,out] cs the pair list.
 * \param[in] keyword the name looked for (any case).
 * \param[in] new_keyword copied as given.
 * \param[in] memory cs's handle; the copy comes from it.
 */
QN_API void replace_connection_string(con_str *cs, const char *keyword, const char *new_keyword,
                                      mem_handle *memory);

/**
 * \brief Unlinks the first pair named keyword, releases its name, value and record and lowers
 * count.
 *
 * Nothing happens when cs is empty or keyword is null or "". Deleting the only pair leaves an
 * empty list and count 0.
 *
 * \param[in,out] cs the pair list.
 * \param[in] keyword the name looked for (any case).
 * \param[in] memory cs's handle; the pair's blocks go back to it.
 */
QN_API void delete_connection_string(con_str *cs, const char *keyword, mem_handle *memory);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_CONNSTR_H */
