/*
 * Exercises lists, editing and navigation of Dataset, and the item model on top of it, against a
 * SQLite database opened by the data module. A test opens a dataset through dm(), changes it, and
 * compares what it shows with a direct query on the same connection, so a value kept wrongly in
 * memory cannot hide. What a statement reads is watched with SQLite's authorizer, which is called
 * while a statement is prepared. A watcher therefore has to exist before the list is opened, and
 * has to be gone before a test reads the photo itself.
 */
#include "DataTestSupport.h"
#include "support/TestHome.h"

#include "data/DatasetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <sqlite3.h>

#include <memory>
#include <numeric>

namespace kel::test {
namespace {

// Refuses, and counts, every attempt of a statement to read a photo column: a list that
// would touch the photo pages fails to prepare.
class PhotoReadGuard {
public:
    // A connection has one authorizer slot, so a second watcher on the same database would replace
    // this one. SQLite keeps the address of this object, which must therefore stay where it is
    // until the destructor runs.
    explicit PhotoReadGuard(Database& db) : db_(db.handle()) {
        sqlite3_set_authorizer(db_, &PhotoReadGuard::check, this);
    }
    // Without this, the next statement prepared on the connection would call back into a destroyed
    // object.
    ~PhotoReadGuard() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
    int attempts = 0;

private:
    // For a read, the first two strings are table and column. The table is left unnamed because a
    // column zp is refused whatever table it belongs to.
    static int check(void* self, int action, const char*, const char* column, const char*,
                     const char*) {
        if (action == SQLITE_READ && column && qstricmp(column, "zp") == 0) {
            ++static_cast<PhotoReadGuard*>(self)->attempts;
            // Denying makes the prepare fail. SQLITE_IGNORE would hand back NULL in place of the
            // column and let the list open as if nothing had happened. The counter still tells of
            // the attempt if the caller swallows the error.
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    }
    sqlite3* db_;
};

// Records the columns of bm that the statements prepared meanwhile read.
class BmColumnReads {
public:
    explicit BmColumnReads(Database& db) : db_(db.handle()) {
        sqlite3_set_authorizer(db_, &BmColumnReads::note, this);
    }
    // Frees the slot, so statements prepared after the scope no longer reach this object.
    ~BmColumnReads() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
    QSet<QString> columns;

private:
    static int note(void* self, int action, const char* table, const char* column, const char*,
                    const char*) {
        // Names go in lower case, so a test can look them up without knowing how the schema spells
        // them.
        if (action == SQLITE_READ && table && column && qstricmp(table, "bm") == 0)
            static_cast<BmColumnReads*>(self)->columns.insert(QString::fromUtf8(column).toLower());
        // Permission is granted in all cases: this one observes and must not change how a
        // statement behaves.
        return SQLITE_OK;
    }
    sqlite3* db_;
};

class DatasetTest : public KelTest {
protected:
    void SetUp() override {
        // The base set-up comes first, because the inserts below already go through dm().
        KelTest::SetUp();
        insertApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("X1"),
                               QStringLiteral("1"), photo1});
        insertApplicant(db(), {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("X2"),
                               QStringLiteral("1"), photo2});
        insertWorkHistory(db(), QStringLiteral("A1"), QStringLiteral("2001.9"),
                          QStringLiteral("2005.7"));
    }
    Database& db() { return dm().db(); }
    // The two photos differ in their fill byte, so one stored with the wrong applicant is noticed.
    // At SQLite's usual page size of 4096 bytes, 25000 bytes spill onto several overflow pages,
    // which a list should not have to visit.
    const QByteArray photo1 = QByteArray(25000, '\x01');
    const QByteArray photo2 = QByteArray(25000, '\x02');
};

TEST_F(DatasetTest, ListNeverReadsThePhotoAndAnEditKeepsIt) {
    // Held by pointer so that it can be removed in mid-test: ReadPhoto further down has to read
    // zp, which the guard would refuse.
    auto guard = std::make_unique<PhotoReadGuard>(db());
    Dataset* list = dm().OpenApplicants(QStringLiteral("select * from bm order by lrsj asc"));
    ASSERT_EQ(list->recordCount(), 2);
    EXPECT_EQ(list->columnCount(), 69);
    EXPECT_TRUE(list->hasField(QStringLiteral("ZP")));
    // Null here means that the list does not hold the photo, not that the applicant has none. The
    // column itself stays known, under either spelling of its name.
    EXPECT_TRUE(list->field(QStringLiteral("zp")).isNull());

    ASSERT_TRUE(list->locate(QStringLiteral("sfzh"), QStringLiteral("X2")));
    // The edit, the post and the refresh all run under the guard, so neither finding the row again
    // nor rereading it may touch zp.
    list->edit();
    list->setField(QStringLiteral("xm"), QStringLiteral("李四四"));
    list->post();
    list->refresh();
    EXPECT_EQ(guard->attempts, 0);
    guard.reset();
    EXPECT_EQ(list->text(QStringLiteral("xm")), QStringLiteral("李四四"));
    // The guard sees reads only; overwriting zp would be reported to it as an update and pass.
    // Comparing the stored bytes is what shows that the post left the photo alone.
    EXPECT_EQ(dm().ReadPhoto(QStringLiteral("A2")), photo2);
    EXPECT_EQ(dm().ReadPhoto(QStringLiteral("A1")), photo1);
}

TEST_F(DatasetTest, AListOfAFewColumnsReadsOnlyThoseAndEveryOtherFieldByTheRowsKey) {
    // Gives both rows values of their own: A1 gets A1中学 and 1990-01-01, A2 gets A2中学 and
    // 1990-01-02. A field fetched for the wrong row then cannot match by chance.
    db().exec(
        QStringLiteral("UPDATE bm SET gzdw = id || '中学', csrq = '1990-01-0' || substr(id, 2)"));
    Dataset* list = dm().bmADOQuery;
    list->setListColumns({QStringLiteral("xm")});
    {
        // The recorder covers the opening alone; the later checks read further columns on purpose.
        BmColumnReads reads(db());
        dm().OpenApplicants(QStringLiteral("select * from bm where 1 = 1 order by lrsj asc"));
        EXPECT_TRUE(reads.columns.contains(QStringLiteral("xm")));
        // Besides the wanted xm, the list may read id, by which the other fields are fetched
        // later, and lrsj, by which it is sorted. Subtracting these leaves the names of columns
        // read needlessly, which a failure then prints.
        const QSet<QString> allowed = {QStringLiteral("id"), QStringLiteral("xm"),
                                       QStringLiteral("lrsj")};
        EXPECT_EQ(reads.columns - allowed, QSet<QString>());
    }
    ASSERT_EQ(list->recordCount(), 2);
    EXPECT_TRUE(list->columnInList(list->columnIndex(QStringLiteral("xm"))));
    EXPECT_FALSE(list->columnInList(list->columnIndex(QStringLiteral("gzdw"))));
    // Every field of every row reads as stored, in any order of asking.
    for (int r : {1, 0, 1}) {
        // Row 1 is asked for before and after row 0, so a value remembered from the row asked last
        // would show up as a mismatch.
        const QString id = list->value(r, list->columnIndex(QStringLiteral("id"))).toString();
        // xm comes with the list while the other three are fetched by key, and both ways have to
        // give the stored value.
        for (const char* column : {"xm", "sfzh", "gzdw", "csrq"}) {
            const QString name = QString::fromLatin1(column);
            EXPECT_EQ(list->value(r, list->columnIndex(name)),
                      db().scalar(QStringLiteral("SELECT %1 FROM bm WHERE id = ?").arg(name), {id}))
                << column << " of " << qPrintable(id);
        }
    }
    // A field the list did not read is compared with what is stored: emptying it writes it,
    // giving it its own value writes nothing.
    ASSERT_TRUE(list->locate(QStringLiteral("sfzh"), QStringLiteral("X2")));
    EXPECT_EQ(list->text(QStringLiteral("gzdw")), QStringLiteral("A2中学"));
    list->edit();
    list->setField(QStringLiteral("gzdw"), QVariant());
    list->setField(QStringLiteral("sfzh"), QStringLiteral("X2"));
    list->post();
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT gzdw FROM bm WHERE id = 'A2'")).isNull());
    EXPECT_TRUE(list->field(QStringLiteral("gzdw")).isNull());
    // The other row keeps its value, so the update was confined to the row being edited.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT gzdw FROM bm WHERE id = 'A1'")).toString(),
              QStringLiteral("A1中学"));
    EXPECT_EQ(list->text(QStringLiteral("sfzh")), QStringLiteral("X2"));

