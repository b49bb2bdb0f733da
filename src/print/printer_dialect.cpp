// Printing through a dialect: the entry point's context, the node hook's
// call, and the dialect's texts for identifiers, data types, function names
// and literals.
//
// The helpers that hold a hook's buffer are kept out of line, so the buffer
// is on the stack only while the hook runs and never in a frame that
// recurses into children.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "internal/printer_impl.h"
#include "qnsupp/values.h"

namespace qn {

namespace {

// Relies on callback and ctx being in scope under these names.
#define TEXT(s) emit_text(callback, ctx, (s))

// A prefix or suffix: nothing for null or empty.
void affix(const char *text, PrintCallback callback, const PrintContext *ctx) {
  if (text != nullptr && text[0] != '\0') TEXT(text);
}

// The qualifier's words of an interval by its type (SQL_IS_YEAR 1 to
// SQL_IS_MINUTE_TO_SECOND 13), without precisions.
const char *qualifier_words(int type) {
  // The slots must stay in the order of the SQL_IS_* codes; slot 0 is a filler that the range test
  // keeps out of reach.
  static constexpr const char *kWords[] = {nullptr,           " YEAR",
                                           " MONTH",          " DAY",
                                           " HOUR",           " MINUTE",
                                           " SECOND",         " YEAR TO MONTH",
                                           " DAY TO HOUR",    " DAY TO MINUTE",
                                           " DAY TO SECOND",  " HOUR TO MINUTE",
                                           " HOUR TO SECOND", " MINUTE TO SECOND"};
  if (type < SQL_IS_YEAR || type > SQL_IS_MINUTE_TO_SECOND) return nullptr;
  return kWords[type];
}

// YYYY-MM-DD HH:MM:SS and the fraction's digits without trailing zeros.
void timestamp_text(const SQL_TIMESTAMP_STRUCT &t, PrintCallback callback,
                    const PrintContext *ctx) {
  char fraction[16] = "";
  if (t.fraction != 0) {
    // Nine digits keep the leading zeros: 5000 becomes ".000005000" and is then cut to ".000005".
    // A zero fraction leaves the text empty, without a dot.
    std::snprintf(fraction, sizeof fraction, ".%09" PRIu32, static_cast<uint32_t>(t.fraction));
    size_t end = std::strlen(fraction);
    while (end > 1 && fraction[end - 1] == '0') fraction[--end] = '\0';
  }
  emit(callback, ctx, "%04d-%02d-%02d %02d:%02d:%02d%s", static_cast<int>(t.year),
       static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
       static_cast<int>(t.minute), static_cast<int>(t.second), fraction);
}

}  // namespace

// Unpacks the mode into a context: the base mode from the low byte and the depth from kDepthShift
// up. A hook that prints a child with the mode it was given thus continues at its parent's depth,
// and the nesting limit holds across hook calls. With a null dialect no hook is set.
int print_with_dialect(const void *node, PrintCallback callback, const qn_print_dialect *dialect,
                       int mode) {
  int base = mode & 0xFF;
  int depth = (mode >> kDepthShift) & kDepthMask;
  if (depth > QN_PRINT_MAX_DEPTH) depth = QN_PRINT_MAX_DEPTH;
  PrintContext ctx{nullptr, base, depth, 0};
  if (dialect != nullptr) {
    ctx.user_data = dialect->user_data;
    ctx.dialect = dialect;
    ctx.node_hook = QN_DIALECT_GET(dialect, node);
    uint64_t kinds = QN_DIALECT_GET(dialect, node_kinds);
    // A dialect that leaves node_kinds at 0 gets every bit set, including bit 63, which
    // print_other tests for kinds outside the catalogue.
    ctx.node_kinds = kinds != 0 ? kinds : ~uint64_t{0};
    ctx.dialect_mode = QN_PRINT_DIALECT | base;
  }
  // print_standard does not offer the root to the node hook, so a hook can ask for the standard
  // text of its own node without being called for it again.
  if ((mode & QN_PRINT_STANDARD_ROOT) != 0)
    print_standard(node, callback, &ctx);
  else
    print_parse_tree(node, callback, &ctx);
  return ctx.status;
}

// The caller must have checked that node_hook is set. QN_PRINT_NOT_HANDLED gives false and leaves
// the node to the caller; 0 means the hook has dealt with it; any other result stops the walk and
// becomes its status.
bool dialect_node(const void *node, PrintCallback callback, const PrintContext *ctx) {
  if (stopped(ctx)) return true;  // nothing more is printed
  int rc =
      ctx->node_hook(node, ctx->dialect, callback, ctx->dialect_mode | (ctx->depth << kDepthShift));
  if (rc == QN_PRINT_NOT_HANDLED) return false;
  if (rc != 0) {
    ctx->status = rc;
    ctx->depth = kStoppedDepth;
  }
  return true;
}

// The hook may return buffer or a text of its own; either is written before this returns, as
// buffer ends with the frame. False, for a missing hook or a null result, tells print_identifier
// to write the standard form.
[[gnu::noinline]] bool dialect_identifier(const node_identifier *id, PrintCallback callback,
                                          const PrintContext *ctx) {
  auto hook = QN_DIALECT_GET(ctx->dialect, identifier);
  if (hook == nullptr) return false;
  char buffer[QN_PRINT_HOOK_BUFFER];
  buffer[0] = '\0';
  const char *text = hook(id, buffer, sizeof buffer, ctx->user_data);
  if (text == nullptr) return false;
  TEXT(text);
  return true;
}

// Keeps to the same rules for the hook's text and for false as dialect_identifier.
[[gnu::noinline]] bool dialect_data_type(const node_data_type *type, PrintCallback callback,
                                         const PrintContext *ctx) {
  auto hook = QN_DIALECT_GET(ctx->dialect, data_type);
  if (hook == nullptr) return false;
  char buffer[QN_PRINT_HOOK_BUFFER];
  buffer[0] = '\0';
  const char *text = hook(type, buffer, sizeof buffer, ctx->user_data);
  if (text == nullptr) return false;
  TEXT(text);
  return true;
}

[[gnu::noinline]] bool dialect_function_name(intptr_t function_id, PrintCallback callback,
                                             const PrintContext *ctx) {
  auto hook = QN_DIALECT_GET(ctx->dialect, function_name);
  // The hook takes a 32-bit id, so a value outside that range is reported as not handled instead
  // of being cut.
  if (hook == nullptr || function_id < INT32_MIN || function_id > INT32_MAX) return false;
  char buffer[QN_PRINT_HOOK_BUFFER];
  buffer[0] = '\0';
  const char *name = hook(static_cast<int32_t>(function_id), buffer, sizeof buffer, ctx->user_data);
  if (name == nullptr) return false;
  TEXT(name);
  return true;
}

// Writes a literal as prefix, plain value and suffix: the prefix DATE ' and the suffix ' give DATE
// '2024-01-05'. False means that nothing was written.
[[gnu::noinline]] bool dialect_value(const Value *v, PrintCallback callback,
                                     const PrintContext *ctx) {
  const qn_print_dialect *d = ctx->dialect;
  const char *prefix = nullptr;
  const char *suffix = nullptr;
  switch (v->value_type) {
    case VT_DATE:
      prefix = QN_DIALECT_GET(d, date_prefix);
      suffix = QN_DIALECT_GET(d, date_suffix);
      break;
    case VT_TIME:
      prefix = QN_DIALECT_GET(d, time_prefix);
      suffix = QN_DIALECT_GET(d, time_suffix);
      break;
    case VT_TIMESTAMP:
      prefix = QN_DIALECT_GET(d, timestamp_prefix);
      suffix = QN_DIALECT_GET(d, timestamp_suffix);
      break;
    case VT_BINARY:
      prefix = QN_DIALECT_GET(d, binary_prefix);
      suffix = QN_DIALECT_GET(d, binary_suffix);
      break;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      prefix = QN_DIALECT_GET(d, interval_prefix);
      suffix = QN_DIALECT_GET(d, interval_suffix);
      break;
    default:
      return false;
  }
  // One non-null affix is enough, even an empty one: with two empty texts the value prints bare,
  // as affix skips them.
  if (prefix == nullptr && suffix == nullptr) return false;
  affix(prefix, callback, ctx);
  switch (v->value_type) {
    case VT_DATE: {
      const SQL_DATE_STRUCT &t = v->data.date_value;
      emit(callback, ctx, "%04d-%02d-%02d", static_cast<int>(t.year), static_cast<int>(t.month),
           static_cast<int>(t.day));
      break;
    }
    case VT_TIME: {
      const SQL_TIME_STRUCT &t = v->data.time_value;
      emit(callback, ctx, "%02d:%02d:%02d", static_cast<int>(t.hour), static_cast<int>(t.minute),
           static_cast<int>(t.second));
      break;
    }
    case VT_TIMESTAMP:
      timestamp_text(v->data.timestamp_value, callback, ctx);
      break;
    case VT_BINARY:
      print_hex_bytes(v, callback, ctx);
      break;
    default: {  // the intervals
      char text[QN_TEXT_SIZE_INTERVAL];
      // Going through affix means that a null or empty result prints nothing between prefix and
      // suffix.
      affix(interval_as_text(v, text, 0), callback, ctx);
      break;
    }
  }
  affix(suffix, callback, ctx);
  // The qualifier's words must follow the suffix, since they stand outside the literal's text, as
  // in '3 04' DAY TO HOUR.
  if ((v->value_type == VT_INTERVAL_YM || v->value_type == VT_INTERVAL_DS) &&
      (QN_DIALECT_GET(d, flags) & QN_PRINT_INTERVAL_QUALIFIER) != 0) {
    const char *words = qualifier_words(static_cast<int>(v->data.interval_value.interval_type));
    if (words != nullptr) TEXT(words);
  }
  return true;
}

#undef TEXT

}  // namespace qn
