// Leaf printers: data types, precision and scale, interval qualifiers and
// fields, literal values and parameter markers.
#include <charconv>

#include "internal/printer_impl.h"
#include "qnsupp/values.h"

namespace qn {

// As the macros use callback and ctx by name, every function here that calls them must keep those
// parameter names.
#define CHILD(x) print_parse_tree((x), callback, ctx)
#define TEXT(s) emit_text(callback, ctx, (s))

namespace {

// "( %d ) " when the number is positive; nothing otherwise.
void positive_precision(intptr_t v, const char *format, PrintCallback callback,
                        const PrintContext *ctx) {
  // The cast matches %d, as intptr_t is wider than int on 64-bit platforms. The caller supplies
  // the format because some uses need a blank after the parenthesis and others do not.
  if (v > 0) emit(callback, ctx, format, static_cast<int>(v));
}

// Writes a single-field interval type. A length of 2 on MONTH gives " INTERVAL MONTH( 2 ) "; with
// zero or less only a blank follows the keyword, so the next word stays apart.
void interval_type(const char *keyword, const node_data_type *n, PrintCallback callback,
                   const PrintContext *ctx) {
  TEXT(keyword);
  if (n->length > 0)
    emit(callback, ctx, "( %d ) ", static_cast<int>(n->length));
  else
    TEXT(" ");
}

// Writes a two-field interval type, with length as the precision of the leading field. DAY TO
// SECOND with length 3 and seconds_precision 6 gives " INTERVAL DAY( 3 ) TO SECOND ( 6 )". The
// seconds flag is false for ranges that end in another field, so their seconds_precision is
// ignored.
void interval_range(const char *start, const char *end, bool seconds, const node_data_type *n,
                    PrintCallback callback, const PrintContext *ctx) {
  TEXT(start);
  positive_precision(n->length, "( %d )", callback, ctx);
  TEXT(end);
  if (seconds) positive_precision(n->seconds_precision, "( %d )", callback, ctx);
}

// Writes a quoted SQL string one character at a time, doubling each quote inside it, so it's
// becomes 'it''s'. Without the doubling the literal would end at the inner quote.
void print_char_value(const Value *v, PrintCallback callback, const PrintContext *ctx) {
  TEXT("'");
  const char *s = v->data.string_value;
  // A null pointer or a length of zero or less gives the empty literal '' instead of a read
  // through the pointer.
  int32_t len = s != nullptr && v->length > 0 ? v->length : 0;
  char piece[2] = {0, 0};
  // The text ends at length or at the first zero character, whichever comes first. Checking
  // stopped on every pass lets a long value end early once printing has been stopped.
  for (int32_t i = 0; i < len && s[i] != '\0' && !stopped(ctx); i++) {
    if (s[i] == '\'') {
      TEXT("''");
    } else {
      piece[0] = s[i];
      TEXT(piece);
    }
  }
  TEXT("' ");
}

void print_binary_value(const Value *v, PrintCallback callback, const PrintContext *ctx) {
  TEXT("X'");
  print_hex_bytes(v, callback, ctx);
  TEXT("'");
}

// A double is written as value_as_text writes it (the "%f" text trimmed of
// trailing fraction zeros when that reads back as the same double, else the
// shortest text that does), whatever its null indicator says.
void print_double_value(const Value *v, PrintCallback callback, const PrintContext *ctx) {
  // The node is const, so the indicator is cleared in a copy. If it were left set, value_as_text
  // could answer with NULL instead of the number.
  Value copy = *v;
  copy.null_indicator = 0;
  char text[QN_TEXT_SIZE_DOUBLE];
  TEXT(value_as_text(&copy, text));
}

}  // namespace

// Writes two uppercase hex digits per byte, without quotes or prefix, which the caller supplies.
// Unlike character values, a zero byte does not end the output; it is written as 00.
void print_hex_bytes(const Value *v, PrintCallback callback, const PrintContext *ctx) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Bytes have to be read as unsigned: with a signed char, a byte of 0x80 or more would shift to a
  // negative index into kHex.
  auto *b = reinterpret_cast<const unsigned char *>(v->data.string_value);
  int32_t len = b != nullptr && v->length > 0 ? v->length : 0;
  char piece[3] = {0, 0, 0};
  for (int32_t i = 0; i < len && !stopped(ctx); i++) {
    // The high half comes first, so 0x3F gives 3 and then F.
    piece[0] = kHex[b[i] >> 4];
    piece[1] = kHex[b[i] & 0xF];
    TEXT(piece);
  }
}

