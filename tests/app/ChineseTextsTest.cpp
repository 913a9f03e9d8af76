// Qt's own texts the operator meets (message-box buttons, file dialogs, edit context menus)
// are Chinese once the application has taken Qt's translations.

#include "app/KelApplication.h"
#include "common/Messages.h"
#include "common/QtServices.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>

namespace kel::test {
namespace {

// Button texts as shown, without mnemonic marks.
QStringList shownTexts(const QList<QAbstractButton*>& buttons) {
    // Hidden buttons are left out, and the buttons of a closed window count as hidden, so call
    // this while the window is showing.
    QStringList texts;
    for (QAbstractButton* b : buttons)
        if (b->isVisible())
            texts << b->text().remove(QLatin1Char('&'));
    return texts;
}

// The button showing text; with a key hint after it ("打开(O)") when the hint is allowed.
QAbstractButton* buttonReading(const QList<QAbstractButton*>& buttons, const QString& text,
                               bool withKeyHint = false) {
    const QRegularExpression hint(QStringLiteral("\\([A-Z]\\)$"));
    for (QAbstractButton* b : buttons) {
        // The mark has to go before the hint: "打开(&O)" first becomes "打开(O)", which the pattern
        // matches, and then "打开". With the "&" still inside the brackets the pattern would not
        // match.
        QString shown = b->text().remove(QLatin1Char('&'));
        if (withKeyHint)
            shown.remove(hint);
        if (b->isVisible() && shown == text)
            return b;
    }
    // Null means that no visible button reads so; callers assert on it before clicking.
    return nullptr;
}

// Puts real Qt message boxes and file dialogs behind the ui services, so that tests can read the
// windows' own texts and press their buttons.
class ChineseTextsTest : public KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so missing translations give
        // this one message instead of a string of text mismatches.
        ASSERT_TRUE(installQtTranslations())
            << "Qt's zh_CN translations are missing (package qt6-translations-l10n)";
        ui::setMessages(&qtMessages);
        ui::setFileDialogs(&qtDialogs);
    }

    // Runs show while a timer looks at the modal window it opens.
    void whileModal(const std::function<void()>& show, const std::function<void(QWidget*)>& look) {
        bool looked = false;
        // Has to be set before show, which blocks in the window's own event loop. That loop then
        // fires the timer while the window is up.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            looked = modal != nullptr;
            if (!modal)
                return;
            // An ASSERT that fails inside look returns from look alone, so the lines below still
            // close the window and show can return.
            look(modal);
            if (modal->isVisible()) // the look left it open: do not hang the test
                modal->close();
        });
        show();
        EXPECT_TRUE(looked) << "no modal window appeared";
    }

    // The ui services are given the addresses of these two, so they are members and not locals of
    // SetUp, which would be gone when a test opens a window.
    QtMessages qtMessages;
    QtFileDialogs qtDialogs;
};

TEST_F(ChineseTextsTest, MessageBoxButtonsAreChineseAndAnswerAsPressed) {
    // One row is one press: ask opens the box and returns its answer, buttons lists the texts it
    // has to show, press names the one to click, and answer is what ask then has to return.
    struct Case {
        std::function<bool()> ask;
        QStringList buttons;
        QString press;
        bool answer;
    };
    const Case cases[] = {
        {[] { return AskConfirm(QStringLiteral("确定要退出吗？")); }, {"是", "否"}, "是", true},
        {[] { return AskQuestion(QStringLiteral("覆盖吗？")); }, {"是", "否"}, "否", false},
        {[] { return AskOkCancel(QStringLiteral("继续？"), QStringLiteral("打印")); },
         {"确定", "取消"},
         "确定",
         true},
        {[] { return AskOkCancel(QStringLiteral("继续？"), QStringLiteral("打印")); },
         {"确定", "取消"},
         "取消",
         false},
        {[] {
             // This box has no answer to give. The constant true makes the case fit the table, and
             // what counts is its single button.
             ShowAttention(QStringLiteral("没有需要打印的数据"));
             return true;
         },
         {"确定"},
         "确定",
         true},
    };
    for (const Case& c : cases) {
        QStringList shown;
        // Starts as the opposite of the expected answer, so an ask that did not return its result
        // could not pass.
        bool answer = !c.answer;
        whileModal([&] { answer = c.ask(); },
                   [&](QWidget* modal) {
                       auto* box = qobject_cast<QMessageBox*>(modal);
                       ASSERT_NE(box, nullptr);
                       // Read before the click, because pressing a button closes the box and hides
                       // its buttons.
                       shown = shownTexts(box->buttons());
                       QAbstractButton* press = buttonReading(box->buttons(), c.press);
                       ASSERT_NE(press, nullptr);
                       QTest::mouseClick(press, Qt::LeftButton);
                   });
        // The order of buttons in a box depends on the platform's style, so both lists are sorted
        // before they are compared.
        shown.sort();
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(answer, c.answer) << c.press.toStdString();
    }
}

