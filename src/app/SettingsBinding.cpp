/*
 * Moves settings values between a SettingsStore and the widgets under one root, matching each
 * approved entry to a widget by its object name and handling it by its property kind. apply() and
 * applyPending() both go through applyEntries(), which writes stored values into widgets and
 * records in applied_ each entry that reached a widget or a custom pair. collect() reads every
 * reachable widget back into the store. A pair registered with bindCustom() replaces the widget
 * lookup for its entry. A later applyPending() fills only the entries skipped before, so widgets
 * built after the first apply() still get their stored values before any collect().
 */
#include "app/SettingsBinding.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>

#include "settings/SettingsStore.h"

Q_LOGGING_CATEGORY(lcBinding, "lumivault.settings", QtInfoMsg)

namespace {

// Only direct children count, so their order among the group's children fixes the index each
// button stands for in an ItemIndex entry.
QList<QRadioButton*> radios(QWidget* group) {
    return group->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
}

QList<ListViewRow> treeRows(const QTreeWidget* tree) {
    QList<ListViewRow> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree->topLevelItem(i);
        ListViewRow row;
        row.checked = item->checkState(0) == Qt::Checked;
        row.caption = item->text(0);
        // A sub-item count stored by setTreeRows() under UserRole+1 wins over the column count. A
        // row stored with 5 sub-items in a 3-column tree reads back all 5 texts, while a row added
        // without that data reads columnCount()-1 = 2.
        const int subCount = item->data(0, Qt::UserRole + 1).isValid()
                                 ? item->data(0, Qt::UserRole + 1).toInt()
                                 : tree->columnCount() - 1;
        for (int c = 1; c <= subCount; ++c)
            row.subItems << item->text(c);
        rows << row;
    }
    return rows;
}

void setTreeRows(QTreeWidget* tree, const QList<ListViewRow>& rows) {
    tree->clear();
    for (const ListViewRow& row : rows) {
        auto* item = new QTreeWidgetItem(tree);
        item->setText(0, row.caption);
        // A check box is set only when the tree's "checkable" property is true or the row itself
        // is checked, so an unchecked row in a tree without that property shows no box.
        if (tree->property("checkable").toBool() || row.checked)
            item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        for (int c = 0; c < row.subItems.size(); ++c)
            item->setText(c + 1, row.subItems[c]);
        // Keep the row's own number of sub-items, also beyond the visible columns.
        item->setData(0, Qt::UserRole + 1, int(row.subItems.size()));
        // The item already belongs to the tree through its constructor, and setSelected() needs
        // that to take effect.
        item->setSelected(row.selected);
    }
}

} // namespace

SettingsBinding::SettingsBinding(QWidget* root, SettingsStore& store) : root_(root), store_(store) {}

void SettingsBinding::bindCustom(const QString& entry, Collect collect, Apply apply) {
    custom_.insert(entry, {std::move(collect), std::move(apply)});
}

QWidget* SettingsBinding::find(const QString& name) const {
    // The root itself may be the named control; otherwise findChild() searches the whole tree and
    // returns the first match for the name.
    if (root_->objectName() == name) return root_;
    return root_->findChild<QWidget*>(name);
}

QStringList SettingsBinding::missingControls() const {
    QStringList out;
    for (const ApprovedProperty& p : SettingsStore::ApprovedProperties())
        if (!custom_.contains(p.entry) && !find(p.control)) out << p.entry;
    return out;
}

void SettingsBinding::apply() {
    // A full apply starts the record afresh; applyPending() keeps it and skips what is already
    // marked.
    applied_.clear();
    applyEntries(false);
}

void SettingsBinding::applyPending() {
    applyEntries(true);
}

