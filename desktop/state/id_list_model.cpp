/*
 * Maps the list's three roles to names, replacing Qt's default set.
 */
#include "desktop/state/id_list_model.hpp"

namespace mw::state {

QHash<int, QByteArray> IdListModelBase::roleNames() const {
  return {{Qt::DisplayRole, "display"}, {ValueRole, "value"}, {IdRole, "id"}};
}

}  // namespace mw::state
