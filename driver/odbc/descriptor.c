/*
 * The four implicit descriptors of a statement (SQLGetDescField,
 * SQLSetDescField, SQLGetDescRec, SQLSetDescRec, SQLCopyDesc).
 *
 * A descriptor handle here is a view, not a copy: its fields are read from
 * and written to the statement's own bindings and attributes, so a column
 * bound with SQLBindCol is the ARD record SQLGetDescField reads, a
 * parameter bound with SQLBindParameter is an APD and an IPD record, the
 * IRD answers what SQLColAttribute answers, and a header field set through
 * a descriptor is the statement attribute that names the same thing. The
 * handles are made on first use, from the statement's memory handle, and go
 * with it. Descriptors allocated by the application are not offered.
 */
#include <string.h>

#include "driver.h"

/* The values double as offsets from SQL_ATTR_APP_ROW_DESC and as slots in the statement's
   descriptors array, so their order is fixed. Tests such as which >= IRD also depend on it: the
   two application descriptors come first, the two implementation ones last. */
enum { ARD = 0, APD = 1, IRD = 2, IPD = 3 };

/* The text goes through "%s", so a percent sign in a message is never read as a format. The result
   of qs_post is returned so that callers can post and return in one statement. */
static SQLRETURN post(qs_desc *d, const char *state, const char *text) {
  return qs_post(d->error, state, "%s", text);
}

/* The kind tag is read through the common head before the handle is used as a qs_desc, which
   requires that head to be the first member. Null is refused, but any other handle must point to
   an object that starts with such a head. */
static int valid(void *handle) {
  return handle != NULL && ((diag_parent_object *)handle)->kind == QS_DESC;
}

int qs_valid_desc(void *handle) { return valid(handle); }

/* Returns the descriptor for one of the four consecutive descriptor attributes, creating it at the
   first request. SQL_ATTR_IMP_ROW_DESC (10012) less SQL_ATTR_APP_ROW_DESC (10010) gives 2, which
   is IRD. NULL means either an attribute outside the four or a failed allocation. */
SQLHDESC qs_descriptor_of(qs_stmt *s, SQLINTEGER attribute) {
  int which = (int)(attribute - SQL_ATTR_APP_ROW_DESC);
  if (which < 0 || which > 3) return NULL;
  if (s->descriptors[which] != NULL) return s->descriptors[which];
  qs_desc *d = qn_mem_alloc(s->memory, sizeof *d);
  if (d == NULL) return NULL;
  memset(d, 0, sizeof *d);
  d->head.kind = QS_DESC;
  d->head.odbc_version = s->head.odbc_version;
  d->stmt = s;
  d->which = which;
  d->error = CreateErrorHeader(s->memory, d);
  /* Without an error header no later call could post a diagnostic, so the half-made descriptor is
     released. */
  if (d->error == NULL) {
    qn_mem_free(s->memory, d);
    return NULL;
  }
  /* The slot is filled only once the descriptor is complete. After a failure it stays NULL and the
     next request tries again. */
  s->descriptors[which] = d;
  return d;
}

/* Nothing is stored here, since the implicit descriptor is always the one in use. The attribute
   must be one of the four descriptor attributes, because it indexes the array directly. */
SQLRETURN qs_set_app_descriptor(qs_stmt *s, SQLINTEGER attribute, SQLPOINTER value) {
  /* Only the statement's own implicit descriptor may be (re)named; a null
   * handle restores it. */
  if (value == NULL || value == s->descriptors[attribute - SQL_ATTR_APP_ROW_DESC])
    return SQL_SUCCESS;
  /* An implementation descriptor, of this or another statement, gets its own state. Another
     statement's ARD or APD falls through to HY024. */
  if (valid(value) && ((qs_desc *)value)->which >= IRD)
    return qs_post(s->error, "HY017", "%s",
                   "Invalid use of an automatically allocated descriptor handle");
  return qs_post(s->error, "HY024", "%s", "Invalid attribute value");
}

/* The bindings behind an application or parameter descriptor. */
static qs_binding *records(qs_desc *d, int32_t *count) {
  /* APD and IPD share the params array: one qs_binding holds both the C side and the SQL side of a
     parameter, so a change to its bound flag shows in both. The count handed back is the array's
     capacity, not the number of bound records. */
  qs_stmt *s = d->stmt;
  if (d->which == ARD) {
    *count = s->col_capacity;
    return s->cols;
  }
  *count = s->param_capacity;
  return s->params;
}

