/*
 * qnsupp/nodes.h - parse-tree nodes and the value node.
 *
 * Everything the library and its drivers build as a tree is a node: a block
 * from a memory handle whose first word, kind, says what it is. Nodes are
 * allocated through the per-type free caches (qnsupp/memory.h) with the kind
 * as the cache type, so every node of one kind has one size. This header
 * gives the node header, the catalogue of parse-tree kinds 100 to 162 that
 * drivers' parsers build and the printer reads, the value node (kind 154),
 * and the constructors newNode and NewValue.
 *
 * Layout on 64-bit hosts (the slot rule): a parse-tree node is the 32-bit
 * kind in slot 0 followed by pointer-sized slots; "field n" of a kind is slot
 * n, at byte offset n * sizeof(void *). Child pointers, texts, integer codes
 * and flags each fill a whole slot (codes and flags are intptr_t). Each kind
 * has a named struct whose members follow its slots; slots that no library
 * operation reads are kept as reservedN members so a driver may use them.
 * node_slots is the generic view (slot[n].ptr, slot[n].code, slot[0].kind)
 * and the static assertions below check that every named struct agrees
 * with it.
 *
 * The value node keeps its field order with natural C alignment (pointers
 * are pointers); it is 120 bytes on LP64 hosts.
 *
 * A value node that takes the value of another (an operator's result, a
 * datetime addition) keeps what belongs to the node rather than to its
 * value: kind, memory, share_count, long_buffer and the reserved words stay
 * its own; everything else is copied. Taking the operand's handle, holders
 * or long buffer would let two nodes release the same thing.
 *
 * Ownership: nodes belong to the memory handle they were made from and go
 * with it, or are released with qn_mem_free (value nodes with release_value,
 * which also releases their texts and long data).
 * Failures: the constructors return null when memory is exhausted, with
 * nothing allocated; nothing is posted.
 */
#ifndef QNSUPP_NODES_H
#define QNSUPP_NODES_H

#include "qnsupp/common.h"
#include "qnsupp/memory.h"

QN_BEGIN_DECLS

struct List;        /* qnsupp/list.h */
struct long_buffer; /* qnsupp/longdata.h */

/* The header shared by every node. */
typedef struct node_header {
  int32_t kind;
} node_header;

/* One pointer-sized slot of a parse-tree node. */
typedef union node_slot {
  void *ptr;
  intptr_t code;
  int32_t kind; /* slot 0 only */
} node_slot;

/* Most slots any catalogued kind has (NODE_COLUMN_NAME: slots 0 to 18). */
#define NODE_MAX_SLOTS 19

/* Generic view of a parse-tree node: slot[n] is field n. A node has only as
 * many slots as its kind's struct. */
typedef struct node_slots {
  node_slot slot[NODE_MAX_SLOTS];
} node_slots;

/* Kinds the library uses beyond the catalogue, as free-cache types. */
enum {
  NODE_VALUE_INLINE_CACHE = 166, /* value nodes with a 128-byte text area */
  NODE_ERROR_HEADER = 300,       /* error headers (qnsupp/diag.h) */
  NODE_DIAG_RECORD = 301         /* diagnostic records (qnsupp/diag.h) */
};

/* Node kinds. */
enum {
  NODE_ALTER_TABLE_ADD = 100,
  NODE_ALTER_TABLE_DROP = 101,
  NODE_CREATE_INDEX = 102,
  NODE_CREATE_TABLE = 103,
  NODE_CREATE_VIEW = 104,
  NODE_DELETE_POS = 105,
  NODE_DELETE_SEARCHED = 106,
  NODE_DROP_INDEX = 107,
  NODE_DROP_TABLE = 108,
  NODE_DROP_VIEW = 109,
  NODE_GRANT = 110,
  NODE_INSERT = 111,
  NODE_REVOKE = 112,
  NODE_SELECT_STATEMENT = 113,
  NODE_SELECT_FOR_UPDATE_STATEMENT = 114,
  NODE_SELECT_PROLOG = 115,
  NODE_UPDATE_POSITIONED = 116,
  NODE_UPDATE_SEARCHED = 117,
  NODE_PROCEDURE = 118,
  NODE_TABLE_NAME = 119,
  NODE_COLUMN_DEFINITION = 120,
  NODE_IDENTIFIER = 121,
  NODE_QUERY_SPECIFICATION = 122,
  NODE_QUERY_EXPRESSION = 123,
  NODE_INSERT_SOURCE = 124,
  NODE_TABLE_REFERENCE = 125,
  NODE_SET_COLUMN = 126,
  NODE_INDEX_COLUMN_DEF = 127,
  NODE_COLUMN_ELEMENT = 128,
  NODE_PRIVILEGE = 129,
  NODE_SELECT_SUBLIST = 130,
  NODE_COLUMN_NAME = 132,
  NODE_SORT_SPECIFICATION = 133,
  NODE_DATA_TYPE = 134,
  NODE_COLUMN_CONSTRAINT = 135,
  NODE_TABLE_CONSTRAINT = 136,
  NODE_COLUMN_SPEC = 137,
  NODE_QUALIFIED_JOIN = 138,
  NODE_PRECISION_SCALE = 139,
  NODE_INTERVAL_QUALIFIER = 140,
  NODE_INTERVAL_FIELD = 141,
  NODE_CAST_EXPRESSION = 142,
  NODE_SCALAR_FUNCTION = 143,
  NODE_SET_FUNCTION = 144,
  NODE_TRIM_EXPRESSION = 145,
  NODE_EXISTS_PREDICATE = 146,
  NODE_LIKE_PREDICATE = 147,
  NODE_NULL_PREDICATE = 148,
  NODE_IN_PREDICATE = 150,
  NODE_QUANTIFIED_PREDICATE = 151,
  NODE_EXPRESSION = 152,
  NODE_LIST = 153,
  NODE_PARAMETER = 155,
  NODE_CASE_EXPRESSION = 157,
  NODE_NULL_IF_EXPRESSION = 158,
  NODE_COALESCE_EXPRESSION = 159,
  NODE_WHEN_CLAUSE = 160,
  NODE_COMMIT = 161,
  NODE_ROLLBACK = 162,
  NODE_VALUE = 154
};

