/**
 * \defgroup qnsupp_nodes qnsupp/nodes.h - parse-tree nodes and the value node.
 *
 * \details Sources: src/values/nodes.cpp.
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
 * node_slots is the generic view (slot[n].ptr, slot[n].code, slot[0].kind).
 * The kinds, their structs and the static assertions that every struct
 * agrees with the slot view all come from one table, QN_NODE_CATALOGUE,
 * with one field list per kind (QN_NODE_FIELDS_\<name\>).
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
 * @{
 */
#ifndef QNSUPP_NODES_H
#define QNSUPP_NODES_H

#include "qnsupp/common.h"
#include "qnsupp/memory.h"

QN_BEGIN_DECLS

struct List;        /**< qnsupp/list.h */
struct long_buffer; /**< qnsupp/longdata.h */

/**
 * The header shared by every node.
 */
typedef struct node_header {
  int32_t kind;
} node_header;

/**
 * One pointer-sized slot of a parse-tree node.
 */
typedef union node_slot {
  void *ptr;
  intptr_t code;
  int32_t kind; /**< slot 0 only */
} node_slot;

/**
 * Most slots any catalogued kind has (NODE_COLUMN_NAME: slots 0 to 18).
 */
#define NODE_MAX_SLOTS 19

/**
 * Generic view of a parse-tree node: slot[n] is field n. A node has only as
 * many slots as its kind's struct.
 */
typedef struct node_slots {
  node_slot slot[NODE_MAX_SLOTS];
} node_slots;

/**
 * Kinds the library uses beyond the catalogue, as free-cache types.
 */
enum {
  NODE_VALUE_INLINE_CACHE = 166, /**< value nodes with a 128-byte text area */
  NODE_ERROR_HEADER = 300,       /**< error headers (qnsupp/diag.h) */
  NODE_DIAG_RECORD = 301         /**< diagnostic records (qnsupp/diag.h) */
};

/**
 * The catalogue of parse-tree kinds, one line per kind:
 *   X(NAME, code, name, slots)
 * gives the kind NODE_NAME = code and the struct node_name of that many
 * slots (slot 0, the kind, counted). The struct's members after the kind
 * come from QN_NODE_FIELDS_name(F, S), one F(S, type, member, slot)
 * per slot in slot order; the header builds the structs and checks every
 * member's slot and every struct's size from these two tables, so a new kind
 * is one catalogue line and its field list.
 */
#define QN_NODE_CATALOGUE(X)                                          \
  X(ALTER_TABLE_ADD, 100, alter_table_add, 3)                         \
  X(ALTER_TABLE_DROP, 101, alter_table_drop, 4)                       \
  X(CREATE_INDEX, 102, create_index, 5)                               \
  X(CREATE_TABLE, 103, create_table, 5)                               \
  X(CREATE_VIEW, 104, create_view, 5)                                 \
  X(DELETE_POS, 105, delete_pos, 3)                                   \
  X(DELETE_SEARCHED, 106, delete_searched, 3)                         \
  X(DROP_INDEX, 107, drop_index, 2)                                   \
  X(DROP_TABLE, 108, drop_table, 3)                                   \
  X(DROP_VIEW, 109, drop_view, 3)                                     \
  X(GRANT, 110, grant, 5)                                             \
  X(INSERT, 111, insert, 3)                                           \
  X(REVOKE, 112, revoke, 5)                                           \
  X(SELECT_STATEMENT, 113, select_statement, 3)                       \
  X(SELECT_FOR_UPDATE_STATEMENT, 114, select_for_update_statement, 3) \
  X(SELECT_PROLOG, 115, select_prolog, 6)                             \
  X(UPDATE_POSITIONED, 116, update_positioned, 4)                     \
  X(UPDATE_SEARCHED, 117, update_searched, 4)                         \
  X(PROCEDURE, 118, procedure, 4)                                     \
  X(TABLE_NAME, 119, table_name, 5)                                   \
  X(COLUMN_DEFINITION, 120, column_definition, 4)                     \
  X(IDENTIFIER, 121, identifier, 3)                                   \
  X(QUERY_SPECIFICATION, 122, query_specification, 4)                 \
  X(QUERY_EXPRESSION, 123, query_expression, 5)                       \
  X(INSERT_SOURCE, 124, insert_source, 5)                             \
  X(TABLE_REFERENCE, 125, table_reference, 5)                         \
  X(SET_COLUMN, 126, set_column, 6)                                   \
  X(INDEX_COLUMN_DEF, 127, index_column_def, 3)                       \
  X(COLUMN_ELEMENT, 128, column_element, 3)                           \
  X(PRIVILEGE, 129, privilege, 3)                                     \
  X(SELECT_SUBLIST, 130, select_sublist, 4)                           \
  X(COLUMN_NAME, 132, column_name, 19)                                \
  X(SORT_SPECIFICATION, 133, sort_specification, 4)                   \
  X(DATA_TYPE, 134, data_type, 6)                                     \
  X(COLUMN_CONSTRAINT, 135, column_constraint, 6)                     \
  X(TABLE_CONSTRAINT, 136, table_constraint, 7)                       \
  X(COLUMN_SPEC, 137, column_spec, 2)                                 \
  X(QUALIFIED_JOIN, 138, qualified_join, 9)                           \
  X(PRECISION_SCALE, 139, precision_scale, 3)                         \
  X(INTERVAL_QUALIFIER, 140, interval_qualifier, 4)                   \
  X(INTERVAL_FIELD, 141, interval_field, 4)                           \
  X(CAST_EXPRESSION, 142, cast_expression, 3)                         \
  X(SCALAR_FUNCTION, 143, scalar_function, 6)                         \
  X(SET_FUNCTION, 144, set_function, 5)                               \
  X(TRIM_EXPRESSION, 145, trim_expression, 4)                         \
  X(EXISTS_PREDICATE, 146, exists_predicate, 3)                       \
  X(LIKE_PREDICATE, 147, like_predicate, 5)                           \
  X(NULL_PREDICATE, 148, null_predicate, 3)                           \
  X(IN_PREDICATE, 150, in_predicate, 7)                               \
  X(QUANTIFIED_PREDICATE, 151, quantified_predicate, 6)               \
  X(EXPRESSION, 152, expression, 9)                                   \
  X(LIST, 153, list, 2)                                               \
  X(PARAMETER, 155, parameter, 5)                                     \
  X(CASE_EXPRESSION, 157, case_expression, 4)                         \
  X(NULL_IF_EXPRESSION, 158, null_if_expression, 3)                   \
  X(COALESCE_EXPRESSION, 159, coalesce_expression, 2)                 \
  X(WHEN_CLAUSE, 160, when_clause, 3)                                 \
  X(COMMIT, 161, commit, 1)                                           \
  X(ROLLBACK, 162, rollback, 1)

