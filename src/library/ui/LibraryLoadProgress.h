#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "library/LibraryLoader.h"

class AppContext;
class FormPleaseWait;
class Library;
class QTimer;
class QWidget;
class TThreadStringList;

// Start-up's library load: the loader runs on its own thread (TThreadLoadLibrary) with its own
// connection while the "Please wait" window shows the stage text and turns its sign every
// 100 ms. Cancel is disabled: the load cannot be cancelled.
class LibraryLoadProgress : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const LibraryLoadReport& report)>;

    // Starts the load of dbPath into library and returns at once. When it has ended, the
    // window is closed, flagCancelPressed cleared, a failed load marks context read-only
    // (LibrarySession::ApplyLoadReport), every message of the report is shown once with
    // Messages::ShowInfo, and done runs on the window thread. The tool bar and anything else
    // that reads the library must stay disabled until then.
    static LibraryLoadProgress* Start(QWidget* mainWindow, AppContext& context, Library& library,
                                      const QString& dbPath, Done done = {});

    ~LibraryLoadProgress() override;

    // The window while the load runs (tests look at it).
    FormPleaseWait* form() const { return form_; }

signals:
    void finished();

private:
    LibraryLoadProgress(QWidget* mainWindow, AppContext& context, Library& library, const QString& dbPath,
                        Done done);
    void tick();
    void onThreadFinished();

    AppContext& context_;
    Library& library_;
    QString dbPath_;
    Done done_;
    FormPleaseWait* form_ = nullptr;
    QTimer* timer_ = nullptr;
    class QThread* thread_ = nullptr;
    TThreadStringList* threadStageSl_ = nullptr;
    LibraryLoadReport report_;
};