/* SQL_DESC_COUNT: the highest record bound (ARD, APD, IPD), or the result's
 * column count (IRD). */
static SQLSMALLINT record_count(qs_desc *d) {
  /* Before the statement is prepared there are no result columns, so the count is 0 and record
     reads on the IRD end in SQL_NO_DATA. */
  if (d->which == IRD) return d->stmt->prepared ? (SQLSMALLINT)d->stmt->query.column_count : 0;
  int32_t n;
  qs_binding *b = records(d, &n);
  /* Gaps count: with only records 1 and 4 bound the result is 4, and records 2 and 3 can still be
     read. With nothing bound it is 0. */
  int32_t highest = 0;
  for (int32_t i = 0; i < n; i++)
    if (b[i].bound) highest = i + 1;
  return (SQLSMALLINT)highest;
}

/* The verbose type and subcode of a concise type (datetime and interval
 * types are SQL_DATETIME and SQL_INTERVAL with a code). */
static void verbose_type(SQLSMALLINT concise, SQLSMALLINT *type, SQLSMALLINT *code) {
  *code = 0;
  *type = concise;
  /* Both the ODBC 3 codes and the older SQL_DATE family map to the same pair. SQL_TYPE_TIMESTAMP
     (93) gives 93 - 91 + 1 = 3, and so does SQL_TIMESTAMP (11) with 11 - 9 + 1. */
  if (concise == SQL_TYPE_DATE || concise == SQL_TYPE_TIME || concise == SQL_TYPE_TIMESTAMP) {
    *type = SQL_DATETIME;
    *code = (SQLSMALLINT)(concise - SQL_TYPE_DATE + SQL_CODE_DATE);
  } else if (concise == SQL_DATE || concise == SQL_TIME || concise == SQL_TIMESTAMP) {
    *type = SQL_DATETIME;
    *code = (SQLSMALLINT)(concise - SQL_DATE + SQL_CODE_DATE);
  } else if (concise >= SQL_INTERVAL_YEAR && concise <= SQL_INTERVAL_MINUTE_TO_SECOND) {
    *type = SQL_INTERVAL;
    *code = (SQLSMALLINT)(concise - SQL_INTERVAL_YEAR + SQL_CODE_YEAR);
  }
}

/* The concise type of a verbose type and its code. */
static SQLSMALLINT concise_type(SQLSMALLINT type, SQLSMALLINT code, int c_types) {
  /* The inverse of verbose_type for the ODBC 3 codes: SQL_DATETIME with code 2 gives 91 + 2 - 1 =
     92, SQL_TYPE_TIME. The older codes are not restored. */
  if (type == SQL_DATETIME)
    return (SQLSMALLINT)((c_types ? SQL_C_TYPE_DATE : SQL_TYPE_DATE) + code - SQL_CODE_DATE);
  if (type == SQL_INTERVAL) return (SQLSMALLINT)(SQL_INTERVAL_YEAR + code - SQL_CODE_YEAR);
  /* For other types the code is ignored and the type is already concise. */
  return type;
}

/* Stores n in exactly the width the field has, because a wider write would run past the caller's
   variable. The size is reported even when value is null, so a caller can ask for the length
   alone. */
static SQLRETURN put_integer(SQLPOINTER value, SQLINTEGER *length, SQLLEN n, size_t size) {
  if (value != NULL) {
    if (size == sizeof(SQLSMALLINT)) {
      /* Copying through a local of the right type works for a target of any alignment. */
      SQLSMALLINT v = (SQLSMALLINT)n;
      memcpy(value, &v, sizeof v);
    } else if (size == sizeof(SQLINTEGER)) {
      SQLINTEGER v = (SQLINTEGER)n;
      memcpy(value, &v, sizeof v);
    } else {
      memcpy(value, &n, sizeof n);
    }
  }
  if (length) *length = (SQLINTEGER)size;
  return SQL_SUCCESS;
}

/* Stores the address itself, not what it points to; a null address is a valid answer for an unset
   field. */
