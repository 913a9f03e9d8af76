/*
 * Exercises the services through which the program talks to its user: messages, file dialogs and
 * progress, each in a scripted, a Qt and a command-line form. Helpers such as ShowError and
 * AskYesNo go to whichever service is installed through ui, and the tests then look at what that
 * service recorded, displayed or printed. Scripted answers must be queued before the call that
 * takes them. Installed services are held by pointer, so a test that installs a local one takes it
 * out again before it ends. The Qt message tests inspect the box from a timer, because showing it
 * blocks the caller.
 */
#include "common/CliServices.h"
#include "common/Messages.h"
#include "common/QtServices.h"
#include "common/ScriptedServices.h"
#include "common/SlotGuard.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace kel {
namespace {

using MessagesTest = test::KelTest;

TEST_F(MessagesTest, HelpersUseTheirTitlesIconsAndButtons) {
    // Answers are taken in the order they were queued. The four Ask helpers use one each and the
    // Show helpers none, so an extra question among the calls below would shift the later results.
    msgs.queueAnswer(true);  // AskYesNo
    msgs.queueAnswer(false); // AskOkCancel
    msgs.queueAnswer(true);  // AskQuestion
    msgs.queueAnswer(false); // AskConfirm
    ShowError("e");
    EXPECT_TRUE(ShowInfo("i"));
    EXPECT_TRUE(AskYesNo("y"));
    EXPECT_FALSE(AskOkCancel("o", "打印"));
    ShowAttention("a");
    ShowNotice("n");
    EXPECT_TRUE(AskQuestion("q"));
    EXPECT_FALSE(AskConfirm("c"));

    struct Expected {
        QString title, text;
        MsgIcon icon;
        MsgButtons buttons;
    };
    // The rows follow the order of the calls above. AskOkCancel takes its title from its second
    // argument, while ShowInfo and AskYesNo leave the title empty.
    const Expected expected[] = {
        {"错误", "e", MsgIcon::Error, MsgButtons::Ok},
        {"", "i", MsgIcon::Information, MsgButtons::Ok},
        {"", "y", MsgIcon::Question, MsgButtons::YesNo},
        {"打印", "o", MsgIcon::Question, MsgButtons::OkCancel},
        {"注意", "a", MsgIcon::Warning, MsgButtons::Ok},
        {"提示", "n", MsgIcon::Information, MsgButtons::Ok},
        {"询问", "q", MsgIcon::Question, MsgButtons::YesNo},
        {"确认", "c", MsgIcon::Question, MsgButtons::YesNo},
    };
    // Stops the test on a wrong count, since the loop below indexes recorded by the position of
    // the expected row.
    ASSERT_EQ(msgs.recorded.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const RecordedMessage& m = msgs.recorded[int(i)];
        EXPECT_EQ(m.title, expected[i].title) << i;
        EXPECT_EQ(m.text, expected[i].text) << i;
        EXPECT_EQ(m.icon, expected[i].icon) << i;
        EXPECT_EQ(m.buttons, expected[i].buttons) << i;
    }
    EXPECT_TRUE(msgs.answers.empty());
}

TEST_F(MessagesTest, GuardShowsTheErrorTextAndSwallowsIt) {
    // The result tells whether the callable ran to its end. The single recorded message afterwards
    // shows that the second, successful call displayed nothing.
    EXPECT_FALSE(guard([] { throw Error(QStringLiteral("数据库已损坏")); }));
    EXPECT_TRUE(guard([] {}));
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, "错误");
    EXPECT_EQ(msgs.recorded[0].text, "数据库已损坏");
}