/* 100 NODE_ALTER_TABLE_ADD */
typedef struct node_alter_table_add {
  int32_t kind; /* slot 0 */
  node_header *table_name; /* slot 1: table name */
  struct node_list *columns; /* slot 2: column definitions */
} node_alter_table_add;

/* 101 NODE_ALTER_TABLE_DROP */
typedef struct node_alter_table_drop {
  int32_t kind; /* slot 0 */
  node_header *table_name; /* slot 1: table name */
  node_header *column; /* slot 2: column */
  intptr_t drop_behaviour; /* slot 3: 1 cascade, 2 restrict, other none */
} node_alter_table_drop;

/* 102 NODE_CREATE_INDEX */
typedef struct node_create_index {
  int32_t kind; /* slot 0 */
  intptr_t unique; /* slot 1: unique flag */
  node_header *index_name; /* slot 2: index name */
  node_header *table_name; /* slot 3: table name */
  struct node_list *columns; /* slot 4: NODE_INDEX_COLUMN_DEF elements */
} node_create_index;

/* 103 NODE_CREATE_TABLE */
typedef struct node_create_table {
  int32_t kind; /* slot 0 */
  node_header *table_name; /* slot 1: table name */
  struct node_list *elements; /* slot 2: NODE_COLUMN_ELEMENT elements */
  node_header *as_node; /* slot 3: written after " AS " */
  node_header *on_node; /* slot 4: written after " ON "; wins over as_node */
} node_create_table;

/* 104 NODE_CREATE_VIEW */
typedef struct node_create_view {
  int32_t kind; /* slot 0 */
  node_header *view_name; /* slot 1: view name */
  struct node_list *columns; /* slot 2: column names (optional) */
  node_header *query; /* slot 3: query */
  intptr_t check_option; /* slot 4: check-option flag */
} node_create_view;

/* 105 NODE_DELETE_POS */
typedef struct node_delete_pos {
  int32_t kind; /* slot 0 */
  node_header *table_name; /* slot 1: table name */
  node_header *cursor_name; /* slot 2: cursor name */
} node_delete_pos;

/* 106 NODE_DELETE_SEARCHED */
typedef struct node_delete_searched {
  int32_t kind; /* slot 0 */
  node_header *table_name; /* slot 1: table name */
  node_header *search_condition; /* slot 2: search condition (optional) */
} node_delete_searched;

/* 107 NODE_DROP_INDEX */
typedef struct node_drop_index {
  int32_t kind; /* slot 0 */
  node_header *index_name; /* slot 1: index name */
} node_drop_index;

/* 108 NODE_DROP_TABLE */
typedef struct node_drop_table {
  int32_t kind; /* slot 0 */
  node_header *table_name; /* slot 1: table name */
  intptr_t drop_behaviour; /* slot 2: drop behaviour */
} node_drop_table;

/* 109 NODE_DROP_VIEW */
typedef struct node_drop_view {
  int32_t kind; /* slot 0 */
  node_header *view_name; /* slot 1: view name */
  intptr_t drop_behaviour; /* slot 2: drop behaviour */
} node_drop_view;

/* 110 NODE_GRANT */
typedef struct node_grant {
  int32_t kind; /* slot 0 */
  struct node_list *privileges; /* slot 1: privileges (null: all privileges) */
  node_header *table_name; /* slot 2: table name */
  struct node_list *grantees; /* slot 3: grantees (null: public) */
  intptr_t grant_option; /* slot 4: grant-option flag */
} node_grant;

/* 111 NODE_INSERT */
typedef struct node_insert {
  int32_t kind; /* slot 0 */
  node_header *table_name; /* slot 1: table name */
  node_header *source; /* slot 2: NODE_INSERT_SOURCE */
} node_insert;

/* 112 NODE_REVOKE */
typedef struct node_revoke {
  int32_t kind; /* slot 0 */
  node_header *table_name; /* slot 1: table name */
  struct node_list *grantees; /* slot 2: grantees (null: public) */
  intptr_t drop_behaviour; /* slot 3: drop behaviour */
  struct node_list *privileges; /* slot 4: privileges (null: all privileges) */
} node_revoke;

/* 113 NODE_SELECT_STATEMENT */
typedef struct node_select_statement {
  int32_t kind; /* slot 0 */
  node_header *query; /* slot 1: query expression */
  struct node_list *sort_specifications; /* slot 2: sort specifications (optional) */
} node_select_statement;

/* 114 NODE_SELECT_FOR_UPDATE_STATEMENT */
typedef struct node_select_for_update_statement {
  int32_t kind; /* slot 0 */
  node_header *query; /* slot 1: query expression */
  struct node_list *columns; /* slot 2: columns (optional) */
} node_select_for_update_statement;

/* 115 NODE_SELECT_PROLOG */
typedef struct node_select_prolog {
  int32_t kind; /* slot 0 */
  intptr_t set_quantifier; /* slot 1: 1 ALL, 2 DISTINCT, other none */
  intptr_t reserved2; /* slot 2: not read by the library */
  struct node_list *select_list; /* slot 3: select sublists (null: all columns) */
  struct node_list *table_references; /* slot 4: table references */
  node_header *search_condition; /* slot 5: search condition (optional) */
} node_select_prolog;

/* 116 NODE_UPDATE_POSITIONED */
typedef struct node_update_positioned {
  int32_t kind; /* slot 0 */
  node_header *table_name; /* slot 1: table name */
  struct node_list *set_columns; /* slot 2: NODE_SET_COLUMN elements */
  node_header *cursor_name; /* slot 3: cursor name */
} node_update_positioned;

/* 117 NODE_UPDATE_SEARCHED */
typedef struct node_update_searched {
  int32_t kind; /* slot 0 */
  node_header *table_name; /* slot 1: table name */
  struct node_list *set_columns; /* slot 2: NODE_SET_COLUMN elements */
  node_header *search_condition; /* slot 3: search condition (optional) */
} node_update_searched;

