// Shared by the printer sources: the print context, the one output call and
// the dispatch that every printer uses for its children.
#ifndef QN_INTERNAL_PRINTER_IMPL_H
#define QN_INTERNAL_PRINTER_IMPL_H

#include <cstddef>
#include <cstdint>

#include "qnsupp/list.h"
#include "qnsupp/nodes.h"
#include "qnsupp/printer.h"

namespace qn {

// Lives for one call of an exported entry point. depth counts the nodes
// being printed on the way from the root to the current one; the dispatch
// raises it around each node. status is the first non-zero result of the
// callback: once it is set no further piece is handed out, no further node
// is entered and every loop over elements or characters ends, so the walk
// unwinds at once and the entry point returns it. Setting it also raises
// depth far past the nesting limit, so the dispatch's one depth test keeps
// every later node out (and the frames that unwind cannot bring depth back
// under the limit).
//
// Under a dialect (print mode QN_PRINT_DIALECT) dialect points to the
// caller's qn_print_dialect, mode is the mode's low byte and user_data the
// dialect's; node_hook and node_kinds are its node hook and kind filter as
// read once at the entry point (a filter of 0 is stored as every bit), and
// dialect_mode is the mode handed to the hook without the depth. Without a
// dialect, dialect and node_hook are null.
struct PrintContext {
  void *user_data;
  int mode;
  mutable int depth;
  mutable int status;
  const qn_print_dialect *dialect = nullptr;
  int (*node_hook)(const void *, const qn_print_dialect *, PrintCallback, int) = nullptr;
  uint64_t node_kinds = 0;
  int dialect_mode = 0;
};

// The depth a node hook's mode carries, in bits 16 to 30.
inline constexpr int kDepthShift = 16;
inline constexpr int kDepthMask = 0x7FFF;
static_assert(QN_PRINT_MAX_DEPTH <= kDepthMask);

// A member of the caller's dialect, or a null one when it ends past the
// size the caller gave.
#define QN_DIALECT_GET(d, member)                                        \
  ((d)->size >= offsetof(qn_print_dialect, member) + sizeof((d)->member) \
       ? (d)->member                                                     \
       : decltype((d)->member){})

// The depth of a stopped walk: above the limit by more than any unwinding
// can take off.
inline constexpr int kStoppedDepth = 1 << 30;
static_assert(kStoppedDepth - QN_PRINT_MAX_DEPTH > QN_PRINT_MAX_DEPTH);

// True once the callback has asked the walk to stop.
inline bool stopped(const PrintContext *ctx) { return __builtin_expect(ctx->status != 0, 0); }

// Hands one finished piece to the callback and keeps a non-zero result.
inline void deliver(PrintCallback callback, const PrintContext *ctx, const char *text) {
  if (stopped(ctx)) return;
  int rc = callback(text, ctx->user_data);
  if (rc != 0) [[unlikely]] {
    ctx->status = rc;
    ctx->depth = kStoppedDepth;
  }
}

// Hands a constant piece to the callback as it stands.
inline void emit_text(PrintCallback callback, const PrintContext *ctx, const char *text) {
  deliver(callback, ctx, text);
}

// Formats one piece and hands it to the callback whole, whatever its length.
void emit(PrintCallback callback, const PrintContext *ctx, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// A printer of one kind: (node, callback, context).
using Printer = void (*)(const void *, PrintCallback, const PrintContext *);

// The printers of kinds 100 to 162, by kind - 100 (printer.cpp).
inline constexpr int kPrinterCount = NODE_ROLLBACK - NODE_ALTER_TABLE_ADD + 1;
extern const Printer kPrinters[kPrinterCount];

// A node outside the table, or one at the nesting limit.
void print_other(const void *node, PrintCallback callback, const PrintContext *ctx);

// Calls the dialect's node hook for a node just entered (ctx->depth is its
// level). True when the hook printed the node or stopped the walk (the
// stop is kept in ctx); false when the standard printer is to print it.
bool dialect_node(const void *node, PrintCallback callback, const PrintContext *ctx);

// Prints one node by its kind; a null node prints nothing. Inline, since
// every printer calls it for each of its children. Under a dialect with a
// node hook the hook is asked first, for the kinds its filter names.
inline void print_parse_tree(const void *node, PrintCallback callback, const PrintContext *ctx) {
  if (node == nullptr) return;
  uint32_t index = static_cast<uint32_t>(static_cast<const node_header *>(node)->kind) -
                   static_cast<uint32_t>(NODE_ALTER_TABLE_ADD);
  if (index < static_cast<uint32_t>(kPrinterCount) && ctx->depth < QN_PRINT_MAX_DEPTH) {
    ctx->depth++;
    if (ctx->node_hook == nullptr || ((ctx->node_kinds >> index) & 1) == 0 ||
        !dialect_node(node, callback, ctx))
      kPrinters[index](node, callback, ctx);
    ctx->depth--;
    return;
  }
  print_other(node, callback, ctx);  // prints nothing once the walk has stopped
}

// The entry point's work in a dialect mode (printer_dialect.cpp): node,
// callback and mode as sql92_print_expression_ex takes them, dialect the
// caller's user_data (null allowed).
int print_with_dialect(const void *node, PrintCallback callback, const qn_print_dialect *dialect,
                       int mode);

// The standard form of one node without consulting the node hook for it
// (its children are consulted): QN_PRINT_STANDARD_ROOT.
void print_standard(const void *node, PrintCallback callback, const PrintContext *ctx);

// The dialect's forms of the leaves (printer_dialect.cpp), each called only
// under a dialect. Each returns true when it wrote the node (the dialect
// has a text for it), false to leave it to the SQL-92 form.
bool dialect_identifier(const node_identifier *id, PrintCallback callback, const PrintContext *ctx);
bool dialect_data_type(const node_data_type *type, PrintCallback callback, const PrintContext *ctx);
bool dialect_value(const Value *value, PrintCallback callback, const PrintContext *ctx);
// Writes the dialect's name of a function as one piece; false when the
// dialect gives none.
bool dialect_function_name(intptr_t function_id, PrintCallback callback, const PrintContext *ctx);

// The bytes of a binary value as upper-case hexadecimal digits, two to a
// piece (printer_leaf.cpp).
void print_hex_bytes(const Value *v, PrintCallback callback, const PrintContext *ctx);

// The elements of a NODE_LIST (null prints nothing), with sep between two of
// them (null: nothing between). A NODE_LIST node prints as this with ", ".
void print_list_with(const node_list *list, const char *sep, PrintCallback callback,
                     const PrintContext *ctx);

// The state handed to the per-element callbacks.
struct PrintState {
  PrintCallback callback;
  const PrintContext *ctx;
};
// Prints one statement of a statement list, then "; " unless it is the last.
int print_stmt_list(void *element, void *state, int last);

// Calls fn(element, state, last) for the elements of a NODE_LIST in order
// (null prints nothing), as ListEnumerate would, but ends as soon as the
// walk has been stopped.
void print_each(const node_list *list, ListEnumerateFn fn, PrintCallback callback,
                const PrintContext *ctx);

// Number of elements of a NODE_LIST (0 for null).
int32_t list_length(const node_list *list);

// Kind of a node that may be null (0 for null).
inline int32_t kind_of(const void *node) {
  return node ? static_cast<const node_header *>(node)->kind : 0;
}

// The printers, one per kind; each takes (node, callback, context).
#define QN_PRINTER(name) \
  void name(const void *node, PrintCallback callback, const PrintContext *ctx)
// Statements (printer_statement.cpp).
QN_PRINTER(print_alter_table_add);
QN_PRINTER(print_alter_table_drop);
QN_PRINTER(print_create_index);
QN_PRINTER(print_create_table);
QN_PRINTER(print_create_view);
QN_PRINTER(print_drop_index);
QN_PRINTER(print_drop_table);
QN_PRINTER(print_drop_view);
QN_PRINTER(print_column_element);
QN_PRINTER(print_column_definitions);
QN_PRINTER(print_column_constraint);
QN_PRINTER(print_column_spec);
QN_PRINTER(print_table_constraint);
QN_PRINTER(print_index_column_def);
QN_PRINTER(print_insert);
QN_PRINTER(print_insert_source);
QN_PRINTER(print_delete_searched);
QN_PRINTER(print_delete_pos);
QN_PRINTER(print_update_searched);
QN_PRINTER(print_update_positioned);
QN_PRINTER(print_set_column_identifier);
QN_PRINTER(print_grant);
QN_PRINTER(print_revoke);
QN_PRINTER(print_privilege);
QN_PRINTER(print_procedure);
// Queries, names, table references and joins (printer_query.cpp).
QN_PRINTER(print_select_statement);
QN_PRINTER(print_select_for_update_statement);
QN_PRINTER(print_query_ex);
QN_PRINTER(print_query_specification);
QN_PRINTER(print_select_prolog);
QN_PRINTER(print_select_sublist);
QN_PRINTER(print_sort_specification);
QN_PRINTER(print_table_reference);
QN_PRINTER(print_qualified_join);
QN_PRINTER(print_table_name);
QN_PRINTER(print_column_name);
// Expressions, predicates and functions (printer_expression.cpp).
QN_PRINTER(print_expression);
QN_PRINTER(print_exists_predicate);
QN_PRINTER(print_like_predicate);
QN_PRINTER(print_null_predicate);
QN_PRINTER(print_in_predicate);
QN_PRINTER(print_quantified_predicate);
QN_PRINTER(print_case_expression);
QN_PRINTER(print_when_clause);
QN_PRINTER(print_null_if_expression);
QN_PRINTER(print_coalesce_expression);
QN_PRINTER(print_cast_expression);
QN_PRINTER(print_scalar_function);
QN_PRINTER(print_set_function);
QN_PRINTER(print_trim_expression);
// Data types, intervals, values and parameters (printer_leaf.cpp).
QN_PRINTER(print_data_type);
QN_PRINTER(print_precision_scale);
QN_PRINTER(print_interval_qualifier);
QN_PRINTER(print_interval_field);
QN_PRINTER(print_value);
QN_PRINTER(print_parameter);
#undef QN_PRINTER

// Writes the identifier's text, quoted with inner double quotes doubled when
// its quoted flag is set, as one piece.
void print_identifier(const node_identifier *id, PrintCallback callback, const PrintContext *ctx);

}  // namespace qn

#endif
