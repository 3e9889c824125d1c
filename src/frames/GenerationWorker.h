#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "frames/GenerationRun.h"

class AppContext;
class QThread;

// Runs generation batches on a worker thread for the window: one batch at a time, signals
// delivered on the thread that owns this object, and a clean stop when it is destroyed.
class GenerationWorker : public QObject {
    Q_OBJECT
public:
    // options is asked anew for every batch (the capture settings and engine may change).
    GenerationWorker(AppContext& context, std::function<GenerationOptions()> options,
                     QObject* parent = nullptr);
    // Cancels a running batch and waits for it.
    ~GenerationWorker() override;

    // Starts a batch over list. False when a capture is running: message() then carries
    // "Another video is processing frames. Please try again later".
    bool Start(const QStringList& list);
    bool IsRunning() const { return thread_ != nullptr; }
    // Blocks until a running batch has ended (its finished signal is still delivered).
    void Wait();

    void CancelFileAndBatch();
    void CancelBatch();

    const GenerationSummary& lastSummary() const { return summary_; }

signals:
    void started();
    void logLine(const QString& text);
    void overallProgress(int percent);
    void statusText(const QString& text);
    void frameProgress(int position, int maximum, bool shown);
    void processingChanged(bool visible);
    void fileProcessed(const QString& fileName);
    void videoDetailsRead(const QString& path, QSize size, const QString& length);
    void message(const QString& text);
    // After the batch's last log line.
    void finished(const QString& status);

private:
    void onThreadFinished();

    AppContext& context_;
    std::function<GenerationOptions()> options_;
    std::unique_ptr<GenerationRun> run_;
    QThread* thread_ = nullptr;
    QString status_;
    GenerationSummary summary_;
};