/* 118 NODE_PROCEDURE */
typedef struct node_procedure {
  int32_t kind; /* slot 0 */
  node_header *procedure_name; /* slot 1: procedure name */
  struct node_list *arguments; /* slot 2: arguments (optional) */
  intptr_t no_result; /* slot 3: no-result flag */
} node_procedure;

/* 119 NODE_TABLE_NAME */
typedef struct node_table_name {
  int32_t kind; /* slot 0 */
  node_header *outer_qualifier; /* slot 1: identifier (optional) */
  node_header *schema; /* slot 2: identifier (optional) */
  node_header *catalog; /* slot 3: identifier (optional) */
  node_header *table; /* slot 4: table identifier */
} node_table_name;

/* 120 NODE_COLUMN_DEFINITION */
typedef struct node_column_definition {
  int32_t kind; /* slot 0 */
  node_header *column_name; /* slot 1: column name */
  node_header *data_type; /* slot 2: NODE_DATA_TYPE */
  struct node_list *constraints; /* slot 3: column constraints and specs, no separator (optional) */
} node_column_definition;

/* 121 NODE_IDENTIFIER */
typedef struct node_identifier {
  int32_t kind; /* slot 0 */
  char *text; /* slot 1: zero-terminated text */
  intptr_t quoted; /* slot 2: quoted flag */
} node_identifier;

/* 122 NODE_QUERY_SPECIFICATION */
typedef struct node_query_specification {
  int32_t kind; /* slot 0 */
  node_header *prolog; /* slot 1: NODE_SELECT_PROLOG */
  struct node_list *group_by; /* slot 2: grouping columns (optional) */
  node_header *having; /* slot 3: having condition (optional) */
} node_query_specification;

/* 123 NODE_QUERY_EXPRESSION */
typedef struct node_query_expression {
  int32_t kind; /* slot 0 */
  node_header *left; /* slot 1: left operand */
  node_header *right; /* slot 2: right operand */
  intptr_t all; /* slot 3: ALL flag */
  node_header *term; /* slot 4: single query term; when set, left, right and all are ignored */
} node_query_expression;

/* 124 NODE_INSERT_SOURCE */
typedef struct node_insert_source {
  int32_t kind; /* slot 0 */
  intptr_t default_values; /* slot 1: default-values flag */
  struct node_list *columns; /* slot 2: columns (optional) */
  node_header *query; /* slot 3: query (optional) */
  struct node_list *values; /* slot 4: values */
} node_insert_source;

/* 125 NODE_TABLE_REFERENCE */
typedef struct node_table_reference {
  int32_t kind; /* slot 0 */
  node_header *table_name; /* slot 1: table name */
  node_header *correlation_name; /* slot 2: correlation name (optional) */
  node_header *joined_table; /* slot 3: NODE_QUALIFIED_JOIN */
  node_header *derived_query; /* slot 4: derived-table query */
} node_table_reference;

/* 126 NODE_SET_COLUMN */
typedef struct node_set_column {
  int32_t kind; /* slot 0 */
  node_header *column; /* slot 1: column */
  intptr_t null_flag; /* slot 2: null flag */
  intptr_t default_flag; /* slot 3: default flag */
  node_header *value; /* slot 4: value expression */
  node_header *subquery; /* slot 5: subquery */
} node_set_column;

/* 127 NODE_INDEX_COLUMN_DEF */
typedef struct node_index_column_def {
  int32_t kind; /* slot 0 */
  node_header *column; /* slot 1: column */
  intptr_t ordering; /* slot 2: 2 descending, other ascending */
} node_index_column_def;

/* 128 NODE_COLUMN_ELEMENT */
typedef struct node_column_element {
  int32_t kind; /* slot 0 */
  node_header *element; /* slot 1: element */
  node_header *alternative; /* slot 2: used when element is null */
} node_column_element;

/* 129 NODE_PRIVILEGE */
typedef struct node_privilege {
  int32_t kind; /* slot 0 */
  intptr_t action; /* slot 1: 1 DELETE, 2 INSERT, 3 SELECT, 4 UPDATE, 5 REFERENCES */
  struct node_list *columns; /* slot 2: columns (optional; UPDATE and REFERENCES only) */
} node_privilege;

/* 130 NODE_SELECT_SUBLIST */
typedef struct node_select_sublist {
  int32_t kind; /* slot 0 */
  node_header *expression; /* slot 1: value expression */
  node_header *alias; /* slot 2: alias (optional) */
  node_header *qualifier; /* slot 3: when set: qualifier.* and the other fields are ignored */
} node_select_sublist;

/* 132 NODE_COLUMN_NAME */
typedef struct node_column_name {
  int32_t kind; /* slot 0 */
  node_header *outer_qualifier; /* slot 1: optional */
  node_header *schema; /* slot 2: optional */
  node_header *catalog; /* slot 3: optional */
  node_header *table; /* slot 4: table or correlation name (optional) */
  node_header *column; /* slot 5: column identifier */
  intptr_t reserved6; /* slot 6: not read by the library */
  intptr_t reserved7; /* slot 7: not read by the library */
  intptr_t reserved8; /* slot 8: not read by the library */
  intptr_t reserved9; /* slot 9: not read by the library */
  intptr_t reserved10; /* slot 10: not read by the library */
  intptr_t reserved11; /* slot 11: not read by the library */
  intptr_t reserved12; /* slot 12: not read by the library */
  intptr_t reserved13; /* slot 13: not read by the library */
  intptr_t reserved14; /* slot 14: not read by the library */
  intptr_t outer_join; /* slot 15: outer-join flag */
  intptr_t reserved16; /* slot 16: not read by the library */
  intptr_t reserved17; /* slot 17: not read by the library */
  intptr_t outer_join_kind; /* slot 18: outer-join kind flag */
} node_column_name;

/* 133 NODE_SORT_SPECIFICATION */
typedef struct node_sort_specification {
  int32_t kind; /* slot 0 */
  node_header *sort_key; /* slot 1: sort key */
  intptr_t reserved2; /* slot 2: not read by the library */
  intptr_t ordering; /* slot 3: 2 descending, other ascending */
} node_sort_specification;