TEST(ScriptedMessages, UnqueuedQuestionIsReportedAndAnsweredNo) {
    ScriptedMessages m;
    QStringList unexpected;
    // The callback receives the title and text joined by a colon, as in "确认: second".
    m.onUnexpected = [&](const QString& what) { unexpected << what; };
    m.queueAnswer(true);
    EXPECT_TRUE(m.ask("询问", "first", MsgIcon::Question, MsgButtons::YesNo));
    EXPECT_FALSE(m.ask("确认", "second", MsgIcon::Question, MsgButtons::YesNo));
    EXPECT_EQ(unexpected, QStringList{"确认: second"});
    // The unexpected question is recorded too, together with the "no" it was given.
    ASSERT_EQ(m.recorded.size(), 2);
    EXPECT_TRUE(m.recorded[0].answer);
    EXPECT_FALSE(m.recorded[1].answer);
    EXPECT_EQ(m.texts(), (QStringList{"first", "second"}));
}

TEST(ScriptedFileDialogs, AnswersFromTheQueueAndRecordsRequests) {
    ScriptedFileDialogs scripted;
    FileDialogs& d = scripted; // callers see the base, with its default arguments
    QStringList unexpected;
    scripted.onUnexpected = [&](const QString& what) { unexpected << what; };
    scripted.queuePath("/tmp/a.xls");
    // An empty queued path plays the user cancelling, which is an expected answer. Once the queue
    // is used up, chooseFolder also gets an empty path, but that request is reported as
    // unexpected.
    scripted.queuePath("");
    EXPECT_EQ(d.openFile("打开", "Excel (*.xls)"), "/tmp/a.xls");
    EXPECT_EQ(d.saveFile("保存", "Zip (*.zip)", "up.zip", "zip"), "");
    EXPECT_TRUE(unexpected.isEmpty());
    EXPECT_EQ(d.chooseFolder("目录"), "");
    EXPECT_EQ(unexpected, QStringList{"folder: 目录"});
    const auto& requests = scripted.requests;
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].kind, "open");
    EXPECT_EQ(requests[0].filter, "Excel (*.xls)");
    EXPECT_EQ(requests[1].kind, "save");
    EXPECT_EQ(requests[1].defaultName, "up.zip");
    EXPECT_EQ(requests[2].caption, "目录");
}

TEST(UiServices, DefaultsDeclineSilentlyAndProgressScopeRestores) {
    // Null selects the built-in defaults, which answer every question here with no and return no
    // path.
    ui::setMessages(nullptr);
    ui::setFileDialogs(nullptr);
    ui::setProgress(nullptr);
    EXPECT_FALSE(AskYesNo("?"));
    EXPECT_FALSE(AskConfirm("?"));
    EXPECT_EQ(ui::fileDialogs().saveFile("s", "f"), QString());

    ScriptedProgress outer, inner;
    ui::setProgress(&outer);
    {
        ui::ProgressScope scope(&inner);
        ui::progress().setText("inner");
        ui::progress().step();
        {
            // A scope with null silences progress for its duration: "nowhere" reaches neither
            // inner nor outer. When it ends, inner is current again, not outer.
            ui::ProgressScope nested(nullptr);
            ui::progress().setText("nowhere");
        }
        ui::progress().setText("inner again");
    }
    ui::progress().setText("outer");
    EXPECT_EQ(inner.texts, (QStringList{"inner", "inner again"}));
    EXPECT_EQ(inner.value(), 1);
    EXPECT_EQ(outer.texts, QStringList{"outer"});
    // outer is a local object, so it must not stay installed once the test returns.
    ui::setProgress(nullptr);
}

TEST(QtProgress, DrivesTheGaugeAndLabelWhileTheyLive) {
    // Created on the heap so that it can be destroyed while p still refers to it.
    auto* gauge = new QProgressBar;
    QLabel label;
    QtProgress p(gauge, &label);
    {
        ui::ProgressScope scope(&p);
        ui::progress().setRange(0, 10);
        ui::progress().step(3);
        ui::progress().setText("正在备份");
        ui::progress().keepAlive();
    }
    EXPECT_EQ(gauge->maximum(), 10);
    EXPECT_EQ(gauge->value(), 3);
    EXPECT_EQ(label.text(), "正在备份");
    delete gauge; // the window closed while the job still reports
    p.step();
    // The count went from 3 to 4 after the gauge was gone, so it is kept by QtProgress itself and
    // not read from the widget.
    EXPECT_EQ(p.value(), 4);

    QtProgress bare(nullptr, nullptr);
    bare.setRange(5, 9);
    bare.setText("x");
    // Setting the range moves the value to its minimum, and both widgets may be null.
    EXPECT_EQ(bare.value(), 5);
}

