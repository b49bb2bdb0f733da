// The SQL printer's entry points, its one output call and the dispatch on
// the node kind.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "internal/printer_impl.h"
#include "internal/sysalloc.h"

namespace qn {

namespace {

// Pieces up to this size are formatted on the stack; longer ones in a block
// of exactly their size.
constexpr size_t kPieceBuffer = 256;

// Reads the node as a node_header, so it must not be null.
void print_unexpected(const void *node, PrintCallback callback, const PrintContext *ctx) {
  emit(callback, ctx, "<unexpected node type %jx->%d>",
       static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(node)),
       static_cast<const node_header *>(node)->kind);
}

// Adapts the typed print_identifier to the signature that kPrinters holds.
void print_identifier_node(const void *node, PrintCallback callback, const PrintContext *ctx) {
  print_identifier(static_cast<const node_identifier *>(node), callback, ctx);
}

// A list met as a node of its own is separated by commas; code that needs another separator calls
// print_list_with directly.
void print_list_node(const void *node, PrintCallback callback, const PrintContext *ctx) {
  print_list_with(static_cast<const node_list *>(node), ", ", callback, ctx);
}

void print_commit(const void *, PrintCallback callback, const PrintContext *ctx) {
  emit_text(callback, ctx, "COMMIT WORK ");
}

void print_rollback(const void *, PrintCallback callback, const PrintContext *ctx) {
  emit_text(callback, ctx, "ROLLBACK WORK ");
}

}  // namespace

// Printers by kind - 100; the kinds without a printer write the
// unexpected-node piece.
const Printer kPrinters[kPrinterCount] = {
    print_alter_table_add,              // 100
    print_alter_table_drop,             // 101
    print_create_index,                 // 102
    print_create_table,                 // 103
    print_create_view,                  // 104
    print_delete_pos,                   // 105
    print_delete_searched,              // 106
    print_drop_index,                   // 107
    print_drop_table,                   // 108
    print_drop_view,                    // 109
    print_grant,                        // 110
    print_insert,                       // 111
    print_revoke,                       // 112
    print_select_statement,             // 113
    print_select_for_update_statement,  // 114
    print_select_prolog,                // 115
    print_update_positioned,            // 116
    print_update_searched,              // 117
    print_procedure,                    // 118
    print_table_name,                   // 119
    print_column_definitions,           // 120
    print_identifier_node,              // 121
    print_query_specification,          // 122
    print_query_ex,                     // 123
    print_insert_source,                // 124
    print_table_reference,              // 125
    print_set_column_identifier,        // 126
    print_index_column_def,             // 127
    print_column_element,               // 128
    print_privilege,                    // 129
    print_select_sublist,               // 130
    print_unexpected,                   // 131
    print_column_name,                  // 132
    print_sort_specification,           // 133
    print_data_type,                    // 134
    print_column_constraint,            // 135
    print_table_constraint,             // 136
    print_column_spec,                  // 137
    print_qualified_join,               // 138
    print_precision_scale,              // 139
    print_interval_qualifier,           // 140
    print_interval_field,               // 141
    print_cast_expression,              // 142
    print_scalar_function,              // 143
    print_set_function,                 // 144
    print_trim_expression,              // 145
    print_exists_predicate,             // 146
    print_like_predicate,               // 147
    print_null_predicate,               // 148
    print_unexpected,                   // 149
    print_in_predicate,                 // 150
    print_quantified_predicate,         // 151
    print_expression,                   // 152
    print_list_node,                    // 153
    print_value,                        // 154
    print_parameter,                    // 155
    print_unexpected,                   // 156
    print_case_expression,              // 157
    print_null_if_expression,           // 158
    print_coalesce_expression,          // 159
    print_when_clause,                  // 160
    print_commit,                       // 161
    print_rollback,                     // 162
};