static SQLRETURN put_pointer(SQLPOINTER value, SQLINTEGER *length, const void *p) {
  if (value != NULL) memcpy(value, &p, sizeof p);
  if (length) *length = (SQLINTEGER)sizeof p;
  return SQL_SUCCESS;
}

/* Answers the fields that belong to the descriptor as a whole. SQL_NO_DATA is an internal signal
   that the field is not a header field and the caller should look in a record; a header field this
   kind of descriptor lacks breaks out to HY091 instead. */
static SQLRETURN header_field(qs_desc *d, SQLSMALLINT field, SQLPOINTER value, SQLINTEGER *length) {
  qs_stmt *s = d->stmt;
  int rows = d->which == ARD || d->which == IRD;
  switch (field) {
    case SQL_DESC_ALLOC_TYPE:
      return put_integer(value, length, SQL_DESC_ALLOC_AUTO, sizeof(SQLSMALLINT));
    case SQL_DESC_COUNT:
      return put_integer(value, length, record_count(d), sizeof(SQLSMALLINT));
    case SQL_DESC_ARRAY_SIZE:
      /* Array size, bind type and bind offset describe the application's buffers, so only ARD and
         APD have them. */
      if (d->which >= IRD) break;
      return put_integer(value, length, (SQLLEN)(rows ? s->row_array_size : s->paramset_size),
                         sizeof(SQLULEN));
    case SQL_DESC_BIND_TYPE:
      if (d->which >= IRD) break;
      return put_integer(value, length, (SQLLEN)(rows ? s->row_bind_type : s->param_bind_type),
                         sizeof(SQLINTEGER));
    case SQL_DESC_BIND_OFFSET_PTR:
      if (d->which >= IRD) break;
      return put_pointer(value, length, rows ? s->row_bind_offset : s->param_bind_offset);
    case SQL_DESC_ARRAY_STATUS_PTR:
      /* The same field means a different array on each descriptor: the application side gives the
         operation array that is read, the implementation side the status array that is filled. */
      return put_pointer(value, length,
                         d->which == ARD   ? (void *)s->row_operation
                         : d->which == APD ? (void *)s->param_operation
                         : d->which == IRD ? (void *)s->row_status
                                           : (void *)s->param_status);
    case SQL_DESC_ROWS_PROCESSED_PTR:
      /* The processed counter exists on the implementation side only, the reverse of the array
         size. */
      if (d->which < IRD) break;
      return put_pointer(value, length,
                         d->which == IRD ? (void *)s->rows_fetched : (void *)s->params_processed);
    default:
      return SQL_NO_DATA; /* not a header field */
  }
  return post(d, "HY091", "Invalid descriptor field identifier");
}

/* Reads a field of an ARD or APD record. */
static SQLRETURN app_field(qs_desc *d, const qs_binding *b, SQLSMALLINT field, SQLPOINTER value,
                           SQLINTEGER *length) {
  /* Only the concise type is stored in the binding; the verbose type and code are worked out on
     every read, so they cannot drift from it. */
  SQLSMALLINT type, code;
  verbose_type(b->c_type, &type, &code);
  switch (field) {
    case SQL_DESC_CONCISE_TYPE:
      return put_integer(value, length, b->c_type, sizeof(SQLSMALLINT));
    case SQL_DESC_TYPE:
      return put_integer(value, length, type, sizeof(SQLSMALLINT));
    case SQL_DESC_DATETIME_INTERVAL_CODE:
      return put_integer(value, length, code, sizeof(SQLSMALLINT));
    case SQL_DESC_DATA_PTR:
      return put_pointer(value, length, b->data);
    case SQL_DESC_INDICATOR_PTR:
      return put_pointer(value, length, b->indicator);
    case SQL_DESC_OCTET_LENGTH_PTR:
      return put_pointer(value, length, b->length_ptr);
    case SQL_DESC_OCTET_LENGTH:
      return put_integer(value, length, b->buffer_length, sizeof(SQLLEN));
    /* An application record keeps one size, so this and SQL_DESC_OCTET_LENGTH both report
       buffer_length. */
    case SQL_DESC_LENGTH:
      return put_integer(value, length, b->buffer_length, sizeof(SQLULEN));
    case SQL_DESC_PRECISION:
      return put_integer(value, length, b->precision, sizeof(SQLSMALLINT));
    case SQL_DESC_SCALE:
      return put_integer(value, length, b->scale, sizeof(SQLSMALLINT));
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
    case SQL_DESC_NUM_PREC_RADIX:
      return put_integer(value, length, 0, sizeof(SQLINTEGER));
    case SQL_DESC_PARAMETER_TYPE:
      /* Only input parameters are supported, so the answer is constant; an ARD record has no
         parameter type and gets HY091. */
      if (d->which == APD) return put_integer(value, length, SQL_PARAM_INPUT, sizeof(SQLSMALLINT));
      break;
    default:
      break;
  }
  return post(d, "HY091", "Invalid descriptor field identifier");
}

