/*
 * Wires several main window commands and the settings boxes they read. Ctrl+S focuses the library
 * search box. Ctrl+E opens the loaded video in an external editor whose location is a box added to
 * "External Tools". "Help, Support forums" opens an address typed on "General", and "Help, About"
 * shows the versions of the libraries in use. The WindowCommands helpers find a default editor on
 * PATH, resolve a typed location to an executable and build the About text. The command lambdas
 * read the boxes each time they run, so an edit takes effect at once. InstallWindowCommands looks
 * up the window's actions, pages and buttons by name.
 */
#include "app/WireCommands.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <sqlite3.h>
#include <vlc/vlc.h>

#include "app/MainWindow.h"
#include "browse/ui/LibraryView.h"
#include "frames/ui/PlayerController.h"
#include "settings/AppContext.h"
#include "update/BuildInfo.h"
#include "util/Messages.h"

namespace {

QString avVersion(unsigned v) {
    // The AV_VERSION_* macros split libav's packed version integer into its major, minor and micro
    // numbers.
    return QStringLiteral("%1.%2.%3").arg(AV_VERSION_MAJOR(v)).arg(AV_VERSION_MINOR(v)).arg(AV_VERSION_MICRO(v));
}

// "Video editor location:" with a button to pick the program, on "External Tools". Its own
// row, so that other tools can put theirs beside it.
QLineEdit* addVideoEditorRow(MainWindow& window) {
    QWidget* page = window.settingsPage(SettingsPageId::ExternalTools);
    auto* row = new QWidget(page);
    row->setObjectName(QStringLiteral("panelVideoEditor"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Video editor location:"), row);
    // The box is pre-filled with the first known editor found on PATH, or left empty when none is
    // found.
    auto* edit = new QLineEdit(WindowCommands::DefaultVideoEditor(), row);
    edit->setObjectName(QStringLiteral("edVirtualDubPath"));
    edit->setToolTip(QStringLiteral("The program Ctrl+E starts with the loaded video"));
    label->setBuddy(edit);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), row);
    browse->setObjectName(QStringLiteral("bBrowseVideoEditor"));
    QObject::connect(browse, &QPushButton::clicked, edit, [edit] {
        // The dialog opens in the folder of the program the box currently resolves to.
        const QString start = QFileInfo(WindowCommands::ResolveProgram(edit->text())).absolutePath();
        const QString file = QFileDialog::getOpenFileName(edit->window(), QStringLiteral("Video editor"), start);
        if (!file.isEmpty()) edit->setText(file);
    });
    l->addWidget(label);
    l->addWidget(edit, 1);
    l->addWidget(browse);
    if (auto* box = qobject_cast<QBoxLayout*>(page->layout())) {
        // Above a closing stretch, under the rows already there.
        const int last = box->count() - 1;
        // If the page ends with a spacer, the row goes just before it. For example, with three
        // items and a stretch at index 2, the row is inserted at 2, so it stays with the rows
        // above the stretch.
        const bool stretch = last >= 0 && box->itemAt(last)->spacerItem();
        box->insertWidget(stretch ? last : box->count(), row);
        box->setAlignment(Qt::AlignTop);
    } else if (!page->layout()) {
        auto* box = new QVBoxLayout(page);
        box->addWidget(row);
        box->addStretch(1);
    }
    return edit;
}

// "Support forums:" beside the other service addresses on "General" (its own row otherwise).
QLineEdit* addSupportForumsRow(MainWindow& window, QGroupBox* services) {
    QWidget* page = window.settingsPage(SettingsPageId::General);
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QStringLiteral("edSupportForumsUrl"));
    edit->setPlaceholderText(QStringLiteral("https://"));
    edit->setToolTip(QStringLiteral("The page \"Help, Support forums\" opens; the item is hidden while this is empty"));
    // The row joins the services group's form layout when there is one. Otherwise it becomes its
    // own form row appended to the page's box layout.
    if (auto* form = services ? qobject_cast<QFormLayout*>(services->layout()) : nullptr) {
        edit->setParent(services);
        form->addRow(QStringLiteral("Support forums:"), edit);
    } else if (auto* box = qobject_cast<QBoxLayout*>(page->layout())) {
        auto* row = new QWidget(page);
        auto* l = new QFormLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        edit->setParent(row);
        l->addRow(QStringLiteral("Support forums:"), edit);
        box->addWidget(row);
    }
    return edit;
}

// Text boxes take Ctrl+E for themselves (the end of the line): in this window the key is the
// editor command wherever the focus is.
class EditKeyFirst : public QObject {
public:
    EditKeyFirst(MainWindow& window) : QObject(&window), window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // ShortcutOverride reaches the focused widget first. A line edit accepts it for Ctrl+E,
        // which would keep the window's shortcut from firing.
        if (event->type() != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only Ctrl+E with exactly Ctrl held, on a widget of this window, is taken over.
        if (key->key() != Qt::Key_E || key->modifiers() != Qt::ControlModifier || !widget ||
            widget->window() != &window_)
            return false;
        event->ignore(); // no override: the window's shortcut runs
        return true;
    }

private:
    MainWindow& window_;
};

} // namespace