/**
 * Node kinds.
 */
#define QN_NODE_KIND_CODE(NAME, code, name, slots) NODE_##NAME = code,
enum { QN_NODE_CATALOGUE(QN_NODE_KIND_CODE) NODE_VALUE = 154 };
#undef QN_NODE_KIND_CODE

/* Codes carried by node fields. Each enum names the values a printer or
 * literal construction tests in one field; the comment names the kind and
 * field. Where every value not named has one meaning (no drop behaviour, no
 * set quantifier, no trim side, an outer join, SOME), that meaning
 * is named too, as 0: what a zeroed node from newNode holds. */

/**
 * Drop behaviour: NODE_ALTER_TABLE_DROP field 3, NODE_DROP_TABLE and
 * NODE_DROP_VIEW field 2, NODE_REVOKE field 3.
 */
enum { QN_DROP_NONE = 0, QN_DROP_CASCADE = 1, QN_DROP_RESTRICT = 2 };

/**
 * Set quantifier of a select list: NODE_SELECT_PROLOG field 1.
 */
enum { QN_SETQ_NONE = 0, QN_SETQ_ALL = 1, QN_SETQ_DISTINCT = 2 };

/**
 * Ordering: NODE_INDEX_COLUMN_DEF field 2, NODE_SORT_SPECIFICATION field 3;
 * any value but QN_ORDER_DESC is ascending.
 */
enum { QN_ORDER_ASC = 1, QN_ORDER_DESC = 2 };

/**
 * Privilege actions: NODE_PRIVILEGE field 1.
 */
enum {
  QN_PRIV_DELETE = 1,
  QN_PRIV_INSERT = 2,
  QN_PRIV_SELECT = 3,
  QN_PRIV_UPDATE = 4,    /**< may carry a column list */
  QN_PRIV_REFERENCES = 5 /**< may carry a column list */
};

/**
 * Column constraint types: NODE_COLUMN_CONSTRAINT field 1 (4 and any
 * value not named here print nothing).
 */
enum {
  QN_COLCON_UNIQUE = 1,
  QN_COLCON_PRIMARY_KEY = 2,
  QN_COLCON_CHECK = 3, /**< field 4 the condition */
  QN_COLCON_NOT_NULL = 5,
  QN_COLCON_REFERENCES = 6, /**< field 2 the table, field 3 its columns */
  QN_COLCON_DEFAULT = 7     /**< field 5 the default value */
};

/**
 * Table constraint types: NODE_TABLE_CONSTRAINT field 1.
 */
enum {
  QN_TABCON_UNIQUE = 1,
  QN_TABCON_PRIMARY_KEY = 2,
  QN_TABCON_CHECK = 3,
  QN_TABCON_FOREIGN_KEY = 4
};

/**
 * Delete actions of a foreign key: NODE_TABLE_CONSTRAINT field 6 (any
 * other value writes no ON DELETE clause).
 */
enum {
  QN_ON_DELETE_NO_ACTION = 0,
  QN_ON_DELETE_CASCADE = 1,
  QN_ON_DELETE_SET_NULL = 2,
  QN_ON_DELETE_SET_DEFAULT = 3
};

/**
 * Column specifications: NODE_COLUMN_SPEC field 1.
 */
enum { QN_COLSPEC_NULL = 1, QN_COLSPEC_DEFAULT = 2 };

/**
 * Qualified joins: NODE_QUALIFIED_JOIN field 2 (natural: exactly this
 * value), field 3 (outer-join side) and field 4 (join type; any value but
 * QN_JOIN_INNER is an outer join).
 */
enum { QN_JOIN_NATURAL = 1 };
enum { QN_JOIN_LEFT = 4, QN_JOIN_RIGHT = 6, QN_JOIN_FULL = 8 };
enum { QN_JOIN_OUTER = 0, QN_JOIN_INNER = 2 };