/* Reads a field of an IPD record (the SQL side of a bound parameter). */
static SQLRETURN ipd_field(qs_desc *d, const qs_binding *b, SQLSMALLINT field, SQLPOINTER value,
                           SQLSMALLINT buffer_length, SQLINTEGER *length) {
  SQLSMALLINT type, code;
  verbose_type(b->sql_type, &type, &code);
  switch (field) {
    case SQL_DESC_CONCISE_TYPE:
      return put_integer(value, length, b->sql_type, sizeof(SQLSMALLINT));
    case SQL_DESC_TYPE:
      return put_integer(value, length, type, sizeof(SQLSMALLINT));
    case SQL_DESC_DATETIME_INTERVAL_CODE:
      return put_integer(value, length, code, sizeof(SQLSMALLINT));
    case SQL_DESC_LENGTH:
      return put_integer(value, length, (SQLLEN)b->column_size, sizeof(SQLULEN));
    case SQL_DESC_PRECISION:
      return put_integer(
          value, length,
          b->sql_type == SQL_NUMERIC || b->sql_type == SQL_DECIMAL ? (SQLLEN)b->column_size : 0,
          sizeof(SQLSMALLINT));
    case SQL_DESC_SCALE:
      return put_integer(value, length, b->decimal_digits, sizeof(SQLSMALLINT));
    case SQL_DESC_OCTET_LENGTH:
      return put_integer(value, length, (SQLLEN)b->column_size, sizeof(SQLLEN));
    case SQL_DESC_NULLABLE:
      return put_integer(value, length, SQL_NULLABLE, sizeof(SQLSMALLINT));
    case SQL_DESC_PARAMETER_TYPE:
      return put_integer(value, length, SQL_PARAM_INPUT, sizeof(SQLSMALLINT));
    case SQL_DESC_UNNAMED:
      return put_integer(value, length, SQL_UNNAMED, sizeof(SQLSMALLINT));
    /* Parameters carry no names, so the caller gets an empty string and length 0, in agreement
       with SQL_UNNAMED above. */
    case SQL_DESC_NAME: {
      int16_t n = 0;
      copy_str_buffer(value, buffer_length, &n, "");
      if (length) *length = n;
      return SQL_SUCCESS;
    }
    default:
      break;
  }
  return post(d, "HY091", "Invalid descriptor field identifier");
}

/* Separates the IRD fields answered as strings from those answered as numbers, since the two need
   different calls to qs_column_attribute and report their length differently. */
static int is_text_field(SQLSMALLINT field) {
  switch (field) {
    case SQL_DESC_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
      return 1;
    default:
      return 0;
  }
}

/* The width of an integer field in the descriptor tables. */
static size_t field_size(SQLSMALLINT field) {
  /* The width must agree with the variable the caller passes; qs_SQLGetDescRec, for one, reads
     most fields into SQLSMALLINT and the octet length into a SQLLEN. */
  switch (field) {
    case SQL_DESC_LENGTH:
    case SQL_DESC_OCTET_LENGTH:
    case SQL_DESC_DISPLAY_SIZE:
      return sizeof(SQLLEN);
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_CASE_SENSITIVE:
    case SQL_DESC_NUM_PREC_RADIX:
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
      return sizeof(SQLINTEGER);
    default:
      return sizeof(SQLSMALLINT);
  }
}

/* Tries the header first, where the record number is ignored, and only then checks the number and
   reads a record. Each call clears earlier diagnostics of this descriptor. */
