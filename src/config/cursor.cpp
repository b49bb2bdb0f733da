// Cursor names: per-connection slots of named statements, generated names,
// lookup by name and removal that leaves the slot for reuse.
#include "qnsupp/cursor.h"

#include <cstdio>
#include <cstring>

#include "qnsupp/list.h"

namespace {

// Keeps a connection's named statements in a list of slots, where a slot with null data is free.
// The name itself is stored in the statement, so a lookup goes through the slot to the statement's
// cursor_name. Inserting fills a free slot before it grows the list, and removing empties the slot
// but leaves its node.
driver_statement *slot_statement(const ListNode *e) noexcept {
  return static_cast<driver_statement *>(ListData(e));
}

// The first slot whose statement carries name, or null.
ListNode *find_slot(const driver_connection *connection, const char *name) noexcept {
  for (ListNode *e = ListFirst(connection->cursor_list); e; e = ListNext(e)) {
    const driver_statement *s = slot_statement(e);
    // Free slots are passed over, and names compare with regard to case.
    if (s && std::strcmp(s->cursor_name, name) == 0) return e;
  }
  return nullptr;
}

}  // namespace

extern "C" {

QN_API int insert_cursor_name(driver_statement *statement, const char *name) {
  if (!statement || !statement->connection || !name) return QN_CURSOR_BAD_ARGUMENT;
  // The scan stops at the field size, so the longest name accepted is one character shorter,
  // leaving room for the terminator.
  const size_t length = strnlen(name, QN_CURSOR_NAME_SIZE);
  if (length >= QN_CURSOR_NAME_SIZE) return QN_CURSOR_TOO_LONG;
  driver_connection *connection = statement->connection;

  // The slot is secured before the name is written, so a failed append leaves the statement's old
  // name intact.
  ListNode *free_slot = ListFirst(connection->cursor_list);
  while (free_slot && ListData(free_slot)) free_slot = ListNext(free_slot);
  if (free_slot) {
    ListRewrite(free_slot, statement);
  } else {
    const int32_t before = ListCount(connection->cursor_list);
    List *list = ListAppend(statement, connection->cursor_list, connection->memory);
    if (!list || ListCount(list) == before) return QN_CURSOR_NO_MEMORY;
    connection->cursor_list = list;
  }
  // name may be the statement's own area (a rename to itself), so move.
  std::memmove(statement->cursor_name, name, length);
  statement->cursor_name[length] = '\0';
  return QN_CURSOR_OK;
}

QN_API int generate_cursor_name(driver_statement *statement) {
  if (!statement || !statement->connection) return QN_CURSOR_BAD_ARGUMENT;
  driver_connection *connection = statement->connection;
  // Room for 7 letters, 8 hex digits and the terminator, 16 bytes: counter 26 gives
  // SQL_CUR0000001a.
  char name[sizeof "SQL_CUR" + 8];
  do {
    std::snprintf(name, sizeof name, "SQL_CUR%08x",
                  static_cast<unsigned int>(connection->cursor_counter));
    // Advances even when the name is taken, so the loop moves on and the next call starts from a
    // fresh number.
    connection->cursor_counter++;  // unsigned: wraps to 0 after 2^32 names
  } while (find_slot(connection, name));
  return insert_cursor_name(statement, name);
}

QN_API char *get_cursor_name(driver_statement *statement) {
  return statement ? statement->cursor_name : nullptr;
}

// The statement passed in only selects the connection; the result may be a different one.
QN_API driver_statement *get_stmt_by_cursor(driver_statement *statement, const char *name) {
  if (!statement || !statement->connection || !name) return nullptr;
  ListNode *slot = find_slot(statement->connection, name);
  return slot ? slot_statement(slot) : nullptr;
}

QN_API void remove_cursor_name(driver_statement *statement, const char *name) {
  if (!statement || !statement->connection || !name) return;
  ListNode *slot = find_slot(statement->connection, name);
  if (!slot) return;
  // The name is cleared first, while the slot still leads to its statement, which need not be the
  // one passed in.
  slot_statement(slot)->cursor_name[0] = '\0';
  ListRewrite(slot, nullptr);
}

}  // extern "C"
