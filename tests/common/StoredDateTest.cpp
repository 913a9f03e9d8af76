/*
 * Runs one table of date texts through ReadStoredDate and StoredDateText, then checks that the SQL
 * function kel_date reads dates by the same rules. The table test needs no set-up. The SQL test
 * goes through KelTest, whose dm() supplies the database on which kel_date is called.
 */
#include "common/StoredDate.h"
#include "data/Database.h"
#include "support/TestHome.h"

namespace kel::test {
namespace {

// Every form issued data and workbooks bring; what is no date stays no date.
TEST(StoredDate, ReadsEveryFormTheProgramStores) {
    const struct {
        const char* text;
        QDate date;
        // An invalid QDate marks text that must not be read as a date; written then equals the
        // input, so unreadable values are kept as they are.
        const char* written;
    } cases[] = {
        {"2008-05-12", QDate(2008, 5, 12), "2008-05-12"},
        {"2008-5-12", QDate(2008, 5, 12), "2008-05-12"},
        {"2008/05/12", QDate(2008, 5, 12), "2008-05-12"},
        {"2008.5.2", QDate(2008, 5, 2), "2008-05-02"},
        {"20080512", QDate(2008, 5, 12), "2008-05-12"},
        {" 2008-05-12 14:28:04", QDate(2008, 5, 12), "2008-05-12 14:28:04"},
        {"2008/5/12 0:00:00", QDate(2008, 5, 12), "2008-05-12 0:00:00"},
        {"2008-05-12T14:28:04", QDate(2008, 5, 12), "2008-05-12 14:28:04"},
        {"2008-02-30", QDate(), "2008-02-30"},
        {"2008-05/12", QDate(), "2008-05/12"},
        {"五月十二日", QDate(), "五月十二日"},
        {"", QDate(), ""},
        {"200805", QDate(), "200805"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(ReadStoredDate(text), c.date) << c.text;
        EXPECT_EQ(StoredDateText(text), QString::fromUtf8(c.written)) << c.text;
    }
}

class StoredDateSqlTest : public KelTest {};

// SQL reads dates as the program does.
TEST_F(StoredDateSqlTest, KelDateReadsAsTheProgramDoes) {
    Database& db = dm().db();
    // kel_date drops the time and pads the month, whereas StoredDateText keeps a time after the
    // date.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT kel_date('2008/5/12 10:00')")).toString(),
              QStringLiteral("2008-05-12"));
    // Unreadable text becomes NULL in SQL.
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT kel_date('no date')")).isNull());
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT kel_date(NULL)")).isNull());
}

} // namespace
} // namespace kel::test
