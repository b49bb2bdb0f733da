// Doubly linked lists of data words, allocated from memory handles.
#include "qnsupp/list.h"

extern "C" {

// Returns the list to use from now on, so the caller must store the result: a null list gets its
// header made here. The node is allocated before the header, so a failure at either step leaves an
// existing list unchanged.
QN_API List *ListAppend(void *data, List *list, mem_handle *memory) {
  auto *element = static_cast<ListNode *>(qn_mem_alloc(memory, sizeof(ListNode)));
  if (!element) return list;  // survived on purpose: the list stays as it was
  if (!list) {
    list = static_cast<List *>(qn_mem_alloc(memory, sizeof(List)));
    if (!list) {
      qn_mem_free(memory, element);
      return nullptr;
    }
    list->first = nullptr;
    list->last = nullptr;
    list->count = 0;
  }
  element->data = data;
  element->next = nullptr;
  element->prior = nullptr;
  list->count++;
  if (!list->first) {
    list->first = element;
    list->last = element;
  } else {
    list->last->next = element;
    element->prior = list->last;
    list->last = element;
  }
  return list;
}

// Returns the node after the deleted one, so a caller can delete while walking forward. Null means
// either that the last node was deleted or that the call was refused. The data word itself is not
// released.
QN_API ListNode *ListDelete(List *list, ListNode *element, mem_handle *memory) {
  if (!list || list->count < 1 || !element) return nullptr;
  // Refuse what can be seen in constant time not to belong to this list.
  if (element->prior ? element->prior->next != element : list->first != element) return nullptr;
  if (element->next ? element->next->prior != element : list->last != element) return nullptr;

  list->count--;
  // Read before the free below, because element's links are gone after it.
  ListNode *following = element->next;
  if (element->prior) {
    element->prior->next = following;
  } else {
    list->first = following;
  }
  if (following) {
    following->prior = element->prior;
  } else {
    list->last = element->prior;
  }
  qn_mem_free(memory, element);
  return following;
}

// Moves b's nodes behind a's without copying or allocating. b's header is neither changed nor
// freed and still points at nodes now counted in a.
QN_API List *ListMerge(List *a, List *b) {
  if (!a) return b;
  if (!b) return a;
  if (!b->first || a == b) return a;  // joining a list to itself would close a cycle
  // An empty a has no last node to link from, so it takes over b's ends and count instead.
  if (!a->first) {
    a->first = b->first;
    a->last = b->last;
    a->count = b->count;
    return a;
  }
  a->last->next = b->first;
  b->first->prior = a->last;
  a->last = b->last;
  a->count += b->count;
  return a;
}

// The third argument of fn is 1 for the last element only: three elements give 0, 0, 1. The next
// link is read after fn returns, so fn must not free the element it is given.
QN_API void ListEnumerate(List *list, ListEnumerateFn fn, void *user) {
  if (!list || !fn) return;
  for (ListNode *e = list->first; e;) {
    fn(e->data, user, e->next ? 0 : 1);
    e = e->next;
  }
}

QN_API int32_t ListCount(const List *list) { return list ? list->count : 0; }

QN_API ListNode *ListFirst(const List *list) { return list ? list->first : nullptr; }

QN_API ListNode *ListLast(const List *list) { return list ? list->last : nullptr; }

QN_API ListNode *ListNext(const ListNode *element) { return element->next; }

QN_API ListNode *ListPrior(const ListNode *element) { return element->prior; }

QN_API void *ListData(const ListNode *element) { return element->data; }

QN_API void ListRewrite(ListNode *element, void *data) { element->data = data; }

}  // extern "C"
