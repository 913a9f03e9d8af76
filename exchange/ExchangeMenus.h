#pragma once
// The data-exchange items of the main menu (数据备份, 数据恢复, 数据合并..., 接收下发数据) and
// the two export buttons of the query window, plugged in at start-up.

namespace kel {
class TfrmMain;

void N2Click(TfrmMain& main);  // 数据备份
void N23Click(TfrmMain& main); // 数据恢复
void N4Click(TfrmMain& main);  // 数据合并...
void N19Click(TfrmMain& main); // 接收下发数据

// Registers the menu items' windows and the query window's export actions.
void installExchangeWindows();

} // namespace kel