    // A statement that does not select the key reads every column it names.
    dm().OpenApplicants(QStringLiteral("select xm, gzdw from bm order by lrsj asc"));
    // Without id in the result there is no key to fetch a missing field by, so the choice of xm
    // alone is set aside and gzdw is read with the list.
    EXPECT_TRUE(list->columnInList(list->columnIndex(QStringLiteral("gzdw"))));
    EXPECT_EQ(list->value(0, 1).toString(), QStringLiteral("A1中学"));
    list->setListColumns({});
}

// A list column the engine cannot take from an index (采集单位, far down the applicant table)
// is not read with the list but for the rows asked for, by their key; every row's value is the
// stored one in any order of asking, also once the rows have shifted under a deletion or an edit.
TEST_F(DatasetTest, AListColumnReadForTheRowsShownKeepsToItsRowsAsTheyChange) {
    // Derived from the constants so that the table stays three blocks larger than the limit for
    // reading the whole column, even if they change.
    const int extra = LaterColumns::kBlockRows * (LaterColumns::kBlocksBeforeWhole + 3);
    // Makes rows B00001, B00002 and so on. Each has its own cjdw, and an lrsj one minute after the
    // one before, which fixes their order.
    db().exec(QStringLiteral(
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                  "INSERT INTO bm (id, xm, sfzh, zgzl, cjdw, lrsj) SELECT printf('B%05d', i), "
                  "'王' || i, 'Y' || i, '1', '单位' || i, datetime('2030-01-01', '+' || i || "
                  "' minutes') FROM n"),
              {extra});
    // The two seeded rows get distinct values as well, so no two rows share a cjdw and a value
    // shifted by one row cannot pass.
    db().exec(QStringLiteral("UPDATE bm SET cjdw = '单位' || id WHERE id LIKE 'A%'"));
    Dataset* list = dm().bmADOQuery;
    list->setListColumns({QStringLiteral("xm"), QStringLiteral("cjdw")});
    {
        BmColumnReads reads(db());
        dm().OpenApplicants(QStringLiteral("select * from bm order by lrsj asc"));
        EXPECT_FALSE(reads.columns.contains(QStringLiteral("cjdw")));
    }
    ASSERT_EQ(list->recordCount(), extra + 2);
    const int id = list->columnIndex(QStringLiteral("id"));
    const int cjdw = list->columnIndex(QStringLiteral("cjdw"));
    // The column counts as part of the list although opening did not read it; its values come when
    // rows are asked for.
    EXPECT_TRUE(list->columnInList(cjdw));
    // Looks the value up by the id shown in that row, not by position, so the comparison stays
    // valid after rows have moved.
    const auto stored = [&](int row) {
        return db().scalar(QStringLiteral("SELECT cjdw FROM bm WHERE id = ?"),
                           {list->value(row, id)});
    };
    // ASSERT_EQ returns from this lambda only: the first wrong row ends the loop, and the test
    // goes on with its next step.
    const auto expectStored = [&](const QVector<int>& rows, const char* when) {
        for (int row : rows)
            ASSERT_EQ(list->value(row, cjdw), stored(row)) << when << ", row " << row;
    };
    const int last = list->recordCount() - 1;
    // A few blocks out of order, then every row (the whole column read at once).
    expectStored({5, last, 2 * LaterColumns::kBlockRows + 1, 0, last - 1}, "a few rows");
    // All row numbers from the last down to 0, so the column is also asked for against the order
    // of the list.
    QVector<int> every(list->recordCount());
    std::iota(every.begin(), every.end(), 0);
    std::reverse(every.begin(), every.end());
    expectStored(every, "every row");

    list->moveTo(0);
    // Removing row 0 moves each later row up by one, so values kept under the old row numbers
    // would now be one off. As last was taken before the deletion, last - 1 is the new final row.
    list->deleteCurrent();
    expectStored({0, 1, last - 1}, "after a deletion");
    list->moveTo(3);
    list->edit();
    // Row 3 already has a fetched value at this point; it has to give way to the new one, while
    // its neighbours 2 and 4 keep theirs.
    list->setField(QStringLiteral("cjdw"), QStringLiteral("新单位"));
    list->post();
    EXPECT_EQ(list->value(3, cjdw).toString(), QStringLiteral("新单位"));
    expectStored({2, 3, 4}, "after an edit");
    list->setListColumns({});
}