/* 134 NODE_DATA_TYPE */
typedef struct node_data_type {
  int32_t kind; /* slot 0 */
  intptr_t sql_type; /* slot 1: ODBC SQL type code */
  intptr_t length; /* slot 2: length or leading precision */
  intptr_t seconds_precision; /* slot 3: fractional seconds precision */
  intptr_t reserved4; /* slot 4: not read by the library */
  node_header *precision_scale; /* slot 5: NODE_PRECISION_SCALE (optional) */
} node_data_type;

/* 135 NODE_COLUMN_CONSTRAINT */
typedef struct node_column_constraint {
  int32_t kind; /* slot 0 */
  intptr_t constraint_type; /* slot 1: 1 unique, 2 primary key, 3 check, 5 not null, 6 references, 7 default */
  node_header *referenced_table; /* slot 2: referenced table */
  struct node_list *referenced_columns; /* slot 3: referenced columns (optional) */
  node_header *check_condition; /* slot 4: check condition */
  node_header *default_value; /* slot 5: default value */
} node_column_constraint;

/* 136 NODE_TABLE_CONSTRAINT */
typedef struct node_table_constraint {
  int32_t kind; /* slot 0 */
  intptr_t constraint_type; /* slot 1: 1 unique, 2 primary key, 3 check, 4 foreign key */
  struct node_list *columns; /* slot 2: columns */
  node_header *check_condition; /* slot 3: check condition */
  node_header *referenced_table; /* slot 4: referenced table */
  struct node_list *referenced_columns; /* slot 5: referenced columns */
  intptr_t delete_action; /* slot 6: 0 no action, 1 cascade, 2 set null, 3 set default */
} node_table_constraint;

/* 137 NODE_COLUMN_SPEC */
typedef struct node_column_spec {
  int32_t kind; /* slot 0 */
  intptr_t spec_code; /* slot 1: 1 null, 2 default */
} node_column_spec;

/* 138 NODE_QUALIFIED_JOIN */
typedef struct node_qualified_join {
  int32_t kind; /* slot 0 */
  node_header *left; /* slot 1: left table reference */
  intptr_t natural; /* slot 2: natural flag (value 1) */
  intptr_t outer_side; /* slot 3: 4 left, 6 right, 8 full */
  intptr_t join_type; /* slot 4: 2 inner, other outer */
  node_header *right; /* slot 5: right table reference */
  node_header *condition; /* slot 6: join condition */
  struct node_list *using_columns; /* slot 7: named columns (USING) */
  node_header *select_node; /* slot 8: node whose field 4 extract_select answers */
} node_qualified_join;

/* 139 NODE_PRECISION_SCALE */
typedef struct node_precision_scale {
  int32_t kind; /* slot 0 */
  intptr_t precision; /* slot 1: precision */
  intptr_t scale; /* slot 2: scale (0: none) */
} node_precision_scale;

/* 140 NODE_INTERVAL_QUALIFIER */
typedef struct node_interval_qualifier {
  int32_t kind; /* slot 0 */
  node_header *start_field; /* slot 1: start field */
  node_header *end_field; /* slot 2: end field */
  node_header *single_field; /* slot 3: single field; when set, start and end are ignored */
} node_interval_qualifier;

/* 141 NODE_INTERVAL_FIELD */
typedef struct node_interval_field {
  int32_t kind; /* slot 0 */
  intptr_t field; /* slot 1: 1 YEAR .. 6 SECOND, 7 SECOND with precision node */
  intptr_t leading_precision; /* slot 2: 0: none */
  node_header *precision_node; /* slot 3: precision node for 7 */
} node_interval_field;

/* 142 NODE_CAST_EXPRESSION */
typedef struct node_cast_expression {
  int32_t kind; /* slot 0 */
  node_header *operand; /* slot 1: operand (null: the null value) */
  node_header *data_type; /* slot 2: target data type */
} node_cast_expression;

/* 143 NODE_SCALAR_FUNCTION */
typedef struct node_scalar_function {
  int32_t kind; /* slot 0 */
  intptr_t function_id; /* slot 1: function id */
  struct node_list *arguments; /* slot 2: arguments (ids 0 and up) */
  node_header *operand1; /* slot 3: operand (negative ids) */
  node_header *operand2; /* slot 4: operand (negative ids) */
  node_header *operand3; /* slot 5: operand (negative ids) */
} node_scalar_function;

/* 144 NODE_SET_FUNCTION */
typedef struct node_set_function {
  int32_t kind; /* slot 0 */
  intptr_t function; /* slot 1: 1 COUNT, 2 MAX, 3 MIN, 4 SUM, 5 AVG, 6 COUNT(*) */
  intptr_t distinct; /* slot 2: distinct flag */
  node_header *distinct_operand; /* slot 3: operand when distinct */
  node_header *operand; /* slot 4: operand when not distinct */
} node_set_function;

/* 145 NODE_TRIM_EXPRESSION */
typedef struct node_trim_expression {
  int32_t kind; /* slot 0 */
  intptr_t trim_spec; /* slot 1: 1 leading, 2 trailing, 3 both, other none */
  node_header *trim_character; /* slot 2: optional */
  node_header *source; /* slot 3: trim source */
} node_trim_expression;

/* 146 NODE_EXISTS_PREDICATE */
typedef struct node_exists_predicate {
  int32_t kind; /* slot 0 */
  node_header *subquery; /* slot 1: subquery */
  intptr_t negated; /* slot 2: negation flag */
} node_exists_predicate;

/* 147 NODE_LIKE_PREDICATE */
typedef struct node_like_predicate {
  int32_t kind; /* slot 0 */
  node_header *match_value; /* slot 1: match value */
  intptr_t negated; /* slot 2: negation flag */
  node_header *pattern; /* slot 3: pattern */
  node_header *escape; /* slot 4: escape (optional) */
} node_like_predicate;

/* 148 NODE_NULL_PREDICATE */
typedef struct node_null_predicate {
  int32_t kind; /* slot 0 */
  node_header *operand; /* slot 1: operand */
  intptr_t negated; /* slot 2: negation flag */
} node_null_predicate;

