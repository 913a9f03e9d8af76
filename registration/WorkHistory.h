#pragma once
// The work-history rules of one applicant: 3 to 9 periods, each complete, no period twice.
// The window TfrmGrjl only collects the five texts and calls these.

#include <QString>

namespace kel {
class Dataset;
class TkelDataModule;

struct WorkHistoryEntry {
    QString qsj; // start
    QString zsj; // end
    QString dw;  // unit
    QString zw;  // post
    QString zmr; // certifier

    WorkHistoryEntry trimmed() const;
};

inline constexpr int kWorkHistoryMinimum = 3;
inline constexpr int kWorkHistoryMaximum = 9;

// The message of the first empty item in the order the operator is told about them, or empty.
QString missingWorkHistoryItem(const WorkHistoryEntry& entry);

// The applicant exists in bm; otherwise shows "请首先添加该申请人的基本信息".
bool workHistoryApplicantExists(TkelDataModule& dm, const QString& applicantId);

// Opens grjlADOQuery on the applicant's rows.
Dataset* openWorkHistoryOf(TkelDataModule& dm, const QString& applicantId);

enum class WorkHistoryWrite { Append, Update };

// The add/update routine over the applicant's open rows: checks the items, the row limit on
// add, writes the trimmed texts and reports every refusal itself. True when the row was written.
bool SaveWorkHistory(Dataset& rows, const QString& applicantId, const WorkHistoryEntry& entry,
                     WorkHistoryWrite mode);

// The exit check: at least kWorkHistoryMinimum rows, else the refusal is shown.
bool workHistoryMayClose(const Dataset& rows);

} // namespace kel
