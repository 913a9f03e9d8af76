#pragma once
// The applicant lists of the query window: each row shows an entry's text and keeps the
// applicant's id as its item data (Qt::UserRole). Every row reports the same size, the width
// of the widest result entry plus 50 pixels, which is the horizontal scroll extent of both
// lists; so a list of 100,000 entries is laid out without measuring each row again.

#include "query/QueryWindowLinks.h"

#include <QAbstractListModel>
#include <QListView>
#include <QSize>
#include <QVector>

class QFontMetrics;

namespace kel {

class ApplicantListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QVector<ApplicantEntry>& entries() const { return entries_; }
    void setEntries(QVector<ApplicantEntry> entries);
    void append(const QVector<ApplicantEntry>& entries);
    void clear() { setEntries({}); }
    // Takes out the rows marked true and returns them in list order.
    QVector<ApplicantEntry> takeMarked(const QVector<bool>& marked);
    void setItemSize(const QSize& size);

private:
    QVector<ApplicantEntry> entries_;
    QSize itemSize_;
};

// The widest entry as the font draws it, in pixels.
int widestEntry(const QVector<ApplicantEntry>& entries, const QFontMetrics& metrics);

// A list that entries are dragged from and dropped on: it takes drops only from its partner
// list and reports them; the window moves the partner's selected entries.
class ApplicantListView : public QListView {
    Q_OBJECT
public:
    explicit ApplicantListView(QWidget* parent = nullptr);
    void setPartner(ApplicantListView* partner) { partner_ = partner; }
    ApplicantListModel* applicants() const { return model_; }
    // Marks of the selected rows, by row.
    QVector<bool> selectedMarks() const;
    void selectAll() override;
    void invertSelection();

signals:
    void droppedFromPartner();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool fromPartner(const QDropEvent* event) const;

    ApplicantListModel* model_;
    ApplicantListView* partner_ = nullptr;
};

} // namespace kel
