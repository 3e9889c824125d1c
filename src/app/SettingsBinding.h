#pragma once

#include <functional>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;
class SettingsStore;

// Binds the approved settings entries to the main window's widgets by object name:
// QLineEdit (Text), QPlainTextEdit (Lines), QSpinBox/QDoubleSpinBox (Value),
// QComboBox or a group of QRadioButtons (ItemIndex), QTreeWidget (Items of a list view),
// QListWidget/QComboBox (Items), QCheckBox (Checked). A widget of another kind (a model
// view, say) registers its own pair of functions with bindCustom().
class SettingsBinding {
public:
    using Collect = std::function<void(SettingsStore& store, const QString& entry)>;
    using Apply = std::function<void(const SettingsStore& store, const QString& entry)>;

    SettingsBinding(QWidget* root, SettingsStore& store);

    void bindCustom(const QString& entry, Collect collect, Apply apply);

    // Store -> widgets, for the entries the store has; other widgets keep their values.
    void apply();
    // Store -> widgets for the entries the last apply() could not reach, because their widget
    // (or custom pair) came later: areas built after the settings load call this, so that a
    // widget is never saved back empty for want of its stored value.
    void applyPending();
    // Widgets -> store, for every entry whose widget exists.
    void collect();

    // Entries whose widget does not exist (yet); logged, not shown.
    QStringList missingControls() const;

private:
    QWidget* find(const QString& name) const;
    void applyEntries(bool pendingOnly);

    QWidget* root_;
    SettingsStore& store_;
    QHash<QString, QPair<Collect, Apply>> custom_;
    QSet<QString> applied_; // entries whose widget received the stored value
};