// The real box: the operations' "\r" breaks show as separate lines, and a text is never
// taken for markup.
// A short prompt under the application's title makes a narrow box; the box stays wide enough
// for its whole caption, which the window manager would otherwise cut ("Ve…an").
TEST(QtMessages, ABoxIsAsWideAsItsCaption) {
    QtMessages qt;
    for (const QString& title : {QStringLiteral("Veridan"), QStringLiteral("注意")}) {
        int width = 0;
        // show() blocks until the box closes, so the inspection has to be scheduled before it. The
        // timer fires inside the box's own event loop, and the Return key then closes the box and
        // lets show() return.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                width = box->width();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        qt.show(title, QStringLiteral("请先选择查询条件！"), MsgIcon::None);
        QFont bold = QApplication::font();
        bold.setBold(true);
        // The title is measured in bold and needs 100 pixels to spare. If no box was found, width
        // is still 0 and this check fails as well.
        EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(title) + 100)
            << title.toStdString();
    }
}

TEST(QtMessages, BreaksShowAsSeparateLines) {
    struct Case {
        QString text;
        QStringList lines;
    };
    // "\r\n" counts as one break, not two, and a break at the very end leaves an empty last line.
    // The markup row must come out with its tags visible.
    const Case cases[] = {
        {"xml载入失败\rOpening and ending tag mismatch: a line 3 and b",
         {"xml载入失败", "Opening and ending tag mismatch: a line 3 and b"}},
        {"数据备份失败\r\n磁盘已满", {"数据备份失败", "磁盘已满"}},
        {"当前系统未在推荐分辨率下，信息可能显示不全！\r请使用推荐分辨率（1024*768）！\r",
         {"当前系统未在推荐分辨率下，信息可能显示不全！", "请使用推荐分辨率（1024*768）！", ""}},
        {"<b>a.xml</b>\r第1行", {"<b>a.xml</b>", "第1行"}},
        {"没有需要打印的数据", {"没有需要打印的数据"}},
    };
    QtMessages qt;
    for (const Case& c : cases) {
        QString shown;
        // Starts as a value the test does not accept, so the check below fails if the label was
        // not found.
        Qt::TextFormat format = Qt::AutoText;
        int height = 0, lineHeight = 0;
        // Separates a box that was never seen from one that showed the wrong text.
        bool looked = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            looked = true;
            // Qt gives the label that holds the main text of a message box this object name.
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                shown = label->text();
                format = label->textFormat();
                height = label->heightForWidth(label->width());
                lineHeight = label->fontMetrics().lineSpacing();
            }
            // Stays outside the label check so that the box is closed even when the label is
            // missing; otherwise show() would keep waiting.
            QTest::keyClick(box, Qt::Key_Return);
        });
        qt.show(QStringLiteral("注意"), c.text, MsgIcon::Warning);
        ASSERT_TRUE(looked) << c.text.toStdString();
        EXPECT_EQ(shown, c.lines.join(QLatin1Char('\n')));
        EXPECT_EQ(format, Qt::PlainText);
        // What the label really lays out: one line of its font per line of the message (a
        // lone "\r" laid out as a space would leave a single line).
        const int lines = int(c.lines.size());
        // With two lines of 20 pixels each, the height must be at least 39 and below 60: room for
        // both lines but not for a third.
        EXPECT_GE(height, lines * lineHeight - 1) << c.text.toStdString();
        EXPECT_LT(height, (lines + 1) * lineHeight) << c.text.toStdString();
    }
}