/**
 * Datetime fields of an interval qualifier: NODE_INTERVAL_FIELD field 1.
 * Fields 1 to 6 carry a precision in field 2 (0: none); QN_IVF_SECOND_PREC
 * carries an optional NODE_PRECISION_SCALE in field 3 instead. Literal
 * construction (qnsupp/literal.h) takes QN_IVF_SECOND only as an end field,
 * its field 2 then being the fractional seconds precision, and
 * QN_IVF_SECOND_PREC only as a single field.
 */
enum {
  QN_IVF_YEAR = 1,
  QN_IVF_MONTH = 2,
  QN_IVF_DAY = 3,
  QN_IVF_HOUR = 4,
  QN_IVF_MINUTE = 5,
  QN_IVF_SECOND = 6,
  QN_IVF_SECOND_PREC = 7
};

/**
 * Set functions: NODE_SET_FUNCTION field 1.
 */
enum {
  QN_SETFN_COUNT = 1,
  QN_SETFN_MAX = 2,
  QN_SETFN_MIN = 3,
  QN_SETFN_SUM = 4,
  QN_SETFN_AVG = 5,
  QN_SETFN_COUNT_STAR = 6
};

/**
 * Trim specifications: NODE_TRIM_EXPRESSION field 1.
 */
enum { QN_TRIM_NONE = 0, QN_TRIM_LEADING = 1, QN_TRIM_TRAILING = 2, QN_TRIM_BOTH = 3 };

/**
 * Quantifiers: NODE_QUANTIFIED_PREDICATE field 3 (any value but ALL and ANY
 * is SOME).
 */
enum { QN_QUANT_SOME = 0, QN_QUANT_ALL = 1, QN_QUANT_ANY = 2 };

/**
 * Expression classes: NODE_EXPRESSION field 1. An operator expression takes
 * its operator code (QN_OP_*, qnsupp/common.h) from field 2.
 */
enum { QN_EXPR_NOT = 1, QN_EXPR_AND = 2, QN_EXPR_OR = 3, QN_EXPR_OPERATOR = 4 };

/* The members of each kind, slot by slot. */
/**
 * 100 NODE_ALTER_TABLE_ADD
 */
#define QN_NODE_FIELDS_alter_table_add(F, S)            \
  F(S, node_header *, table_name, 1)   /**< table name */ \
  F(S, struct node_list *, columns, 2) /**< column definitions */

/**
 * 101 NODE_ALTER_TABLE_DROP
 */
#define QN_NODE_FIELDS_alter_table_drop(F, S)         \
  F(S, node_header *, table_name, 1) /**< table name */ \
  F(S, node_header *, column, 2)     /**< column */     \
  F(S, intptr_t, drop_behaviour, 3)  /**< QN_DROP_* */

/**
 * 102 NODE_CREATE_INDEX
 */
#define QN_NODE_FIELDS_create_index(F, S)                \
  F(S, intptr_t, unique, 1)            /**< unique flag */ \
  F(S, node_header *, index_name, 2)   /**< index name */  \
  F(S, node_header *, table_name, 3)   /**< table name */  \
  F(S, struct node_list *, columns, 4) /**< NODE_INDEX_COLUMN_DEF elements */

/**
 * 103 NODE_CREATE_TABLE
 */
#define QN_NODE_FIELDS_create_table(F, S)                                  \
  F(S, node_header *, table_name, 1)    /**< table name */                   \
  F(S, struct node_list *, elements, 2) /**< NODE_COLUMN_ELEMENT elements */ \
  F(S, node_header *, as_node, 3)       /**< written after " AS " */         \
  F(S, node_header *, on_node, 4)       /**< written after " ON "; wins over as_node */

/**
 * 104 NODE_CREATE_VIEW
 */
#define QN_NODE_FIELDS_create_view(F, S)                             \
  F(S, node_header *, view_name, 1)    /**< view name */               \
  F(S, struct node_list *, columns, 2) /**< column names (optional) */ \
  F(S, node_header *, query, 3)        /**< query */                   \
  F(S, intptr_t, check_option, 4)      /**< check-option flag */

/**
 * 105 NODE_DELETE_POS
 */
#define QN_NODE_FIELDS_delete_pos(F, S)                \
  F(S, node_header *, table_name, 1)  /**< table name */ \
  F(S, node_header *, cursor_name, 2) /**< cursor name */

/**
 * 106 NODE_DELETE_SEARCHED
 */
#define QN_NODE_FIELDS_delete_searched(F, S)                \
  F(S, node_header *, table_name, 1)       /**< table name */ \
  F(S, node_header *, search_condition, 2) /**< search condition (optional) */

/**
 * 107 NODE_DROP_INDEX
 */
#define QN_NODE_FIELDS_drop_index(F, S) F(S, node_header *, index_name, 1) /**< index name */

/**
 * 108 NODE_DROP_TABLE
 */
#define QN_NODE_FIELDS_drop_table(F, S)               \
  F(S, node_header *, table_name, 1) /**< table name */ \
  F(S, intptr_t, drop_behaviour, 2)  /**< QN_DROP_* */

/**
 * 109 NODE_DROP_VIEW
 */
#define QN_NODE_FIELDS_drop_view(F, S)              \
  F(S, node_header *, view_name, 1) /**< view name */ \
  F(S, intptr_t, drop_behaviour, 2) /**< QN_DROP_* */

/**
 * 110 NODE_GRANT
 */
