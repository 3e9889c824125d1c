#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>

#include "browse/LibraryColumns.h"

class LibraryRows;
struct TVideoFile;

// The library view's table: row i shows element i of the rows, column c the design column c
// (the header may show them in another order). Texts are plain; colours follow the files:
// red for a missing file on a present volume, grey for a missing volume, sizes in KB and b
// grey and GB bold.
class LibraryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LibraryTableModel(const LibraryRows& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Around a change of the rows (a refilter, a sort, an appended row).
    void beginRowsChange() { beginResetModel(); }
    void endRowsChange();
    // A row's texts changed (details edited, renamed).
    void rowChanged(int row);

    TVideoFile* fileAt(int row) const;

    // Role for the file pointer of a row.
    static constexpr int FileRole = Qt::UserRole + 1;

    static QPixmap StarPixmap();

private:
    QVariant foreground(const TVideoFile& file, LibraryColumn column) const;

    const LibraryRows& rows_;
    // File and volume existence, looked up once per rows change (paints happen often).
    mutable QHash<QString, bool> rootExists_;
    mutable QHash<const TVideoFile*, bool> fileExists_;
};