void SettingsBinding::applyEntries(bool pendingOnly) {
    for (const ApprovedProperty& p : SettingsStore::ApprovedProperties()) {
        if (pendingOnly && applied_.contains(p.entry)) continue;
        // Entries the store lacks are not marked, so a later applyPending() tries them again.
        if (!store_.hasValue(p.entry)) continue; // the control keeps its design value
        if (custom_.contains(p.entry)) {
            custom_[p.entry].second(store_, p.entry);
            applied_.insert(p.entry);
            continue;
        }
        QWidget* w = find(p.control);
        if (!w) {
            // Not marked either: applyPending() retries once the widget exists.
            qCDebug(lcBinding) << "Component" << p.control << "not found";
            continue;
        }
        // Marked before the class checks below, so a widget of an unexpected class is not retried
        // by applyPending().
        applied_.insert(p.entry);
        const QString& kind = p.property;
        if (kind == "Text") {
            if (auto* e = qobject_cast<QLineEdit*>(w))
                e->setText(store_.value(p.entry));
            else
                qCWarning(lcBinding) << "Unknown class for object" << p.control;
        } else if (kind == "Lines") {
            if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(store_.value(p.entry));
        } else if (kind == "Value") {
            if (auto* s = qobject_cast<QDoubleSpinBox*>(w))
                s->setValue(store_.numberValue(p.entry));
            else if (auto* i = qobject_cast<QSpinBox*>(w))
                i->setValue(qRound(store_.numberValue(p.entry)));
        } else if (kind == "ItemIndex") {
            const int index = store_.itemIndex(p.entry);
            if (auto* c = qobject_cast<QComboBox*>(w)) {
                c->setCurrentIndex(index);
            } else {
                const auto buttons = radios(w);
                for (int i = 0; i < buttons.size(); ++i)
                    buttons[i]->setChecked(i == index);
                // With an index outside the buttons, e.g. -1 or 4 for three buttons, a button that
                // was already checked cannot be unchecked while it is auto-exclusive. Exclusivity
                // is switched off around setChecked(false) for that reason.
                if (index < 0 || index >= buttons.size())
                    for (auto* b : buttons) { // no button: none checked
                        b->setAutoExclusive(false);
                        b->setChecked(false);
                        b->setAutoExclusive(true);
                    }
            }
        } else if (kind == "Items") {
            if (auto* t = qobject_cast<QTreeWidget*>(w))
                setTreeRows(t, store_.listViewRows(p.entry));
            else if (auto* l = qobject_cast<QListWidget*>(w)) {
                l->clear();
                l->addItems(store_.lines(p.entry));
            } else if (auto* c = qobject_cast<QComboBox*>(w)) {
                c->clear();
                c->addItems(store_.lines(p.entry));
            } else {
                qCWarning(lcBinding) << "Unknown class for object" << p.control;
            }
        } else if (kind == "Checked") {
            // Only the text "1" checks the button; any other stored value unchecks it.
            if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(store_.value(p.entry) == "1");
        }
    }
}

void SettingsBinding::collect() {
    for (const ApprovedProperty& p : SettingsStore::ApprovedProperties()) {
        if (custom_.contains(p.entry)) {
            // A custom collect runs whether or not a widget with the control name exists.
            custom_[p.entry].first(store_, p.entry);
            continue;
        }
        QWidget* w = find(p.control);
        if (!w) continue; // not built: the stored value stays as loaded
        const QString& kind = p.property;
        if (kind == "Text") {
            auto* e = qobject_cast<QLineEdit*>(w);
            // A Text entry whose widget is not a QLineEdit is written as an empty string.
            store_.setValue(p.entry, e ? e->text() : QString());
        } else if (kind == "Lines") {
            auto* e = qobject_cast<QPlainTextEdit*>(w);
            store_.setValue(p.entry, e ? e->toPlainText() : QString());
        } else if (kind == "Value") {
            // Stays 0 when the widget is neither spin box kind, and that 0 is stored.
            double v = 0;
            if (auto* s = qobject_cast<QDoubleSpinBox*>(w))
                v = s->value();
            else if (auto* i = qobject_cast<QSpinBox*>(w))
                v = i->value();
            store_.setNumberValue(p.entry, v);
        } else if (kind == "ItemIndex") {
            // Stays -1 when no radio button is checked. If several are checked, the loop leaves
            // the last one's index.
            int index = -1;
            if (auto* c = qobject_cast<QComboBox*>(w))
                index = c->currentIndex();
            else {
                const auto buttons = radios(w);
                for (int i = 0; i < buttons.size(); ++i)
                    if (buttons[i]->isChecked()) index = i;
            }
            store_.setItemIndex(p.entry, index);
        } else if (kind == "Items") {
            if (auto* t = qobject_cast<QTreeWidget*>(w))
                store_.setListViewRows(p.entry, treeRows(t));
            else if (auto* l = qobject_cast<QListWidget*>(w)) {
                QStringList items;
                for (int i = 0; i < l->count(); ++i)
                    items << l->item(i)->text();
                store_.setLines(p.entry, items);
            } else if (auto* c = qobject_cast<QComboBox*>(w)) {
                QStringList items;
                for (int i = 0; i < c->count(); ++i)
                    items << c->itemText(i);
                store_.setLines(p.entry, items);
            } else {
                // An Items widget of any other class stores an empty value.
                store_.setValue(p.entry, QString());
            }
        } else if (kind == "Checked") {
            auto* b = qobject_cast<QAbstractButton*>(w);
            // A missing or non-button widget stores "0".
            store_.setValue(p.entry, b && b->isChecked() ? "1" : "0");
        }
    }
}
