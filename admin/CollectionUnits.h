#pragma once
// The collection units (table cjdw) as the unit window edits them on the shared query.

#include <QString>

namespace kel {
class Dataset;
class Database;
class TkelDataModule;

class CollectionUnits {
public:
    explicit CollectionUnits(TkelDataModule& dm);

    // Opens the list on the shared query kelADOQuery.
    Dataset* open();
    Dataset* list() const { return list_; }

    // An applicant of bm carries the unit.
    static bool InUse(Database& db, const QString& unit);
    // A name worth storing: a blank one is not.
    static bool Storable(const QString& name);

    // Stores a name typed into a new row; a blank name is not stored (false).
    bool add(const QString& name);
    // Deletes the current unit after the usage test and the question; true when deleted.
    bool deleteCurrent();
    // Posts a pending change of the current row and returns the current unit (empty when
    // there is none).
    QString choose();

private:
    TkelDataModule& dm_;
    Dataset* list_ = nullptr;
};

} // namespace kel