// Chooses the type's text by its ODBC code. Nearly every text has a blank on both sides, which
// lets print_column_definitions place a type right after a column name. A code not listed writes
// nothing.
void print_data_type(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_data_type *>(node);
  // A true result means the dialect has written the whole type. On false the SQL-92 text below
  // follows, so anything the dialect wrote before returning false would appear in front of it.
  if (ctx->dialect != nullptr && dialect_data_type(n, callback, ctx)) return;
  switch (n->sql_type) {
    case SQL_CHAR:
      if (n->length > 0)
        emit(callback, ctx, " CHARACTER( %d ) ", static_cast<int>(n->length));
      else
        TEXT(" CHARACTER ");
      return;
    case SQL_VARCHAR:
      // The length is printed whatever its value, unlike CHARACTER above, where the parentheses
      // are dropped for zero or less.
      emit(callback, ctx, " CHARACTER VARYING( %d ) ", static_cast<int>(n->length));
      return;
    case SQL_LONGVARCHAR:
      TEXT(" LONG VARCHAR ");
      return;
    case SQL_NUMERIC:
      TEXT(" NUMERIC ");
      CHILD(n->precision_scale);
      return;
    case SQL_DECIMAL:
      TEXT(" DECIMAL ");
      CHILD(n->precision_scale);
      return;
    case SQL_INTEGER:
      TEXT(" INTEGER ");
      return;
    case SQL_SMALLINT:
      TEXT(" SMALLINT ");
      return;
    case SQL_TINYINT:
      TEXT(" TINYINT ");
      return;
    case SQL_BIGINT:
      TEXT(" BIGINT ");
      return;
    case SQL_REAL:
      TEXT(" REAL ");
      return;
    case SQL_FLOAT:
      TEXT(" FLOAT ");
      positive_precision(n->length, "( %d ) ", callback, ctx);
      return;
    case SQL_DOUBLE:
      TEXT(" DOUBLE PRECISION ");
      return;
    case SQL_BIT:
      TEXT(" BIT ");
      return;
    case SQL_BINARY:
      emit(callback, ctx, " BINARY( %d ) ", static_cast<int>(n->length));
      return;
    case SQL_VARBINARY:
      emit(callback, ctx, " VARBINARY( %d ) ", static_cast<int>(n->length));
      return;
    case SQL_LONGVARBINARY:
      TEXT(" LONG VARBINARY ");
      return;
    case SQL_DATE:
    // ODBC 2 and ODBC 3 use different codes for date, time and timestamp, so both codes share a
    // case.
    case SQL_TYPE_DATE:
      TEXT(" DATE ");
      return;
    case SQL_TIME:
    case SQL_TYPE_TIME:
      TEXT(" TIME ");
      positive_precision(n->length, "( %d ) ", callback, ctx);
      return;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      TEXT(" TIMESTAMP ");
      positive_precision(n->length, "( %d ) ", callback, ctx);
      return;
    case SQL_INTERVAL_YEAR:
      interval_type(" INTERVAL YEAR ", n, callback, ctx);
      return;
    case SQL_INTERVAL_MONTH:
      interval_type(" INTERVAL MONTH", n, callback, ctx);
      return;
    case SQL_INTERVAL_DAY:
      interval_type(" INTERVAL DAY", n, callback, ctx);
      return;
    case SQL_INTERVAL_HOUR:
      interval_type(" INTERVAL HOUR", n, callback, ctx);
      return;
    case SQL_INTERVAL_MINUTE:
      interval_type(" INTERVAL MINUTE", n, callback, ctx);
      return;
    case SQL_INTERVAL_SECOND:
      TEXT(" INTERVAL SECOND");
      // A lone SECOND can have a leading and a fractional precision, so it takes both from the
      // precision_scale node: 2 and 3 give " INTERVAL SECOND ( 2, 3 ) ".
      if (n->precision_scale != nullptr)
        CHILD(n->precision_scale);
      else
        TEXT(" ");
      return;
    case SQL_INTERVAL_YEAR_TO_MONTH:
      interval_range(" INTERVAL YEAR", " TO MONTH ", false, n, callback, ctx);
      return;
    case SQL_INTERVAL_DAY_TO_HOUR:
      interval_range(" INTERVAL DAY", " TO HOUR ", false, n, callback, ctx);
      return;
    case SQL_INTERVAL_DAY_TO_MINUTE:
      interval_range(" INTERVAL DAY", " TO MINUTE ", false, n, callback, ctx);
      return;
    case SQL_INTERVAL_DAY_TO_SECOND:
      interval_range(" INTERVAL DAY", " TO SECOND ", true, n, callback, ctx);
      return;
    case SQL_INTERVAL_HOUR_TO_MINUTE:
      interval_range(" INTERVAL HOUR", " TO MINUTE ", false, n, callback, ctx);
      return;
    case SQL_INTERVAL_HOUR_TO_SECOND:
      interval_range(" INTERVAL HOUR", " TO SECOND ", true, n, callback, ctx);
      return;
    case SQL_INTERVAL_MINUTE_TO_SECOND:
      interval_range(" INTERVAL MINUTE", " TO SECOND ", true, n, callback, ctx);
      return;
    default:
      return;
  }
}

// Precision 10 with scale 2 gives " ( 10, 2 ) ". A scale of 0 is left out, which means the same
// because SQL takes a missing scale as 0.
void print_precision_scale(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_precision_scale *>(node);
  emit(callback, ctx, " ( %d", static_cast<int>(n->precision));
  if (n->scale != 0)
    emit(callback, ctx, ", %d ) ", static_cast<int>(n->scale));
  else
    TEXT(" ) ");
}

