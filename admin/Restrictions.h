#pragma once
// The restriction list (table xzk) as the restriction window maintains it: the checks of an
// entry, adding, changing and deleting on the data module's list qryXzk, and the edit lock.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kel {
class Dataset;
class Database;
class TkelDataModule;

// An entry as typed; codes are the part of the chosen list item before the first "-",
// empty when nothing is chosen.
struct RestrictionEntry {
    QString xm;
    QString sfzh;
    QString zjlx;
    QDate kssj;
    QString cxsj;
    QString xzyy;
    QString zsbh;
    QString xb;
    QString mz;
    QDate csrq;
    QString hj;
    QString gzdw;
};

// The message of the first check the entry fails, in the window's order, or empty.
QString CheckRestrictionEntry(const RestrictionEntry& entry);

// The items of a code list ("select * from <table> order by id"): id + "-" + name, both
// trimmed. table is one of "xb", "mz", "zjlx".
QStringList RestrictionCodeItems(Database& db, const QString& table);

// Entries entered from start to end (inclusive) may still be changed and deleted; lrsj is
// the entry's stored entry date (or date-time). An unreadable date is outside.
bool RestrictionEditable(const QString& lrsj, const QDateTime& start, const QDateTime& end);

class Restrictions {
public:
    explicit Restrictions(TkelDataModule& dm);

    // Opens qryXzk ordered by start date.
    Dataset* open();
    Dataset* list() const { return list_; }
    // RestrictionCodeItems on the working database.
    QStringList codeItems(const QString& table) const;

    // "增加" and "修改": check, look for the row, write and post. Every refusal is told to
    // the operator ("注意"); true when the entry was stored. change() edits the row with the
    // given id (the one last clicked, empty when none).
    bool add(const RestrictionEntry& entry);
    bool change(const QString& id, const RestrictionEntry& entry);
    // Deletes the current entry at once.
    void deleteCurrent();
    // The current entry lies inside the program's lock window (globals()).
    bool currentEditable() const;

private:
    bool store(const RestrictionEntry& entry);
    int findPerson(const RestrictionEntry& entry) const;

    TkelDataModule& dm_;
    Dataset* list_ = nullptr;
};

} // namespace kel
