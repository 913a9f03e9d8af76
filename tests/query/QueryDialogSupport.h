#pragma once
// Driving the query dialogs the way an operator does, and a query window stand-in that runs
// the advanced query's statement and keeps what it found.

#include "../registration/RegistrationWindowSupport.h"
#include "query/QueryWindowLinks.h"

#include <QStringList>
#include <QWidget>

class QComboBox;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kel::test {

class FakeQueryWindow : public QueryWindowAccess {
public:
    FakeQueryWindow(Database& db, bool exportMode) : db_(db), exportMode_(exportMode) {}
    QWidget* window() override { return &widget_; }
    bool exportMode() const override { return exportMode_; }
    // Replaces the found ids, as the query window replaces its result list.
    void showAdvancedQueryRows(const QString& statement, const QVariantList& values) override;
    int chosenCount() const override { return 0; }
    int stageChosenApplicants() override { return 0; }
    void showProgressText(const QString&) override {}
    void hideProgressText() override {}

    QStringList ids; // of the last advanced query, in row order
    int runs = 0;
    QString statement;

private:
    Database& db_;
    bool exportMode_;
    QWidget widget_;
};

// Chooses the item reading text in a list with the arrow keys.
void chooseItem(QComboBox* list, const QString& text);
// Types text into an editable list, replacing what it held.
void typeInto(QWidget* edit, const QString& text);
// Clicks (or double-clicks) the row of a list or tree.
void clickRow(QListWidget* list, int row);
void doubleClickNode(QTreeWidget* tree, QTreeWidgetItem* node);
QTreeWidgetItem* nodeReading(QTreeWidget* tree, const QString& text);
QStringList itemTexts(const QListWidget* list);

} // namespace kel::test
