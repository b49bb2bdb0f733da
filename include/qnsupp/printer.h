/**
 * \defgroup qnsupp_printer qnsupp/printer.h - writing a parse tree back as SQL-92 text, or as an engine's own dialect of it.
 *
 * \details Sources: src/print/printer.cpp (emitter, dispatch), printer_statement.cpp,
 * printer_query.cpp, printer_expression.cpp, printer_leaf.cpp,
 * printer_dialect.cpp (dialects).
 *
 * A driver that passes a statement on to another engine prints the tree its
 * parser built (the node catalogue of qnsupp/nodes.h, kinds 100 to 162) with
 * these calls. The text is never gathered in one buffer: it is handed out
 * piece by piece to the caller's PrintCallback, in order, and the SQL text
 * is the concatenation of every piece. The printer adds no terminator and no
 * line end; every keyword piece carries its own blanks.
 *
 * Rules shared by every call of this family, stated once here:
 *  - The printer only reads the tree: it never changes, allocates from or
 *    releases nodes. A null node prints nothing.
 *  - The callback decides whether the walk goes on: a result of 0 asks for
 *    the next piece; any other result (a sink that ran out of memory, a
 *    closed socket) stops the walk at once - the callback is not called
 *    again and no further node is visited - and the entry point returns
 *    that result. A callback that always returns 0 sees every piece, and
 *    the entry point returns 0.
 *  - The printer itself reports no errors. A node kind without a printer
 *    writes the piece "<unexpected node type ADDR->KIND>" (the node's whole
 *    address in hexadecimal, its kind in decimal) and nothing else for that
 *    subtree; a value of a type without a printed form writes
 *    "<unexpected value type>". Printing goes on with the rest of the tree.
 *  - A piece is never cut: whatever its length, it reaches the callback
 *    whole (long pieces are formatted in a block from the system allocator;
 *    if that block cannot be had, the same bytes arrive as several pieces,
 *    so the concatenated text is still complete).
 *  - Nesting: the printer recurses once per tree level (about 50 bytes of
 *    stack a level on an optimised build). It follows trees up to
 *    QN_PRINT_MAX_DEPTH levels deep; a node below that depth is written as
 *    the piece "<nesting too deep>" instead of its subtree, and printing
 *    goes on with the rest. A tree of the full depth needs less than
 *    QN_PRINT_STACK_NEED bytes of stack, so a thread with that much stack
 *    can print any tree.
 *  - Threads: the printer keeps no state between calls; several threads may
 *    print the same tree at once. The callback runs in the caller's thread.
 *
 * Dialects. An engine that reads some nodes its own way (function names,
 * date and binary literals, data types, identifiers, a row limit) is served
 * by a dialect: print mode QN_PRINT_DIALECT, with user_data pointing to a
 * qn_print_dialect (below). Without that bit nothing changes: every mode of
 * the table below prints exactly as it always has.
 *  - Under the bit, the callback receives dialect->user_data, and the low
 *    byte of the mode (QN_PRINT_SQL92, _PASS, _OUTER_MARK) keeps its
 *    meaning. A null user_data prints as the low byte says, the callback
 *    receiving null.
 *  - The node hook is called before each node is printed (not for a node
 *    past the nesting limit, nor once the walk has stopped), with the node,
 *    the dialect, the callback and a mode to hand back. It returns
 *    QN_PRINT_NOT_HANDLED to let the standard printer print that node; 0
 *    when it printed the node itself (or chose to print nothing), the walk
 *    going on after the node; any other value to stop the walk as a
 *    callback's non-zero result does, the entry point returning that value.
 *    A hook that writes text calls callback(text, dialect->user_data) and
 *    returns its non-zero result, if any.
 *  - Children: when the standard printer descends into a node's children it
 *    keeps consulting the hook for each of them. A hook that prints a node's
 *    children itself calls sql92_print_expression_ex(child, callback,
 *    (void *)dialect, mode) with the mode it was given, and returns that
 *    call's result when it is not 0. The mode carries the nesting depth
 *    reached in its bits 16 and up, so QN_PRINT_MAX_DEPTH holds across the
 *    nested calls and the "<nesting too deep>" piece appears as in one walk;
 *    a hook may change the low byte but passes the other bits on as given.
 *    Adding QN_PRINT_STANDARD_ROOT to that mode prints the node given with
 *    the standard printer without consulting the hook for it (its children
 *    are consulted): that is how a hook wraps the standard form of a node,
 *    as a row limit after a query.
 *  - A driver's own kinds (any kind outside 100 to 162) reach the node hook
 *    too; one it does not handle prints as the unexpected-node piece.
 *  - The text hooks (function_name, identifier, data_type) return the text
 *    to write instead of the SQL-92 form, or null for the SQL-92 form. Each
 *    gets a buffer of QN_PRINT_HOOK_BUFFER bytes it may format into and
 *    return; any other text it returns must stay unchanged until the
 *    printer returns from the hook's piece (the piece is handed out before
 *    the hook is called again).
 *  - Literal texts: each pair of prefix and suffix (date, time, timestamp,
 *    binary, interval) replaces the SQL-92 form of that type once either
 *    member is not null (a null member then reads as the empty text); both
 *    null keep the SQL-92 form. The pieces are the prefix, the value's text,
 *    the suffix:
 *    \verbatim
 *      VT_DATE YYYY-MM-DD; VT_TIME HH:MM:SS; VT_TIMESTAMP
 *      YYYY-MM-DD HH:MM:SS, then a point and the fraction's nine digits
 *      without trailing zeros when the fraction is not 0 (.5 for 500 ms);
 *      VT_BINARY each byte as two upper-case hexadecimal digits (nothing
 *      for no data), in pieces as the SQL-92 form writes them;
 *      VT_INTERVAL_YM, VT_INTERVAL_DS the fields as interval_as_text
 *      writes them with keyword_form 0 (-1-02, 3 04:05:06.25), and with
 *      QN_PRINT_INTERVAL_QUALIFIER in flags one more piece after the
 *      suffix, the qualifier's words without precisions (" YEAR TO MONTH",
 *      " SECOND").
 *    \endverbatim
 *  - Statement lists: sql92_print_parse_tree has no mode, so it never uses
 *    a dialect. A driver prints each statement of a list with
 *    sql92_print_expression_ex in the dialect mode, writing "; " between
 *    two of them itself (the text sql92_print_parse_tree would give); a
 *    NODE_LIST printed whole writes ", " between its elements, as in any
 *    mode.
 *  - Stack: a walk whose hooks only look (or print leaves) needs what the
 *    plain printer needs. A hook that prints children itself adds its own
 *    frame and an entry point's at each level it handles: about 180 bytes a
 *    level in all with a small hook on an optimised build, three times the
 *    plain printer's, so a tree of the full depth printed that way at every
 *    level needs less than 2 * QN_PRINT_STACK_NEED.
 *  - Threads: the printer never writes to the dialect; several threads may
 *    print with one dialect at once if its hooks allow it.
 *
 * Worked example 1, an SQLite-like engine: the scalar functions run as
 * functions registered under qnfn_\<lower-case ODBC name\>, dates and times
 * are plain ISO texts, binaries X'..', and NUMERIC(p,s) columns keep their
 * text exactly through a type name with TEXT affinity.
 *
 * \code
 *   static const char *lite_function(int32_t id, char *buf, size_t size,
 *                                    void *user) {
 *     const char *name = sql92_get_function_name(id);
 *     if (name == NULL) return NULL;
 *     int n = snprintf(buf, size, "qnfn_%s", name);
 *     if (n < 0 || (size_t)n >= size) return NULL;
 *     for (char *p = buf; *p; p++) *p = (char)tolower((unsigned char)*p);
 *     return buf;                        // {fn UCASE(x)} -> qnfn_ucase( x )
 *   }
 *   static const char *lite_type(const node_data_type *t, char *buf,
 *                                size_t size, void *user) {
 *     const node_precision_scale *ps =
 *         (const node_precision_scale *)t->precision_scale;
 *     if (t->sql_type != SQL_NUMERIC && t->sql_type != SQL_DECIMAL)
 *       return NULL;
 *     if (ps == NULL) return " NUMERIC TEXT ";
 *     snprintf(buf, size, " NUMERIC TEXT(%d,%d) ", (int)ps->precision,
 *              (int)ps->scale);
 *     return buf;
 *   }
 *   qn_print_dialect lite = {0};
 *   lite.user_data = &sink;                   // what the callback receives
 *   lite.size = sizeof lite;
 *   lite.function_name = lite_function;
 *   lite.data_type = lite_type;
 *   lite.date_prefix = lite.time_prefix = lite.timestamp_prefix = "'";
 *   lite.date_suffix = lite.time_suffix = lite.timestamp_suffix = "'";
 *   lite.binary_prefix = "X'";
 *   lite.binary_suffix = "'";
 *   rc = sql92_print_expression_ex(statement, append_piece, &lite,
 *                                  QN_PRINT_DIALECT | QN_PRINT_PASS);
 * \endcode
 *
 * {d '2024-01-31'} then prints as '2024-01-31', {fn UCASE({fn LCASE(a)})}
 * as qnfn_ucase( qnfn_lcase( a ) ), and a column NUMERIC(10,2) as
 * NUMERIC TEXT(10,2). A function name hook answers for every id, the special
 * forms too (EXTRACT's field code becomes its first argument, the SQL-92
 * forms' operands the arguments in order); TRIM (-5) is left to the node
 * hook.
 *
 * Worked example 2, a PostgreSQL-like engine: typed literals, bytea, some
 * functions as the engine's own expressions, one refused.
 *
 * \code
 *   enum { PG_UNSUPPORTED = 1 };                  // the driver's stop code
 *   static const char *pg_function(int32_t id, char *buf, size_t size,
 *                                  void *user) {
 *     return id == QN_FN_UCASE ? "upper" : id == QN_FN_LCASE ? "lower" : NULL;
 *   }
 *   static int pg_node(const void *node, const qn_print_dialect *d,
 *                      PrintCallback out, int mode) {
 *     const node_scalar_function *f = node;         // only kind 143 comes
 *     int rc;
 *     if (f->function_id == QN_FN_SOUNDEX) return PG_UNSUPPORTED;
 *     if (f->function_id != QN_FN_DAYOFWEEK) return QN_PRINT_NOT_HANDLED;
 *     // {fn DAYOFWEEK(x)} -> ( EXTRACT( DOW FROM x ) + 1 )
 *     if ((rc = out("( EXTRACT( DOW FROM ", d->user_data)) != 0) return rc;
 *     rc = sql92_print_expression_ex(f->arguments, out, (void *)d, mode);
 *     if (rc != 0) return rc;                 // x went through pg_node too
 *     return out(" ) + 1 )", d->user_data);
 *   }
 *   qn_print_dialect pg = {0};
 *   pg.user_data = &sink;
 *   pg.size = sizeof pg;
 *   pg.node = pg_node;
 *   pg.node_kinds = QN_PRINT_KIND_BIT(NODE_SCALAR_FUNCTION);
 *   pg.function_name = pg_function;
 *   pg.date_prefix = "DATE '";  pg.time_prefix = "TIME '";
 *   pg.timestamp_prefix = "TIMESTAMP '";
 *   pg.date_suffix = pg.time_suffix = pg.timestamp_suffix = "'";
 *   pg.binary_prefix = "'\\x";  pg.binary_suffix = "'::bytea";
 *   pg.interval_prefix = "INTERVAL '";  pg.interval_suffix = "'";
 *   pg.flags = QN_PRINT_INTERVAL_QUALIFIER; // INTERVAL '1-02' YEAR TO MONTH
 *   rc = sql92_print_expression_ex(statement, append_piece, &pg,
 *                                  QN_PRINT_DIALECT | QN_PRINT_PASS);
 *   if (rc == PG_UNSUPPORTED) ...            // post the driver's own error
 * \endcode
 *
 * (PostgreSQL reads a leading minus of an interval's text as applying to
 * every field only under IntervalStyle sql_standard; a driver sets that, or
 * prints negative intervals in its node hook.)
 * @{
 */
