/*
 * Parameters beyond one bound set: arrays of parameters (SQL_ATTR_PARAMSET_SIZE,
 * column-wise or row-wise, with status and processed pointers), values sent
 * at execution time (SQLParamData, SQLPutData) and SQLDescribeParam.
 *
 * An execution over several parameter sets runs the statement once per set
 * and gives one result holding the rows of every set in order (the
 * SQL_PAS_NO_BATCH answer of SQLGetInfo). A set whose run fails is
 * marked SQL_PARAM_ERROR and the others still run.
 *
 * Values sent at execution time are collected in long buffers (spill files
 * beyond their first block, so a value of any size costs no memory while it
 * arrives) in a memory handle of the execution, released when it ends. When
 * every value has arrived the statement runs with each such parameter read
 * from its collected bytes, converted as a bound buffer of the same C type.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver.h"

static SQLRETURN post(qs_stmt *s, const char *state, const char *text) {
  return qs_post(s->error, state, "%s", text);
}

/* Bytes one element of a fixed-size C type takes in an array; 0 for the
 * types whose elements are BufferLength bytes (texts and binaries). */
static size_t c_type_size(SQLSMALLINT c_type) {
  switch (c_type) {
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
      return 1;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
      return sizeof(SQLSMALLINT);
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
      return sizeof(SQLINTEGER);
    case SQL_C_FLOAT:
      return sizeof(SQLREAL);
    case SQL_C_DOUBLE:
      return sizeof(SQLDOUBLE);
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
      return sizeof(SQLBIGINT);
    case SQL_C_NUMERIC:
      return sizeof(SQL_NUMERIC_STRUCT);
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE:
      return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME:
      return sizeof(SQL_TIME_STRUCT);
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP:
      return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_GUID:
      return sizeof(SQLGUID);
    default:
      if (c_type >= SQL_C_INTERVAL_YEAR && c_type <= SQL_C_INTERVAL_MINUTE_TO_SECOND)
        return sizeof(SQL_INTERVAL_STRUCT);
      return 0;
  }
}

qs_binding qs_binding_at(const qs_binding *b, size_t row, SQLULEN bind_type,
                         const SQLULEN *offset_ptr) {
  qs_binding at = *b;
  size_t offset = offset_ptr ? (size_t)*offset_ptr : 0;
  size_t data_step, indicator_step;
  if (bind_type == SQL_BIND_BY_COLUMN) {
    size_t fixed = c_type_size(b->c_type);
    data_step = fixed ? fixed : (size_t)(b->buffer_length > 0 ? b->buffer_length : 0);
    indicator_step = sizeof(SQLLEN);
  } else {
    data_step = indicator_step = (size_t)bind_type;
  }
  if (b->data) at.data = (char *)b->data + offset + row * data_step;
  if (b->indicator) at.indicator = (SQLLEN *)((char *)b->indicator + offset + row * indicator_step);
  if (b->length_ptr)
    at.length_ptr = (SQLLEN *)((char *)b->length_ptr + offset + row * indicator_step);
  return at;
}

/* Non-zero when the length word of a parameter says its value comes at
 * execution time. The word is copied out: rows of parameters may place it at
 * any address. */