/* 150 NODE_IN_PREDICATE */
typedef struct node_in_predicate {
  int32_t kind; /* slot 0 */
  node_header *operand; /* slot 1: operand */
  intptr_t negated; /* slot 2: negation flag */
  node_header *subquery; /* slot 3: subquery (optional) */
  intptr_t reserved4; /* slot 4: not read by the library */
  intptr_t reserved5; /* slot 5: not read by the library */
  struct node_list *values; /* slot 6: values (used when subquery is null) */
} node_in_predicate;

/* 151 NODE_QUANTIFIED_PREDICATE */
typedef struct node_quantified_predicate {
  int32_t kind; /* slot 0 */
  node_header *operand; /* slot 1: operand */
  intptr_t op; /* slot 2: operator code */
  intptr_t quantifier; /* slot 3: 1 ALL, 2 ANY, other SOME */
  intptr_t negated; /* slot 4: negation flag */
  node_header *subquery; /* slot 5: subquery */
} node_quantified_predicate;

/* 152 NODE_EXPRESSION */
typedef struct node_expression {
  int32_t kind; /* slot 0 */
  intptr_t expression_class; /* slot 1: 1 NOT, 2 AND, 3 OR, 4 operator */
  intptr_t op; /* slot 2: operator code (class 4) */
  node_header *left; /* slot 3: left operand (optional) */
  node_header *right; /* slot 4: right operand (optional) */
  intptr_t reserved5; /* slot 5: not read by the library */
  intptr_t reserved6; /* slot 6: not read by the library */
  intptr_t reserved7; /* slot 7: not read by the library */
  intptr_t pass_through; /* slot 8: pass-through flag */
} node_expression;

/* 153 NODE_LIST */
typedef struct node_list {
  int32_t kind; /* slot 0 */
  struct List *list; /* slot 1: the list of child nodes (qnsupp/list.h) */
} node_list;

/* 155 NODE_PARAMETER */
typedef struct node_parameter {
  int32_t kind; /* slot 0 */
  intptr_t number; /* slot 1: parameter number */
  intptr_t reserved2; /* slot 2: not read by the library */
  intptr_t reserved3; /* slot 3: not read by the library */
  intptr_t reserved4; /* slot 4: not read by the library */
} node_parameter;

/* 157 NODE_CASE_EXPRESSION */
typedef struct node_case_expression {
  int32_t kind; /* slot 0 */
  node_header *operand; /* slot 1: case operand (optional) */
  struct node_list *when_clauses; /* slot 2: NODE_WHEN_CLAUSE elements, no separator */
  node_header *else_result; /* slot 3: else result (optional) */
} node_case_expression;

/* 158 NODE_NULL_IF_EXPRESSION */
typedef struct node_null_if_expression {
  int32_t kind; /* slot 0 */
  node_header *first; /* slot 1: first operand */
  node_header *second; /* slot 2: second operand */
} node_null_if_expression;

/* 159 NODE_COALESCE_EXPRESSION */
typedef struct node_coalesce_expression {
  int32_t kind; /* slot 0 */
  struct node_list *operands; /* slot 1: operands */
} node_coalesce_expression;

/* 160 NODE_WHEN_CLAUSE */
typedef struct node_when_clause {
  int32_t kind; /* slot 0 */
  node_header *condition; /* slot 1: condition or comparison value */
  node_header *result; /* slot 2: result */
} node_when_clause;

/* 161 NODE_COMMIT */
typedef struct node_commit {
  int32_t kind; /* slot 0 */
} node_commit;

/* 162 NODE_ROLLBACK */
typedef struct node_rollback {
  int32_t kind; /* slot 0 */
} node_rollback;

/* The value node (kind 154): one typed SQL value. */
typedef struct Value {
  int32_t kind;              /* 154 */
  int32_t value_type;        /* VT_* code (qnsupp/common.h) */
  int32_t length;            /* VT_CHAR: bytes of text without the null;
                                VT_BINARY: bytes of data */
  int32_t data_size;         /* VT_BINARY: byte size of the data block */
  int32_t no_share;          /* non-zero: duplicate_value_ex copies */
  int32_t precision;         /* VT_NUMERIC; VT_CURRENT_TIME(STAMP) */
  int32_t scale;             /* VT_NUMERIC */
  int32_t leading_precision; /* intervals */
  int32_t seconds_precision; /* intervals */
  int32_t null_indicator;    /* 0 not null; SQL_NULL_DATA (-1) null */
  struct long_buffer *long_buffer; /* VT_LONG_CHAR, VT_LONG_BINARY */
  int32_t share_count;       /* extra holders: 0 when it has one */
  mem_handle *memory;        /* the handle the node was allocated from */
  int32_t reserved[4];       /* not read or set by the library */
  int32_t inline_data;       /* 1: string_value points into the node */
  union {
    int32_t int_value;       /* VT_INTEGER, VT_BIT, truth values */
    double double_value;     /* VT_DOUBLE */
    char *string_value;      /* VT_CHAR text, VT_BINARY bytes */
    int64_t bigint_value;    /* VT_BIGINT */
    SQL_DATE_STRUCT date_value;
    SQL_TIME_STRUCT time_value;
    SQL_TIMESTAMP_STRUCT timestamp_value;
    SQL_NUMERIC_STRUCT numeric_value;
    SQL_INTERVAL_STRUCT interval_value; /* both interval types */
    unsigned char bytes[32]; /* the payload's room */
  } data;
} Value;

/* Size of the inline text area of a NewValue node for lengths 1 to 127. */
#define QN_VALUE_INLINE_AREA 128

/* Makes a node of size bytes, all zero, with kind set; for kind 154 the
 * value node's memory field is set to memory too.
 * size: in bytes; at least 4, and at least sizeof(Value) for kind 154 (a
 * smaller size gives null). kind: also the free-cache type (0..999; others
 * are never cached). memory: required.
 * Returns the node, or null when memory is exhausted. */
QN_API void *newNode(size_t size, int32_t kind, mem_handle *memory);

/* Makes a value node for a text of length bytes (the caller asks for n + 1
 * to hold n characters and the null):
 *   0:          a plain value node (cache type 154);
 *   1 .. 127:   a value node with a 128-byte text area behind it (cache
 *               type 166);
 *   128 and up: an uncached block of sizeof(Value) + length bytes.
 * Sets kind 154, share_count 0 and memory, and for lengths above 0
 * string_value (pointing at the area behind the node) and inline_data 1.
 * Nothing else is set: a recycled node keeps its previous contents.
 * Returns the node, or null when memory is exhausted or length is
 * negative. */