#define QN_NODE_FIELDS_grant(F, S)                                                \
  F(S, struct node_list *, privileges, 1) /**< privileges (null: all privileges) */ \
  F(S, node_header *, table_name, 2)      /**< table name */                        \
  F(S, struct node_list *, grantees, 3)   /**< grantees (null: public) */           \
  F(S, intptr_t, grant_option, 4)         /**< grant-option flag */

/**
 * 111 NODE_INSERT
 */
#define QN_NODE_FIELDS_insert(F, S)                   \
  F(S, node_header *, table_name, 1) /**< table name */ \
  F(S, node_header *, source, 2)     /**< NODE_INSERT_SOURCE */

/**
 * 112 NODE_REVOKE
 */
#define QN_NODE_FIELDS_revoke(F, S)                                     \
  F(S, node_header *, table_name, 1)      /**< table name */              \
  F(S, struct node_list *, grantees, 2)   /**< grantees (null: public) */ \
  F(S, intptr_t, drop_behaviour, 3)       /**< QN_DROP_* */               \
  F(S, struct node_list *, privileges, 4) /**< privileges (null: all privileges) */

/**
 * 113 NODE_SELECT_STATEMENT
 */
#define QN_NODE_FIELDS_select_statement(F, S)                             \
  F(S, node_header *, query, 1)                    /**< query expression */ \
  F(S, struct node_list *, sort_specifications, 2) /**< sort specifications (optional) */

/**
 * 114 NODE_SELECT_FOR_UPDATE_STATEMENT
 */
#define QN_NODE_FIELDS_select_for_update_statement(F, S)      \
  F(S, node_header *, query, 1)        /**< query expression */ \
  F(S, struct node_list *, columns, 2) /**< columns (optional) */

/**
 * 115 NODE_SELECT_PROLOG
 */
#define QN_NODE_FIELDS_select_prolog(F, S)                                                \
  F(S, intptr_t, set_quantifier, 1)             /**< QN_SETQ_* */                           \
  F(S, intptr_t, reserved2, 2)                  /**< not read by the library */             \
  F(S, struct node_list *, select_list, 3)      /**< select sublists (null: all columns) */ \
  F(S, struct node_list *, table_references, 4) /**< table references */                    \
  F(S, node_header *, search_condition, 5)      /**< search condition (optional) */

/**
 * 116 NODE_UPDATE_POSITIONED
 */
#define QN_NODE_FIELDS_update_positioned(F, S)                            \
  F(S, node_header *, table_name, 1)       /**< table name */               \
  F(S, struct node_list *, set_columns, 2) /**< NODE_SET_COLUMN elements */ \
  F(S, node_header *, cursor_name, 3)      /**< cursor name */

/**
 * 117 NODE_UPDATE_SEARCHED
 */
#define QN_NODE_FIELDS_update_searched(F, S)                              \
  F(S, node_header *, table_name, 1)       /**< table name */               \
  F(S, struct node_list *, set_columns, 2) /**< NODE_SET_COLUMN elements */ \
  F(S, node_header *, search_condition, 3) /**< search condition (optional) */

/**
 * 118 NODE_PROCEDURE
 */
#define QN_NODE_FIELDS_procedure(F, S)                              \
  F(S, node_header *, procedure_name, 1) /**< procedure name */       \
  F(S, struct node_list *, arguments, 2) /**< arguments (optional) */ \
  F(S, intptr_t, no_result, 3)           /**< no-result flag */

/**
 * 119 NODE_TABLE_NAME
 */
#define QN_NODE_FIELDS_table_name(F, S)                               \
  F(S, node_header *, outer_qualifier, 1) /**< identifier (optional) */ \
  F(S, node_header *, schema, 2)          /**< identifier (optional) */ \
  F(S, node_header *, catalog, 3)         /**< identifier (optional) */ \
  F(S, node_header *, table, 4)           /**< table identifier */

/**
 * 120 NODE_COLUMN_DEFINITION
 */
#define QN_NODE_FIELDS_column_definition(F, S)             \
  F(S, node_header *, column_name, 1) /**< column name */    \
  F(S, node_header *, data_type, 2)   /**< NODE_DATA_TYPE */ \
  F(S, struct node_list *, constraints,                    \
    3) /**< column constraints and specs, no separator (optional) */

/**
 * 121 NODE_IDENTIFIER
 */
#define QN_NODE_FIELDS_identifier(F, S)                \
  F(S, char *, text, 1)     /**< zero-terminated text */ \
  F(S, intptr_t, quoted, 2) /**< quoted flag */

/**
 * 122 NODE_QUERY_SPECIFICATION
 */
#define QN_NODE_FIELDS_query_specification(F, S)                          \
  F(S, node_header *, prolog, 1)        /**< NODE_SELECT_PROLOG */          \
  F(S, struct node_list *, group_by, 2) /**< grouping columns (optional) */ \
  F(S, node_header *, having, 3)        /**< having condition (optional) */

/**
 * 123 NODE_QUERY_EXPRESSION
 */
#define QN_NODE_FIELDS_query_expression(F, S)       \
  F(S, node_header *, left, 1)  /**< left operand */  \
  F(S, node_header *, right, 2) /**< right operand */ \
  F(S, intptr_t, all, 3)        /**< ALL flag */      \
  F(S, node_header *, term, 4)  /**< single query term; when set, left, right and all are ignored */

/**
 * 124 NODE_INSERT_SOURCE
 */
