/*
 * Prepares the ground for the registration window's tests: code tables, field configuration,
 * session values and a fixed clock, with helpers that open the window, fill its form and read the
 * database. SetUp has to run before openWindow, because the window works on what SetUp loads. Rows
 * that a test wants listed on opening are inserted between the two. The hooks on Tfrmluru are
 * static and would outlast a test, so TearDown clears them.
 */
#include "RegistrationWindowSupport.h"

#include "admin/SystemInit.h"
#include "admin/XmlTable.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "data/Dataset.h"
#include "data/Session.h"
#include "registration/KelRcd.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace kel::test {

// A failed ASSERT ends SetUp, and GoogleTest then skips the body of the test.
void RegistrationTest::SetUp() {
    KelTest::SetUp();
    // The fixed time makes results predictable: an added row gets lrsj 2026-12-16 09:30:15, and a
    // batch valid until 2026-12-15 has expired.
    clock::set([] { return QDateTime(QDate(2026, 12, 16), QTime(9, 30, 15)); });
    const QString folder = QStringLiteral(KEL_FIXTURES_DIR "/package/2026/");
    for (const InitStep& step : InitSteps()) {
        // Steps without a file have nothing to load. bmd is passed over because the batch values
        // are set directly below.
        if (step.file.isEmpty() || step.table == QLatin1String("bmd"))
            continue;
        Dataset ds(QStringLiteral("codes"));
        ds.open(dm().db(), step.select);
        ASSERT_TRUE(LoadXmlTable(folder + step.file, dm().db(), ds, step.elements));
    }
    dm().db().exec(QStringLiteral("insert into cjdw (cjdw) values ('北京采集点'), ('上海采集点')"));
    QFile conf(QStringLiteral(KEL_FIXTURES_DIR "/../../share/conf/FieldConf.xml"));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    writeFile(QStringLiteral("conf/FieldConf.xml"), conf.readAll());
    GlobalValues& g = globals();
    // Saved rows carry these values: BatchPcid as pcid, BatchRecId as bmd, LoginUserId as user.
    // With BatchMaxTypes at 2, a person's third type is refused.
    g.BatchPcid = QStringLiteral("2026001");
    g.BatchRecId = QStringLiteral("7");
    g.LoginUserId = QStringLiteral("op1");
    g.BatchMaxTypes = QStringLiteral("2");
    g.AppDir = home();
}

void RegistrationTest::TearDown() {
    Tfrmluru::setCodeListHook({});
    Tfrmluru::setMoreQueriesHook({});
    Tfrmluru::setCaptureHook({});
    KelTest::TearDown();
}

std::unique_ptr<Tfrmluru> RegistrationTest::openWindow() {
    auto w = std::make_unique<Tfrmluru>(dm());
    w->resize(1024, 700);
    // Called directly, so the form is loaded while the window stays hidden. Tests that need focus
    // or layout show it themselves.
    w->FormShow();
    msgs.clear();
    return w;
}

std::unique_ptr<Tfrmluru> RegistrationTest::openActiveWindow() {
    auto w = openWindow();
    w->show();
    QApplication::setActiveWindow(w.get());
    // An EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    return w;
}

// typeIndex counts from 0, so 3 selects the type with code 4. The certificate number, the remark
// and the photo are not touched, and a test that needs a different value sets it after this call.
void RegistrationTest::fillValid(Tfrmluru& w, const QString& name, const QString& id,
                                 int typeIndex) {
    w.cbbZgzl->setCurrentIndex(typeIndex);
    for (QComboBox* c : {w.cbbZylb, w.cbbXb, w.cbbMz, w.cbbIDStyle, w.cbbZzmm, w.cbbZgxw, w.cbbCszy,
                         w.cbbSxpdJd, w.cbbStzkJd, w.cbbxxkcJd, w.cbbPthJd})
        c->setCurrentIndex(0);
    w.cbbZgxl->setCurrentIndex(1);
    w.cbbyjs->setCurrentIndex(1);
    w.edtXm->setText(name);
    w.edtSfzh->setText(id);
    w.edtHj->setText(QStringLiteral("北京市"));
    w.edtGzdw->setText(QStringLiteral("第一中学"));
    w.cbbByxx->setEditText(QStringLiteral("北京师范大学"));
    w.cbbSxzy->setEditText(QStringLiteral("0101"));
    w.cbbRjxk->setEditText(QStringLiteral("A01"));
    w.cbbJszw->setEditText(QStringLiteral("D0"));
    w.rdjgyj[2]->setChecked(true);
}

// The values are bound, so a name such as O'Brien needs no escaping. Columns and values grow in
// the same pass and stay in step: two extras give seven columns and seven marks.
void RegistrationTest::insertApplicant(const QString& id, const QString& xm, const QString& sfzh,
                                       const QString& zgzl, const QString& lrsj,
                                       const QVariantMap& extra) {
    QStringList columns = {"id", "xm", "sfzh", "zgzl", "lrsj"};
    QVariantList values = {id, xm, sfzh, zgzl, lrsj};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        columns << it.key();
        values << it.value();
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    dm().db().exec(QStringLiteral("insert into bm (%1) values (%2)")
                       .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   values);
}

void RegistrationTest::select(Tfrmluru& w, const QString& id) {
    ASSERT_TRUE(dm().bmADOQuery->locate(QStringLiteral("id"), id));
    w.DBGrid1CellClick();
}

int RegistrationTest::count(const QString& sql, const QVariantList& params) {
    return dm().db().scalar(sql, params).toInt();
}

// NULL and empty text both come back as an empty string.
QString RegistrationTest::value(const QString& sql, const QVariantList& params) {
    return dm().db().scalar(sql, params).toString();
}

void RegistrationTest::setPhotoSize(const QString& x, const QString& y, const QString& size) {
    const QString ini = path(QStringLiteral("main.ini"));
    WriteIniString(ini, QStringLiteral("pic"), QStringLiteral("x"), x);
    WriteIniString(ini, QStringLiteral("pic"), QStringLiteral("y"), y);
    WriteIniString(ini, QStringLiteral("pic"), QStringLiteral("size"), size);
}

// For 11010519491231002 the weighted digit sum is 167, which leaves 2 on division by 11, and 2
// stands for X.
QString RegistrationTest::idNumber(const QString& first17) {
    return first17 + IdCheckChar(first17);
}

// Equal arguments give equal bytes, so a test can compare a stored photo with a fresh call. padTo
// is a least size in bytes; a value below the picture's own size, such as the default 0, adds
// nothing.
QByteArray RegistrationTest::jpeg(int width, int height, int padTo) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 180, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    // Bytes after the end-of-image marker are part of the data but not of the picture.
    if (padTo > bytes.size())
        bytes.append(QByteArray(padTo - bytes.size(), '\0'));
    return bytes;
}

} // namespace kel::test