#ifndef QNSUPP_PRINTER_H
#define QNSUPP_PRINTER_H

#include "qnsupp/common.h"
#include "qnsupp/nodes.h"

QN_BEGIN_DECLS

/**
 * Receives one piece of SQL text and the caller's user data. text is
 * zero-terminated and valid only during the call: copy it to keep it.
 * Returns 0 to go on; any other value stops the walk, and the entry point
 * returns it.
 */
typedef int (*PrintCallback)(const char *text, void *user_data);

/**
 * Print modes of sql92_print_expression_ex.
 */
enum {
  QN_PRINT_SQL92 = 0,      /**< plain SQL-92; pass-through comparisons become " (0=0) " */
  QN_PRINT_PASS = 1,       /**< pass-through comparisons are written in full */
  QN_PRINT_OUTER_MARK = 2, /**< as 1, and outer-join columns get "(*) " or "(A) " */
  /**
   * A bit added to one of the three: print through the qn_print_dialect
   * that user_data points to (see Dialects above).
   */
  QN_PRINT_DIALECT = 0x100,
  /**
   * With QN_PRINT_DIALECT: the node given is printed by the standard
   * printer without its node hook; its children consult the hook.
   */
  QN_PRINT_STANDARD_ROOT = 0x200
};

/**
 * The node hook's result that lets the standard printer print the node.
 */
