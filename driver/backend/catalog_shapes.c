/*
 * The result shapes of the ODBC catalog functions, shared by every back end:
 * each function's columns in ODBC 3's order with the SQL type a back end
 * describes them with (texts VARCHAR, small codes SMALLINT, counts and sizes
 * INTEGER), and the columns every back end computes alike from a column's
 * description.
 */
#include "backend.h"

/* One-letter shorthands that keep the tables below compact. They are undefined right after the
   last table, because the preprocessor would otherwise replace any later token spelled V, S or I;
   a new table has to go above those #undef lines. */
#define V SQL_VARCHAR
#define S SQL_SMALLINT
#define I SQL_INTEGER

/* The order of entries is part of the contract in this and the following tables:
   qn_catalog_row_values pairs entry i with cells[i] and row[i], so moving or inserting an entry
   means changing the cells built for that function in step. */
static const qn_catalog_column tables_cols[] = {
    {"TABLE_CAT", V}, {"TABLE_SCHEM", V}, {"TABLE_NAME", V}, {"TABLE_TYPE", V}, {"REMARKS", V}};
static const qn_catalog_column columns_cols[] = {
    {"TABLE_CAT", V},         {"TABLE_SCHEM", V},      {"TABLE_NAME", V},
    {"COLUMN_NAME", V},       {"DATA_TYPE", S},        {"TYPE_NAME", V},
    {"COLUMN_SIZE", I},       {"BUFFER_LENGTH", I},    {"DECIMAL_DIGITS", S},
    {"NUM_PREC_RADIX", S},    {"NULLABLE", S},         {"REMARKS", V},
    {"COLUMN_DEF", V},        {"SQL_DATA_TYPE", S},    {"SQL_DATETIME_SUB", S},
    {"CHAR_OCTET_LENGTH", I}, {"ORDINAL_POSITION", I}, {"IS_NULLABLE", V}};
static const qn_catalog_column pk_cols[] = {{"TABLE_CAT", V},  {"TABLE_SCHEM", V},
                                            {"TABLE_NAME", V}, {"COLUMN_NAME", V},
                                            {"KEY_SEQ", S},    {"PK_NAME", V}};
static const qn_catalog_column fk_cols[] = {
    {"PKTABLE_CAT", V}, {"PKTABLE_SCHEM", V}, {"PKTABLE_NAME", V}, {"PKCOLUMN_NAME", V},
    {"FKTABLE_CAT", V}, {"FKTABLE_SCHEM", V}, {"FKTABLE_NAME", V}, {"FKCOLUMN_NAME", V},
    {"KEY_SEQ", S},     {"UPDATE_RULE", S},   {"DELETE_RULE", S},  {"FK_NAME", V},
    {"PK_NAME", V},     {"DEFERRABILITY", S}};
/* ORDINAL_POSITION is SMALLINT here but INTEGER in columns_cols, so the entries cannot be shared
   between the tables. */
static const qn_catalog_column stat_cols[] = {
    {"TABLE_CAT", V},       {"TABLE_SCHEM", V}, {"TABLE_NAME", V},  {"NON_UNIQUE", S},
    {"INDEX_QUALIFIER", V}, {"INDEX_NAME", V},  {"TYPE", S},        {"ORDINAL_POSITION", S},
    {"COLUMN_NAME", V},     {"ASC_OR_DESC", V}, {"CARDINALITY", I}, {"PAGES", I},
    {"FILTER_CONDITION", V}};
static const qn_catalog_column special_cols[] = {
    {"SCOPE", S},       {"COLUMN_NAME", V},   {"DATA_TYPE", S},      {"TYPE_NAME", V},
    {"COLUMN_SIZE", I}, {"BUFFER_LENGTH", I}, {"DECIMAL_DIGITS", S}, {"PSEUDO_COLUMN", S}};
/* NUM_PREC_RADIX is INTEGER here and SMALLINT in the column lists. Only the described type
   differs, as row values of both are built as VT_INTEGER. */
