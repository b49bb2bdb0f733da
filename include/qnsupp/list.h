/**
 * \defgroup qnsupp_list qnsupp/list.h - doubly linked lists of untyped data words.
 *
 * \details Sources: src/foundation/list.cpp.
 *
 * The library's one general container: parse trees keep their columns,
 * tables, arguments and statements in it, a parsed connection string keeps
 * its pairs in it and a connection keeps its named cursors in it.
 *
 * Ownership: the header and every element are plain blocks of the memory
 * handle passed to ListAppend (qn_mem_alloc); they go with that handle, and
 * ListDelete gives an element's block back with qn_mem_free. A list never
 * interprets, owns or releases the data words it carries.
 *
 * Rules shared by all calls:
 *  - A null list pointer reads as an empty list in ListCount, ListFirst,
 *    ListLast, ListDelete and ListMerge.
 *  - Append, delete and merge take constant time; the count and both ends
 *    are read from the header.
 *  - Iteration: e = ListFirst(l); while (e) { use ListData(e); e = ListNext(e); }
 *    Deleting while walking: e = ListDelete(l, e, memory) continues with the
 *    element that followed the deleted one.
 *
 * Threads: a list is used by one thread at a time, like its memory handle.
 * @{
 */
#ifndef QNSUPP_LIST_H
#define QNSUPP_LIST_H

#include "qnsupp/common.h"
#include "qnsupp/memory.h"

QN_BEGIN_DECLS

/**
 * One element: the caller's data word and the links to its neighbours.
 */
typedef struct ListNode {
  void *data;             /**< the caller's word; never interpreted */
  struct ListNode *next;  /**< following element, null for the last */
  struct ListNode *prior; /**< preceding element, null for the first */
} ListNode;

/**
 * The list header. first is null exactly when last is null; following next
 * from first visits count elements and ends at last.
 */
struct List {
  ListNode *first; /**< null when the list is empty */
  ListNode *last;  /**< null when the list is empty */
  int32_t count;   /**< number of elements */
};
typedef struct List List;

/**
 * Called by ListEnumerate for each element: its data word, the caller's word
 * and 1 for the last element, 0 for every other. The result is ignored.
 */
typedef int (*ListEnumerateFn)(void *data, void *user, int last);

/**
 * \brief Appends data at the end of list.
 *
 * Callers store the result back: list = ListAppend(x, list, memory).
 *
 * \param[in] data the caller's data word, stored as given and never interpreted.
 * \param[in,out] list null allowed: then a new header is allocated from memory.
 * \param[in] memory required; the element (and a new header) come from it.
 *
 * \return the list (the argument, or the new header).
 *
 * Allocation failure: nothing is appended and the list is left exactly as it was; the result is
 * the argument (null when it was null), so a caller that needs to know compares ListCount before
 * and after.
 */
QN_API List *ListAppend(void *data, List *list, mem_handle *memory);

/**
 * \brief Unlinks element from list and releases the element's block (its data word is not
 * touched).
 *
 * The two ends are checked: an element without a prior that is not list's first, or without a
 * next that is not list's last, or whose neighbours do not point back at it, is refused and
 * nothing changes (an element inside another list cannot be told apart in constant time, so that
 * case stays the caller's duty).
 *
 * \pre element belongs to list.
 *
 * \param[in,out] list the list element belongs to; null reads as an empty list.
 * \param[in] element the element to unlink; its block is released, so it is invalid afterwards.
 * \param[in] memory the handle the list's elements came from (the element's block goes back to
 *   it).
 *
 * \return the element that followed the deleted one, or null (also for a null or empty list, a
 * null element and a refused element).
 */
QN_API ListNode *ListDelete(List *list, ListNode *element, mem_handle *memory);

/**
 * \brief Joins b's elements to the end of a, in their order.
 *
 * Both null: null. One null, or one without elements: the other list (when a is an empty header
 * and b has elements, a takes over b's elements and a is returned, so a caller storing the result
 * in a keeps a valid list). A list merged with itself is returned unchanged. Otherwise a's count
 * becomes the sum and a is returned. b's header is not released and still names its old first and
 * last elements: the caller stops using it.
 *
 * \param[in,out] a the list that receives b's elements; null allowed.
 * \param[in,out] b the list whose elements move to a; null allowed.
 *
 * \return the joined list: a, or the other list when one is null or empty, or null when both are
 *   null.
 */
QN_API List *ListMerge(List *a, List *b);

/**
 * \brief Calls fn(data, user, last) for each element from first to last; the next element is read
 * after fn returns, so fn may rewrite the current element's data.
 *
 * An empty list calls nothing.
 *
 * \param[in] list required (not null).
 * \param[in] fn required; called with each element's data word, user and the last-element flag.
 * \param[in] user the caller's word, handed to every call of fn.
 */
QN_API void ListEnumerate(List *list, ListEnumerateFn fn, void *user);

/**
 * \brief Number of elements; 0 for a null list.
 *
 * \param[in] list null allowed.
 *
 * \return the number of elements; 0 for a null list.
 */
QN_API int32_t ListCount(const List *list);
/**
 * \brief First element, or null (also for a null list).
 *
 * \param[in] list null allowed.
 *
 * \return the first element, or null (also for a null list).
 */
QN_API ListNode *ListFirst(const List *list);
/**
 * \brief Last element, or null (also for a null list).
 *
 * \param[in] list null allowed.
 *
 * \return the last element, or null (also for a null list).
 */
QN_API ListNode *ListLast(const List *list);
/**
 * \brief The element after element, or null.
 *
 * \param[in] element required.
 *
 * \return the element after element, or null for the last.
 */
QN_API ListNode *ListNext(const ListNode *element);
/**
 * \brief The element before element, or null.
 *
 * \param[in] element required.
 *
 * \return the element before element, or null for the first.
 */
QN_API ListNode *ListPrior(const ListNode *element);
/**
 * \brief The element's data word.
 *
 * \param[in] element required.
 *
 * \return the element's data word.
 */
QN_API void *ListData(const ListNode *element);
/**
 * \brief Replaces the element's data word; the element stays where it is.
 *
 * \param[in,out] element required.
 * \param[in] data the new data word.
 */
QN_API void ListRewrite(ListNode *element, void *data);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_LIST_H */