// Formats into a stack buffer first and takes a heap block only when the piece does not fit, so
// that the callback can get the piece in one call. A stopped walk formats nothing.
void emit(PrintCallback callback, const PrintContext *ctx, const char *format, ...) {
  if (stopped(ctx)) return;
  char local[kPieceBuffer];
  va_list args;
  va_start(args, format);
  // The result is the full length without the terminator, however much was stored. A length of 255
  // still fits in the 256 bytes and 256 does not, which is why the test below is a strict
  // less-than.
  int n = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  if (n < 0) return;  // only for a malformed format, which the printers never pass
  if (static_cast<size_t>(n) < sizeof local) {
    deliver(callback, ctx, local);
    return;
  }
  char *big = static_cast<char *>(sys_malloc(static_cast<size_t>(n) + 1));
  if (big != nullptr) {
    // The first pass has used up args, so the list must be started again before the second.
    va_start(args, format);
    std::vsnprintf(big, static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    deliver(callback, ctx, big);
    sys_free(big);
    return;
  }
  // No memory for the whole piece: the printers format only bounded numbers
  // and fixed texts through here, all shorter than the local buffer, so this
  // cannot be reached by them. Hand out what fitted rather than nothing.
  deliver(callback, ctx, local);
}

// Offers the identifier to the dialect first. Failing that, unquoted text goes out as it stands,
// and quoted text goes out between double quotes with each inner quote doubled.
void print_identifier(const node_identifier *id, PrintCallback callback, const PrintContext *ctx) {
  if (stopped(ctx)) return;
  if (ctx->dialect != nullptr && dialect_identifier(id, callback, ctx)) [[unlikely]]
    return;
  const char *text = id->text ? id->text : "";
  if (!id->quoted) {
    deliver(callback, ctx, text);
    return;
  }
  size_t len = std::strlen(text);
  size_t quotes = 0;
  for (size_t i = 0; i < len; i++) quotes += text[i] == '"';
  // The three extra bytes are the two outer quotes and the terminator: a"b has 3 characters and 1
  // quote, so need is 7, for the six characters of "a""b" and the final zero.
  size_t need = len + quotes + 3;
  char local[kPieceBuffer];
  char *out = need <= sizeof local ? local : static_cast<char *>(sys_malloc(need));
  if (out != nullptr) {
    size_t o = 0;
    out[o++] = '"';
    for (size_t i = 0; i < len; i++) {
      out[o++] = text[i];
      if (text[i] == '"') out[o++] = '"';
    }
    out[o++] = '"';
    out[o] = '\0';
    deliver(callback, ctx, out);
    if (out != local) sys_free(out);
    return;
  }
  // No memory for the whole piece: write the same bytes in stack-sized
  // pieces, so the text is complete even though it arrives in parts.
  size_t o = 0;
  local[o++] = '"';
  for (size_t i = 0; i < len && !stopped(ctx); i++) {
    if (o + 3 > sizeof local) {
      local[o] = '\0';
      deliver(callback, ctx, local);
      o = 0;
    }
    local[o++] = text[i];
    if (text[i] == '"') local[o++] = '"';
  }
  local[o++] = '"';
  local[o] = '\0';
  deliver(callback, ctx, local);
}

// Takes the nodes that get no standard printer. A catalogued kind is sent here at the depth limit
// and gets a marker in its place; any other kind goes to the dialect's node hook if there is one
// for it, and else is written as unexpected.
void print_other(const void *node, PrintCallback callback, const PrintContext *ctx) {
  if (stopped(ctx)) return;  // a stopped walk reaches here for every node
  int32_t kind = static_cast<const node_header *>(node)->kind;
  if (kind >= NODE_ALTER_TABLE_ADD && kind <= NODE_ROLLBACK) {
    emit_text(callback, ctx, "<nesting too deep>");
    return;
  }
  // A kind outside the catalogue may be the driver's own, which its node
  // hook prints; the nesting limit holds for it as for any other.
  if (ctx->node_hook != nullptr && (ctx->node_kinds >> 63) != 0 &&
      ctx->depth < QN_PRINT_MAX_DEPTH) {
    // Bit 63 of node_kinds, tested above, switches the hook on for kinds outside the catalogue.
    // The depth is raised around the call because dialect_node hands it to the hook, so children
    // printed from there count as one level deeper.
    ctx->depth++;
    bool handled = dialect_node(node, callback, ctx);
    ctx->depth--;
    if (handled) return;
  }
  print_unexpected(node, callback, ctx);
}

// Prints a node with the built-in printer, without offering that node to the node hook. The depth
// grows by one while the node's children are printed, which ends the recursion of a very deep tree
// at QN_PRINT_MAX_DEPTH.
void print_standard(const void *node, PrintCallback callback, const PrintContext *ctx) {
  if (node == nullptr) return;
  // The unsigned subtraction lets one comparison below check both ends of the table: kind 105
  // gives index 5, while kind 99 wraps to 4294967295 and is out of range.
  uint32_t index = static_cast<uint32_t>(static_cast<const node_header *>(node)->kind) -
                   static_cast<uint32_t>(NODE_ALTER_TABLE_ADD);
  if (ctx->depth >= QN_PRINT_MAX_DEPTH) {
    print_other(node, callback, ctx);  // the catalogue's kinds: the depth marker
    return;
  }
  // The depth changes through a pointer to const, so it has to be a mutable member of
  // PrintContext. Increment and decrement must stay paired, or the siblings printed next would
  // start at a wrong depth.
  ctx->depth++;
  if (index < static_cast<uint32_t>(kPrinterCount))
    kPrinters[index](node, callback, ctx);
  else
    print_unexpected(node, callback, ctx);
  ctx->depth--;
}

// The state must be the PrintState that print_each builds. The separator follows each statement
// but the last, so two statements read "A; B".
int print_stmt_list(void *element, void *state, int last) {
  auto *s = static_cast<const PrintState *>(state);
  print_parse_tree(element, s->callback, s->ctx);
  if (!last) emit_text(s->callback, s->ctx, "; ");
  return 0;
}

// A null sep puts nothing between the elements, and a null or empty list prints nothing. The stop
// test comes before each element, so no further element is visited once the walk has ended.
void print_list_with(const node_list *list, const char *sep, PrintCallback callback,
                     const PrintContext *ctx) {
  if (list == nullptr || list->list == nullptr) return;
  // The list's links are read directly: this loop runs once per element of
  // every list in the tree.
  for (const ListNode *e = list->list->first; e != nullptr && !stopped(ctx); e = e->next) {
    print_parse_tree(e->data, callback, ctx);
    if (sep != nullptr && e->next != nullptr) emit_text(callback, ctx, sep);
  }
}

// The last argument of fn is non-zero for the final element. The result of fn is ignored, and the
// state lives in this frame, so fn must not keep its address.
void print_each(const node_list *list, ListEnumerateFn fn, PrintCallback callback,
                const PrintContext *ctx) {
  if (list == nullptr || list->list == nullptr) return;
  PrintState state{callback, ctx};
  for (ListNode *e = list->list->first; e != nullptr && !stopped(ctx); e = e->next)
    fn(e->data, &state, e->next == nullptr);
}

int32_t list_length(const node_list *list) { return list ? ListCount(list->list) : 0; }

}  // namespace qn