SQLRETURN qs_SQLGetDescField(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT field,
                             SQLPOINTER value, SQLINTEGER buffer_length, SQLINTEGER *length) {
  if (!valid(handle)) return SQL_INVALID_HANDLE;
  qs_desc *d = handle;
  SetupErrorHeader(d->error, 0);
  SQLRETURN rc = header_field(d, field, value, length);
  if (rc != SQL_NO_DATA) return rc;
  if (record < 1) return post(d, "07009", "Invalid descriptor index");
  /* A number past the last record is the normal end of a scan over the records, so no diagnostic
     is posted. */
  if (record > record_count(d)) return SQL_NO_DATA;
  qs_stmt *s = d->stmt;
  if (d->which == IRD) {
    /* The implementation row descriptor answers as SQLColAttribute. */
    if (is_text_field(field)) {
      /* qs_column_attribute takes its buffer size and returns its length as SQLSMALLINT, so a
         larger buffer size is capped at INT16_MAX and the length is widened afterwards. */
      SQLSMALLINT n = 0;
      rc = qs_column_attribute(s, (SQLUSMALLINT)record, (SQLUSMALLINT)field, value,
                               (SQLSMALLINT)(buffer_length > INT16_MAX ? INT16_MAX : buffer_length),
                               &n, NULL);
      if (length) *length = n;
      return rc;
    }
    /* The number arrives as a full SQLLEN in a local and is then narrowed to the field's width, so
       the caller's variable is written only on success. */
    SQLLEN n = 0;
    rc = qs_column_attribute(s, (SQLUSMALLINT)record, (SQLUSMALLINT)field, NULL, 0, NULL, &n);
    if (!SQL_SUCCEEDED(rc)) return rc;
    return put_integer(value, length, n, field_size(field));
  }
  int32_t count;
  /* Record numbers start at 1 and the array at 0. The check against record_count keeps the index
     inside the array. */
  qs_binding *b = &records(d, &count)[record - 1];
  if (d->which == IPD) return ipd_field(d, b, field, value, (SQLSMALLINT)buffer_length, length);
  return app_field(d, b, field, value, length);
}

/* Header fields are handled first and ignore the record number; other fields go to a binding,
   which is obtained if needed. Writes land in the statement itself and take effect without any
   further step. */