static const qn_catalog_column typeinfo_cols[] = {
    {"TYPE_NAME", V},          {"DATA_TYPE", S},        {"COLUMN_SIZE", I},
    {"LITERAL_PREFIX", V},     {"LITERAL_SUFFIX", V},   {"CREATE_PARAMS", V},
    {"NULLABLE", S},           {"CASE_SENSITIVE", S},   {"SEARCHABLE", S},
    {"UNSIGNED_ATTRIBUTE", S}, {"FIXED_PREC_SCALE", S}, {"AUTO_UNIQUE_VALUE", S},
    {"LOCAL_TYPE_NAME", V},    {"MINIMUM_SCALE", S},    {"MAXIMUM_SCALE", S},
    {"SQL_DATA_TYPE", S},      {"SQL_DATETIME_SUB", S}, {"NUM_PREC_RADIX", I},
    {"INTERVAL_PRECISION", S}};
static const qn_catalog_column proc_cols[] = {{"PROCEDURE_CAT", V},     {"PROCEDURE_SCHEM", V},
                                              {"PROCEDURE_NAME", V},    {"NUM_INPUT_PARAMS", I},
                                              {"NUM_OUTPUT_PARAMS", I}, {"NUM_RESULT_SETS", I},
                                              {"REMARKS", V},           {"PROCEDURE_TYPE", S}};
static const qn_catalog_column proccol_cols[] = {
    {"PROCEDURE_CAT", V},    {"PROCEDURE_SCHEM", V},   {"PROCEDURE_NAME", V},
    {"COLUMN_NAME", V},      {"COLUMN_TYPE", S},       {"DATA_TYPE", S},
    {"TYPE_NAME", V},        {"COLUMN_SIZE", I},       {"BUFFER_LENGTH", I},
    {"DECIMAL_DIGITS", S},   {"NUM_PREC_RADIX", S},    {"NULLABLE", S},
    {"REMARKS", V},          {"COLUMN_DEF", V},        {"SQL_DATA_TYPE", S},
    {"SQL_DATETIME_SUB", S}, {"CHAR_OCTET_LENGTH", I}, {"ORDINAL_POSITION", I},
    {"IS_NULLABLE", V}};
static const qn_catalog_column tabpriv_cols[] = {
    {"TABLE_CAT", V}, {"TABLE_SCHEM", V}, {"TABLE_NAME", V},  {"GRANTOR", V},
    {"GRANTEE", V},   {"PRIVILEGE", V},   {"IS_GRANTABLE", V}};
static const qn_catalog_column colpriv_cols[] = {
    {"TABLE_CAT", V}, {"TABLE_SCHEM", V}, {"TABLE_NAME", V}, {"COLUMN_NAME", V},
    {"GRANTOR", V},   {"GRANTEE", V},     {"PRIVILEGE", V},  {"IS_GRANTABLE", V}};

#undef V
#undef S
#undef I

/* Expands to two statements ending in a return, which is why the cases below need no break and why
   it must not be the body of an unbraced if. The argument must be an array, not a pointer, for the
   sizeof division to count entries: tables_cols gives 5. */
#define SHAPE(cols)                                 \
  *count = (int32_t)(sizeof cols / sizeof cols[0]); \
  return cols

/* The result points at a static table, so the caller must not free it. A value of which that
   matches no case gives NULL with a count of 0. */
const qn_catalog_column *qn_catalog_shape(qn_catalog which, int32_t *count) {
  switch (which) {
    case QN_CATALOG_TABLES:
      SHAPE(tables_cols);
    case QN_CATALOG_COLUMNS:
      SHAPE(columns_cols);
    case QN_CATALOG_PRIMARY_KEYS:
      SHAPE(pk_cols);
    case QN_CATALOG_FOREIGN_KEYS:
      SHAPE(fk_cols);
    case QN_CATALOG_STATISTICS:
      SHAPE(stat_cols);
    case QN_CATALOG_SPECIAL_COLUMNS:
      SHAPE(special_cols);
    case QN_CATALOG_TYPE_INFO:
      SHAPE(typeinfo_cols);
    case QN_CATALOG_PROCEDURES:
      SHAPE(proc_cols);
    case QN_CATALOG_PROCEDURE_COLUMNS:
      SHAPE(proccol_cols);
    case QN_CATALOG_TABLE_PRIVILEGES:
      SHAPE(tabpriv_cols);
    case QN_CATALOG_COLUMN_PRIVILEGES:
      SHAPE(colpriv_cols);
  }
  *count = 0;
  return NULL;
}

