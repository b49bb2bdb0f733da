/*
 * qnsupp/printer.h - writing a parse tree back as SQL-92 text.
 * Sources: src/print/printer.cpp (emitter, dispatch), printer_statement.cpp,
 * printer_query.cpp, printer_expression.cpp, printer_leaf.cpp.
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
 */
#ifndef QNSUPP_PRINTER_H
#define QNSUPP_PRINTER_H

#include "qnsupp/common.h"
#include "qnsupp/nodes.h"

QN_BEGIN_DECLS

/* Receives one piece of SQL text and the caller's user data. text is
 * zero-terminated and valid only during the call: copy it to keep it.
 * Returns 0 to go on; any other value stops the walk, and the entry point
 * returns it. */
typedef int (*PrintCallback)(const char *text, void *user_data);

/* Print modes of sql92_print_expression_ex. */
enum {
  QN_PRINT_SQL92 = 0,     /* plain SQL-92; pass-through comparisons become " (0=0) " */
  QN_PRINT_PASS = 1,      /* pass-through comparisons are written in full */
  QN_PRINT_OUTER_MARK = 2 /* as 1, and outer-join columns get "(*) " or "(A) " */
};

/* Deepest tree the printer follows (levels of nodes, the root being 1). */
#define QN_PRINT_MAX_DEPTH 20000
/* Stack the printer may need for a tree QN_PRINT_MAX_DEPTH levels deep, in
 * bytes, on an optimised build (a sanitizer build needs several times more). */
#define QN_PRINT_STACK_NEED (4L * 1024 * 1024)

/* Prints a list of statements, "; " between two of them.
 * statements: in, a NODE_LIST (only its list is read) whose elements are
 * statement nodes; null or an empty list prints nothing.
 * callback: required (null prints nothing); user_data: handed unchanged to
 * every callback call. Uses print mode 0.
 * Returns 0 when every piece was handed out, or the first non-zero result
 * of the callback, after which nothing more was printed. */
QN_API int sql92_print_parse_tree(const node_list *statements, PrintCallback callback,
                                  void *user_data);

/* Prints one node of any kind (an expression, a whole statement, a list) in
 * print mode 0. Gives the same pieces and result as
 * sql92_print_expression_ex with mode 0.
 * node: in, null prints nothing. callback: required (null prints nothing).
 * Returns 0, or the callback's first non-zero result. */
QN_API int sql92_print_expression(const void *node, PrintCallback callback, void *user_data);

/* Prints one node of any kind in the given print mode (QN_PRINT_*; any other
 * number behaves as QN_PRINT_PASS).
 * node: in, null prints nothing. callback: required (null prints nothing).
 * Returns 0 when every piece was handed out, or the first non-zero result
 * of the callback, after which nothing more was printed. */
QN_API int sql92_print_expression_ex(const void *node, PrintCallback callback, void *user_data,
                                     int mode);

QN_END_DECLS

#endif /* QNSUPP_PRINTER_H */