SQLRETURN qs_SQLSetDescField(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT field,
                             SQLPOINTER value, SQLINTEGER buffer_length) {
  (void)buffer_length;
  if (!valid(handle)) return SQL_INVALID_HANDLE;
  qs_desc *d = handle;
  SetupErrorHeader(d->error, 0);
  qs_stmt *s = d->stmt;
  int rows = d->which == ARD || d->which == IRD;
  /* Integer fields arrive in the pointer argument itself, so the same value is used as a number or
     as an address depending on the field. */
  SQLULEN v = (SQLULEN)value;
  switch (field) {
    case SQL_DESC_ALLOC_TYPE:
      return post(d, "HY091", "Invalid descriptor field identifier");
    case SQL_DESC_ARRAY_SIZE:
      if (d->which >= IRD) return post(d, "HY091", "Invalid descriptor field identifier");
      /* A row or parameter set must hold at least one element, so zero is refused and the old size
         stays. */
      if (v == 0) return post(d, "HY024", "Invalid attribute value");
      if (rows)
        s->row_array_size = v;
      else
        s->paramset_size = v;
      return SQL_SUCCESS;
    case SQL_DESC_BIND_TYPE:
      if (d->which >= IRD) return post(d, "HY091", "Invalid descriptor field identifier");
      if (rows)
        s->row_bind_type = v;
      else
        s->param_bind_type = v;
      return SQL_SUCCESS;
    case SQL_DESC_BIND_OFFSET_PTR:
      if (d->which >= IRD) return post(d, "HY091", "Invalid descriptor field identifier");
      if (rows)
        s->row_bind_offset = value;
      else
        s->param_bind_offset = value;
      return SQL_SUCCESS;
    /* This field and SQL_DESC_ROWS_PROCESSED_PTR are the ones an application may set on the IRD,
       so they are handled before the IRD is refused below. */
    case SQL_DESC_ARRAY_STATUS_PTR:
      if (d->which == ARD)
        s->row_operation = value;
      else if (d->which == APD)
        s->param_operation = value;
      else if (d->which == IRD)
        s->row_status = value;
      else
        s->param_status = value;
      return SQL_SUCCESS;
    case SQL_DESC_ROWS_PROCESSED_PTR:
      if (d->which < IRD) return post(d, "HY091", "Invalid descriptor field identifier");
      if (d->which == IRD)
        s->rows_fetched = value;
      else
        s->params_processed = value;
      return SQL_SUCCESS;
    case SQL_DESC_COUNT: {
      if (d->which == IRD)
        return post(d, "HY016", "Cannot modify an implementation row descriptor");
      /* Records past the new count are unbound. */
      int32_t n;
      qs_binding *b = records(d, &n);
      /* With a capacity of 5 and a new count of 2, indexes 2 to 4 are cleared, which are records 3
         to 5. A count above the highest bound record binds nothing. On the IPD this unbinds the
         shared APD records too. */
      for (int32_t i = (int32_t)v; i < n; i++) b[i].bound = 0;
      return SQL_SUCCESS;
    }
    default:
      break;
  }
  if (d->which == IRD) return post(d, "HY016", "Cannot modify an implementation row descriptor");
  if (record < 1) return post(d, "07009", "Invalid descriptor index");
  /* The second argument selects column or parameter bindings, so APD and IPD reach the same record
     for the same number. */
  qs_binding *b = qs_binding_record(s, d->which == ARD, record);
  if (b == NULL) return post(d, "HY001", "Memory allocation error");
  SQLSMALLINT type, code;
  if (d->which == IPD) {
    switch (field) {
      case SQL_DESC_CONCISE_TYPE:
        b->sql_type = (SQLSMALLINT)v;
        return SQL_SUCCESS;
      case SQL_DESC_TYPE:
        b->sql_type = (SQLSMALLINT)v;
        return SQL_SUCCESS;
      /* Completes a type set in two steps: SQL_DATETIME (9) has the value of SQL_DATE, so
         verbose_type recognises it as a datetime, and code 3 then gives 91 + 3 - 1 = 93,
         SQL_TYPE_TIMESTAMP. */
      case SQL_DESC_DATETIME_INTERVAL_CODE:
        verbose_type(b->sql_type, &type, &code);
        b->sql_type = concise_type(type, (SQLSMALLINT)v, 0);
        return SQL_SUCCESS;
      case SQL_DESC_LENGTH:
      /* Length and precision share column_size, so whichever is set last wins. */
      case SQL_DESC_PRECISION:
        b->column_size = v;
        return SQL_SUCCESS;
      case SQL_DESC_SCALE:
        b->decimal_digits = (SQLSMALLINT)v;
        return SQL_SUCCESS;
      case SQL_DESC_PARAMETER_TYPE:
        /* Setting the supported direction is accepted as a no-op; any other is refused rather than
           silently treated as input. */
        if (v != SQL_PARAM_INPUT) return post(d, "HYC00", "Optional feature not implemented");
        return SQL_SUCCESS;
      case SQL_DESC_NAME:
      case SQL_DESC_UNNAMED:
        return SQL_SUCCESS;
      default:
        return post(d, "HY091", "Invalid descriptor field identifier");
    }
  }
  /* An application record is bound once it has a buffer address (ARD) or
   * once it is set at all (APD, like SQLBindParameter). */
  if (d->which == APD) b->bound = 1;
  switch (field) {
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_TYPE:
      b->c_type = (SQLSMALLINT)v;
      break;
    case SQL_DESC_DATETIME_INTERVAL_CODE:
      verbose_type(b->c_type, &type, &code);
      b->c_type = concise_type(type, (SQLSMALLINT)v, 1);
      break;
    case SQL_DESC_OCTET_LENGTH:
      b->buffer_length = (SQLLEN)v;
      break;
    /* Accepted without effect; the buffer size is changed through SQL_DESC_OCTET_LENGTH. */
    case SQL_DESC_LENGTH:
      break;
    case SQL_DESC_PRECISION:
      b->precision = (SQLSMALLINT)v;
      break;
    case SQL_DESC_SCALE:
      b->scale = (SQLSMALLINT)v;
      break;
    case SQL_DESC_DATA_PTR:
      b->data = value;
      /* A null address unbinds an ARD column unless an indicator is already set, while a parameter
         stays bound because it may be sent with no data buffer. */
      b->bound = value != NULL || b->indicator != NULL || d->which == APD;
      return SQL_SUCCESS;
    case SQL_DESC_INDICATOR_PTR:
      b->indicator = value;
      return SQL_SUCCESS;
    case SQL_DESC_OCTET_LENGTH_PTR:
      b->length_ptr = value;
      return SQL_SUCCESS;
    default:
      return post(d, "HY091", "Invalid descriptor field identifier");
  }
  return SQL_SUCCESS;
}