QN_API Value *NewValue(mem_handle *memory, int32_t length);

/* A word of a statement node: for a NODE_QUALIFIED_JOIN (138), field 4 of
 * the node in its field 8 (null when that field is null); for any other
 * kind, the node's own field 4. node: in, null gives null. Allocates and
 * changes nothing. */
QN_API void *extract_select(const void *node);

/* Layout checks: every named struct follows the slot rule. */
#ifdef __cplusplus
#define QN_NODE_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QN_NODE_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#define QN_NODE_SLOT(type, member, n) \
  QN_NODE_ASSERT(offsetof(type, member) == offsetof(node_slots, slot[n]), #type "." #member)
#define QN_NODE_SIZE(type, n) QN_NODE_ASSERT(sizeof(type) == (n) * sizeof(node_slot), #type " size")
QN_NODE_ASSERT(sizeof(node_slot) == sizeof(void *), "slot is pointer-sized");
QN_NODE_ASSERT(offsetof(node_header, kind) == offsetof(node_slots, slot[0].kind), "kind in slot 0");
QN_NODE_SLOT(node_alter_table_add, table_name, 1);
QN_NODE_SLOT(node_alter_table_add, columns, 2);
QN_NODE_SIZE(node_alter_table_add, 3);
QN_NODE_SLOT(node_alter_table_drop, table_name, 1);
QN_NODE_SLOT(node_alter_table_drop, column, 2);
QN_NODE_SLOT(node_alter_table_drop, drop_behaviour, 3);
QN_NODE_SIZE(node_alter_table_drop, 4);
QN_NODE_SLOT(node_create_index, unique, 1);
QN_NODE_SLOT(node_create_index, index_name, 2);
QN_NODE_SLOT(node_create_index, table_name, 3);
QN_NODE_SLOT(node_create_index, columns, 4);
QN_NODE_SIZE(node_create_index, 5);
QN_NODE_SLOT(node_create_table, table_name, 1);
QN_NODE_SLOT(node_create_table, elements, 2);
QN_NODE_SLOT(node_create_table, as_node, 3);
QN_NODE_SLOT(node_create_table, on_node, 4);
QN_NODE_SIZE(node_create_table, 5);
QN_NODE_SLOT(node_create_view, view_name, 1);
QN_NODE_SLOT(node_create_view, columns, 2);
QN_NODE_SLOT(node_create_view, query, 3);
QN_NODE_SLOT(node_create_view, check_option, 4);
QN_NODE_SIZE(node_create_view, 5);
QN_NODE_SLOT(node_delete_pos, table_name, 1);
QN_NODE_SLOT(node_delete_pos, cursor_name, 2);
QN_NODE_SIZE(node_delete_pos, 3);
QN_NODE_SLOT(node_delete_searched, table_name, 1);
QN_NODE_SLOT(node_delete_searched, search_condition, 2);
QN_NODE_SIZE(node_delete_searched, 3);
QN_NODE_SLOT(node_drop_index, index_name, 1);
QN_NODE_SIZE(node_drop_index, 2);
QN_NODE_SLOT(node_drop_table, table_name, 1);
QN_NODE_SLOT(node_drop_table, drop_behaviour, 2);
QN_NODE_SIZE(node_drop_table, 3);
QN_NODE_SLOT(node_drop_view, view_name, 1);
QN_NODE_SLOT(node_drop_view, drop_behaviour, 2);
QN_NODE_SIZE(node_drop_view, 3);
QN_NODE_SLOT(node_grant, privileges, 1);
QN_NODE_SLOT(node_grant, table_name, 2);
QN_NODE_SLOT(node_grant, grantees, 3);
QN_NODE_SLOT(node_grant, grant_option, 4);
QN_NODE_SIZE(node_grant, 5);
QN_NODE_SLOT(node_insert, table_name, 1);
QN_NODE_SLOT(node_insert, source, 2);
QN_NODE_SIZE(node_insert, 3);
QN_NODE_SLOT(node_revoke, table_name, 1);
QN_NODE_SLOT(node_revoke, grantees, 2);
QN_NODE_SLOT(node_revoke, drop_behaviour, 3);
QN_NODE_SLOT(node_revoke, privileges, 4);
QN_NODE_SIZE(node_revoke, 5);
QN_NODE_SLOT(node_select_statement, query, 1);
QN_NODE_SLOT(node_select_statement, sort_specifications, 2);
QN_NODE_SIZE(node_select_statement, 3);
QN_NODE_SLOT(node_select_for_update_statement, query, 1);
QN_NODE_SLOT(node_select_for_update_statement, columns, 2);
QN_NODE_SIZE(node_select_for_update_statement, 3);
QN_NODE_SLOT(node_select_prolog, set_quantifier, 1);
QN_NODE_SLOT(node_select_prolog, reserved2, 2);
QN_NODE_SLOT(node_select_prolog, select_list, 3);
QN_NODE_SLOT(node_select_prolog, table_references, 4);
QN_NODE_SLOT(node_select_prolog, search_condition, 5);
QN_NODE_SIZE(node_select_prolog, 6);
QN_NODE_SLOT(node_update_positioned, table_name, 1);
QN_NODE_SLOT(node_update_positioned, set_columns, 2);
QN_NODE_SLOT(node_update_positioned, cursor_name, 3);
QN_NODE_SIZE(node_update_positioned, 4);
QN_NODE_SLOT(node_update_searched, table_name, 1);
QN_NODE_SLOT(node_update_searched, set_columns, 2);
QN_NODE_SLOT(node_update_searched, search_condition, 3);
QN_NODE_SIZE(node_update_searched, 4);
QN_NODE_SLOT(node_procedure, procedure_name, 1);
QN_NODE_SLOT(node_procedure, arguments, 2);
QN_NODE_SLOT(node_procedure, no_result, 3);
QN_NODE_SIZE(node_procedure, 4);
QN_NODE_SLOT(node_table_name, outer_qualifier, 1);
QN_NODE_SLOT(node_table_name, schema, 2);
QN_NODE_SLOT(node_table_name, catalog, 3);
QN_NODE_SLOT(node_table_name, table, 4);
QN_NODE_SIZE(node_table_name, 5);
QN_NODE_SLOT(node_column_definition, column_name, 1);
QN_NODE_SLOT(node_column_definition, data_type, 2);
QN_NODE_SLOT(node_column_definition, constraints, 3);
QN_NODE_SIZE(node_column_definition, 4);
QN_NODE_SLOT(node_identifier, text, 1);
QN_NODE_SLOT(node_identifier, quoted, 2);
QN_NODE_SIZE(node_identifier, 3);
QN_NODE_SLOT(node_query_specification, prolog, 1);
QN_NODE_SLOT(node_query_specification, group_by, 2);
QN_NODE_SLOT(node_query_specification, having, 3);
QN_NODE_SIZE(node_query_specification, 4);
QN_NODE_SLOT(node_query_expression, left, 1);
QN_NODE_SLOT(node_query_expression, right, 2);
QN_NODE_SLOT(node_query_expression, all, 3);
QN_NODE_SLOT(node_query_expression, term, 4);
QN_NODE_SIZE(node_query_expression, 5);
QN_NODE_SLOT(node_insert_source, default_values, 1);
QN_NODE_SLOT(node_insert_source, columns, 2);
QN_NODE_SLOT(node_insert_source, query, 3);
QN_NODE_SLOT(node_insert_source, values, 4);
QN_NODE_SIZE(node_insert_source, 5);
QN_NODE_SLOT(node_table_reference, table_name, 1);
QN_NODE_SLOT(node_table_reference, correlation_name, 2);
QN_NODE_SLOT(node_table_reference, joined_table, 3);
QN_NODE_SLOT(node_table_reference, derived_query, 4);
QN_NODE_SIZE(node_table_reference, 5);
QN_NODE_SLOT(node_set_column, column, 1);
QN_NODE_SLOT(node_set_column, null_flag, 2);
QN_NODE_SLOT(node_set_column, default_flag, 3);
QN_NODE_SLOT(node_set_column, value, 4);
QN_NODE_SLOT(node_set_column, subquery, 5);
QN_NODE_SIZE(node_set_column, 6);
QN_NODE_SLOT(node_index_column_def, column, 1);
QN_NODE_SLOT(node_index_column_def, ordering, 2);
QN_NODE_SIZE(node_index_column_def, 3);
QN_NODE_SLOT(node_column_element, element, 1);
QN_NODE_SLOT(node_column_element, alternative, 2);
QN_NODE_SIZE(node_column_element, 3);
QN_NODE_SLOT(node_privilege, action, 1);
QN_NODE_SLOT(node_privilege, columns, 2);
QN_NODE_SIZE(node_privilege, 3);
QN_NODE_SLOT(node_select_sublist, expression, 1);
QN_NODE_SLOT(node_select_sublist, alias, 2);
QN_NODE_SLOT(node_select_sublist, qualifier, 3);
QN_NODE_SIZE(node_select_sublist, 4);
QN_NODE_SLOT(node_column_name, outer_qualifier, 1);
QN_NODE_SLOT(node_column_name, schema, 2);
QN_NODE_SLOT(node_column_name, catalog, 3);
QN_NODE_SLOT(node_column_name, table, 4);
QN_NODE_SLOT(node_column_name, column, 5);
QN_NODE_SLOT(node_column_name, reserved6, 6);
QN_NODE_SLOT(node_column_name, reserved7, 7);
QN_NODE_SLOT(node_column_name, reserved8, 8);
QN_NODE_SLOT(node_column_name, reserved9, 9);
QN_NODE_SLOT(node_column_name, reserved10, 10);
QN_NODE_SLOT(node_column_name, reserved11, 11);
QN_NODE_SLOT(node_column_name, reserved12, 12);
QN_NODE_SLOT(node_column_name, reserved13, 13);
QN_NODE_SLOT(node_column_name, reserved14, 14);
QN_NODE_SLOT(node_column_name, outer_join, 15);
QN_NODE_SLOT(node_column_name, reserved16, 16);
QN_NODE_SLOT(node_column_name, reserved17, 17);
QN_NODE_SLOT(node_column_name, outer_join_kind, 18);
QN_NODE_SIZE(node_column_name, 19);
QN_NODE_SLOT(node_sort_specification, sort_key, 1);
QN_NODE_SLOT(node_sort_specification, reserved2, 2);
QN_NODE_SLOT(node_sort_specification, ordering, 3);
QN_NODE_SIZE(node_sort_specification, 4);
QN_NODE_SLOT(node_data_type, sql_type, 1);
QN_NODE_SLOT(node_data_type, length, 2);
QN_NODE_SLOT(node_data_type, seconds_precision, 3);
QN_NODE_SLOT(node_data_type, reserved4, 4);
QN_NODE_SLOT(node_data_type, precision_scale, 5);
QN_NODE_SIZE(node_data_type, 6);
QN_NODE_SLOT(node_column_constraint, constraint_type, 1);
QN_NODE_SLOT(node_column_constraint, referenced_table, 2);
QN_NODE_SLOT(node_column_constraint, referenced_columns, 3);
QN_NODE_SLOT(node_column_constraint, check_condition, 4);
QN_NODE_SLOT(node_column_constraint, default_value, 5);
QN_NODE_SIZE(node_column_constraint, 6);
QN_NODE_SLOT(node_table_constraint, constraint_type, 1);
QN_NODE_SLOT(node_table_constraint, columns, 2);
QN_NODE_SLOT(node_table_constraint, check_condition, 3);
QN_NODE_SLOT(node_table_constraint, referenced_table, 4);
QN_NODE_SLOT(node_table_constraint, referenced_columns, 5);
QN_NODE_SLOT(node_table_constraint, delete_action, 6);
QN_NODE_SIZE(node_table_constraint, 7);
QN_NODE_SLOT(node_column_spec, spec_code, 1);
QN_NODE_SIZE(node_column_spec, 2);
QN_NODE_SLOT(node_qualified_join, left, 1);
QN_NODE_SLOT(node_qualified_join, natural, 2);
QN_NODE_SLOT(node_qualified_join, outer_side, 3);
QN_NODE_SLOT(node_qualified_join, join_type, 4);
QN_NODE_SLOT(node_qualified_join, right, 5);
QN_NODE_SLOT(node_qualified_join, condition, 6);
QN_NODE_SLOT(node_qualified_join, using_columns, 7);
QN_NODE_SLOT(node_qualified_join, select_node, 8);
QN_NODE_SIZE(node_qualified_join, 9);
QN_NODE_SLOT(node_precision_scale, precision, 1);
QN_NODE_SLOT(node_precision_scale, scale, 2);
QN_NODE_SIZE(node_precision_scale, 3);
QN_NODE_SLOT(node_interval_qualifier, start_field, 1);
QN_NODE_SLOT(node_interval_qualifier, end_field, 2);
QN_NODE_SLOT(node_interval_qualifier, single_field, 3);
QN_NODE_SIZE(node_interval_qualifier, 4);
QN_NODE_SLOT(node_interval_field, field, 1);
QN_NODE_SLOT(node_interval_field, leading_precision, 2);
QN_NODE_SLOT(node_interval_field, precision_node, 3);
QN_NODE_SIZE(node_interval_field, 4);
QN_NODE_SLOT(node_cast_expression, operand, 1);
QN_NODE_SLOT(node_cast_expression, data_type, 2);
QN_NODE_SIZE(node_cast_expression, 3);
QN_NODE_SLOT(node_scalar_function, function_id, 1);
QN_NODE_SLOT(node_scalar_function, arguments, 2);
QN_NODE_SLOT(node_scalar_function, operand1, 3);
QN_NODE_SLOT(node_scalar_function, operand2, 4);
QN_NODE_SLOT(node_scalar_function, operand3, 5);
QN_NODE_SIZE(node_scalar_function, 6);
QN_NODE_SLOT(node_set_function, function, 1);
QN_NODE_SLOT(node_set_function, distinct, 2);
QN_NODE_SLOT(node_set_function, distinct_operand, 3);
QN_NODE_SLOT(node_set_function, operand, 4);
QN_NODE_SIZE(node_set_function, 5);
QN_NODE_SLOT(node_trim_expression, trim_spec, 1);
QN_NODE_SLOT(node_trim_expression, trim_character, 2);
QN_NODE_SLOT(node_trim_expression, source, 3);
QN_NODE_SIZE(node_trim_expression, 4);
QN_NODE_SLOT(node_exists_predicate, subquery, 1);
QN_NODE_SLOT(node_exists_predicate, negated, 2);
QN_NODE_SIZE(node_exists_predicate, 3);
QN_NODE_SLOT(node_like_predicate, match_value, 1);
QN_NODE_SLOT(node_like_predicate, negated, 2);
QN_NODE_SLOT(node_like_predicate, pattern, 3);
QN_NODE_SLOT(node_like_predicate, escape, 4);
QN_NODE_SIZE(node_like_predicate, 5);
QN_NODE_SLOT(node_null_predicate, operand, 1);
QN_NODE_SLOT(node_null_predicate, negated, 2);
QN_NODE_SIZE(node_null_predicate, 3);
QN_NODE_SLOT(node_in_predicate, operand, 1);
QN_NODE_SLOT(node_in_predicate, negated, 2);
QN_NODE_SLOT(node_in_predicate, subquery, 3);
QN_NODE_SLOT(node_in_predicate, reserved4, 4);
QN_NODE_SLOT(node_in_predicate, reserved5, 5);
QN_NODE_SLOT(node_in_predicate, values, 6);
QN_NODE_SIZE(node_in_predicate, 7);
QN_NODE_SLOT(node_quantified_predicate, operand, 1);
QN_NODE_SLOT(node_quantified_predicate, op, 2);
QN_NODE_SLOT(node_quantified_predicate, quantifier, 3);
QN_NODE_SLOT(node_quantified_predicate, negated, 4);
QN_NODE_SLOT(node_quantified_predicate, subquery, 5);
QN_NODE_SIZE(node_quantified_predicate, 6);
QN_NODE_SLOT(node_expression, expression_class, 1);
QN_NODE_SLOT(node_expression, op, 2);
QN_NODE_SLOT(node_expression, left, 3);
QN_NODE_SLOT(node_expression, right, 4);
QN_NODE_SLOT(node_expression, reserved5, 5);
QN_NODE_SLOT(node_expression, reserved6, 6);
QN_NODE_SLOT(node_expression, reserved7, 7);
QN_NODE_SLOT(node_expression, pass_through, 8);
QN_NODE_SIZE(node_expression, 9);
QN_NODE_SLOT(node_list, list, 1);
QN_NODE_SIZE(node_list, 2);
QN_NODE_SLOT(node_parameter, number, 1);
QN_NODE_SLOT(node_parameter, reserved2, 2);
QN_NODE_SLOT(node_parameter, reserved3, 3);
QN_NODE_SLOT(node_parameter, reserved4, 4);
QN_NODE_SIZE(node_parameter, 5);
QN_NODE_SLOT(node_case_expression, operand, 1);
QN_NODE_SLOT(node_case_expression, when_clauses, 2);
QN_NODE_SLOT(node_case_expression, else_result, 3);
QN_NODE_SIZE(node_case_expression, 4);
QN_NODE_SLOT(node_null_if_expression, first, 1);
QN_NODE_SLOT(node_null_if_expression, second, 2);
QN_NODE_SIZE(node_null_if_expression, 3);
QN_NODE_SLOT(node_coalesce_expression, operands, 1);
QN_NODE_SIZE(node_coalesce_expression, 2);
QN_NODE_SLOT(node_when_clause, condition, 1);
QN_NODE_SLOT(node_when_clause, result, 2);
QN_NODE_SIZE(node_when_clause, 3);
#undef QN_NODE_SLOT
#undef QN_NODE_SIZE
#undef QN_NODE_ASSERT

QN_END_DECLS

#endif /* QNSUPP_NODES_H */
