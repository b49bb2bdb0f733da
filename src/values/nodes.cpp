// Node constructors: newNode for every kind, NewValue for value nodes that
// carry their own text area, and the extract_select accessor.
#include "qnsupp/nodes.h"

#include <cstring>

extern "C" {

QN_API void *newNode(size_t size, int32_t kind, mem_handle *memory) {
  // The size must cover the kind field, and for a value node the whole Value, because both are
  // written below after the block is zeroed.
  if (size < sizeof(int32_t) || (kind == NODE_VALUE && size < sizeof(Value))) return nullptr;
  void *node = qn_mem_alloc_node(memory, size, kind);
  if (!node) return nullptr;
  std::memset(node, 0, size);
  static_cast<node_header *>(node)->kind = kind;
  if (kind == NODE_VALUE) static_cast<Value *>(node)->memory = memory;
  return node;
}

QN_API Value *NewValue(mem_handle *memory, int32_t length) {
  Value *v;
  if (length < 0) return nullptr;
  if (length == 0) {
    v = static_cast<Value *>(qn_mem_alloc_node(memory, sizeof(Value), NODE_VALUE));
  } else if (length < QN_VALUE_INLINE_AREA) {
    // Lengths from 1 up to just below QN_VALUE_INLINE_AREA all get an area of that one size;
    // longer ones get exactly what was asked for.
    v = static_cast<Value *>(
        qn_mem_alloc_node(memory, sizeof(Value) + QN_VALUE_INLINE_AREA, NODE_VALUE_INLINE_CACHE));
  } else {
    v = static_cast<Value *>(qn_mem_alloc(memory, sizeof(Value) + static_cast<size_t>(length)));
  }
  if (!v) return nullptr;
  // The block is not cleared here, so a caller must set the value type, the null indicator and the
  // other fields itself.
  v->kind = NODE_VALUE;
  v->share_count = 0;
  v->memory = memory;
  if (length > 0) {
    // The area starts right behind the struct in the same block, so it lives and dies with the
    // node; inline_data tells release_value not to free it separately.
    v->data.string_value = reinterpret_cast<char *>(v + 1);
    v->inline_data = 1;
  }
  return v;
}

QN_API void *extract_select(const void *node) {
  if (!node) return nullptr;
  const auto *n = static_cast<const node_slots *>(node);
  if (n->slot[0].kind == NODE_QUALIFIED_JOIN) {
    const auto *inner = static_cast<const node_slots *>(n->slot[8].ptr);
    return inner ? inner->slot[4].ptr : nullptr;
  }
  return n->slot[4].ptr;
}

}  // extern "C"