#define QN_NODE_FIELDS_insert_source(F, S)                       \
  F(S, intptr_t, default_values, 1)    /**< default-values flag */ \
  F(S, struct node_list *, columns, 2) /**< columns (optional) */  \
  F(S, node_header *, query, 3)        /**< query (optional) */    \
  F(S, struct node_list *, values, 4)  /**< values */

/**
 * 125 NODE_TABLE_REFERENCE
 */
#define QN_NODE_FIELDS_table_reference(F, S)                                 \
  F(S, node_header *, table_name, 1)       /**< table name */                  \
  F(S, node_header *, correlation_name, 2) /**< correlation name (optional) */ \
  F(S, node_header *, joined_table, 3)     /**< NODE_QUALIFIED_JOIN */         \
  F(S, node_header *, derived_query, 4)    /**< derived-table query */

/**
 * 126 NODE_SET_COLUMN
 */
#define QN_NODE_FIELDS_set_column(F, S)                   \
  F(S, node_header *, column, 1)   /**< column */           \
  F(S, intptr_t, null_flag, 2)     /**< null flag */        \
  F(S, intptr_t, default_flag, 3)  /**< default flag */     \
  F(S, node_header *, value, 4)    /**< value expression */ \
  F(S, node_header *, subquery, 5) /**< subquery */

/**
 * 127 NODE_INDEX_COLUMN_DEF
 */
#define QN_NODE_FIELDS_index_column_def(F, S) \
  F(S, node_header *, column, 1) /**< column */ \
  F(S, intptr_t, ordering, 2)    /**< QN_ORDER_* */

/**
 * 128 NODE_COLUMN_ELEMENT
 */
#define QN_NODE_FIELDS_column_element(F, S)         \
  F(S, node_header *, element, 1)     /**< element */ \
  F(S, node_header *, alternative, 2) /**< used when element is null */

/**
 * 129 NODE_PRIVILEGE
 */
#define QN_NODE_FIELDS_privilege(F, S)                 \
  F(S, intptr_t, action, 1)            /**< QN_PRIV_* */ \
  F(S, struct node_list *, columns, 2) /**< columns (optional; UPDATE and REFERENCES only) */

/**
 * 130 NODE_SELECT_SUBLIST
 */
#define QN_NODE_FIELDS_select_sublist(F, S)                 \
  F(S, node_header *, expression, 1) /**< value expression */ \
  F(S, node_header *, alias, 2)      /**< alias (optional) */ \
  F(S, node_header *, qualifier, 3)  /**< when set: qualifier.* and the other fields are ignored */

/**
 * 132 NODE_COLUMN_NAME
 */
#define QN_NODE_FIELDS_column_name(F, S)                                             \
  F(S, node_header *, outer_qualifier, 1) /**< optional */                             \
  F(S, node_header *, schema, 2)          /**< optional */                             \
  F(S, node_header *, catalog, 3)         /**< optional */                             \
  F(S, node_header *, table, 4)           /**< table or correlation name (optional) */ \
  F(S, node_header *, column, 5)          /**< column identifier */                    \
  F(S, intptr_t, reserved6, 6)            /**< not read by the library */              \
  F(S, intptr_t, reserved7, 7)            /**< not read by the library */              \
  F(S, intptr_t, reserved8, 8)            /**< not read by the library */              \
  F(S, intptr_t, reserved9, 9)            /**< not read by the library */              \
  F(S, intptr_t, reserved10, 10)          /**< not read by the library */              \
  F(S, intptr_t, reserved11, 11)          /**< not read by the library */              \
  F(S, intptr_t, reserved12, 12)          /**< not read by the library */              \
  F(S, intptr_t, reserved13, 13)          /**< not read by the library */              \
  F(S, intptr_t, reserved14, 14)          /**< not read by the library */              \
  F(S, intptr_t, outer_join, 15)          /**< outer-join flag */                      \
  F(S, intptr_t, reserved16, 16)          /**< not read by the library */              \
  F(S, intptr_t, reserved17, 17)          /**< not read by the library */              \
  F(S, intptr_t, outer_join_kind, 18)     /**< outer-join kind flag */

/**
 * 133 NODE_SORT_SPECIFICATION
 */
#define QN_NODE_FIELDS_sort_specification(F, S)                  \
  F(S, node_header *, sort_key, 1) /**< sort key */                \
  F(S, intptr_t, reserved2, 2)     /**< not read by the library */ \
  F(S, intptr_t, ordering, 3)      /**< QN_ORDER_* */

/**
 * 134 NODE_DATA_TYPE
 */
#define QN_NODE_FIELDS_data_type(F, S)                                       \
  F(S, intptr_t, sql_type, 1)             /**< ODBC SQL type code */           \
  F(S, intptr_t, length, 2)               /**< length or leading precision */  \
  F(S, intptr_t, seconds_precision, 3)    /**< fractional seconds precision */ \
  F(S, intptr_t, reserved4, 4)            /**< not read by the library */      \
  F(S, node_header *, precision_scale, 5) /**< NODE_PRECISION_SCALE (optional) */

/**
 * 135 NODE_COLUMN_CONSTRAINT
 */
#define QN_NODE_FIELDS_column_constraint(F, S)                                        \
  F(S, intptr_t, constraint_type, 1)              /**< QN_COLCON_* */                   \
  F(S, node_header *, referenced_table, 2)        /**< referenced table */              \
  F(S, struct node_list *, referenced_columns, 3) /**< referenced columns (optional) */ \
  F(S, node_header *, check_condition, 4)         /**< check condition */               \
  F(S, node_header *, default_value, 5)           /**< default value */