#define QN_PRINT_NOT_HANDLED (-2147483647 - 1)
/**
 * Bytes of the buffer a text hook may format into (terminator included).
 */
#define QN_PRINT_HOOK_BUFFER 256
/**
 * The bit of qn_print_dialect.node_kinds for a kind: kind - 100 for the
 * catalogue's kinds 100 to 162, bit 63 for every other kind.
 */
#define QN_PRINT_KIND_BIT(kind)                                              \
  ((uint64_t)1 << ((kind) >= NODE_ALTER_TABLE_ADD && (kind) <= NODE_ROLLBACK \
                       ? (kind)-NODE_ALTER_TABLE_ADD                         \
                       : 63))
/**
 * qn_print_dialect.flags: intervals written with their qualifier's words.
 */
#define QN_PRINT_INTERVAL_QUALIFIER 0x1

/**
 * Deepest tree the printer follows (levels of nodes, the root being 1).
 */
#define QN_PRINT_MAX_DEPTH 20000
/**
 * Stack the printer may need for a tree QN_PRINT_MAX_DEPTH levels deep, in
 * bytes, on an optimised build (a sanitizer build needs several times more).
 */
#define QN_PRINT_STACK_NEED (4L * 1024 * 1024)

/**
 * How one engine reads the tree (see Dialects above). Set size to
 * sizeof(qn_print_dialect) and every member not used to null (a zeroed
 * structure is plain printing): a member that ends past size is read as
 * null, so a driver built against an older header keeps working when members
 * are added at the end. The printer only reads the structure.
 */
