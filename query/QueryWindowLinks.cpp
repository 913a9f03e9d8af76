/*
 * Keeps the pointer to the open query window and a table of button handlers, both shared by the
 * whole program; the window is not owned.
 */
#include "query/QueryWindowLinks.h"

#include <QHash>

namespace kel {

namespace {
QueryWindowAccess*& current() {
    static QueryWindowAccess* window = nullptr;
    return window;
}
QHash<int, QueryActionHandler>& actions() {
    static QHash<int, QueryActionHandler> table;
    return table;
}
} // namespace

QueryWindowAccess* openQueryWindow() {
    return current();
}

void setOpenQueryWindow(QueryWindowAccess* window) {
    current() = window;
}

void setQueryAction(QueryAction action, QueryActionHandler handler) {
    if (handler)
        actions().insert(static_cast<int>(action), std::move(handler));
    else
        actions().remove(static_cast<int>(action));
}

// Gives an empty function for an action without handler; test it before the call, since calling it
// throws.
QueryActionHandler queryAction(QueryAction action) {
    return actions().value(static_cast<int>(action));
}

} // namespace kel