/**
 * 136 NODE_TABLE_CONSTRAINT
 */
#define QN_NODE_FIELDS_table_constraint(F, S)                              \
  F(S, intptr_t, constraint_type, 1)              /**< QN_TABCON_* */        \
  F(S, struct node_list *, columns, 2)            /**< columns */            \
  F(S, node_header *, check_condition, 3)         /**< check condition */    \
  F(S, node_header *, referenced_table, 4)        /**< referenced table */   \
  F(S, struct node_list *, referenced_columns, 5) /**< referenced columns */ \
  F(S, intptr_t, delete_action, 6)                /**< QN_ON_DELETE_* */

/**
 * 137 NODE_COLUMN_SPEC
 */
#define QN_NODE_FIELDS_column_spec(F, S) F(S, intptr_t, spec_code, 1) /**< QN_COLSPEC_* */

/**
 * 138 NODE_QUALIFIED_JOIN
 */
#define QN_NODE_FIELDS_qualified_join(F, S)                                    \
  F(S, node_header *, left, 1)               /**< left table reference */        \
  F(S, intptr_t, natural, 2)                 /**< QN_JOIN_NATURAL or 0 */        \
  F(S, intptr_t, outer_side, 3)              /**< QN_JOIN_LEFT, _RIGHT, _FULL */ \
  F(S, intptr_t, join_type, 4)               /**< QN_JOIN_INNER or _OUTER */     \
  F(S, node_header *, right, 5)              /**< right table reference */       \
  F(S, node_header *, condition, 6)          /**< join condition */              \
  F(S, struct node_list *, using_columns, 7) /**< named columns (USING) */       \
  F(S, node_header *, select_node, 8)        /**< node whose field 4 extract_select answers */

/**
 * 139 NODE_PRECISION_SCALE
 */
#define QN_NODE_FIELDS_precision_scale(F, S)   \
  F(S, intptr_t, precision, 1) /**< precision */ \
  F(S, intptr_t, scale, 2)     /**< scale (0: none) */

/**
 * 140 NODE_INTERVAL_QUALIFIER
 */
#define QN_NODE_FIELDS_interval_qualifier(F, S)          \
  F(S, node_header *, start_field, 1)  /**< start field */ \
  F(S, node_header *, end_field, 2)    /**< end field */   \
  F(S, node_header *, single_field, 3) /**< single field; when set, start and end are ignored */

/**
 * 141 NODE_INTERVAL_FIELD
 */
#define QN_NODE_FIELDS_interval_field(F, S)             \
  F(S, intptr_t, field, 1)               /**< QN_IVF_* */ \
  F(S, intptr_t, leading_precision, 2)   /**< 0: none */  \
  F(S, node_header *, precision_node, 3) /**< precision node of QN_IVF_SECOND_PREC */

/**
 * 142 NODE_CAST_EXPRESSION
 */
#define QN_NODE_FIELDS_cast_expression(F, S)                             \
  F(S, node_header *, operand, 1)   /**< operand (null: the null value) */ \
  F(S, node_header *, data_type, 2) /**< target data type */

/**
 * 143 NODE_SCALAR_FUNCTION
 */
#define QN_NODE_FIELDS_scalar_function(F, S)                            \
  F(S, intptr_t, function_id, 1)         /**< function id */              \
  F(S, struct node_list *, arguments, 2) /**< arguments (ids 0 and up) */ \
  F(S, node_header *, operand1, 3)       /**< operand (negative ids) */   \
  F(S, node_header *, operand2, 4)       /**< operand (negative ids) */   \
  F(S, node_header *, operand3, 5)       /**< operand (negative ids) */

/**
 * 144 NODE_SET_FUNCTION
 */
#define QN_NODE_FIELDS_set_function(F, S)                              \
  F(S, intptr_t, function, 1)              /**< QN_SETFN_* */            \
  F(S, intptr_t, distinct, 2)              /**< distinct flag */         \
  F(S, node_header *, distinct_operand, 3) /**< operand when distinct */ \
  F(S, node_header *, operand, 4)          /**< operand when not distinct */

/**
 * 145 NODE_TRIM_EXPRESSION
 */
#define QN_NODE_FIELDS_trim_expression(F, S)             \
  F(S, intptr_t, trim_spec, 1)           /**< QN_TRIM_* */ \
  F(S, node_header *, trim_character, 2) /**< optional */  \
  F(S, node_header *, source, 3)         /**< trim source */

/**
 * 146 NODE_EXISTS_PREDICATE
 */
#define QN_NODE_FIELDS_exists_predicate(F, S)     \
  F(S, node_header *, subquery, 1) /**< subquery */ \
  F(S, intptr_t, negated, 2)       /**< negation flag */

/**
 * 147 NODE_LIKE_PREDICATE
 */
#define QN_NODE_FIELDS_like_predicate(F, S)               \
  F(S, node_header *, match_value, 1) /**< match value */   \
  F(S, intptr_t, negated, 2)          /**< negation flag */ \
  F(S, node_header *, pattern, 3)     /**< pattern */       \
  F(S, node_header *, escape, 4)      /**< escape (optional) */

/**
 * 148 NODE_NULL_PREDICATE
 */
#define QN_NODE_FIELDS_null_predicate(F, S)     \
  F(S, node_header *, operand, 1) /**< operand */ \
  F(S, intptr_t, negated, 2)      /**< negation flag */