// A qualifier is either one field or a range; single_field decides, and start_field and end_field
// are read only when it is null.
void print_interval_qualifier(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_interval_qualifier *>(node);
  if (n->single_field != nullptr) {
    CHILD(n->single_field);
    return;
  }
  CHILD(n->start_field);
  TEXT(" TO ");
  CHILD(n->end_field);
}

void print_interval_field(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_interval_field *>(node);
  // By QN_IVF_* code.
  static constexpr const char *kNames[] = {nullptr, "YEAR",   "MONTH", "DAY",
                                           "HOUR",  "MINUTE", "SECOND"};
  // This code takes its precision from a child node rather than from leading_precision, so it is
  // handled before the table lookup.
  if (n->field == QN_IVF_SECOND_PREC) {
    TEXT(" SECOND ");
    CHILD(n->precision_node);
    return;
  }
  // Keeps the lookup inside kNames, whose slot 0 is null and must not reach a %s.
  if (n->field < QN_IVF_YEAR || n->field > QN_IVF_SECOND) return;
  // DAY with a leading precision of 3 gives " DAY( 3 ) "; zero means that none was given.
  if (n->leading_precision != 0)
    emit(callback, ctx, " %s( %d ) ", kNames[n->field], static_cast<int>(n->leading_precision));
  else
    emit(callback, ctx, " %s ", kNames[n->field]);
}

// Writes a literal according to its value type. Binary, date, time, timestamp and interval values
// are offered to the dialect first, and the standard text follows only if dialect_value returns
// false.
void print_value(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *v = static_cast<const Value *>(node);
  switch (v->value_type) {
    case VT_INTEGER: {
      // The most common literal, written without the formatter: "%d ".
      char text[16];
      // to_chars adds no terminator, so two bytes are held back for the blank and the zero. The
      // longest 32-bit value, -2147483648, takes 11 characters and fits in the 14 that remain.
      auto r = std::to_chars(text, text + sizeof text - 2, v->data.int_value);
      r.ptr[0] = ' ';
      r.ptr[1] = '\0';
      TEXT(text);
      return;
    }
    case VT_DOUBLE:
      print_double_value(v, callback, ctx);
      return;
    case VT_CHAR:
      print_char_value(v, callback, ctx);
      return;
    case VT_BIT:
      emit(callback, ctx, "B'%d' ", static_cast<int>(v->data.int_value));
      return;
    case VT_BINARY:
      if (ctx->dialect != nullptr && dialect_value(v, callback, ctx)) return;
      print_binary_value(v, callback, ctx);
      return;
    case VT_DATE: {
      if (ctx->dialect != nullptr && dialect_value(v, callback, ctx)) return;
      const SQL_DATE_STRUCT &d = v->data.date_value;
      // Uses the ODBC escape form, with zero padding to keep the fixed layout: 5 January 2024
      // becomes {d'2024-01-05'}. The time and timestamp cases follow the same pattern.
      emit(callback, ctx, "{d'%04d-%02d-%02d'}", static_cast<int>(d.year),
           static_cast<int>(d.month), static_cast<int>(d.day));
      return;
    }
    case VT_TIME: {
      if (ctx->dialect != nullptr && dialect_value(v, callback, ctx)) return;
      const SQL_TIME_STRUCT &t = v->data.time_value;
      emit(callback, ctx, "{t'%02d:%02d:%02d'}", static_cast<int>(t.hour),
           static_cast<int>(t.minute), static_cast<int>(t.second));
      return;
    }
    case VT_TIMESTAMP: {
      if (ctx->dialect != nullptr && dialect_value(v, callback, ctx)) return;
      const SQL_TIMESTAMP_STRUCT &t = v->data.timestamp_value;
      emit(callback, ctx, "{ts'%04d-%02d-%02d %02d:%02d:%02d'}", static_cast<int>(t.year),
           static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
           static_cast<int>(t.minute), static_cast<int>(t.second));
      return;
    }
    case VT_NUMERIC: {
      char text[QN_TEXT_SIZE_NUMERIC];
      // The returned pointer is printed rather than the buffer, because value_as_text may return a
      // constant such as NULL without filling the buffer.
      TEXT(value_as_text(v, text));
      return;
    }
    case VT_NULL:
      TEXT(" NULL ");
      return;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS: {
      if (ctx->dialect != nullptr && dialect_value(v, callback, ctx)) return;
      char text[QN_TEXT_SIZE_INTERVAL];
      TEXT(interval_as_text(v, text, 1));
      return;
    }
    // The keyword placeholders are written in their SQL-92 spelling.
    case VT_CURRENT_DATE:
      TEXT("CURRENT_DATE ");
      return;
    case VT_USER:
      TEXT("USER ");
      return;
    case VT_CURRENT_TIME:
      TEXT("CURRENT_TIME ");
      return;
    case VT_CURRENT_TIMESTAMP:
      TEXT("CURRENT_TIMESTAMP ");
      return;
    default:
      // An unknown type leaves a visible mark in the text instead of silently dropping the value.
      TEXT("<unexpected value type>");
      return;
  }
}

void print_parameter(const void *, PrintCallback callback, const PrintContext *ctx) { TEXT(" ? "); }

#undef CHILD
#undef TEXT

}  // namespace qn
