#pragma once
// Answers the next modal dialog the code under test shows: once it is up, the action runs on
// it (clicking its buttons like an operator). A dialog that never comes leaves the action
// unrun; the watcher ends with its owner.

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kel::test {

class DialogDriver : public QObject {
public:
    void onNextDialog(std::function<void(QWidget*)> action) {
        auto* timer = new QTimer(this);
        timer->setInterval(5);
        connect(timer, &QTimer::timeout, this, [timer, action = std::move(action)] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            action(modal);
        });
        timer->start();
    }
};

} // namespace kel::test
