// Small text helpers shared by the parsers of outside text.
#ifndef QN_INTERNAL_TEXT_H
#define QN_INTERNAL_TEXT_H

#include <cctype>
#include <string_view>

namespace qn {

inline char to_upper(char c) noexcept {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Equal without regard to case (the bounded-view form of string_compare).
inline bool iequal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (to_upper(a[i]) != to_upper(b[i])) return false;
  return true;
}

}  // namespace qn

#endif
