#pragma once
// The data-exchange items of the main menu (数据备份, 数据恢复, 数据合并..., 接收下发数据) and
// the two export buttons of the query window, plugged in at start-up.

namespace kel {
class Shell;

void N2Click(Shell& main);  // 数据备份
void N23Click(Shell& main); // 数据恢复
void N4Click(Shell& main);  // 数据合并...
void N19Click(Shell& main); // 接收下发数据

// Plugs the two exports into the query window's buttons.
void installExchangeActions();

} // namespace kel