typedef struct qn_print_dialect qn_print_dialect;
/**
 * The members of a dialect (see qn_print_dialect and Dialects above).
 */
struct qn_print_dialect {
  void *user_data; /**< handed to the callback, and to the text hooks */
  size_t size;     /**< sizeof(qn_print_dialect), as the caller was built */

  /**
   * Called before each node is printed (kinds filtered by node_kinds):
   * returns QN_PRINT_NOT_HANDLED, 0 (printed) or a stop value. mode: to
   * hand back for the node's children. Null: never called.
   */
  int (*node)(const void *node, const qn_print_dialect *dialect, PrintCallback callback, int mode);
  /**
   * Kinds the node hook is called for, by QN_PRINT_KIND_BIT; 0: every
   * kind.
   */
  uint64_t node_kinds;

  /**
   * A scalar function call written as NAME( arguments ) with the text
   * returned as NAME, ", " between arguments, for any function id but -5
   * (TRIM).
   */
  const char *(*function_name)(int32_t function_id, char *buffer, size_t size, void *user_data);
  /**
   * An identifier, quoted or not, written as the text returned (one piece,
   * the engine's own quoting included).
   */
  const char *(*identifier)(const node_identifier *identifier, char *buffer, size_t size,
                            void *user_data);
  /**
   * A data type (DDL and CAST) written as the text returned, one piece in
   * place of the whole type with its precision and scale; the text carries
   * its own blanks (the SQL-92 pieces have one on each side).
   */
  const char *(*data_type)(const node_data_type *data_type, char *buffer, size_t size,
                           void *user_data);

