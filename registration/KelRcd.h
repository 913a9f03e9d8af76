#pragma once
// The applicant record as the registration window gathers it, and the rules every front end
// (registration window, Excel check, kelctl) applies to it: name normalisation, the identity
// number and telephone rules, the list choices and the completeness and format check.

#include <QDate>
#include <QString>

#include <optional>

namespace kel {

// One applicant being edited; each member fills the bm column of the same name. Empty text
// means the item was not given.
struct KelRcd {
    QString pcid, bmh, xm, sfzh, zjlx, gzdw, hj, zgzl, xb, mz, zzmm, csrq, csd, byxx, sxzy, zgxw,
        zgxl, cszy, jszw, rjxk, txdz, yb, lxdh, mobile, dzyx, tbsj, user, bmd, zylb, dah,
        graduateid, sxbx, syqk, shgd, xzcf, fzjl, qtsm, jddwname, jddwadd, jddwtel, jddwZip, sxpdjd;
    bool sxpdjdPassed = false;
    QString stzkjd;
    bool stzkjdPassed = false;
    QString xxkcjd;
    bool xxkcjdPassed = false;
    QString pthjd;
    bool pthjdPassed = false;
    QString ms, mszz;
    bool msPassed = false;
    QString sj, sjzz;
    bool sjPassed = false;
    QString wyhyj, zr, wyhyjDate;
    bool wyhyjPassed = false;
    QString gxyj;
    bool jgyj = false;
    QString remark;
};

// Trims, drops every blank (U+0020), then replaces the first occurrence of each separator
// pattern, one pattern after the other, by the middle dot "·".
QString normalizeName(const QString& name);

// The identity-number rule: 15 characters with a date field of digits and a plausible month
// and day, or 18 with the right check character; compared in capitals.
bool IsIdNumber(const QString& text);
// Check character (GB 11643, ISO 7064 MOD 11-2) of the first 17 characters; a 15-character
// number is widened first. Empty when one of those characters is not a digit.
QString IdCheckChar(const QString& text);
// A 15-character number with "19" inserted before its 7th character (the first 17 of the
// 18-character form); other texts unchanged.
QString widenIdNumber(const QString& text);
// A telephone number: area code of 3-4 digits joined by "-" to 7-8 digits, or 7-8 digits.
bool IsPhoneNumber(const QString& text);

// Date of birth and sex code ("1" for an odd sex digit, "2" otherwise) read from an identity
// number of 15 or 18 characters. Throws Error when the date is not a calendar date; nullopt
// for any other length.
struct BirthAndSex {
    QDate birthDate;
    QString sexCode;
};
std::optional<BirthAndSex> deriveBirthAndSex(const QString& idNumber);

// What leaving the ID edit asks of the window (edtSfzhExit).
struct IdExitOutcome {
    bool clearEdit = false; // the operator chose to type the number again
    bool derive = false;    // derive birth date and sex from idNumber
    QString idNumber;       // the trimmed text the derivation uses
};
// Only for the resident ID card (type code "1"); asks the re-entry question for a number that
// fails IsIdNumber.
IdExitOutcome edtSfzhExitRule(const QString& idTypeCode, const QString& editText);

// The chosen positions (0-based, -1 for none) of the registration window's lists, in the
// order of the package's code tables.
struct SelectionPositions {
    int zgzl = -1;       // qualification type
    int zylb = -1;       // specialty category
    int xb = -1;         // sex
    int mz = -1;         // ethnic group
    int zjlx = -1;       // ID document type
    int zgxl = -1;       // highest education
    int zgxw = -1;       // highest degree
    int graduateid = -1; // fresh-graduate status
    int sxpdjd = -1;     // moral appraisal
    int stzkjd = -1;     // health
    int xxkcjd = -1;     // pedagogy study
    int pthjd = -1;      // Putonghua level
    int jgyj = -1;       // certification body's opinion
};

// The selection rules, in their fixed order. A list the operator chooses to choose again
// (Yes to a question) is reset to -1 in positions and its member emptied in record (if
// given); the window then applies the positions back to its lists.
bool CheckSelections(SelectionPositions& positions, KelRcd* record = nullptr);

// Every completeness and format problem of the record, required items first, one per entry.
QStringList recordProblems(const KelRcd& record);
// Shows all problems in one message ("注意"), one per line, and returns false; true when none.
bool CheckRecord(const KelRcd& record);

} // namespace kel
