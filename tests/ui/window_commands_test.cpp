// The window's commands through the real program window: the keys, the menu items, the video
// editor of Ctrl+E and the "About" window.
#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <sqlite3.h>
#include <vlc/vlc.h>

#include "app/MainWindow.h"
#include "app/StartupSequence.h"
#include "app/StartupSteps.h"
#include "app/WireCommands.h"
#include "browse/ui/LibraryView.h"
#include "frames/ui/PlayerController.h"
#include "settings/AppContext.h"
#include "update/BuildInfo.h"
#include "support/MediaFixtures.h"
#include "support/ScriptedMessages.h"
#include "support/WholeProgram.h"

namespace {

struct Program : WholeProgram {
    using WholeProgram::WholeProgram;
    bool start() { return WholeProgram::start(true); }
    LibraryView& view() const { return *window->findChild<LibraryView*>(); }
    PlayerController& player() const { return *window->findChild<PlayerController*>(); }
    QLineEdit* editor() const { return window->findChild<QLineEdit*>("edVirtualDubPath"); }
    // A key as the user presses it: to the widget with the focus, shortcuts first.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) const {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key, modifiers);
    }
};

// Opens the addresses given to the desktop instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// A text box that claims Ctrl+E for itself, as text boxes do with the desktop's key bindings
// (the end of the line).
class GreedyEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_E && key->modifiers() == Qt::ControlModifier) {
                e->accept();
                return true;
            }
        }
        return QLineEdit::event(e);
    }
};

QString avVersion(unsigned v) {
    return QStringLiteral("%1.%2.%3").arg(AV_VERSION_MAJOR(v)).arg(AV_VERSION_MINOR(v)).arg(AV_VERSION_MICRO(v));
}

} // namespace

class WindowCommandsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString bin_;
    QString argvLog_;
    QString settingsFolder(const QString& name) {
        const QString folder = dir_.filePath(name) + "/";
        QDir().mkpath(folder);
        return folder;
    }
    // What the fake editor was started with, one item per argument; empty when it did not run.
    QStringList editorArgv() const {
        QFile f(argvLog_);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        for (const QByteArray& a : f.readAll().split('\0')) out << QString::fromUtf8(a);
        out.removeLast(); // after the last terminator
        return out;
    }

