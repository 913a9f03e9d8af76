// Shows the main window with the registration window and one loaded applicant, on a program
// folder holding the sample package's code tables, and saves a picture of the screen.
// scripts/screenshot-registration.sh runs it under a 1024x768 virtual display.

#include "admin/SystemInit.h"
#include "admin/XmlTable.h"
#include "app/MenuWindows.h"
#include "app/TfrmMain.h"
#include "common/QtServices.h"
#include "data/KelDataModule.h"
#include "data/Session.h"
#include "registration/Tfrmluru.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

QByteArray portrait() {
    QImage image(114, 156, QImage::Format_RGB32);
    image.fill(QColor(70, 110, 170));
    for (int y = 30; y < 90; ++y)
        for (int x = 32; x < 82; ++x)
            image.setPixel(x, y, qRgb(235, 205, 180));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

void fill(kel::TkelDataModule& dm) {
    const QString folder = QStringLiteral(KEL_FIXTURES_DIR "/package/2026/");
    for (const kel::InitStep& step : kel::InitSteps()) {
        if (step.file.isEmpty() || step.table == QLatin1String("bmd"))
            continue;
        kel::Dataset ds(QStringLiteral("codes"));
        ds.open(dm.db(), step.select);
        kel::LoadXmlTable(folder + step.file, dm.db(), ds, step.elements);
    }
    dm.db().exec(QStringLiteral("insert into bmd (pcid, PCNAME, VALIDBEGINDATE, VALIDENDDATE) "
                                "values ('2026001', '2026年教师资格认定', '2026-01-01', "
                                "'2099-12-31')"));
    dm.db().exec(QStringLiteral("insert into cjdw (cjdw) values ('北京市海淀区采集点')"));
    const QString insert =
        QStringLiteral(
            "insert into bm (id, xm, sfzh, zjlx, zgzl, zylb, xb, mz, zzmm, hj, gzdw, csrq, csd, "
            "byxx, sxzy, zgxl, zgxw, cszy, jszw, rjxk, graduateid, txdz, yb, dzyx, lxdh, mobile, "
            "dah, tbsj, jddwname, jddwadd, jddwtel, jddwZip, sxpdjd, stzkjd, xxkcjd, pthjd, ms, "
            "mszz, sj, sjzz, wyhyj, zr, remark, flag, cjdw, lrsj, zp) values (?, ?, ?, '1', '4', '1', '1', '01', '01', '北京市海淀区', "
            "'北京市第一中学', "
            "'1990-03-07', '北京', '北京师范大学', '0101', '20', '2', '10', 'B2', 'A01', '2', "
            "'北京市海淀区学院路1号', '100875', 'wxm@example.com', '010-62201234', '13800138000', "
            "'DA2026001', '2026-12-16', '北京市教育考试院', '北京市海淀区', '010-62205678', "
            "'100080', '1', '1', '1', '1', '合格', '张老师', '合格', '李老师', '同意', '赵主任', "
            "'无', '3', '北京市海淀区采集点', ?, ?)");
    const char* const applicants[][4] = {
        {"S1", "王小明", "110101199003071237", "2026-12-16 09:00:00"},
        {"S2", "李华", "110101198805120022", "2026-12-16 09:05:00"},
        {"S3", "赵敏", "110101199211230047", "2026-12-16 09:10:00"}};
    for (const auto& a : applicants)
        dm.db().exec(insert, {QString::fromUtf8(a[0]), QString::fromUtf8(a[1]),
                              QString::fromUtf8(a[2]), QString::fromUtf8(a[3]), portrait()});
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veridan")); // the prompts' title, as in the program
    kel::installQtServices(); // the program's own message boxes and file dialogs
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [LIST]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir home;
    qputenv("VERIDAN_HOME", home.path().toLocal8Bit());
    QDir().mkpath(home.filePath(QStringLiteral("conf")));
    QFile::copy(QStringLiteral(KEL_FIXTURES_DIR "/../../share/conf/FieldConf.xml"),
                home.filePath(QStringLiteral("conf/FieldConf.xml")));
    kel::TkelDataModule dm(home.path());
    fill(dm);
    kel::ReloadBatchValues(dm);
    kel::TfrmMain main(dm);
    main.setDataMenusEnabled(true);
    kel::installMenuWindows(); // the other menu items work too, for a script that opens them
    // No window manager runs on the virtual display: the frame takes the screen itself.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        main.setGeometry(screen->availableGeometry());
    main.show();
    main.N6Click();
    // With a list's name, the picture shows that list dropped down.
    if (argc > 2) {
        if (auto* list = main.findChild<QComboBox*>(QString::fromLocal8Bit(argv[2])))
            QTimer::singleShot(300, list, &QComboBox::showPopup);
    }
    // Let the windows settle and paint, then take the picture. The program's own loops let
    // events through too, so a timer could fire before a main loop runs and quit nothing.
    // KEL_LOOK_SECONDS keeps the windows up that long first, for a script that works them.
    if (const int seconds = qEnvironmentVariableIntValue("KEL_LOOK_SECONDS")) {
        QTimer::singleShot(1000 * seconds, &app, &QCoreApplication::quit);
        app.exec();
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen ? screen->grabWindow(0) : main.grab();
    const int result = shot.save(out) ? 0 : 1;
    std::fprintf(stderr, "%s %dx%d\n", qPrintable(out), shot.width(), shot.height());
    kel::setRegistrationWindowFactory({});
    return result;
}