static int at_execution(const SQLLEN *indicator) {
  if (indicator == NULL) return 0;
  SQLLEN n;
  memcpy(&n, indicator, sizeof n);
  return n == SQL_DATA_AT_EXEC || n <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

static SQLULEN set_count(const qs_stmt *s) { return s->paramset_size ? s->paramset_size : 1; }

static int ignored(const qs_stmt *s, SQLULEN set) {
  return s->param_operation != NULL && s->param_operation[set] == SQL_PARAM_IGNORE;
}

int qs_needs_sets(const qs_stmt *s) {
  if (set_count(s) > 1 || s->param_status != NULL || s->params_processed != NULL) return 1;
  for (int32_t p = 0; p < s->query.param_count && p < s->param_capacity; p++) {
    qs_binding at = qs_binding_at(&s->params[p], 0, s->param_bind_type, s->param_bind_offset);
    if (at_execution(at.indicator)) return 1;
  }
  return 0;
}

/* Runs the statement with the parameters of one set: s->params is pointed
 * at that set's elements (collected values for those sent at execution
 * time) while the query runs. */
static SQLRETURN run_set(qs_stmt *s, SQLULEN set, qs_binding *shadow, mem_handle *scratch) {
  int32_t count = s->query.param_count;
  for (int32_t p = 0; p < count; p++) {
    shadow[p] = qs_binding_at(&s->params[p], set, s->param_bind_type, s->param_bind_offset);
    qs_dae_value *d = s->dae ? &s->dae->values[set * (size_t)count + (size_t)p] : NULL;
    if (d == NULL || (d->buffer == NULL && !d->is_null)) continue;
    static SQLLEN null_data = SQL_NULL_DATA;
    if (d->is_null) {
      shadow[p].indicator = &null_data;
      continue;
    }
    /* The collected bytes, read back in one piece for the conversion. */
    int32_t n = long_buffer_length(d->buffer);
    char *bytes = qn_mem_alloc(scratch, (size_t)n + 2);
    SQLLEN *length = qn_mem_alloc(scratch, sizeof *length);
    if (bytes == NULL || length == NULL) return post(s, "HY001", "Memory allocation error");
    rewind_long_buffer(d->buffer);
    int32_t total = 0;
    if (n > 0 && extract_from_long_buffer(d->buffer, bytes, n, &total, 1) != QN_OK)
      return post(s, "HY000", "A value sent at execution time could not be read back");
    bytes[n] = bytes[n + 1] = '\0';
    *length = n;
    shadow[p].data = bytes;
    shadow[p].buffer_length = n;
    shadow[p].indicator = length;
    shadow[p].length_ptr = length;
  }
  qs_binding *bound = s->params;
  int32_t capacity = s->param_capacity;
  s->params = shadow;
  s->param_capacity = count;
  SQLRETURN rc = qs_engine_run_held(s);
  s->params = bound;
  s->param_capacity = capacity;
  return rc;
}

/* Runs every parameter set and gathers the rows of all of them in one
 * result in a new execution handle. */
/* Sets a back end takes together: at most this many in one call. */
#define QS_BATCH_SETS 1024

/* The sets of a statement without result columns sent to a back end that
 * takes them together (execute_batch), QS_BATCH_SETS at a time, each set's
 * values converted first: a set whose values do not convert is an error of
 * its own and is not sent. */
static SQLRETURN run_batched(qs_stmt *s) {
  const qn_backend *b = s->dbc->backend;
  SQLULEN sets = set_count(s);
  int32_t count = s->query.param_count, lifted = s->query.lifted_count;
  int32_t total = count + lifted;
  mem_handle *result = qn_mem_alloc_handle(s->memory);
  Value ***no_rows = result ? qn_mem_alloc(result, sizeof(Value **)) : NULL;
  qs_binding *shadow =
      no_rows ? qn_mem_alloc(result, sizeof(qs_binding) * (size_t)(count + 1)) : NULL;
  if (shadow == NULL) {
    if (result) qn_mem_release_handle(result);
    return post(s, "HY001", "Memory allocation error");
  }
  SQLULEN processed = 0, failed = 0, with_info = 0;
  SQLLEN changed_total = -1;
  SQLRETURN whole = SQL_SUCCESS;
  qs_binding *bound = s->params;
  int32_t capacity = s->param_capacity;
  qs_start_clock(s);
  for (SQLULEN first = 0; first < sets && SQL_SUCCEEDED(whole); first += QS_BATCH_SETS) {
    mem_handle *scratch = qn_mem_alloc_handle(result);
    Value **values =
        scratch ? qn_mem_alloc(scratch, sizeof(Value *) * QS_BATCH_SETS * (size_t)(total + 1))
                : NULL;
    if (values == NULL) {
      whole = post(s, "HY001", "Memory allocation error");
      break;
    }
    SQLULEN member[QS_BATCH_SETS];
    int32_t row_numbers[QS_BATCH_SETS];
    SQLRETURN status[QS_BATCH_SETS];
    int32_t n = 0;
    for (SQLULEN set = first; set < sets && set < first + QS_BATCH_SETS; set++) {
      if (ignored(s, set)) {
        if (s->param_status) s->param_status[set] = SQL_PARAM_UNUSED;
        continue;
      }
      processed++;
      int32_t records = s->error->record_count;
      for (int32_t p = 0; p < count; p++)
        shadow[p] = qs_binding_at(&bound[p], set, s->param_bind_type, s->param_bind_offset);
      s->params = shadow;
      s->param_capacity = count;
      int converted = 1;
      for (int32_t p = 0; p < count && converted; p++) {
        values[(size_t)n * (size_t)total + (size_t)p] = qs_param_value(s, p + 1, scratch);
        converted = values[(size_t)n * (size_t)total + (size_t)p] != NULL;
      }
      s->params = bound;
      s->param_capacity = capacity;
      int32_t row = set + 1 > INT32_MAX ? INT32_MAX : (int32_t)(set + 1);
      if (!converted) {
        int32_t seen = 0;
        for (DiagRecord *r = s->error->first_record; r != NULL; r = r->next)
          if (++seen > records && r->row_number == 0) r->row_number = row;
        failed++;
        if (s->param_status) s->param_status[set] = SQL_PARAM_ERROR;
        continue;
      }
      Value **set_values = values + (size_t)n * (size_t)total;
      if (lifted > 0 &&
          qs_lifted_values(s, set_values, count, set_values + count, scratch) != SQL_SUCCESS) {
        int32_t seen = 0;
        for (DiagRecord *r = s->error->first_record; r != NULL; r = r->next)
          if (++seen > records && r->row_number == 0) r->row_number = row;
        failed++;
        if (s->param_status) s->param_status[set] = SQL_PARAM_ERROR;
        continue;
      }
      member[n] = set;
      row_numbers[n++] = row;
    }
    if (n > 0) {
      SQLLEN changed = -1;
      for (int32_t i = 0; i < n; i++) status[i] = SQL_ERROR;
      whole = b->execute_batch(s->bstmt, values, n, total, row_numbers, status, &changed, &s->stmt,
                               s->error);
      if (changed >= 0) changed_total = (changed_total > 0 ? changed_total : 0) + changed;
      for (int32_t i = 0; i < n; i++) {
        SQLUSMALLINT st = status[i] == SQL_SUCCESS             ? SQL_PARAM_SUCCESS
                          : status[i] == SQL_SUCCESS_WITH_INFO ? SQL_PARAM_SUCCESS_WITH_INFO
                                                               : SQL_PARAM_ERROR;
        if (st == SQL_PARAM_ERROR) failed++;
        if (st == SQL_PARAM_SUCCESS_WITH_INFO) with_info++;
        if (s->param_status) s->param_status[member[i]] = st;
      }
    }
    qn_mem_release_handle(scratch);
  }
  if (s->params_processed) *s->params_processed = processed;
  if (s->exec_memory) qn_mem_release_handle(s->exec_memory);
  s->exec_memory = result;
  s->values = no_rows;
  s->result_rows = 0;
  s->rows_changed = changed_total;
  if (!SQL_SUCCEEDED(whole) || (processed > 0 && failed == processed)) {
    s->stmt.state = 1;
    return SQL_ERROR;
  }
  s->stmt.state = 3;
  return failed || with_info ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

static SQLRETURN run_sets(qs_stmt *s) {
  SQLULEN sets = set_count(s);
  if (s->dbc->backend->execute_batch != NULL && s->query.column_count == 0 && s->dae == NULL &&
      sets > 1)
    return run_batched(s);
  int32_t columns = s->query.column_count;
  mem_handle *result = qn_mem_alloc_handle(s->memory);
  mem_handle *scratch = result ? qn_mem_alloc_handle(result) : NULL;
  if (scratch == NULL) {
    if (result) qn_mem_release_handle(result);
    return post(s, "HY001", "Memory allocation error");
  }
  qs_binding *shadow =
      qn_mem_alloc(scratch, sizeof(qs_binding) * (size_t)(s->query.param_count + 1));
  size_t capacity = 16;
  Value ***rows = qn_mem_alloc(result, sizeof(Value **) * capacity);
  if (shadow == NULL || rows == NULL) {
    qn_mem_release_handle(result);
    return post(s, "HY001", "Memory allocation error");
  }
  int32_t gathered = 0;
  SQLULEN processed = 0, failed = 0, with_info = 0;
  for (SQLULEN set = 0; set < sets; set++) {
    if (ignored(s, set)) {
      if (s->param_status) s->param_status[set] = SQL_PARAM_UNUSED;
      continue;
    }
    processed++;
    int32_t records = s->error->record_count;
    SQLRETURN rc = run_set(s, set, shadow, scratch);
    /* The records this set posted name its row (SQL_DIAG_ROW_NUMBER). */
    int32_t seen = 0;
    for (DiagRecord *r = s->error->first_record; r != NULL; r = r->next)
      if (++seen > records && r->row_number == 0)
        r->row_number = set + 1 > INT32_MAX ? INT32_MAX : (int32_t)(set + 1);
    if (!SQL_SUCCEEDED(rc)) {
      failed++;
      if (s->param_status) s->param_status[set] = SQL_PARAM_ERROR;
      continue;
    }
    if (s->param_status)
      s->param_status[set] =
          s->error->record_count > records ? SQL_PARAM_SUCCESS_WITH_INFO : SQL_PARAM_SUCCESS;
    if (s->error->record_count > records) with_info++;
    /* A back end's sets may give different numbers of rows. */
    columns = s->query.column_count;
    int32_t rows_per_set = s->query.row_count;
    for (int32_t r = 0; r < rows_per_set; r++) {
      if ((size_t)gathered == capacity) {
        Value ***grown = capacity < (size_t)INT32_MAX
                             ? qn_mem_alloc(result, sizeof(Value **) * capacity * 2)
                             : NULL;
        if (grown == NULL) {
          qn_mem_release_handle(result);
          return post(s, "HY001", "Memory allocation error");
        }
        memcpy(grown, rows, sizeof(Value **) * (size_t)gathered);
        qn_mem_free(result, rows);
        rows = grown;
        capacity *= 2;
      }
      Value **row = qn_mem_alloc(result, sizeof(Value *) * (size_t)(columns + 1));
      if (row == NULL) {
        qn_mem_release_handle(result);
        return post(s, "HY001", "Memory allocation error");
      }
      for (int32_t c = 0; c < columns; c++) {
        row[c] = duplicate_value(result, s->values[r][c]);
        if (row[c] == NULL) {
          qn_mem_release_handle(result);
          return post(s, "HY001", "Memory allocation error");
        }
      }
      rows[gathered++] = row;
    }
  }
  if (s->params_processed) *s->params_processed = processed;
  qn_mem_release_handle(scratch);
  if (s->exec_memory) qn_mem_release_handle(s->exec_memory);
  s->exec_memory = result;
  s->values = rows;
  s->result_rows = gathered;
  if (processed > 0 && failed == processed) {
    s->stmt.state = 1;
    return SQL_ERROR;
  }
  s->stmt.state = 3;
  return failed || with_info ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

/* Moves to the next parameter whose value comes at execution time, from
 * after (set, param) of s->dae; returns 0 when there is none. */
static int next_pending(qs_stmt *s) {
  qs_dae *d = s->dae;
  int32_t count = s->query.param_count;
  for (;;) {
    d->param++;
    if (d->param >= count) {
      d->param = 0;
      d->set++;
    }
    if (d->set >= (int64_t)set_count(s)) return 0;
    if (ignored(s, (SQLULEN)d->set)) continue;
    qs_binding at = qs_binding_at(&s->params[d->param], (size_t)d->set, s->param_bind_type,
                                  s->param_bind_offset);
    if (at_execution(at.indicator)) {
      d->token = at.data;
      return 1;
    }
  }
}

void qs_end_data_at_execution(qs_stmt *s) {
  if (s->dae == NULL) return;
  qn_mem_release_handle(s->dae->memory);
  s->dae = NULL;
}

SQLRETURN qs_execute_sets(qs_stmt *s) {
  qs_end_data_at_execution(s);
  int32_t count = s->query.param_count;
  SQLULEN sets = set_count(s);
  int pending = 0;
  for (SQLULEN set = 0; set < sets && !pending; set++)
    for (int32_t p = 0; p < count && !pending; p++)
      if (!ignored(s, set))
        pending = at_execution(
            qs_binding_at(&s->params[p], set, s->param_bind_type, s->param_bind_offset).indicator);
  if (!pending) return run_sets(s);
  if (count > 0 && sets > SIZE_MAX / (size_t)count / sizeof(qs_dae_value))
    return post(s, "HY001", "Memory allocation error");
  mem_handle *memory = qn_mem_alloc_handle(s->memory);
  qs_dae *d = memory ? qn_mem_alloc(memory, sizeof *d) : NULL;
  qs_dae_value *values =
      d ? qn_mem_alloc(memory, sizeof(qs_dae_value) * sets * (size_t)count) : NULL;
  if (values == NULL) {
    if (memory) qn_mem_release_handle(memory);
    return post(s, "HY001", "Memory allocation error");
  }
  memset(d, 0, sizeof *d);
  memset(values, 0, sizeof(qs_dae_value) * sets * (size_t)count);
  d->memory = memory;
  d->values = values;
  d->set = 0;
  d->param = -1;
  d->started = 0;
  s->dae = d;
  return SQL_NEED_DATA;
}

SQLRETURN qs_SQLParamData(SQLHSTMT handle, SQLPOINTER *token) {
  if (!qs_valid_stmt(handle)) return SQL_INVALID_HANDLE;
  qs_stmt *s = handle;
  SetupErrorHeader(s->error, 0);
  qs_dae *d = s->dae;
  if (d == NULL) return post(s, "HY010", "Function sequence error");
  if (d->started) {
    /* The value just sent is complete. A parameter that SQLPutData never
     * reached is an empty value. */
    qs_dae_value *v = &d->values[(size_t)d->set * (size_t)s->query.param_count + (size_t)d->param];
    if (v->buffer == NULL && !v->is_null) {
      qs_binding at = qs_binding_at(&s->params[d->param], (size_t)d->set, s->param_bind_type,
                                    s->param_bind_offset);
      v->buffer =
          allocate_long_buffer(d->memory, 0, 0, s->dbc->profile,
                               at.c_type == SQL_C_BINARY ? SQL_LONGVARBINARY : SQL_LONGVARCHAR);
      if (v->buffer == NULL) {
        qs_end_data_at_execution(s);
        return post(s, "HY001", "Memory allocation error");
      }
    }
  }
  if (next_pending(s)) {
    d->started = 1;
    d->put = 0;
    if (token) *token = d->token;
    return SQL_NEED_DATA;
  }
  /* Every value has arrived: run the statement. */
  d->started = 0;
  qs_begin_running(s);
  SQLRETURN rc = run_sets(s);
  qs_end_running(s);
  qs_end_data_at_execution(s);
  return qs_finish_execution(s, rc);
}

SQLRETURN qs_SQLPutData(SQLHSTMT handle, SQLPOINTER data, SQLLEN length) {
  if (!qs_valid_stmt(handle)) return SQL_INVALID_HANDLE;
  qs_stmt *s = handle;
  SetupErrorHeader(s->error, 0);
  qs_dae *d = s->dae;
  if (d == NULL || !d->started) return post(s, "HY010", "Function sequence error");
  qs_dae_value *v = &d->values[(size_t)d->set * (size_t)s->query.param_count + (size_t)d->param];
  qs_binding at =
      qs_binding_at(&s->params[d->param], (size_t)d->set, s->param_bind_type, s->param_bind_offset);
  int piecewise = at.c_type == SQL_C_CHAR || at.c_type == SQL_C_WCHAR ||
                  at.c_type == SQL_C_BINARY || at.c_type == SQL_C_DEFAULT;
  if (length == SQL_NULL_DATA) {
    if (d->put) return post(s, "HY011", "Attribute cannot be set now");
    v->is_null = 1;
    d->put = 1;
    return SQL_SUCCESS;
  }
  if (v->is_null || (d->put && !piecewise))
    return post(s, "HY019", "Non-character and non-binary data sent in pieces");
  if (data == NULL && length != 0) return post(s, "HY009", "Invalid use of null pointer");
  SQLLEN n = length;
  if (n == SQL_NTS) {
    if (at.c_type == SQL_C_WCHAR) {
      const SQLWCHAR *w = data;
      SQLLEN units = 0;
      while (w[units] != 0) units++;
      n = units * (SQLLEN)sizeof(SQLWCHAR);
    } else if (at.c_type == SQL_C_BINARY) {
      return post(s, "HY090", "Invalid string or buffer length");
    } else {
      n = (SQLLEN)strlen(data);
    }
  } else if (n < 0) {
    return post(s, "HY090", "Invalid string or buffer length");
  }
  if (!piecewise) {
    size_t fixed = c_type_size(at.c_type);
    if (fixed) n = (SQLLEN)fixed;
  }
  if (n > INT32_MAX) return post(s, "HY090", "Invalid string or buffer length");
  if (v->buffer == NULL) {
    v->buffer =
        allocate_long_buffer(d->memory, 0, 0, s->dbc->profile,
                             at.c_type == SQL_C_BINARY ? SQL_LONGVARBINARY : SQL_LONGVARCHAR);
    if (v->buffer == NULL) return post(s, "HY001", "Memory allocation error");
  }
  if ((int64_t)long_buffer_length(v->buffer) + n > INT32_MAX)
    return post(s, "HY001", "Memory allocation error: value too long");
  if (n > 0 && append_to_long_buffer(v->buffer, data, (int32_t)n) != QN_OK)
    return post(s, "HY000", "A value sent at execution time could not be stored");
  d->put = 1;
  return SQL_SUCCESS;
}

/* ---- the column a marker stands for ------------------------------------ */

/* Where a marker's value goes, when the statement says it plainly: the
 * table, and the column by name or (an INSERT without a column list) by
 * its position in the table. */
typedef struct marker_target {
  const node_table_name *table;
  const char *column;
  int32_t position;
} marker_target;

static const char *identifier_text(const node_header *n) {
  return n != NULL && n->kind == NODE_IDENTIFIER ? ((const node_identifier *)n)->text : NULL;
}

static const char *column_text(const node_header *n) {
  if (n == NULL || n->kind != NODE_COLUMN_NAME) return NULL;
  return identifier_text(((const node_column_name *)n)->column);
}

static int is_marker(const node_header *n, int32_t number) {
  return n != NULL && n->kind == NODE_PARAMETER && ((const node_parameter *)n)->number == number;
}

/* col <op> ? or ? <op> col in a condition made of comparisons, AND, OR and
 * NOT. */
static const char *compared_column(const node_header *n, int32_t number, int depth) {
  if (n == NULL || n->kind != NODE_EXPRESSION || depth > 64) return NULL;
  const node_expression *e = (const node_expression *)n;
  if (e->expression_class == QN_EXPR_OPERATOR && e->op >= QN_OP_LT && e->op <= QN_OP_NE) {
    if (is_marker(e->right, number)) return column_text(e->left);
    if (is_marker(e->left, number)) return column_text(e->right);
    return NULL;
  }
  if (e->expression_class != QN_EXPR_AND && e->expression_class != QN_EXPR_OR &&
      e->expression_class != QN_EXPR_NOT)
    return NULL;
  const char *c = compared_column(e->left, number, depth + 1);
  return c != NULL ? c : compared_column(e->right, number, depth + 1);
}

static int find_target(const node_header *tree, int32_t number, marker_target *t) {
  memset(t, 0, sizeof *t);
  if (tree == NULL) return 0;
  const node_header *table = NULL;
  switch (tree->kind) {
    case NODE_INSERT: {
      const node_insert *ins = (const node_insert *)tree;
      const node_insert_source *src = (const node_insert_source *)ins->source;
      if (src == NULL || src->kind != NODE_INSERT_SOURCE || src->values == NULL) return 0;
      int32_t i = 0;
      ListNode *at = ListFirst(src->values->list);
      while (at != NULL && !is_marker(ListData(at), number)) at = ListNext(at), i++;
      if (at == NULL) return 0;
      table = ins->table_name;
      if (src->columns == NULL) {
        t->position = i + 1;
      } else {
        ListNode *c = ListFirst(src->columns->list);
        for (int32_t k = 0; c != NULL && k < i; k++) c = ListNext(c);
        t->column = c ? column_text(ListData(c)) : NULL;
        if (t->column == NULL) return 0;
      }
      break;
    }
    case NODE_UPDATE_SEARCHED: {
      const node_update_searched *u = (const node_update_searched *)tree;
      table = u->table_name;
      if (u->set_columns != NULL)
        for (ListNode *i = ListFirst(u->set_columns->list); i && !t->column; i = ListNext(i)) {
          const node_set_column *c = ListData(i);
          if (c != NULL && c->kind == NODE_SET_COLUMN && is_marker(c->value, number))
            t->column = column_text(c->column);
        }
      if (t->column == NULL) t->column = compared_column(u->search_condition, number, 0);
      break;
    }
    case NODE_DELETE_SEARCHED: {
      const node_delete_searched *d = (const node_delete_searched *)tree;
      table = d->table_name;
      t->column = compared_column(d->search_condition, number, 0);
      break;
    }
    case NODE_SELECT_STATEMENT: {
      /* A query on one table, no join. */
      const node_query_specification *q =
          (const node_query_specification *)((const node_select_statement *)tree)->query;
      if (q == NULL || q->kind != NODE_QUERY_SPECIFICATION) return 0;
      const node_select_prolog *p = (const node_select_prolog *)q->prolog;
      if (p == NULL || p->table_references == NULL) return 0;
      ListNode *first = ListFirst(p->table_references->list);
      const node_table_reference *r = first ? ListData(first) : NULL;
      if (r == NULL || ListNext(first) != NULL || r->kind != NODE_TABLE_REFERENCE ||
          r->joined_table != NULL || r->derived_query != NULL)
        return 0;
      table = r->table_name;
      t->column = compared_column(p->search_condition, number, 0);
      break;
    }
    default:
      return 0;
  }
  if (table == NULL || table->kind != NODE_TABLE_NAME) return 0;
  t->table = (const node_table_name *)table;
  return t->column != NULL || t->position > 0;
}

static long integer_of(const Value *v) {
  if (v == NULL || v->null_indicator != 0) return -1;
  switch (v->value_type) {
    case VT_INTEGER:
      return v->data.int_value;
    case VT_BIGINT:
      return (long)v->data.bigint_value;
    case VT_CHAR:
      return v->data.string_value ? strtol(v->data.string_value, NULL, 10) : -1;
    default:
      return -1;
  }
}

/* Whether a marker for a column of this type is described as the column.
 * Texts and binaries are not: a marker stays the variable-length text that
 * takes a value of any length (engines that do not hold a text to its
 * declared length store longer ones, and clients size their buffers by the
 * description), and an application that sends its bytes as text keeps
 * reading them back as it sent them. */
static int described_by_column(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return 0;
    default:
      return 1;
  }
}

/* The description of the column a marker stands for, from the back end's
 * SQLColumns; 0 when the statement does not say or the catalog does not
 * know the column. */
static int describe_target(qs_stmt *s, int32_t number, SQLSMALLINT *type, SQLULEN *size,
                           SQLSMALLINT *digits, SQLSMALLINT *nullable) {
  const qn_backend *b = s->dbc->backend;
  marker_target t;
  if (b == NULL || b->catalog == NULL || s->query.route != QS_ROUTE_TREE ||
      !find_target(s->query.tree, number, &t))
    return 0;
  qn_catalog_args args;
  memset(&args, 0, sizeof args);
  args.schema = identifier_text(t.table->schema);
  args.table = identifier_text(t.table->table);
  args.column = t.column;
  args.metadata_id = 1;
  if (args.table == NULL) return 0;
  mem_handle *scratch = qn_mem_alloc_handle(s->memory);
  if (scratch == NULL) return 0;
  qn_bstmt *result = NULL;
  int found = 0;
  if (SQL_SUCCEEDED(
          b->catalog(s->dbc->bconn, QN_CATALOG_COLUMNS, &args, &s->stmt, s->error, &result))) {
    /* TABLE_CAT ... DATA_TYPE (5), COLUMN_SIZE (7), DECIMAL_DIGITS (9),
     * NULLABLE (11), ..., ORDINAL_POSITION (17) */
    int32_t columns = b->column_count(result);
    Value **row = columns >= 17 ? qn_mem_alloc(scratch, sizeof(Value *) * (size_t)columns) : NULL;
    while (row != NULL && !found &&
           b->fetch(result, scratch, row, &s->stmt, s->error) == SQL_SUCCESS) {
      if (t.position > 0 && integer_of(row[16]) != t.position) continue;
      long data_type = integer_of(row[4]);
      if (data_type == -1) continue;
      found = -1;
      if (!described_by_column((SQLSMALLINT)data_type)) break;
      *type = (SQLSMALLINT)data_type;
      long column_size = integer_of(row[6]), decimal_digits = integer_of(row[8]);
      *size = column_size > 0 ? (SQLULEN)column_size : 0;
      *digits = decimal_digits > 0 ? (SQLSMALLINT)decimal_digits : 0;
      long nulls = integer_of(row[10]);
      *nullable = nulls == SQL_NO_NULLS ? SQL_NO_NULLS : SQL_NULLABLE;
      found = 1;
    }
    b->finalize(result);
  }
  qn_mem_release_handle(scratch);
  /* What the catalog posted is not this call's business. */
  SetupErrorHeader(s->error, 0);
  return found == 1;
}

SQLRETURN qs_SQLDescribeParam(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT *sql_type,
                              SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable) {
  if (!qs_valid_stmt(handle)) return SQL_INVALID_HANDLE;
  qs_stmt *s = handle;
  SetupErrorHeader(s->error, 0);
  if (!s->prepared) return post(s, "HY010", "Function sequence error");
  if (number < 1 || number > s->query.param_count)
    return post(s, "07009", "Invalid descriptor index");
  /* A marker that stands plainly for a table's column (a VALUES row of an
   * INSERT, a SET value, a comparison with a column of the one table of a
   * query) is described as that column. Any other takes whatever type it is
   * given: a bound parameter reports its bound type; an unbound one reports
   * a variable-length text, which every value converts to and from. */
  SQLSMALLINT type = SQL_VARCHAR, scale = 0, nulls = SQL_NULLABLE;
  SQLULEN length = QS_PARAM_TEXT_SIZE;
  const qs_binding *b = number <= s->param_capacity ? &s->params[number - 1] : NULL;
  if (describe_target(s, number, &type, &length, &scale, &nulls)) {
    /* described by the column */
  } else if (b != NULL && b->bound && b->sql_type != 0) {
    type = b->sql_type;
    length = b->column_size;
    scale = b->decimal_digits;
  }
  if (sql_type) *sql_type = type;
  if (size) *size = length;
  if (digits) *digits = scale;
  if (nullable) *nullable = nulls;
  return SQL_SUCCESS;
}