/**
 * 150 NODE_IN_PREDICATE
 */
#define QN_NODE_FIELDS_in_predicate(F, S)                           \
  F(S, node_header *, operand, 1)     /**< operand */                 \
  F(S, intptr_t, negated, 2)          /**< negation flag */           \
  F(S, node_header *, subquery, 3)    /**< subquery (optional) */     \
  F(S, intptr_t, reserved4, 4)        /**< not read by the library */ \
  F(S, intptr_t, reserved5, 5)        /**< not read by the library */ \
  F(S, struct node_list *, values, 6) /**< values (used when subquery is null) */

/**
 * 151 NODE_QUANTIFIED_PREDICATE
 */
#define QN_NODE_FIELDS_quantified_predicate(F, S)      \
  F(S, node_header *, operand, 1)  /**< operand */       \
  F(S, intptr_t, op, 2)            /**< operator code */ \
  F(S, intptr_t, quantifier, 3)    /**< QN_QUANT_* */    \
  F(S, intptr_t, negated, 4)       /**< negation flag */ \
  F(S, node_header *, subquery, 5) /**< subquery */

/**
 * 152 NODE_EXPRESSION
 */
#define QN_NODE_FIELDS_expression(F, S)                                \
  F(S, intptr_t, expression_class, 1) /**< QN_EXPR_* */                  \
  F(S, intptr_t, op, 2)               /**< QN_OP_* (QN_EXPR_OPERATOR) */ \
  F(S, node_header *, left, 3)        /**< left operand (optional) */    \
  F(S, node_header *, right, 4)       /**< right operand (optional) */   \
  F(S, intptr_t, reserved5, 5)        /**< not read by the library */    \
  F(S, intptr_t, reserved6, 6)        /**< not read by the library */    \
  F(S, intptr_t, reserved7, 7)        /**< not read by the library */    \
  F(S, intptr_t, pass_through, 8)     /**< pass-through flag */

/**
 * 153 NODE_LIST
 */
#define QN_NODE_FIELDS_list(F, S) \
  F(S, struct List *, list, 1) /**< the list of child nodes (qnsupp/list.h) */

/**
 * 155 NODE_PARAMETER
 */
#define QN_NODE_FIELDS_parameter(F, S)                       \
  F(S, intptr_t, number, 1)    /**< parameter number */        \
  F(S, intptr_t, reserved2, 2) /**< not read by the library */ \
  F(S, intptr_t, reserved3, 3) /**< not read by the library */ \
  F(S, intptr_t, reserved4, 4) /**< not read by the library */

/**
 * 157 NODE_CASE_EXPRESSION
 */
#define QN_NODE_FIELDS_case_expression(F, S)                                              \
  F(S, node_header *, operand, 1)           /**< case operand (optional) */                 \
  F(S, struct node_list *, when_clauses, 2) /**< NODE_WHEN_CLAUSE elements, no separator */ \
  F(S, node_header *, else_result, 3)       /**< else result (optional) */

/**
 * 158 NODE_NULL_IF_EXPRESSION
 */
#define QN_NODE_FIELDS_null_if_expression(F, S)      \
  F(S, node_header *, first, 1)  /**< first operand */ \
  F(S, node_header *, second, 2) /**< second operand */

/**
 * 159 NODE_COALESCE_EXPRESSION
 */
#define QN_NODE_FIELDS_coalesce_expression(F, S) \
  F(S, struct node_list *, operands, 1) /**< operands */

/**
 * 160 NODE_WHEN_CLAUSE
 */
#define QN_NODE_FIELDS_when_clause(F, S)                                \
  F(S, node_header *, condition, 1) /**< condition or comparison value */ \
  F(S, node_header *, result, 2)    /**< result */

/**
 * 161 NODE_COMMIT
 */
#define QN_NODE_FIELDS_commit(F, S)

/**
 * 162 NODE_ROLLBACK
 */
#define QN_NODE_FIELDS_rollback(F, S)

/**
 * One named struct per kind: the 32-bit kind in slot 0, then the members
 * of its field list.
 */
#define QN_NODE_MEMBER(S, type, member, slot) type member;
#define QN_NODE_STRUCT(NAME, code, name, slots) \
  typedef struct node_##name {                  \
    int32_t kind;                               \
    QN_NODE_FIELDS_##name(QN_NODE_MEMBER, name) \
  } node_##name;
QN_NODE_CATALOGUE(QN_NODE_STRUCT)
#undef QN_NODE_STRUCT
#undef QN_NODE_MEMBER

/**
 * The value node (kind 154): one typed SQL value.
 */
