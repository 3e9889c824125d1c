/*
 * Presents the view's LibraryRows as a flat table of kCount columns. It holds only a reference to
 * the rows, so whoever changes them must wrap the change in beginRowsChange and endRowsChange,
 * which is a full model reset, or call rowChanged for a single row. Volume and file existence are
 * filled lazily into two hashes while cells are painted. A reset clears both hashes, and
 * rowChanged drops only that row's file entry. A row whose file has no video entry answers only
 * FileRole, which carries the raw file pointer as a void pointer.
 */
#include "browse/ui/LibraryTableModel.h"

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include "browse/LibraryRows.h"
#include "library/Records.h"
#include "util/Messages.h"

LibraryTableModel::LibraryTableModel(const LibraryRows& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {}

int LibraryTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows or columns.
    return parent.isValid() ? 0 : rows_.count();
}

int LibraryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : LibraryColumns::kCount;
}

Qt::ItemFlags LibraryTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void LibraryTableModel::endRowsChange() {
    // The caches are emptied before the reset is announced, so the repaint that follows checks the
    // disk again.
    rootExists_.clear();
    fileExists_.clear();
    endResetModel();
}

void LibraryTableModel::rowChanged(int row) {
    if (row < 0 || row >= rows_.count()) return;
    // Only the file's own entry is dropped; its volume's entry stays until the next reset.
    fileExists_.remove(rows_.at(row));
    // The whole row, column 0 through the last design column, is repainted.
    emit dataChanged(index(row, 0), index(row, LibraryColumns::kCount - 1));
}

TVideoFile* LibraryTableModel::fileAt(int row) const {
    return rows_.at(row);
}

QPixmap LibraryTableModel::StarPixmap() {
    // Drawn once on first use and shared by every call afterwards.
    static const QPixmap star = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Ten points alternate between an outer radius of 7.5 and an inner one of 3.2, stepping 36
        // degrees from straight up. For example, i = 0 gives the tip at (8, 0.8), and i = 1 gives
        // an inner point at 54 degrees past the top.
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 == 0) ? 7.5 : 3.2;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(8 + r * std::cos(a), 8.3 + r * std::sin(a));
            i == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
        path.closeSubpath();
        p.setPen(QPen(QColor(0xB0, 0x80, 0x00), 1));
        p.setBrush(QColor(0xFF, 0xC8, 0x00));
        p.drawPath(path);
        return pm;
    }();
    return star;
}

QVariant LibraryTableModel::foreground(const TVideoFile& file, LibraryColumn column) const {
    // Sizes in KB or b are grey; every other unit is black.
    if (column == LibraryColumn::Size) {
        const QString unit = LibraryColumns::SizeUnit(file.Size);
        return QColor(unit == QLatin1String("KB") || unit == QLatin1String("b") ? 0x808080 : 0x000000);
    }
    if (column != LibraryColumn::Filename) return QColor(Qt::black);
    // The volume is checked first: when it is absent, the cell is grey and no file on it is looked
    // up.
    const QString root = LibraryColumns::PathRoot(file.Path);
    auto r = rootExists_.constFind(root);
    if (r == rootExists_.constEnd()) r = rootExists_.insert(root, QFileInfo(root).isDir());
    if (!*r) return QColor(0x808080);
    auto f = fileExists_.constFind(&file);
    // A file on a present volume is black when it exists and red when it is missing; each answer
    // is kept until the next reset or rowChanged.
    if (f == fileExists_.constEnd()) f = fileExists_.insert(&file, QFileInfo::exists(file.FullPath()));
    return *f ? QColor(Qt::black) : QColor(0xFF0000);
}

QVariant LibraryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TVideoFile* file = rows_.at(index.row());
    if (!file) return {};
    const auto column = LibraryColumn(index.column());
    // FileRole is answered before the entry check, so even rows without a video entry give their
    // file pointer.
    if (role == FileRole) return QVariant::fromValue(static_cast<void*>(const_cast<TVideoFile*>(file)));
    if (!file->VideoEntryIdx) {
        // Such a row shows its background only.
        if (role == Qt::DisplayRole && column == LibraryColumn::Filename)
            Messages::ScreenTrace(QStringLiteral("Video not found in database: ") + file->FileName, 0);
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // Tooltips are given for the Filename and Path columns only; they show the same text as
        // the cell.
        if (role == Qt::ToolTipRole && column != LibraryColumn::Filename && column != LibraryColumn::Path)
            return {};
        return LibraryColumns::CellText(column, *file);
    case Qt::DecorationRole:
        // The star shows only for starred entries; other cells have no decoration.
        if (column == LibraryColumn::Star && file->VideoEntryIdx->Starred) return StarPixmap();
        return {};
    case Qt::TextAlignmentRole:
        if (column == LibraryColumn::Size) return int(Qt::AlignRight | Qt::AlignVCenter);
        if (column == LibraryColumn::Rating) return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return foreground(*file, column);
    case Qt::FontRole:
        // A size in GB is bold in the default font.
        if (column == LibraryColumn::Size && LibraryColumns::SizeUnit(file->Size) == QLatin1String("GB")) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant LibraryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside the design give nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= LibraryColumns::kCount) return {};
    if (role == Qt::DisplayRole) return LibraryColumns::Caption(LibraryColumn(section));
    if (role == Qt::TextAlignmentRole)
        return int((LibraryColumns::Design()[section].align == u'R' ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    return {};
}
