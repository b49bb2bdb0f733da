/*
 * The parser's shared core: the token reader, the error exits, the node
 * builders and the expression grammar, used by every file of driver/sql/.
 *
 *   lexer.c    tokens, error exits, depth counting, node builders
 *   literal.c  numbers, dates, times, timestamps and intervals, range-checked
 *   parser.c   expressions and predicates; qs_parse, which routes a statement
 *   query.c    queries: SELECT with FROM, joins, UNION, ORDER BY, subqueries
 *   dml.c      INSERT, UPDATE, DELETE
 *   ddl.c      CREATE TABLE/VIEW/INDEX, DROP, COMMIT, ROLLBACK, data types
 *   escapes.c  the ODBC escapes of a statement passed on as its text
 *
 * Three ways out of a parse, all through the parser's jump buffer:
 *  - qp_syntax: the text is not SQL the grammar reads (42000 and the byte
 *    position of the token);
 *  - qp_refuse: a state of its own (a literal out of range, a construct the
 *    node catalogue cannot carry faithfully, too deep a nesting);
 *  - qp_foreign: the statement is another dialect's (a back end's own
 *    syntax: LIMIT, IF EXISTS, PRAGMA, ...). It is not an error: qs_parse
 *    keeps the statement as its text, with the ODBC escapes translated.
 */
#ifndef QS_SQL_H
#define QS_SQL_H

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

#include "driver.h"

enum tok {
  T_EOF,
  T_IDENT,  /* a name or keyword; `upper` holds it upper-cased */
  T_QIDENT, /* "quoted name" */
  T_NUMBER, /* digits, optional fraction and exponent */
  T_STRING, /* '...' with its quotes */
  T_BITS,   /* B'...' */
  T_HEX,    /* X'...' */
  T_PARAM,  /* ? */
  T_PUNCT   /* operators and punctuation; `upper` holds them */
};

typedef struct parser {
  const char *src;
  size_t pos;       /* where the next token starts */
  size_t tok_start; /* where the current token starts */
  enum tok tok;
  char *text;    /* the current token's text, in scratch: valid until the next advance */
  char *scratch; /* one block as long as the statement, reused for every token */
  char upper[64];
  mem_handle *memory;
  qs_stmt *stmt;
  int32_t params;
  int depth; /* how deep the parse has recursed */
  jmp_buf fail;
  const char *state; /* the SQLSTATE to post */
  int formatted;     /* why is the whole message (refuse), not a syntax error's detail */
  int foreign;       /* set by qp_foreign: the statement goes on as its text */
  char why[200];
  /* Where the first column reference of the statement stands (0: none): a
   * statement without FROM may not have one. */
  size_t first_column;
  /* The depth at which a select-list item starts (0: not in one): table.*
   * is read only as a whole item. */
  int star_item;
} parser;

/* lexer.c */
void qp_syntax(parser *p, const char *why) __attribute__((noreturn));
void qp_refuse(parser *p, const char *state, const char *format, ...)
    __attribute__((format(printf, 3, 4), noreturn));
/* A construct of the node catalogue that the printer would not write back
 * as the same SQL: 42000 with its position and what it is. */
void qp_unrepresentable(parser *p, const char *what) __attribute__((noreturn));
/* A scalar subquery (a bare SELECT block) where the printer would
 * write it without its parentheses: 42000 at its SELECT. */
void qp_misplaced_subquery(parser *p, node_header *core) __attribute__((noreturn));
/* The statement is another dialect's: it goes on as its text. */
void qp_foreign(parser *p) __attribute__((noreturn));
void qp_enter(parser *p);
void qp_leave(parser *p);
void *qp_need(parser *p, void *block);
char *qp_copy_text(parser *p, const char *from, size_t n);
void qp_advance(parser *p);
int qp_is_word(parser *p, const char *word);
int qp_is_punct(parser *p, const char *punct);
int qp_accept_word(parser *p, const char *word);
int qp_accept_punct(parser *p, const char *punct);
void qp_expect_punct(parser *p, const char *punct);
void qp_expect_word(parser *p, const char *word);
/* Whether the word ahead is one the grammar reserves (FROM, WHERE, JOIN,
 * ...): such a word is never a name or an alias. */
int qp_is_reserved(parser *p);
/* The token after the current one, looked at without moving: its kind and
 * its upper-cased text (for punctuation and words). */
enum tok qp_peek(parser *p, char *upper, size_t size);
node_list *qp_new_list(parser *p);
void qp_list_add(parser *p, node_list *l, void *child);
int32_t qp_list_count(const node_list *l);
node_header *qp_binary(parser *p, intptr_t cls, intptr_t op, node_header *left, node_header *right);
node_header *qp_function(parser *p, int32_t id, node_list *args);
node_header *qp_keyword_node(parser *p, const char *word);
node_header *qp_string_literal(parser *p, const char *quoted);
char *qp_identifier_name(parser *p, const char *quoted);
/* A name (plain or delimited) as an identifier node, always printed
 * quoted, with the text as it was written; the caller has checked the
 * token is a name. */
node_header *qp_identifier(parser *p);
/* Whether the current token can be a name: a delimited identifier, or a
 * word the grammar does not reserve. */
int qp_at_name(parser *p);
/* A table name: [schema .] table. */
node_header *qp_table_name(parser *p);
/* A parenthesised list of names: ( a, b, ... ). */
node_list *qp_name_list(parser *p);
void *qp_reserve(parser *p, void *old, int32_t used, int32_t *capacity, size_t size);

/* literal.c */
node_header *qp_number_literal(parser *p, char *text);
node_header *qp_datetime_literal(parser *p, int cls);
int qp_precision_number(parser *p);
int qp_field_code(parser *p);
node_header *qp_interval_literal(parser *p);

/* parser.c */
node_header *qp_expression(parser *p);
node_header *qp_sum(parser *p);

/* query.c */
/* A query expression in parentheses, after the caller has read "(": a
 * SELECT block or a UNION of them; the ")" is read too. */
node_header *qp_subquery(parser *p);
/* A whole SELECT statement with FROM, after the caller has read SELECT: a
 * NODE_SELECT_STATEMENT. Without FROM, 0 is returned and nothing is read
 * beyond the select list, which *items holds (rows and names for the
 * evaluator's form). */
node_header *qp_select_statement(parser *p, node_list **items);
/* A query expression (for INSERT ... SELECT and CREATE VIEW ... AS): the
 * current token is SELECT. */
node_header *qp_query(parser *p);

/* dml.c */
node_header *qp_insert(parser *p);
node_header *qp_update(parser *p);
node_header *qp_delete(parser *p);

/* ddl.c */
node_header *qp_create(parser *p);
node_header *qp_drop(parser *p);
/* A data type (CAST, column definitions). */
node_header *qp_data_type(parser *p);

/* escapes.c */
/* The text of a statement with its ODBC escapes translated, in memory:
 * {fn f(args)} as f(args) with the function named by the hooks,
 * {d '..'}, {t '..'}, {ts '..'} as the hooks' literal forms (DATE '..',
 * TIME '..', TIMESTAMP '..' by default), {oj ...} as its content,
 * {escape 'c'} as ESCAPE 'c', {INTERVAL ...} as INTERVAL ...; escapes nest,
 * and none is read inside a string, a delimited name or a comment.
 * *params gets the number of ? markers outside them. On failure posts on
 * error (HYC00 for {call}, 42000 with the position for a malformed escape,
 * HY001) and returns null. */
char *qs_translate_escapes(const char *text, const qs_escape_hooks *hooks, mem_handle *memory,
                           ErrorHeader *error, int32_t *params);

#endif
