// The batch photo import (the window "照片批量导入" and kelctl import-photos) and the photo
// size settings window, driven like an operator: folders of photos named after ID numbers,
// photos that fit or miss the size by one byte or one pixel, files that are no photos.

#include "../data/DataTestSupport.h"
#include "CaptureTestSupport.h"
#include "DialogDriver.h"

#include "app/MenuWindows.h"
#include "app/TfrmMain.h"
#include "capture/PhotoImport.h"
#include "capture/TfrmImportPic.h"
#include "capture/TfrmimportPicSet.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "data/WriterLock.h"
#include "support/KelctlRunner.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <sys/stat.h>

namespace kel::test {
namespace {

// A JPEG of w x h pixels of exactly totalBytes bytes (padded with a comment segment), or the
// plain encoding when totalBytes is 0.
QByteArray jpeg(int w, int h, int totalBytes = 0, QRgb colour = qRgb(40, 90, 160)) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG", 90));
    if (totalBytes == 0)
        return bytes;
    // The bytes still missing are filled by one comment segment: 2 for the marker, 2 for the
    // length and the rest filler. Four is therefore the smallest gap that can be closed.
    const int pad = totalBytes - int(bytes.size());
    EXPECT_GE(pad, 4) << "the plain encoding is already too large";
    // With 1500 bytes to add, the length is 1498 and the filler 1496, and 2 + 2 + 1496 gives 1500
    // again.
    const int length = pad - 2; // the segment length counts itself, not the marker
    QByteArray comment("\xFF\xFE", 2);
    // JPEG lengths are two bytes with the high one first: 1498 is 0x05DA, written as 05 DA. A
    // segment can thus add 65537 bytes at most, marker included.
    comment.append(char(length >> 8)).append(char(length & 0xFF));
    comment.append(QByteArray(pad - 4, 'k'));
    bytes.insert(2, comment); // right after the start-of-image marker
    EXPECT_EQ(bytes.size(), totalBytes);
    return bytes;
}

// Sets up two applicants for the imports. A photo file is matched by the third value given to
// insertApplicant, such as A123, while the stored photo is read back by the first, such as ID1.
class PhotoImportTest : public KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        insertApplicant(dm().db(),
                        {QStringLiteral("ID1"), QStringLiteral("张三"), QStringLiteral("A123")});
        insertApplicant(dm().db(), {QStringLiteral("ID2"), QStringLiteral("李四"),
                                    QStringLiteral("110105194912310021")});
    }
    // Writes the limits that the import reads from the section [pic] of main.ini: x is the width
    // and y the height in pixels, size the largest file in units of 1024 bytes.
    void setSize(const QString& x, const QString& y, const QString& size) {
        const QString ini = path(QStringLiteral("main.ini"));
        WriteIniString(ini, QStringLiteral("pic"), QStringLiteral("x"), x);
        WriteIniString(ini, QStringLiteral("pic"), QStringLiteral("y"), y);
        WriteIniString(ini, QStringLiteral("pic"), QStringLiteral("size"), size);
    }
    // An empty result is how the tests recognise that no photo is stored.
    QByteArray photoOf(const QString& id) { return dm().ReadPhoto(id); }

    std::unique_ptr<TfrmImportPic> openWindow() {
        auto w = std::make_unique<TfrmImportPic>(dm());
        w->show();
        // The window has to be on the screen before the tests send mouse clicks to its buttons.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    static void click(QAbstractButton* button) {
        // A click on a disabled button does nothing, so this check names the button instead of
        // letting a later expectation fail. A failed ASSERT leaves only this helper, and the
        // calling test goes on.
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Chooses the folder through "选择" and runs "导入".
    void importThroughWindow(TfrmImportPic& w, const QString& folder) {
        // The answer is queued before the click, because Button1 asks for the folder while the
        // click is being handled.
        files.queuePath(path(folder));
        click(w.Button1);
        click(w.Button2);
    }
    static QStringList log(const TfrmImportPic& w) {
        // Empty parts are dropped so that an empty log gives an empty list and not a list with one
        // empty line.
        return w.mmolog->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(PhotoImportTest, TheWindowStoresFittingPhotosAndLogsTheOthers) {
    setSize(QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("20"));
    // The two colours make the encoded bytes differ, so the comparison at the end can tell which
    // of the files was stored last.
    const QByteArray first = jpeg(30, 40, 0, qRgb(200, 10, 10));
    const QByteArray second = jpeg(30, 40, 0, qRgb(10, 200, 10));
    // Both name the applicant A123; "A123.jpg" comes after "A123.back.jpg" and replaces it.
    writeFile(QStringLiteral("photos/A123.back.jpg"), first);
    writeFile(QStringLiteral("photos/A123.jpg"), second);
    // One pixel too wide: the applicant exists, but the photo is refused and logged with a reason.
    writeFile(QStringLiteral("photos/110105194912310021.jpg"), jpeg(31, 40));
    // The capital extension counts as a photo too. No applicant has the number C9, so the log gets
    // the bare file name.
    writeFile(QStringLiteral("photos/C9.JPG"), jpeg(30, 40));
    writeFile(QStringLiteral("photos/notes.txt"), "not a photo");
    // A folder with a photo's name is not counted, and neither is notes.txt, which leaves four
    // photos.
    QDir().mkpath(path(QStringLiteral("photos/sub.jpg")));

    auto w = openWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("照片批量导入"));
    EXPECT_EQ(w->Label2->text(), QStringLiteral("总人数："));
    // Old text in the log must be gone after the run: the expected log below holds only lines of
    // this import.
    w->mmolog->setPlainText(QStringLiteral("an earlier run"));
    importThroughWindow(*w, QStringLiteral("photos"));

    ASSERT_EQ(files.requests.size(), 1);
    EXPECT_EQ(files.requests[0].caption, QStringLiteral("选择照片目录"));
    EXPECT_EQ(w->edtPicDir->text(), QDir::toNativeSeparators(path(QStringLiteral("photos"))));
    EXPECT_EQ(w->Label2->text(), QStringLiteral("总人数: 4"));
    EXPECT_EQ(log(*w), (QStringList{QStringLiteral("110105194912310021.jpg  照片大小不符"),
                                    QStringLiteral("C9.JPG")}));
    // The gauge counts the files handled, whether they were stored or not.
    EXPECT_EQ(w->Gauge1->maximum(), 4);
    EXPECT_EQ(w->Gauge1->value(), 4);
    EXPECT_EQ(photoOf(QStringLiteral("ID1")), second);
    EXPECT_TRUE(photoOf(QStringLiteral("ID2")).isEmpty());
    EXPECT_TRUE(msgs.recorded.isEmpty()); // no closing message
    EXPECT_TRUE(w->Button1->isEnabled() && w->Button2->isEnabled() && w->Button3->isEnabled());
}

// While another program writes, the import is refused at once with the message that names the
// lock, and no photo is stored.
TEST_F(PhotoImportTest, TheWindowIsRefusedWhileAnotherProgramWrites) {
    setSize(QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("20"));
    writeFile(QStringLiteral("photos/A123.jpg"), jpeg(30, 40));
    auto w = openWindow();
    QProcess holder;
    // The lock must be held before the import starts, or the import would go through and the test
    // would prove nothing.
    ASSERT_TRUE(holdWriterLock(holder, path(QStringLiteral("Data/bmk.lock"))));
    importThroughWindow(*w, QStringLiteral("photos"));
    EXPECT_TRUE(msgs.texts().join('|').contains(kWriterBusyText))
        << msgs.texts().join('|').toStdString();
    EXPECT_TRUE(photoOf(QStringLiteral("ID1")).isEmpty());
    // A refused import gives the buttons back, so the operator can try again without reopening the
    // window.
    EXPECT_TRUE(w->Button1->isEnabled() && w->Button2->isEnabled() && w->Button3->isEnabled());
}

TEST_F(PhotoImportTest, DataSizeAndPixelSizeMustFitExactly) {
    struct Case {
        const char* name;
        int w, h, bytes;
        const char* size;
        bool stored;
    };
    // The pixel size must match exactly, while the file size is an upper limit: with size 2, 2 *
    // 1024 = 2048 bytes still fit and 2049 do not. Zero in the bytes column takes the plain
    // encoding, far from its limit of 20, so that only the pixels decide.
    const Case cases[] = {
        {"exactly the size", 30, 40, 2 * 1024, "2", true},
        {"one byte over", 30, 40, 2 * 1024 + 1, "2", false},
        {"one pixel wider", 31, 40, 0, "20", false},
        {"one pixel shorter", 30, 39, 0, "20", false},
        {"size 0 rejects every photo", 30, 40, 0, "0", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case stores a photo. Unless it is cleared, the later cases would find it and
        // look as if they had stored one.
        dm().db().exec(QStringLiteral("UPDATE bm SET zp = NULL"));
        setSize(QStringLiteral("30"), QStringLiteral("40"), QString::fromUtf8(c.size));
        const QString folder = QStringLiteral("case%1").arg(++n);
        writeFile(folder + QStringLiteral("/A123.jpg"), jpeg(c.w, c.h, c.bytes));
        QStringList lines;
        // Calls the import without the window: the return value counts the stored photos, and the
        // callback receives the lines that the window would show in its log.
        const int stored = ImportPhotos(dm(), path(folder), PhotoEntries(path(folder)),
                                        [&](const QString& line) { lines << line; });
        EXPECT_EQ(stored, c.stored ? 1 : 0);
        EXPECT_EQ(lines,
                  c.stored ? QStringList{} : QStringList{QStringLiteral("A123.jpg  照片大小不符")});
        EXPECT_EQ(photoOf(QStringLiteral("ID1")).isEmpty(), !c.stored);
        // A refused file moves the progress on as well, so one file always ends at 1 of 1.
        EXPECT_EQ(progress.maximum, 1);
        EXPECT_EQ(progress.value(), 1);
    }
}

TEST_F(PhotoImportTest, AnEmptyFolderCountsNobodyAndNeedsNoSettings) {
    QDir().mkpath(path(QStringLiteral("empty")));
    auto w = openWindow();
    importThroughWindow(*w, QStringLiteral("empty"));
    // No main.ini was written for this test. The same import with a photo in the folder stops with
    // an error, so the settings matter only once there is something to check.
    EXPECT_EQ(w->Label2->text(), QStringLiteral("总人数: 0"));
    EXPECT_TRUE(log(*w).isEmpty());
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(PhotoImportTest, WithoutMatchesEveryFileIsLogged) {
    setSize(QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("20"));
    // The whole number has to match: A12 is the beginning of A123 but finds nobody.
    writeFile(QStringLiteral("photos/A12.jpg"), jpeg(30, 40)); // a prefix of nobody's number
    writeFile(QStringLiteral("photos/B7.jpg"), jpeg(30, 40));
    auto w = openWindow();
    importThroughWindow(*w, QStringLiteral("photos"));
    EXPECT_EQ(w->Label2->text(), QStringLiteral("总人数: 2"));
    EXPECT_EQ(log(*w), (QStringList{QStringLiteral("A12.jpg"), QStringLiteral("B7.jpg")}));
    EXPECT_TRUE(photoOf(QStringLiteral("ID1")).isEmpty());
}

TEST_F(PhotoImportTest, AFileThatIsNoJpegEndsTheImportKeepingWhatWasStored) {
    setSize(QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("20"));
    const QByteArray good = jpeg(30, 40);
    writeFile(QStringLiteral("photos/110105194912310021.jpg"), good); // first by name
    writeFile(QStringLiteral("photos/5.jpg"), "GIF89a, not a JPEG");
    writeFile(QStringLiteral("photos/A123.jpg"), good); // after the bad file: not reached
    auto w = openWindow();
    importThroughWindow(*w, QStringLiteral("photos"));
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(msgs.recorded[0].text.contains(QStringLiteral("5.jpg")))
        << msgs.recorded[0].text.toStdString();
    EXPECT_EQ(photoOf(QStringLiteral("ID2")), good);
    EXPECT_TRUE(photoOf(QStringLiteral("ID1")).isEmpty());
    // One of three files was finished when 5.jpg ended the run, so the gauge stays at 1.
    EXPECT_EQ(w->Gauge1->value(), 1);
    EXPECT_TRUE(w->Button1->isEnabled() && w->Button2->isEnabled() && w->Button3->isEnabled());
}

// Only regular files (or links that lead to one) are photos: a FIFO or a link to a device
// named *.jpg would hang the import or never end. A JPEG whose header says it is too large to
// decode is of the wrong size, logged like any other.
TEST_F(PhotoImportTest, OnlyRegularFilesAreTakenAndSizesComeFromTheHeader) {
    setSize(QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("20"));
    const QByteArray good = jpeg(30, 40);
    QByteArray huge = good;
    // FF C0 opens the frame header of a baseline JPEG. After the marker come two bytes of length
    // and one of sample precision, which puts the height at offset 5 and the width at offset 7.
    const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    // indexOf gives -1 when the marker is absent, and the writes below would then land on
    // unrelated bytes.
    ASSERT_GT(sof, 0);
    // High bytes first: 0x7530 is 117 * 256 + 48 = 30000. Only the header changes, so the file
    // stays small while it claims a huge picture.
    huge[sof + 5] = huge[sof + 7] = char(0x75); // 30000 x 30000
    huge[sof + 6] = huge[sof + 8] = char(0x30);
    writeFile(QStringLiteral("photos/110105194912310021.jpg"), huge);
    writeFile(QStringLiteral("elsewhere/good.jpg"), good);
    // A link to a regular file is taken like the file itself, and its photo is stored for A123.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere/good.jpg")),
                            path(QStringLiteral("photos/A123.jpg"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("photos/zero.jpg"))));
    // The target does not exist, so this link leads to no regular file and is left out.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere.jpg")),
                            path(QStringLiteral("photos/broken.jpg"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("photos/zz.jpg"))).constData(), 0600),
              0);
    QDir().mkpath(path(QStringLiteral("photos/folder.jpg")));
    auto w = openWindow();
    importThroughWindow(*w, QStringLiteral("photos"));
    EXPECT_TRUE(msgs.recorded.isEmpty()) << msgs.texts().join(' ').toStdString();
    // Of the six entries only the huge JPEG and the link to good.jpg count; the device, the broken
    // link, the FIFO and the folder are passed over.
    EXPECT_EQ(w->Label2->text(), QStringLiteral("总人数: 2"));
    EXPECT_EQ(log(*w), QStringList{QStringLiteral("110105194912310021.jpg") + kPhotoSizeMismatch});
    EXPECT_EQ(photoOf(QStringLiteral("ID1")), good);
    EXPECT_TRUE(photoOf(QStringLiteral("ID2")).isEmpty());
}