typedef struct Value {
  int32_t kind;                    /**< 154 */
  int32_t value_type;              /**< VT_* code (qnsupp/common.h) */
  int32_t length;                  /**< VT_CHAR: bytes of text without the null;
                                      VT_BINARY: bytes of data */
  int32_t data_size;               /**< VT_BINARY: byte size of the data block */
  int32_t no_share;                /**< non-zero: duplicate_value_ex copies */
  int32_t precision;               /**< VT_NUMERIC; VT_CURRENT_TIME(STAMP) */
  int32_t scale;                   /**< VT_NUMERIC */
  int32_t leading_precision;       /**< intervals */
  int32_t seconds_precision;       /**< intervals */
  int32_t null_indicator;          /**< 0 not null; SQL_NULL_DATA (-1) null */
  struct long_buffer *long_buffer; /**< VT_LONG_CHAR, VT_LONG_BINARY */
  int32_t share_count;             /**< extra holders: 0 when it has one */
  mem_handle *memory;              /**< the handle the node was allocated from */
  int32_t reserved[4];             /**< not read or set by the library */
  int32_t inline_data;             /**< 1: string_value points into the node */
  union {
    int32_t int_value;    /**< VT_INTEGER, VT_BIT, truth values */
    double double_value;  /**< VT_DOUBLE */
    char *string_value;   /**< VT_CHAR text, VT_BINARY bytes */
    int64_t bigint_value; /**< VT_BIGINT */
    SQL_DATE_STRUCT date_value;
    SQL_TIME_STRUCT time_value;
    SQL_TIMESTAMP_STRUCT timestamp_value;
    SQL_NUMERIC_STRUCT numeric_value;
    SQL_INTERVAL_STRUCT interval_value; /**< both interval types */
    unsigned char bytes[32];            /**< the payload's room */
  } data;
} Value;

/**
 * Size of the inline text area of a NewValue node for lengths 1 to 127.
 */
#define QN_VALUE_INLINE_AREA 128

/**
 * \brief Makes a node of size bytes, all zero, with kind set; for kind 154 the value node's
 * memory field is set to memory too.
 *
 * \param[in] size in bytes; at least 4, and at least sizeof(Value) for kind 154 (a smaller size
 * gives null).
 * \param[in] kind also the free-cache type (0..999; others are never cached).
 * \param[in] memory required.
 *
 * \return the node, or null when memory is exhausted.
 */
QN_API void *newNode(size_t size, int32_t kind, mem_handle *memory);

/**
 * \brief Makes a value node for a text of length bytes (the caller asks for n + 1 to hold n
 * characters and the null):
 * \verbatim
 *   0:          a plain value node (cache type 154);
 *   1 .. 127:   a value node with a 128-byte text area behind it (cache
 *               type 166);
 *   128 and up: an uncached block of sizeof(Value) + length bytes.
 * \endverbatim
 *
 * Sets kind 154, share_count 0 and memory, and for lengths above 0 string_value (pointing at the
 * area behind the node) and inline_data 1. Nothing else is set: a recycled node keeps its
 * previous contents.
 *
 * \param[in] memory the memory handle the node comes from; it owns the node.
 * \param[in] length the text length in bytes the node must hold (0 for none).
 *
 * \return the node, or null when memory is exhausted or length is negative.
 */
QN_API Value *NewValue(mem_handle *memory, int32_t length);

/**
 * \brief A word of a statement node: for a NODE_QUALIFIED_JOIN (138), field 4 of the node in its
 * field 8 (null when that field is null); for any other kind, the node's own field 4.
 *
 * Allocates and changes nothing.
 *
 * \param[in] node null gives null.
 *
 * \return the word, or null.
 */
QN_API void *extract_select(const void *node);

/* Layout checks: every named struct follows the slot rule, and the value
 * node has its specified layout on LP64 hosts. */
#ifdef __cplusplus
#define QN_NODE_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QN_NODE_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
QN_NODE_ASSERT(sizeof(node_slot) == sizeof(void *), "slot is pointer-sized");
QN_NODE_ASSERT(offsetof(node_header, kind) == offsetof(node_slots, slot[0].kind), "kind in slot 0");
#define QN_NODE_SLOT_CHECK(S, type, member, n)                                \
  QN_NODE_ASSERT(offsetof(node_##S, member) == offsetof(node_slots, slot[n]), \
                 "node_" #S "." #member " is slot " #n);
#define QN_NODE_KIND_CHECK(NAME, code, name, slots)                                          \
  QN_NODE_FIELDS_##name(QN_NODE_SLOT_CHECK, name) QN_NODE_ASSERT(                            \
      sizeof(node_##name) == ((slots) == 1 ? sizeof(int32_t) : (slots) * sizeof(node_slot)), \
      "node_" #name " size");                                                                \
  QN_NODE_ASSERT((slots) <= NODE_MAX_SLOTS, "node_" #name " fits node_slots");
QN_NODE_CATALOGUE(QN_NODE_KIND_CHECK)
#undef QN_NODE_KIND_CHECK
#undef QN_NODE_SLOT_CHECK

#if UINTPTR_MAX == UINT64_MAX
QN_NODE_ASSERT(offsetof(Value, kind) == 0 && offsetof(Value, value_type) == 4 &&
                   offsetof(Value, length) == 8 && offsetof(Value, data_size) == 12 &&
                   offsetof(Value, no_share) == 16 && offsetof(Value, precision) == 20 &&
                   offsetof(Value, scale) == 24 && offsetof(Value, leading_precision) == 28 &&
                   offsetof(Value, seconds_precision) == 32 &&
                   offsetof(Value, null_indicator) == 36,
               "value node: the 32-bit fields");
QN_NODE_ASSERT(offsetof(Value, long_buffer) == 40 && offsetof(Value, share_count) == 48 &&
                   offsetof(Value, memory) == 56 && offsetof(Value, reserved) == 64 &&
                   offsetof(Value, inline_data) == 80 && offsetof(Value, data) == 88,
               "value node: pointers, reserved words and the payload");
QN_NODE_ASSERT(sizeof(Value) == 120, "value node size");
#endif
#undef QN_NODE_ASSERT

QN_END_DECLS

/** @} */

#endif /* QNSUPP_NODES_H */
