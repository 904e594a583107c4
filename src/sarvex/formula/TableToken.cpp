/*
 * Compares what-if table tokens by their target cell; the base comparison must come first, because
 * the unchecked cast relies on its result.
 */
#include "sarvex/formula/TableToken.h"

namespace sarvex {

bool TTableToken::Same(const TBaseParsedToken* other) const {
  if (!TBaseParsedToken::Same(other)) return false;
  const auto* o = static_cast<const TTableToken*>(other);
  return o->Row == Row && o->Col == Col;
}

bool TTableObjToken::Same(const TBaseParsedToken* other) const {
  if (!TBaseParsedToken::Same(other)) return false;
  const auto* o = static_cast<const TTableObjToken*>(other);
  return o->Row == Row && o->Col == Col;
}

} // namespace sarvex