/* Collects the record through qs_SQLGetDescField, so all four descriptors share one reading path.
   Every output pointer may be null. */
SQLRETURN qs_SQLGetDescRec(SQLHDESC handle, SQLSMALLINT record, SQLCHAR *name,
                           SQLSMALLINT buffer_length, SQLSMALLINT *name_length, SQLSMALLINT *type,
                           SQLSMALLINT *subtype, SQLLEN *length, SQLSMALLINT *precision,
                           SQLSMALLINT *scale, SQLSMALLINT *nullable) {
  if (!valid(handle)) return SQL_INVALID_HANDLE;
  qs_desc *d = handle;
  SetupErrorHeader(d->error, 0);
  if (record < 1) return post(d, "07009", "Invalid descriptor index");
  if (record > record_count(d)) return SQL_NO_DATA;
  SQLRETURN result = SQL_SUCCESS;
  SQLINTEGER n = 0;
  if (d->which == IRD || d->which == IPD) {
    /* The later reads ignore their return codes, so a success with information from the name is
       kept here to become the final result. */
    SQLRETURN rc = qs_SQLGetDescField(d, record, SQL_DESC_NAME, name, buffer_length, &n);
    if (rc == SQL_SUCCESS_WITH_INFO) result = rc;
    if (name_length) *name_length = (SQLSMALLINT)n;
  } else {
    if (name && buffer_length > 0) name[0] = '\0';
    if (name_length) *name_length = 0;
  }
  /* These defaults remain for any field the descriptor cannot supply. Each variable has the exact
     width that the field read writes. */
  SQLSMALLINT t = 0, sub = 0, p = 0, sc = 0, nl = SQL_NULLABLE_UNKNOWN;
  SQLLEN len = 0;
  qs_SQLGetDescField(d, record, SQL_DESC_TYPE, &t, 0, NULL);
  qs_SQLGetDescField(d, record, SQL_DESC_DATETIME_INTERVAL_CODE, &sub, 0, NULL);
  qs_SQLGetDescField(d, record, SQL_DESC_OCTET_LENGTH, &len, 0, NULL);
  qs_SQLGetDescField(d, record, SQL_DESC_PRECISION, &p, 0, NULL);
  qs_SQLGetDescField(d, record, SQL_DESC_SCALE, &sc, 0, NULL);
  /* Application records have no nullability, so for them the answer stays SQL_NULLABLE_UNKNOWN. */
  if (d->which >= IRD) qs_SQLGetDescField(d, record, SQL_DESC_NULLABLE, &nl, 0, NULL);
  SetupErrorHeader(d->error, 0); /* fields an app descriptor lacks leave no record */
  if (type) *type = t;
  if (subtype) *subtype = sub;
  if (length) *length = len;
  if (precision) *precision = p;
  if (scale) *scale = sc;
  if (nullable) *nullable = nl;
  return result;
}

/* Replaces the main fields of a record in one call, going to the binding directly. For an IPD only
   the SQL side is written, and data, string_length and indicator are ignored. */
