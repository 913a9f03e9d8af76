#pragma once
// The registration window over a program folder holding the sample package's code tables.

#include "registration/Tfrmluru.h"
#include "support/TestHome.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace kel::test {

class RegistrationTest : public KelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The window as the registration command builds and shows it; messages of the creation
    // are dropped.
    std::unique_ptr<Tfrmluru> openWindow();
    // The same window shown and active, so that focus changes reach its controls.
    std::unique_ptr<Tfrmluru> openActiveWindow();
    // Fills every required item of the form with a valid applicant of the qualification type
    // at typeIndex (0-based in the type list; education "大学本科" fits every type).
    void fillValid(Tfrmluru& w, const QString& name, const QString& id, int typeIndex = 3);
    // An applicant row written directly; extra: column -> value.
    void insertApplicant(const QString& id, const QString& xm, const QString& sfzh,
                         const QString& zgzl, const QString& lrsj, const QVariantMap& extra = {});
    // Moves the list to the applicant and loads it into the form.
    void select(Tfrmluru& w, const QString& id);

    int count(const QString& sql, const QVariantList& params = {});
    QString value(const QString& sql, const QVariantList& params = {});
    void setPhotoSize(const QString& x, const QString& y, const QString& size);

    static QString idNumber(const QString& first17); // with its check character
    static QByteArray jpeg(int width, int height, int padTo = 0);
};

} // namespace kel::test