/* ---- columns computed from a description ------------------------------ */

int64_t qn_catalog_buffer_length(const qn_column_info *t, int64_t most) {
  switch (t->sql_type) {
    case SQL_BIT:
    case SQL_TINYINT:
      return 1;
    case SQL_SMALLINT:
      return 2;
    case SQL_INTEGER:
    case SQL_REAL:
      return 4;
    case SQL_BIGINT:
    case SQL_DOUBLE:
      return 8;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      /* The digits plus a sign and a decimal point: a precision of 10 gives 12. */
      return (int64_t)t->column_size + 2;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
      /* The size of ODBC's date and time structures, three 16-bit fields each. */
      return 6;
    case SQL_TYPE_TIMESTAMP:
      /* Six 16-bit fields and a 32-bit fraction: 12 + 4 bytes. */
      return 16;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR: {
      /* bytes: a character of UTF-8 takes up to four */
      int64_t n = 4 * (int64_t)t->column_size;
      /* The caller's limit applies to character types alone. A column of 50 characters gives 200,
         or 150 when most is 150. */
      return n > most ? most : n;
    }
    default:
      /* Binary types land here, where a unit of size is already one byte, so nothing is
         multiplied. */
      return (int64_t)t->column_size;
  }
}

int qn_catalog_is_char_or_binary(SQLSMALLINT t) {
  return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_BINARY ||
         t == SQL_VARBINARY || t == SQL_LONGVARBINARY;
}

/* SQL_BIT is not counted as a number and gives 0. */
int qn_catalog_is_number(SQLSMALLINT t) {
  return t == SQL_TINYINT || t == SQL_SMALLINT || t == SQL_INTEGER || t == SQL_BIGINT ||
         t == SQL_NUMERIC || t == SQL_DECIMAL || t == SQL_DOUBLE || t == SQL_REAL;
}

/* Splits a concise datetime type into the verbose type and its subcode: SQL_TYPE_DATE returns
   SQL_DATETIME with SQL_CODE_DATE in sub. Other types come back unchanged with sub 0, so a caller
   can take 0 as having no subcode. */
SQLSMALLINT qn_catalog_verbose_type(SQLSMALLINT t, SQLSMALLINT *sub) {
  *sub = 0;
  switch (t) {
    case SQL_TYPE_DATE:
      *sub = SQL_CODE_DATE;
      return SQL_DATETIME;
    case SQL_TYPE_TIME:
      *sub = SQL_CODE_TIME;
      return SQL_DATETIME;
    case SQL_TYPE_TIMESTAMP:
      *sub = SQL_CODE_TIMESTAMP;
      return SQL_DATETIME;
    default:
      return t;
  }
}

/* Turns one row of plain cells into value nodes allocated from memory. row needs room for columns
   pointers. On -1 an allocation failed: the entries before that column are already set and the
   rest are untouched, so the row must not be used. */
int qn_catalog_row_values(const qn_catalog_column *fixed, int32_t columns, const qn_cell *cells,
                          mem_handle *memory, Value **row) {
  for (int32_t i = 0; i < columns; i++) {
    int text = fixed[i].sql_type == SQL_VARCHAR;
    /* The null test comes before strlen, so a null cell's text pointer is never read. */
    size_t n = text && !cells[i].is_null ? strlen(cells[i].text) : 0;
    /* The extra byte holds the terminator: a text of 4 characters asks for 5. SMALLINT and INTEGER
       columns both become VT_INTEGER. */
    Value *v = qn_new_value(memory, text ? VT_CHAR : VT_INTEGER, (int32_t)n + 1);
    if (v == NULL) return -1;
    /* Tested before the type, so a null keeps its column's value type and only the indicator marks
       it. */
    if (cells[i].is_null) {
      v->null_indicator = SQL_NULL_DATA;
    } else if (text) {
      /* Copies the terminator too, while length leaves it out. */
      memcpy(v->data.string_value, cells[i].text, n + 1);
      v->length = (int32_t)n;
    } else {
      v->data.int_value = (int32_t)cells[i].integer;
    }
    row[i] = v;
  }
  return 0;
}