  /**
   * Literal texts around the values' own (see Dialects above).
   */
  const char *date_prefix,      /**< written before a VT_DATE value's text */
      *date_suffix;             /**< written after a VT_DATE value's text */
  const char *time_prefix,      /**< written before a VT_TIME value's text */
      *time_suffix;             /**< written after a VT_TIME value's text */
  const char *timestamp_prefix, /**< written before a VT_TIMESTAMP value's text */
      *timestamp_suffix;        /**< written after a VT_TIMESTAMP value's text */
  const char *binary_prefix,    /**< written before a VT_BINARY value's text */
      *binary_suffix;           /**< written after a VT_BINARY value's text */
  const char *interval_prefix,  /**< written before an interval value's text */
      *interval_suffix;         /**< written after it, before any qualifier words */
  unsigned int flags;           /**< QN_PRINT_INTERVAL_QUALIFIER */
};

/**
 * \brief Prints a list of statements, "; " between two of them.
 *
 * Uses print mode 0.
 *
 * \param[in] statements a NODE_LIST (only its list is read) whose elements are
 *   statement nodes; null or an empty list prints nothing.
 * \param[in] callback required (null prints nothing).
 * \param[in] user_data handed unchanged to
 *   every callback call.
 *
 * \return 0 when every piece was handed out, or the first non-zero result
 * of the callback, after which nothing more was printed.
 */
QN_API int sql92_print_parse_tree(const node_list *statements, PrintCallback callback,
                                  void *user_data);

/**
 * \brief Prints one node of any kind (an expression, a whole statement, a list) in
 * print mode 0.
 *
 * Gives the same pieces and result as
 * sql92_print_expression_ex with mode 0.
 *
 * \param[in] node null prints nothing.
 * \param[in] callback required (null prints nothing).
 * \param[in] user_data handed unchanged to every callback call.
 *
 * \return 0, or the callback's first non-zero result.
 */
QN_API int sql92_print_expression(const void *node, PrintCallback callback, void *user_data);

/**
 * \brief Prints one node of any kind in the given print mode (QN_PRINT_*; any other
 * number without the QN_PRINT_DIALECT bit behaves as QN_PRINT_PASS).
 *
 * \param[in] node null prints nothing.
 * \param[in] callback required (null prints nothing).
 * \param[in] user_data handed to every callback call; with QN_PRINT_DIALECT in mode,
 *   a qn_print_dialect (or null), whose user_data the callback receives.
 * \param[in] mode with QN_PRINT_DIALECT, the low byte is the plain mode, bit 0x200
 *   QN_PRINT_STANDARD_ROOT, and bits 16 and up the depth a node hook's mode
 *   carries (0 on a caller's first call).
 *
 * \return 0 when every piece was handed out, or the first non-zero result
 * of the callback or stop value of the node hook, after which nothing more
 * was printed.
 */
QN_API int sql92_print_expression_ex(const void *node, PrintCallback callback, void *user_data,
                                     int mode);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_PRINTER_H */