TEST_F(PhotoImportTest, MissingOrBrokenSettingsStopBeforeAnyPhoto) {
    writeFile(QStringLiteral("photos/A123.jpg"), jpeg(30, 40));
    struct Case {
        const char* name;
        const char* ini;
    };
    // A null ini means that the file is absent. "20K" is refused as a whole and not read as 20.
    const Case cases[] = {{"no main.ini", nullptr},
                          {"size not a number", "[pic]\nx=30\ny=40\nsize=20K\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path(QStringLiteral("main.ini")));
        if (c.ini)
            writeFile(QStringLiteral("main.ini"), c.ini);
        // The messages of the previous case would otherwise count towards the single one expected
        // here.
        msgs.clear();
        auto w = openWindow();
        importThroughWindow(*w, QStringLiteral("photos"));
        ASSERT_EQ(msgs.recorded.size(), 1);
        EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
        EXPECT_TRUE(msgs.recorded[0].text.contains(QStringLiteral("main.ini")));
        EXPECT_TRUE(photoOf(QStringLiteral("ID1")).isEmpty());
    }
}

TEST_F(PhotoImportTest, KelctlImportPhotosPrintsTheCountAndTheLog) {
    setSize(QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("20"));
    const QByteArray good = jpeg(30, 40);
    writeFile(QStringLiteral("photos/A123.jpg"), good);
    writeFile(QStringLiteral("photos/B7.jpg"), good);
    writeFile(QStringLiteral("photos/110105194912310021.jpg"), jpeg(30, 41));
    // Releases the test's own hold on the database first.
    resetDataModule(); // kelctl opens the database itself
    QString out;
    // Two of the three are not stored: everything else went in, and the status says so.
    EXPECT_EQ(runKelctl({QStringLiteral("import-photos"), path(QStringLiteral("photos"))}, &out),
              3);
    // The first line counts every photo found, and the log follows in name order. A123.jpg was
    // stored and therefore has no line.
    EXPECT_EQ(out, QStringLiteral("总人数: 3\n110105194912310021.jpg  照片大小不符\nB7.jpg\n"));
    EXPECT_EQ(photoOf(QStringLiteral("ID1")), good);

    // A folder that does not exist ends in an exception for the caller, not in an exit status.
    EXPECT_THROW(runKelctl({QStringLiteral("import-photos"), path(QStringLiteral("nowhere"))}),
                 Error);
}

// --- the photo size settings --------------------------------------------------------------

TEST_F(PhotoImportTest, SettingsWindowShowsTheSizeAndWritesItBackOnOk) {
    writeFile(QStringLiteral("main.ini"), "[print]\nPreview=1\n[pic]\nx=114\ny=156\nsize=20\n");
    TfrmimportPicSet w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("照片大小设置"));
    EXPECT_EQ((QStringList{w.edtX->text(), w.edtY->text(), w.edtSize->text()}),
              (QStringList{"114", "156", "20"}));
    // The fields can be neither edited nor focused: the window only shows the size and lets the
    // operator confirm it.
    for (QLineEdit* e : {w.edtX, w.edtY, w.edtSize})
        EXPECT_TRUE(!e->isEnabled() && e->isReadOnly());
    QFile::remove(path(QStringLiteral("main.ini"))); // what OK writes is what the window shows
    click(w.Button1);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
    const QString ini = path(QStringLiteral("main.ini"));
    // The file was deleted while the window was open, so these values can only come from the
    // fields.
    EXPECT_EQ(ReadIniString(ini, "pic", "x"), QStringLiteral("114"));
    EXPECT_EQ(ReadIniString(ini, "pic", "y"), QStringLiteral("156"));
    EXPECT_EQ(ReadIniString(ini, "pic", "size"), QStringLiteral("20"));
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(PhotoImportTest, SettingsWindowRefusesNonNumbersAndCancelWritesNothing) {
    // A y that is no number is shown as it stands and refused only when OK is pressed.
    const QByteArray ini = "[pic]\nx=114\ny=abc\nsize=20\n";
    writeFile(QStringLiteral("main.ini"), ini);
    TfrmimportPicSet w;
    w.show();
    click(w.Button1);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("输入数字"));
    // The refusal leaves the window open, so the Escape below still has something to close.
    EXPECT_TRUE(w.isVisible());
    // With the file gone, a cancel that wrote settings would create it again and be noticed.
    QFile::remove(path(QStringLiteral("main.ini")));
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("main.ini"))));
}