private slots:
    void initTestCase() {
        // A fake "avidemux", first on PATH, writes its arguments NUL-terminated to a file.
        bin_ = dir_.filePath("bin");
        argvLog_ = dir_.filePath("argv.log");
        QDir().mkpath(bin_);
        QFile script(bin_ + "/avidemux");
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$LUMIVAULT_ARGV_LOG.part\"\n"
                     "mv \"$LUMIVAULT_ARGV_LOG.part\" \"$LUMIVAULT_ARGV_LOG\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (bin_ + ":").toUtf8() + qgetenv("PATH"));
        qputenv("LUMIVAULT_ARGV_LOG", argvLog_.toUtf8());
    }

    void keysFromEveryPage() {
        ScriptedMessages messages;
        Program p(settingsFolder("keys"));
        QVERIFY(p.start());
        messages.shown.clear(); // the small-screen notice of the offscreen screen
        MainWindow& w = *p.window;
        QLineEdit* search = p.view().edSearch();

        // Ctrl+S: "My Library" with the caret in its search box, from every page.
        const PageId pages[] = {PageId::Search,    PageId::FramesAll,      PageId::FramesV,
                                PageId::SlideShow, PageId::GenerateFrames, PageId::Debug};
        for (PageId page : pages) {
            w.showPage(page);
            w.navButton("bAddLibraryFolder")->setFocus(); // the focus somewhere else
            search->setText("cats");
            p.press(Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(w.currentPage(), PageId::Search);
            QVERIFY(w.navButton("bViewLibrary")->isChecked());
            QCOMPARE(QApplication::focusWidget(), search);
            QCOMPARE(search->selectedText(), QString("cats"));
        }
        search->clear();

        // Ctrl+F: the frame search box of "Find Frames".
        w.showPage(PageId::SlideShow);
        p.press(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(w.currentPage(), PageId::Search);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("edFrameSearch"));

        // Shift+Ctrl+D: the debug page with its key memo.
        p.press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.currentPage(), PageId::Debug);
        const QStringList memo = w.page(PageId::Debug)->findChild<QPlainTextEdit*>("memoDebugKeys")->toPlainText().split('\n');
        QCOMPARE(memo, QStringList({"Ctrl+S: Focus video search box", "Ctrl+F: Focus frame search box",
                                    "Shift+Ctrl+Up/Down: Resize video", "Ctrl+./,: Frame forward/backword",
                                    "Shift+Ctrl+./,: OneSecond forward/backword", "Ctrl+E: Edit in virtualDub"}));
        QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.shown.join("|")));
    }

    void menuItems() {
        ScriptedMessages messages;
        Program p(settingsFolder("menus"));
        QVERIFY(p.start());
        messages.shown.clear(); // the small-screen notice of the offscreen screen
        MainWindow& w = *p.window;

        // Settings items: the panel on their page.
        const QList<QPair<const char*, SettingsPageId>> settings = {
            {"miSettings_General", SettingsPageId::General},
            {"miSettings_Library Paths", SettingsPageId::LibraryPaths},
            {"miSettings_Frames generation", SettingsPageId::Frames},
            {"miSettings_External Tools", SettingsPageId::ExternalTools},
            {"miSettings_Slideshow", SettingsPageId::Slideshow},
        };
        for (const auto& [name, id] : settings) {
            QAction* item = w.action(name);
            QVERIFY2(item && item->isVisible(), name);
            item->trigger();
            QVERIFY2(w.settingsOpen(), name);
            QVERIFY2(w.settingsPage(id)->isVisible(), name);
            QVERIFY(w.closeSettings());
        }

        // The items and buttons of the areas built, shown and calling their area; the navigation
        // bar as designed.
        for (const char* name : {"Addfoldertolibrary1", "miExit", "miRescanLibrary", "miRegenerateFrames",
                                 "miManageLockedFiles", "miFeedback", "miCheckForUpdates", "miAbout"})
            QVERIFY2(w.action(name) && w.action(name)->isVisible() && w.action(name)->isEnabled(), name);
        for (const char* name : {"bRescanLibraryPaths", "bSlideShow", "bViewLibrary", "bAddLibraryFolder",
                                 "bShowAllFrames", "btnShowFramesV"})
            QVERIFY2(w.navButton(name)->isVisible(), name);
        QVERIFY(!w.navButton("SpeedButton1")->isVisible());
        w.action("miRegenerateFrames")->trigger();
        QCOMPARE(w.currentPage(), PageId::GenerateFrames);
        w.action("miManageLockedFiles")->trigger();
        QVERIFY(w.findChild<QWidget*>("panelMaintenance")->isVisible());
        w.findChild<QLineEdit*>("edUpdateServiceUrl")->clear();
        w.findChild<QLineEdit*>("edFeedbackServiceUrl")->clear();
        w.action("miCheckForUpdates")->trigger();
        w.action("miFeedback")->trigger();
        QCOMPARE(messages.shown.size(), 2);
        QVERIFY(messages.shown[0].startsWith("No update service is configured."));
        QVERIFY(messages.shown[1].startsWith("No feedback service is configured."));
        messages.shown.clear();

        // "Favorites" has no action: hidden. "Support forums" follows its address.
        QVERIFY(!w.action("miFavorites")->isVisible());
        QAction* forums = w.action("miSupportForums");
        auto* address = w.findChild<QLineEdit*>("edSupportForumsUrl");
        QVERIFY(address);
        QVERIFY(!forums->isVisible());
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        address->setText("https://forum.example.org/lumi vault?a=1");
        QVERIFY(forums->isVisible());
        forums->trigger();
        QCOMPARE(catcher.opened, QList<QUrl>({QUrl("https://forum.example.org/lumi vault?a=1")}));
        address->setText("file:///etc/passwd");
        forums->trigger();
        QCOMPARE(catcher.opened.size(), 1); // not a web address: not handed to the desktop
        QCOMPARE(messages.shown.size(), 1);
        QDesktopServices::unsetUrlHandler("https");
        address->setText("  ");
        QVERIFY(!forums->isVisible());

        // "About": modal, the version and the libraries with their versions.
        QString aboutText;
        bool aboutModal = false;
        QTimer finder;
        connect(&finder, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                aboutText = box->text();
                aboutModal = box->isModal();
                box->accept();
            }
        });
        finder.start(20);
        QVERIFY(w.action("miAbout")->isVisible());
        w.action("miAbout")->trigger();
        finder.stop();
        QVERIFY(aboutModal);
        QCOMPARE(aboutText, WindowCommands::AboutText());
        for (const QString& part :
             {BuildInfo::GetVersionText(), "Qt " + QString(qVersion()),
              "libavformat " + avVersion(avformat_version()), "libavcodec " + avVersion(avcodec_version()),
              "libVLC " + QString(libvlc_get_version()), "SQLite " + QString(sqlite3_libversion())})
            QVERIFY2(aboutText.contains(part), qPrintable(part));

        // "Exit" closes the window.
        w.action("miExit")->trigger();
        QVERIFY(!w.isVisible());
    }

    void editVideoExternally() {
        ScriptedMessages messages;
        // A clip whose path holds quotes, spaces, ";", "$(...)", "[", and a leading "-".
        const QString folder = dir_.filePath("-media 'one' \"two\"; x");
        QDir().mkpath(folder);
        const QString clip = folder + "/-it's \"a\" clip; $(touch PWNED) [1].mp4";
        QString error;
        QVERIFY2(MediaFixtures::MakeNumberedClip(clip, 1, 5, MediaFixtures::H264Encoder(5), {}, &error),
                 qPrintable(error));

        Program p(settingsFolder("editor"));
        QVERIFY(p.start());
        messages.shown.clear(); // the small-screen notice of the offscreen screen
        MainWindow& w = *p.window;
        QLineEdit* editor = p.editor();
        QVERIFY(editor);
        // The first known editor on PATH is the default.
        QCOMPARE(editor->text(), bin_ + "/avidemux");
        QCOMPARE(WindowCommands::ResolveProgram("avidemux"), bin_ + "/avidemux");
        QVERIFY(w.settingsPage(SettingsPageId::ExternalTools)->isAncestorOf(editor));

        // No video loaded: nothing starts.
        p.press(Qt::Key_E, Qt::ControlModifier);
        QTest::qWait(300);
        QVERIFY(!QFile::exists(argvLog_));
        QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.shown.join("|")));

        QSignalSpy loaded(&p.player(), &PlayerController::loadFinished);
        p.player().TryLoadVideo(clip);
        QVERIFY(loaded.wait(20000));
        QCOMPARE(loaded.first().first().toBool(), true);

        // From the library search box too, whose own Ctrl+E would take the key.
        p.press(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), p.view().edSearch());
        p.press(Qt::Key_E, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(argvLog_), 10000);
        QCOMPARE(editorArgv(), QStringList({QFileInfo(clip).absoluteFilePath()}));
        // And from a text box that would take the key for itself.
        QFile::remove(argvLog_);
        auto* greedy = new GreedyEdit(w.page(PageId::Search));
        greedy->show();
        greedy->setFocus();
        QCOMPARE(QApplication::focusWidget(), greedy);
        p.press(Qt::Key_E, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(argvLog_), 10000);
        QCOMPARE(editorArgv(), QStringList({QFileInfo(clip).absoluteFilePath()}));
        delete greedy;
        QVERIFY(!QFile::exists(QDir::current().filePath("PWNED")));
        QVERIFY(!QFile::exists(folder + "/PWNED"));
        QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.shown.join("|")));

        // A missing program says so and opens "External Tools"; so does an empty location.
        QFile::remove(argvLog_);
        const QList<QPair<QString, QString>> missing = {
            {"/no/such/editor", "The video editor was not found:\n/no/such/editor"},
            {"no-such-editor-here", "The video editor was not found:\nno-such-editor-here"},
            {bin_, "The video editor was not found:\n" + bin_}, // a folder is no program
            {"", "No video editor is set. Enter its location under \"External Tools\"."},
        };
        for (const auto& [location, text] : missing) {
            messages.shown.clear();
            editor->setText(location);
            w.showPage(PageId::Search);
            w.navButton("bViewLibrary")->setFocus();
            p.press(Qt::Key_E, Qt::ControlModifier);
            QCOMPARE(messages.shown, QStringList({text}));
            QVERIFY(w.settingsOpen());
            QVERIFY(w.settingsPage(SettingsPageId::ExternalTools)->isVisible());
            w.closeSettings();
        }
        QTest::qWait(200);
        QVERIFY(!QFile::exists(argvLog_));
    }

    // The location is a stored setting: a chosen editor comes back, and an emptied one stays
    // empty rather than falling back to the one found on PATH.
    void editorLocationIsStored() {
        ScriptedMessages messages;
        const QString folder = settingsFolder("stored");
        for (const QString& location : {QString("/opt/editor/bin/cut"), QString()}) {
            {
                Program p(folder);
                QVERIFY(p.start());
        messages.shown.clear(); // the small-screen notice of the offscreen screen
                p.editor()->setText(location);
            }
            Program p(folder);
            QVERIFY(p.start());
        messages.shown.clear(); // the small-screen notice of the offscreen screen
            QCOMPARE(p.editor()->text(), location);
        }
    }
};

QTEST_MAIN(WindowCommandsTest)
#include "window_commands_test.moc"