extern "C" {

// Without statements or a callback nothing is printed and the result is 0. Otherwise it is the
// status that the walk left in the context, which starts at 0.
QN_API int sql92_print_parse_tree(const node_list *statements, PrintCallback callback,
                                  void *user_data) {
  if (statements == nullptr || callback == nullptr) return 0;
  qn::PrintContext ctx{user_data, QN_PRINT_SQL92, 0, 0};
  qn::print_each(statements, qn::print_stmt_list, callback, &ctx);
  return ctx.status;
}

QN_API int sql92_print_expression(const void *node, PrintCallback callback, void *user_data) {
  return sql92_print_expression_ex(node, callback, user_data, QN_PRINT_SQL92);
}

// The meaning of user_data depends on mode. With the QN_PRINT_DIALECT bit it must be null or point
// to a qn_print_dialect, whose own user_data then goes into the context; without the bit it goes
// there unchanged.
QN_API int sql92_print_expression_ex(const void *node, PrintCallback callback, void *user_data,
                                     int mode) {
  if (callback == nullptr) return 0;
  if ((mode & QN_PRINT_DIALECT) != 0)
    return qn::print_with_dialect(node, callback, static_cast<const qn_print_dialect *>(user_data),
                                  mode);
  qn::PrintContext ctx{user_data, mode, 0, 0};
  qn::print_parse_tree(node, callback, &ctx);
  return ctx.status;
}

}  // extern "C"