TEST_F(PhotoImportTest, TheDataEntryMenuOpensBothWindows) {
    // The fixed time lies inside the validity of the batch inserted next, 2026-01-01 to
    // 2027-01-01, so the test does not depend on the day it runs.
    clock::set([] { return QDateTime(QDate(2026, 12, 16), QTime(9, 30)); });
    dm().db().exec(QStringLiteral("insert into bmd (pcid, PCNAME, VALIDBEGINDATE, VALIDENDDATE) "
                                  "values ('2026B', '测试批次', '2026-01-01', '2027-01-01')"));
    writeFile(QStringLiteral("main.ini"), "[pic]\nx=114\ny=156\nsize=20\n");
    installMenuWindows();
    TfrmMain main(dm());
    DialogDriver dialogs;
    QString seen;
    // The handler must be in place before the menu item is triggered: the window is modal, and
    // trigger() returns only after the handler has closed it.
    dialogs.onNextDialog([&](QWidget* modal) {
        auto* w = dynamic_cast<TfrmImportPic*>(modal);
        ASSERT_NE(w, nullptr);
        seen += w->windowTitle();
        EXPECT_EQ(w->parentWidget(), nullptr); // no owner
        click(w->Button3);
    });
    main.item(QStringLiteral("N12"))->trigger();
    dialogs.onNextDialog([&](QWidget* modal) {
        auto* w = dynamic_cast<TfrmimportPicSet*>(modal);
        ASSERT_NE(w, nullptr);
        seen += w->windowTitle() + w->edtX->text();
        EXPECT_EQ(w->parentWidget(), nullptr);
        click(w->Button2);
    });
    main.item(QStringLiteral("N18"))->trigger();
    // The joined text shows that both handlers ran, in this order, and that the second window had
    // read x from main.ini.
    EXPECT_EQ(seen, QStringLiteral("照片批量导入照片大小设置114"));
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

} // namespace
} // namespace kel::test
