/**
 * \defgroup qnsupp_cursor qnsupp/cursor.h - cursor names of statements, kept per connection.
 *
 * \details Sources: src/config/cursor.cpp.
 *
 * ODBC lets an application name a statement's cursor (SQLSetCursorName),
 * read it back (SQLGetCursorName, which must invent one when none was set)
 * and refer to it from another statement of the same connection (WHERE
 * CURRENT OF). A connection keeps the statements that carry a cursor name in
 * its cursor_list (qnsupp/exec.h), made from the connection's memory handle
 * on the first insertion. Each element holds a statement, or null for a slot
 * that remove_cursor_name emptied; emptied slots are reused by the next
 * insertion, so the list never shrinks and never holds a freed element.
 *
 * Names are compared exactly, case included. A name is at most
 * QN_CURSOR_NAME_SIZE - 1 characters long (the size of the statement's
 * cursor_name area, terminator included); a longer one is refused, never
 * cut. Generated names have the form "SQL_CUR%08x" (eight lower-case
 * hexadecimal digits) from the connection's cursor_counter.
 *
 * Requirements: every statement passed has its connection set; a statement
 * the driver frees is first removed with remove_cursor_name, or its slot
 * keeps pointing at it. A driver renaming a cursor removes the old name
 * before it inserts the new one (insertion does not look for the statement).
 *
 * Threads: the statements of one connection are used by one thread at a
 * time; nothing is locked. Nothing is posted: the results below are the
 * driver's to turn into diagnostics (e.g. 34000 or HY001).
 * @{
 */
#ifndef QNSUPP_CURSOR_H
#define QNSUPP_CURSOR_H

#include "qnsupp/common.h"
#include "qnsupp/exec.h"

QN_BEGIN_DECLS

/**
 * Results of insert_cursor_name and generate_cursor_name. QN_CURSOR_OK is
 * QN_OK; the negative codes are this family's own (-1 is QN_NUMERIC_MALFORMED
 * for numerics and SQL_ERROR for ODBC answers, -2 QN_NUMERIC_OVERFLOW).
 */
#define QN_CURSOR_OK QN_OK
#define QN_CURSOR_TOO_LONG (-1)     /**< the name does not fit cursor_name */
#define QN_CURSOR_NO_MEMORY (-2)    /**< the list could not grow */
#define QN_CURSOR_BAD_ARGUMENT (-3) /**< null statement, connection or name */

/**
 * \brief Gives statement the cursor name name and records the statement in its connection's
 * cursor_list: in the first emptied slot, else appended (the list is made from the connection's
 * memory on first use).
 *
 * \param[in,out] statement required, with its connection.
 * \param[in] name required.
 *
 * \retval QN_CURSOR_OK the statement carries the name;
 * \retval QN_CURSOR_TOO_LONG when name has QN_CURSOR_NAME_SIZE characters or more,
 * \retval QN_CURSOR_NO_MEMORY when the list cannot grow, and
 * \retval QN_CURSOR_BAD_ARGUMENT for null arguments:
 *
 * in all three the statement keeps its old name and the list is unchanged.
 */
QN_API int insert_cursor_name(driver_statement *statement, const char *name);

/**
 * \brief Invents a name for statement: "SQL_CUR%08x" with the connection's cursor_counter, which
 * then goes up by one (wrapping after 2^32); a name that a statement of the connection already
 * carries is skipped for the next number.
 *
 * Then inserts it as insert_cursor_name does.
 *
 * \param[in,out] statement required, with its connection; receives the invented name.
 *
 * \return the result of that insertion (QN_CURSOR_BAD_ARGUMENT for a null statement or
 * connection, changing nothing).
 */
QN_API int generate_cursor_name(driver_statement *statement);

/**
 * \brief The statement's cursor_name area itself ("" when it has none); it belongs to the
 * statement.
 *
 * Null for a null statement.
 *
 * \param[in] statement null allowed.
 *
 * \return the statement's cursor_name area ("" when it has none), or null for a null statement.
 */
QN_API char *get_cursor_name(driver_statement *statement);

/**
 * \brief The statement of statement's connection whose cursor name equals name (case-sensitive),
 * or null when there is none, when the connection has no cursor list, or for null arguments.
 *
 * \param[in] statement any of the connection.
 * \param[in] name the cursor name to look for; null gives null.
 *
 * \return the statement carrying the name, or null.
 */
QN_API driver_statement *get_stmt_by_cursor(driver_statement *statement, const char *name);

/**
 * \brief Finds the first statement of the connection carrying name, empties its cursor_name and
 * empties its slot for reuse.
 *
 * Nothing happens when no statement has the name, when the connection has no cursor list, or for
 * null arguments.
 *
 * \param[in,out] statement any of the connection.
 * \param[in] name the cursor name to remove; null changes nothing.
 */
QN_API void remove_cursor_name(driver_statement *statement, const char *name);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_CURSOR_H */