SQLRETURN qs_SQLSetDescRec(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT type,
                           SQLSMALLINT subtype, SQLLEN length, SQLSMALLINT precision,
                           SQLSMALLINT scale, SQLPOINTER data, SQLLEN *string_length,
                           SQLLEN *indicator) {
  if (!valid(handle)) return SQL_INVALID_HANDLE;
  qs_desc *d = handle;
  SetupErrorHeader(d->error, 0);
  if (d->which == IRD) return post(d, "HY016", "Cannot modify an implementation row descriptor");
  if (record < 1) return post(d, "07009", "Invalid descriptor index");
  qs_binding *b = qs_binding_record(d->stmt, d->which == ARD, record);
  if (b == NULL) return post(d, "HY001", "Memory allocation error");
  /* The subtype matters only for SQL_DATETIME and SQL_INTERVAL; other types pass through
     unchanged. */
  SQLSMALLINT concise = concise_type(type, subtype, d->which != IPD);
  if (d->which == IPD) {
    b->sql_type = concise;
    b->column_size = (SQLULEN)(length > 0 ? length : 0);
    /* For exact numerics the size is the number of digits, not the length: SQL_DECIMAL with length
       12 and precision 10 stores 10. For other types a negative length is stored as 0. */
    if (type == SQL_NUMERIC || type == SQL_DECIMAL) b->column_size = (SQLULEN)precision;
    b->decimal_digits = scale;
    return SQL_SUCCESS;
  }
  b->c_type = concise;
  b->buffer_length = length;
  b->precision = precision;
  b->scale = scale;
  b->data = data;
  b->length_ptr = string_length;
  b->indicator = indicator;
  /* The same rule as for setting SQL_DESC_DATA_PTR, so both ways of binding agree. */
  b->bound = data != NULL || indicator != NULL || d->which == APD;
  return SQL_SUCCESS;
}

/* Copies by reading and setting fields, so the limits of each descriptor kind apply on both sides.
   It is not atomic: if a record fails, the header fields and earlier records stay copied. */
SQLRETURN qs_SQLCopyDesc(SQLHDESC source_handle, SQLHDESC target_handle) {
  if (!valid(source_handle) || !valid(target_handle)) return SQL_INVALID_HANDLE;
  qs_desc *from = source_handle, *to = target_handle;
  SetupErrorHeader(to->error, 0);
  if (to->which == IRD) return post(to, "HY016", "Cannot modify an implementation row descriptor");
  if (from->which == IRD && !from->stmt->prepared)
    return post(to, "HY007", "Associated statement is not prepared");
  if (from == to) return SQL_SUCCESS;
  /* Header fields both sides have, then every record, field by field. */
  static const SQLSMALLINT header[] = {SQL_DESC_ARRAY_SIZE, SQL_DESC_BIND_TYPE,
                                       SQL_DESC_BIND_OFFSET_PTR, SQL_DESC_ARRAY_STATUS_PTR};
  for (size_t i = 0; i < sizeof header / sizeof header[0]; i++) {
    /* Must start at zero, since SQL_DESC_BIND_TYPE fills only the width of a SQLINTEGER while the
       whole variable is passed on. */
    SQLLEN v = 0;
    /* A field the source lacks, such as the array size of an IRD, is skipped. The result of the
       set is ignored for the same reason on the target side. */
    if (qs_SQLGetDescField(from, 0, header[i], &v, 0, NULL) == SQL_SUCCESS)
      qs_SQLSetDescField(to, 0, header[i], (SQLPOINTER)v, 0);
  }
  SQLSMALLINT count = record_count(from);
  /* Unbinds target records beyond the source's last one, so old bindings do not survive the copy.
     It also clears what a refused header field left on the target. */
  qs_SQLSetDescField(to, 0, SQL_DESC_COUNT, (SQLPOINTER)(intptr_t)count, 0);
  for (SQLSMALLINT r = 1; r <= count; r++) {
    SQLSMALLINT type = 0, sub = 0, precision = 0, scale = 0, nullable = 0;
    SQLLEN length = 0;
    SQLPOINTER data = NULL, ind = NULL, len_ptr = NULL;
    qs_SQLGetDescRec(from, r, NULL, 0, NULL, &type, &sub, &length, &precision, &scale, &nullable);
    /* Only application descriptors hold buffer addresses. From an IRD or IPD they stay null, so an
       ARD target receives the types and sizes but its columns are left unbound. */
    if (from->which < IRD) {
      qs_SQLGetDescField(from, r, SQL_DESC_DATA_PTR, &data, 0, NULL);
      qs_SQLGetDescField(from, r, SQL_DESC_INDICATOR_PTR, &ind, 0, NULL);
      qs_SQLGetDescField(from, r, SQL_DESC_OCTET_LENGTH_PTR, &len_ptr, 0, NULL);
    }
    SQLRETURN rc = qs_SQLSetDescRec(to, r, type, sub, length, precision, scale, data, len_ptr, ind);
    if (!SQL_SUCCEEDED(rc)) return rc;
  }
  /* Drops the diagnostics that skipped header reads may have left on the source. */
  SetupErrorHeader(from->error, 0);
  return SQL_SUCCESS;
}