TEST_F(ChineseTextsTest, FileDialogsAreChinese) {
    // Gives the listing a folder whose kind column can be read; without it the wait below would
    // run out.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("packages"))));
    struct Case {
        std::function<QString(FileDialogs&)> open;
        QString accept;
    };
    const Case cases[] = {
        {[&](FileDialogs& d) { return d.openFile(QStringLiteral("选择参数包"), "*.zip", home()); },
         "打开"},
        {[](FileDialogs& d) {
             return d.saveFile(QStringLiteral("数据备份"), "*.db", QStringLiteral("bmk.db"), "db");
         },
         "保存"},
    };
    for (const Case& c : cases) {
        // A cancelled dialog has to return an empty string, so the start value is something else.
        QString chosen = QStringLiteral("not asked");
        QString folderKind;
        whileModal([&] { chosen = c.open(ui::fileDialogs()); },
                   [&](QWidget* modal) {
                       auto* dialog = qobject_cast<QFileDialog*>(modal);
                       ASSERT_NE(dialog, nullptr);
                       // The kind column of a folder in the listing, once the listing has arrived.
                       if (auto* model = dialog->findChild<QFileSystemModel*>()) {
                           // folderKind is checked below: a listing that never came fails there.
                           (void)QTest::qWaitFor([&] {
                               // Looked up again on each try, because QFileSystemModel fills
                               // itself in the background. Its column 2 is the kind of the entry.
                               const QModelIndex folder =
                                   model->index(path(QStringLiteral("packages")));
                               folderKind = model->data(folder.siblingAtColumn(2)).toString();
                               return !folderKind.isEmpty();
                           });
                       }
                       auto* box = dialog->findChild<QDialogButtonBox*>();
                       ASSERT_NE(box, nullptr);
                       const QList<QAbstractButton*> buttons = box->buttons();
                       // The accept button is looked for but not pressed. The dialog is left
                       // through cancel, so no file needs to exist and none is written.
                       EXPECT_NE(buttonReading(buttons, c.accept, true), nullptr)
                           << shownTexts(buttons).join('|').toStdString();
                       QAbstractButton* cancel =
                           buttonReading(buttons, QStringLiteral("取消"), true);
                       ASSERT_NE(cancel, nullptr) << shownTexts(buttons).join('|').toStdString();
                       QTest::mouseClick(cancel, Qt::LeftButton);
                   });
        EXPECT_EQ(chosen, QString()) << c.accept.toStdString();
        // The open dialog is started in home(), where the folder was made. The save dialog is
        // given just a file name, so its listing may show some other folder and is not checked.
        if (c.accept == QStringLiteral("打开")) {
            EXPECT_EQ(folderKind, QStringLiteral("文件夹"));
        }
    }
}

TEST_F(ChineseTextsTest, EditContextMenuIsChinese) {
    QLineEdit edit;
    edit.setText(QStringLiteral("张三"));
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QStringList texts;
    // Set before the click, so that it can look while the menu is open. With no popup there texts
    // stays empty, which the assertion after the click reports.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text().remove(QLatin1Char('&'));
        menu->close();
    });
    // Through the window, as the window system delivers it: the press opens the menu.
    QTest::mouseClick(edit.windowHandle(), Qt::RightButton, {}, edit.rect().center());
    ASSERT_FALSE(texts.isEmpty()) << "no context menu";
    const QString all = texts.join(QLatin1Char('|'));
    // Presence and absence are both checked, since a menu that is half translated would pass the
    // first loop alone.
    for (const char* chinese : {"复制", "粘贴"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(chinese))) << all.toStdString();
    for (const char* english : {"Copy", "Paste", "Select All"})
        EXPECT_FALSE(all.contains(QLatin1String(english))) << all.toStdString();
}

} // namespace
} // namespace kel::test