namespace WindowCommands {

const QStringList& KnownVideoEditors() {
    // Searched in this order; the first one found on PATH wins.
    static const QStringList names = {QStringLiteral("avidemux"), QStringLiteral("shotcut"),
                                      QStringLiteral("kdenlive"), QStringLiteral("losslesscut")};
    return names;
}

QString DefaultVideoEditor() {
    for (const QString& name : KnownVideoEditors()) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) return found;
    }
    return QString();
}

QString ResolveProgram(const QString& location) {
    const QString text = location.trimmed();
    if (text.isEmpty()) return QString();
    // A slash marks a path, which must be an executable file and is returned absolute. A bare name
    // such as "shotcut" is looked up on PATH.
    if (text.contains(u'/')) {
        const QFileInfo info(QDir::cleanPath(text));
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(text);
}

QString AboutText() {
    QStringList lines;
    lines << QStringLiteral("Lumi Vault %1").arg(BuildInfo::GetVersionText());
    lines << QString() << QStringLiteral("Libraries in use:");
    lines << QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()));
    lines << QStringLiteral("FFmpeg: libavformat %1, libavcodec %2")
                 .arg(avVersion(avformat_version()), avVersion(avcodec_version()));
    // These calls report the versions of the libraries loaded at run time.
    lines << QStringLiteral("libVLC %1").arg(QString::fromUtf8(libvlc_get_version()));
    lines << QStringLiteral("SQLite %1").arg(QString::fromLatin1(sqlite3_libversion()));
    return lines.join(u'\n');
}

} // namespace WindowCommands

void InstallWindowCommands(MainWindow& window, AppContext& context, LibraryView* view, PlayerController* player,
                           QGroupBox* services) {
    Q_UNUSED(context);

    // ---- Ctrl+S: the window's key runs before the list sees it, so the key itself puts the
    // caret into the search box once the page is up ----
    if (view)
        if (QAction* a = window.action(QStringLiteral("ActionFocusSearchVideos")))
            QObject::connect(a, &QAction::triggered, view, [view] {
                // The ShortcutFocusReason focus plus selectAll lets new typing replace the
                // previous search.
                view->edSearch()->setFocus(Qt::ShortcutFocusReason);
                view->edSearch()->selectAll();
            });

    // ---- Ctrl+E: the loaded video in the video editor, its full path as one argument ----
    QLineEdit* editor = addVideoEditorRow(window);
    window.enableAction(QStringLiteral("ActionEditVideoExternally"), [&window, player, editor] {
        // Without an open video, the command does nothing.
        const QString video = player && player->videoOpen() ? player->lastLoadedVideoFn() : QString();
        if (video.isEmpty()) return;
        const QString location = editor->text().trimmed();
        const QString program = WindowCommands::ResolveProgram(location);
        if (program.isEmpty()) {
            // An empty or unresolvable location explains the problem, then opens "External Tools"
            // with the focus on the box.
            Messages::ShowInfo(location.isEmpty()
                                   ? QStringLiteral("No video editor is set. Enter its location under "
                                                    "\"External Tools\".")
                                   : QStringLiteral("The video editor was not found:\n") + location);
            window.openSettings(SettingsPageId::ExternalTools);
            editor->setFocus();
            return;
        }
        // Started directly, never through a shell: the path reaches the editor as it is.
        if (!QProcess::startDetached(program, {QFileInfo(video).absoluteFilePath()}))
            Messages::ShowError(QStringLiteral("Could not start the video editor ") + program);
    });

    // This is an application filter, because the focused widget can be any child; the filter
    // object is parented to the window.
    qApp->installEventFilter(new EditKeyFirst(window));

    // ---- Help, Support forums: shown while an address is set ----
    QLineEdit* forums = addSupportForumsRow(window, services);
    window.enableAction(QStringLiteral("miSupportForums"), [forums] {
        const QUrl url(forums->text().trimmed());
        // Only http and https addresses are opened; a host name typed without a scheme is refused
        // with a message.
        if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) {
            Messages::ShowInfo(QStringLiteral("The support forums address is not a web address:\n") +
                               forums->text().trimmed());
            return;
        }
        QDesktopServices::openUrl(url);
    });
    QAction* forumsItem = window.action(QStringLiteral("miSupportForums"));
    // This keeps the menu item's visibility in step with the box; a box holding only spaces counts
    // as empty.
    auto showForums = [forumsItem, forums] { forumsItem->setVisible(!forums->text().trimmed().isEmpty()); };
    QObject::connect(forums, &QLineEdit::textChanged, forumsItem, showForums);
    // The visibility is set once here for the initial text, before any edit signals a change.
    showForums();

    // " Generate Frames" stays off the navigation bar; "Regenerate Frames" and the library's
    // menu open the panel.
    if (QToolButton* generate = window.navButton(QStringLiteral("SpeedButton1"))) generate->hide();

    // ---- Help, About: modal ----
    window.enableAction(QStringLiteral("miAbout"), [&window] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("About Lumi Vault"), WindowCommands::AboutText(),
                        QMessageBox::Ok, &window);
        box.setObjectName(QStringLiteral("AboutBox"));
        // exec() blocks until the box is closed; the box lives on the stack of the lambda.
        box.exec();
    });
}