TEST_F(DatasetTest, ValuesKeepTheirKindInTheList) {
    // The column has no declared type, so SQLite stores each value in the kind it was bound as.
    // With a text column, -42 would come back as a string.
    db().exec(QStringLiteral("CREATE TABLE kinds (v)"));
    // NULL and the empty string stand side by side because they must not turn into one another.
    // The blob needs its explicit length, since its first byte is zero.
    const QVariantList values = {
        QVariant(), QStringLiteral(""),       QStringLiteral("中文 x"), qint64(-42),
        1.5,        QByteArray("\x00\xff", 2)};
    for (const QVariant& v : values)
        db().exec(QStringLiteral("INSERT INTO kinds (v) VALUES (?)"), {v});
    Dataset* q = dm().RunQuery(QStringLiteral("select v from kinds order by rowid"));
    ASSERT_EQ(q->recordCount(), values.size());
    for (int r = 0; r < values.size(); ++r) {
        const QVariant got = q->value(r, 0);
        EXPECT_EQ(got.isNull(), values.at(r).isNull()) << r;
        EXPECT_EQ(got, values.at(r)) << r;
    }
    // Equality is not enough here: QVariant compares numbers by value, so -42 held as a double
    // would equal the qint64.
    EXPECT_EQ(q->value(2, 0).typeId(), QMetaType::QString);
    EXPECT_EQ(q->value(3, 0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(q->value(5, 0).typeId(), QMetaType::QByteArray);
}

TEST_F(DatasetTest, SettingThePhotoWritesItAndOnlyIt) {
    Dataset* list = dm().OpenApplicants();
    ASSERT_TRUE(list->locate(QStringLiteral("id"), QStringLiteral("A1")));
    // Remembered to show that posting the photo changes no lrsj on the way.
    const QString entered = list->text(QStringLiteral("lrsj"));
    list->edit();
    list->setField(QStringLiteral("zp"), QByteArray("new photo"));
    list->post();
    EXPECT_EQ(dm().ReadPhoto(QStringLiteral("A1")), QByteArray("new photo"));
    EXPECT_TRUE(list->field(QStringLiteral("zp")).isNull()); // still not held by the list
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT lrsj FROM bm WHERE id = 'A1'")).toString(),
              entered);
}

TEST_F(DatasetTest, AppendEditCancelAndDeleteOnATableWithoutKey) {
    Dataset* units = dm().QryCjdw;
    db().exec(QStringLiteral("INSERT INTO cjdw (cjdw) VALUES (NULL)"));
    db().exec(QStringLiteral("INSERT INTO cjdw (cjdw) VALUES ('甲单位')"));
    db().exec(QStringLiteral("INSERT INTO cjdw (cjdw) VALUES ('甲单位')"));
    // Opened after the direct inserts, so the dataset starts with three rows: NULL at 0 and the
    // two equal units at 1 and 2. The appended row therefore lands at 3.
    dm().OpenCollectionUnits();

    units->append();
    units->setField(QStringLiteral("CJDW"), QStringLiteral("乙单位"));
    units->post();
    EXPECT_EQ(units->currentRow(), 3);
    EXPECT_EQ(count(db(), QStringLiteral("cjdw WHERE cjdw = '乙单位'")), 1);

    units->first(); // the NULL row: found by a null-safe comparison
    units->edit();
    units->setField(QStringLiteral("cjdw"), QStringLiteral("丙单位"));
    // Cancelling brings back the NULL, and the second edit has to find the stored row by it once
    // more.
    units->cancel();
    EXPECT_TRUE(units->field(QStringLiteral("cjdw")).isNull());
    units->edit();
    units->setField(QStringLiteral("cjdw"), QStringLiteral("丙单位"));
    units->post();
    EXPECT_EQ(count(db(), QStringLiteral("cjdw WHERE cjdw IS NULL")), 0);

    units->moveTo(1); // one of two equal rows: only one goes
    units->deleteCurrent();
    // Of four rows, 丙单位, 甲单位 and 乙单位 remain. The current position stays at 1, where the second of
    // the equal rows has moved up.
    EXPECT_EQ(count(db(), QStringLiteral("cjdw WHERE cjdw = '甲单位'")), 1);
    EXPECT_EQ(units->recordCount(), 3);
    EXPECT_EQ(units->text(QStringLiteral("cjdw")), QStringLiteral("甲单位"));
}

TEST_F(DatasetTest, AppendedRowShowsWhatTheDatabaseAssigned) {
    dm().OpenRestrictions();
    Dataset* xzk = dm().qryXzk;
    xzk->append();
    xzk->setField(QStringLiteral("xm"), QStringLiteral("王五"));
    xzk->setField(QStringLiteral("sfzh"), QStringLiteral("X9"));
    xzk->post();
    // Neither id nor sfyx was set before the post, so both values can only have come back from the
    // database.
    EXPECT_GT(xzk->field(QStringLiteral("id")).toLongLong(), 0);
    EXPECT_EQ(xzk->field(QStringLiteral("sfyx")).toLongLong(), 0);
    EXPECT_EQ(xzk->state(), Dataset::State::Browse);
}

TEST_F(DatasetTest, RefusedPostStaysInInsertWithTheEnginesReason) {
    Dataset* history = dm().OpenWorkHistory();
    // Repeats the applicant and period of the work-history row made in SetUp, which the table's
    // key does not allow twice.
    history->append();
    history->setField(QStringLiteral("bmid"), QStringLiteral("A1"));
    history->setField(QStringLiteral("qsj"), QStringLiteral("2001.9"));
    history->setField(QStringLiteral("zsj"), QStringLiteral("2005.7"));
    try {
        history->post();
        ADD_FAILURE() << "posted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isDuplicateKey());
        EXPECT_TRUE(e.text().contains(QStringLiteral("重复")));
    }
    // The refused row is still being entered and is not yet counted among the records. Its values
    // are kept, so correcting zsj alone is enough for the second post.
    EXPECT_EQ(history->state(), Dataset::State::Insert);
    EXPECT_EQ(history->recordCount(), 1);
    history->setField(QStringLiteral("zsj"), QStringLiteral("2006.7"));
    history->post();
    EXPECT_EQ(history->recordCount(), 2);
    EXPECT_EQ(count(db(), QStringLiteral("grjl")), 2);
}

TEST_F(DatasetTest, JoinedListCannotBePosted) {
    Dataset* q = dm().RunQuery(
        QStringLiteral("select a.xm, g.dw from bm as a, grjl as g where g.bmid = a.id"));
    q->edit();
    q->setField(QStringLiteral("dw"), QStringLiteral("别处"));
    // The row is made of two tables, so there is no single one to write it to. The dataset stays
    // in Edit, leaving the caller to cancel or go on.
    EXPECT_THROW(q->post(), Error);
    EXPECT_EQ(q->state(), Dataset::State::Edit);
}

TEST_F(DatasetTest, NavigationSignalsEveryMove) {
    Dataset* list = dm().bmADOQuery;
    // Both spies are attached before the first opening, because opening a list counts as a move
    // too.
    QSignalSpy moves(list, &Dataset::currentChanged);
    QSignalSpy scrolls(&dm(), &TkelDataModule::bmADOQueryAfterScroll);
    dm().OpenApplicants(QStringLiteral("select * from bm where sfzh = ? order by id"),
                        {QStringLiteral("x1")});
    // The query finds X1 by x1, as the database ignores case here, whereas locate below respects
    // it unless told otherwise.
    EXPECT_EQ(list->recordCount(), 1);
    dm().OpenApplicants(QStringLiteral("select * from bm order by id"));
    ASSERT_EQ(moves.size(), 2);
    EXPECT_TRUE(list->bof());
    list->next();
    EXPECT_EQ(list->currentRow(), 1);
    // Standing on the last row is not yet the end; eof turns true once next() has tried to go
    // beyond it.
    EXPECT_FALSE(list->eof());
    list->next(); // past the end: no move
    EXPECT_TRUE(list->eof());
    EXPECT_EQ(list->text(QStringLiteral("id")), QStringLiteral("A2"));
    EXPECT_FALSE(list->locate(QStringLiteral("sfzh"), QStringLiteral("x1")));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(list->locate(QStringLiteral("sfzh"), QStringLiteral("x1"), Qt::CaseInsensitive));
    EXPECT_EQ(list->currentRow(), 0);
    // Two openings, one next() and one successful locate make four. The next() past the end and
    // the failed locate add none.
    EXPECT_EQ(moves.size(), 4);
    EXPECT_EQ(scrolls.size(), moves.size());
    EXPECT_EQ(scrolls.last().at(0).toInt(), 0);
}

TEST_F(DatasetTest, ModelFollowsTheDatasetAndWritesThroughIt) {
    Dataset* list = dm().OpenApplicants(QStringLiteral("select id, xm, zp from bm order by id"));
    DatasetModel model(list);
    // Checks the model's signals and indexes at each change below and aborts on the first
    // inconsistency, so it has to live as long as the changes go on.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy current(&model, &DatasetModel::currentRowChanged);

    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("xm"));
    EXPECT_EQ(model.rowCount(), 2);
    // Column 2 is zp, which cannot be edited as a cell.
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);

    model.setCurrentRow(1);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(model.data(model.index(1, 0), DatasetModel::IsCurrentRole).toBool());
    ASSERT_EQ(current.size(), 1);

    // Row 0 is written while row 1 is current, and setData posts at once, with no separate call.
    EXPECT_TRUE(model.setData(model.index(0, 1), QStringLiteral("张三丰")));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT xm FROM bm WHERE id = 'A1'")).toString(),
              QStringLiteral("张三丰"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("张三丰"));

    // A refused write is shown as an error and leaves the row as it was.
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("a2")));
    // The refused key a2 differs from the other applicant's A2 only in case. The model turns the
    // error into a single message and a false result.
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded.first().title, QStringLiteral("错误"));
    // Unlike a refused post made directly on the dataset, the failed cell edit is ended, so
    // nothing half-entered stays behind.
    EXPECT_EQ(list->state(), Dataset::State::Browse);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("A1"));

    // These changes bypass the model, which must still announce each of them to its views.
    list->append();
    list->setField(QStringLiteral("id"), QStringLiteral("A3"));
    list->post();
    EXPECT_EQ(model.rowCount(), 3);
    list->deleteCurrent();
    EXPECT_EQ(model.rowCount(), 2);
    // A new statement on the same dataset changes the columns too: the model drops from three to
    // one, with no rows.
    dm().OpenApplicants(QStringLiteral("select id from bm where 0"));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 1);
}

} // namespace
} // namespace kel::test
