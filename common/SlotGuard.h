#pragma once
// Every handler of a window runs inside guard(): an exception never escapes a slot; it is
// shown as the application's general error message and the window stays usable.

#include "common/Error.h"
#include "common/Messages.h"

#include <exception>

namespace kel {

template <typename F> bool guard(F&& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        ShowError(errorText(e));
    } catch (...) {
        ShowError(QStringLiteral("未知错误"));
    }
    return false;
}

} // namespace kel
