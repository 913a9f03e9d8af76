#pragma once
// The registration window's operations on the applicant list bmADOQuery: add, update,
// Savedata and delete of one applicant, with every check in its fixed order and its messages.
// The window gathers the form into a RegistrationInput and shows the outcome.

#include "registration/KelRcd.h"

#include <QByteArray>
#include <QString>

namespace kel {
class Dataset;
class TkelDataModule;

// The opinion choices of rgRdjgyj in their order and the flag each one saves.
QString flagForOpinion(int choice); // 0 "暂不处理" -> "1", 1 "不同意" -> "2", 2 "同意" -> "3"
int opinionForFlag(const QString& flag); // "1".."3" -> 0..2, "4" -> -1, other -> -2 (keep)

struct RegistrationInput {
    KelRcd record;                // filled from the form
    SelectionPositions positions; // the form's list positions for CheckSelections
    QString certificateNumber;    // edtZsbh
    QString flag;                 // flagForOpinion of the choice, empty when none
    QByteArray photo;             // the picture's JPEG bytes, empty for no picture
};

enum class SaveOutcome {
    Saved,     // written; the list's current row is the saved applicant
    Refused,   // a check said no (its message was shown)
    ReenterId, // the operator wants to type the ID number again: empty the ID edit
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Refused;
    SelectionPositions positions; // as CheckSelections left them (lists to reset are -1)
};

class RegistrationOps {
public:
    explicit RegistrationOps(TkelDataModule& dm) : dm_(dm) {}

    // "增加": expiry, certificate number, CheckSelections, restriction, type limit, existing
    // person, duplicate-ID question, CheckRecord; then a new row with a new id.
    SaveResult add(RegistrationInput input);
    // "更新": the same checks for the current row; the existence test only when name, ID
    // number or type changed.
    SaveResult update(RegistrationInput input);
    // Writes the record into the row being appended or edited and posts it. On a refused
    // post: cancels, shows "保存失败" and throws the engine's error on.
    void Savedata(const RegistrationInput& input);
    // "删除": asks, then deletes the current applicant with its work history. True when the
    // operator said Yes (the window then counts and clears).
    bool deleteCurrent();

    static QString expiredText();

private:
    bool commonChecks(RegistrationInput& input, SaveResult& result);
    // A row with this number, name and type, other than the one with id exceptId (a null
    // exceptId excludes none).
    bool exists(const QString& sfzh, const QString& xm, const QString& zgzl,
                const QString& exceptId = QString());

    TkelDataModule& dm_;
};

} // namespace kel