// The text a command-line service printed into a temporary file.
class CliOutput {
public:
    // The temporary file is removed when it is closed. tmpfile() may return null, in which case
    // the unique_ptr does not call fclose.
    CliOutput() : file_(std::tmpfile(), &std::fclose) {}
    std::FILE* file() const { return file_.get(); }
    QString text() const {
        // A stream that was written to must be flushed or repositioned before it is read, and
        // rewinding makes the reading start at the first byte.
        std::fflush(file_.get());
        std::rewind(file_.get());
        QByteArray bytes;
        char buf[256];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, file_.get())) > 0;)
            bytes.append(buf, qsizetype(n));
        return QString::fromUtf8(bytes);
    }

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

TEST(CliServices, MessagesPrintTitleAndTextAndTheAnswerTaken) {
    // The flag decides both questions in advance, so each answer is tried with its own output
    // file.
    for (const bool yes : {true, false}) {
        CliOutput out;
        ASSERT_TRUE(out.file());
        CliMessages m(yes, out.file());
        m.show("注意", "已过期", MsgIcon::Warning);
        m.show("", "完成", MsgIcon::Information);
        m.show("错误", "坏了", MsgIcon::Error);
        EXPECT_EQ(m.ask("询问", "覆盖吗？", MsgIcon::Question, MsgButtons::YesNo), yes);
        EXPECT_EQ(m.ask("打印", "继续？", MsgIcon::Question, MsgButtons::OkCancel), yes);
        // Three messages were shown, but only the one with the Error icon counts.
        EXPECT_EQ(m.errorsShown(), 1);
        // A title is printed in brackets and left out when empty. The answer follows a question on
        // its own line and is worded after the buttons, 是 for YesNo and 确定 for OkCancel; a refusal
        // adds the hint about --yes.
        const QString expected =
            QStringLiteral("[注意] 已过期\n完成\n[错误] 坏了\n[询问] 覆盖吗？\n-> %1\n"
                           "[打印] 继续？\n-> %2\n")
                .arg(yes ? "是" : "否（加 --yes 则回答“是”）",
                     yes ? "确定" : "取消（加 --yes 则回答“确定”）");
        EXPECT_EQ(out.text(), expected);
    }
}

TEST(CliServices, DialogsReturnTheGivenPathsWithTheDefaultSuffix) {
    // The three paths answer openFile, saveFile and chooseFolder, in that order.
    CliFileDialogs cli("/in/a.zip", "/out/report", "/dir");
    FileDialogs& d = cli;
    EXPECT_EQ(d.openFile("c", "f"), "/in/a.zip");
    // The suffix may be given with or without its dot; neither form doubles it.
    EXPECT_EQ(d.saveFile("c", "f", "x.xls", "xls"), "/out/report.xls");
    EXPECT_EQ(d.saveFile("c", "f", "x.xls", ".xls"), "/out/report.xls");
    EXPECT_EQ(d.chooseFolder("c"), "/dir");
    CliFileDialogs withExtension("", "/out.d/report.xlsx", "");
    // A path that already has an extension keeps it, even though it differs from the default
    // suffix.
    EXPECT_EQ(withExtension.saveFile("c", "f", "", "xls"), "/out.d/report.xlsx");
    EXPECT_EQ(withExtension.openFile("c", "f", ""), "") << "no path given cancels";
    CliFileDialogs dottedFolder("", "/out.d/report", "");
    // The dot in the folder name is not taken for an extension, so the suffix is still added to
    // "report".
    EXPECT_EQ(dottedFolder.saveFile("c", "f", "", "xls"), "/out.d/report.xls");
}

TEST(CliServices, ProgressPrintsEachNewTextOnce) {
    CliOutput out;
    CliProgress p(false, out.file());
    p.setRange(0, 3);
    p.setText("正在导入 1");
    p.setText("正在导入 1");
    // Steps and ranges change the value but print nothing, which keeps the output to one line for
    // each new text.
    p.step();
    p.setText("正在导入 2");
    EXPECT_EQ(p.value(), 1);
    EXPECT_EQ(out.text(), QStringLiteral("正在导入 1\n正在导入 2\n"));

    CliOutput quietOut;
    // With true as the first argument nothing is printed.
    CliProgress quiet(true, quietOut.file());
    quiet.setText("x");
    EXPECT_EQ(quietOut.text(), QString());
}

} // namespace
} // namespace kel
