#pragma once

#include <QList>
#include <QStringList>

#include "util/Messages.h"

// A message sink for tests: records every text and answers questions from a script.
class ScriptedMessages : public MessageSink {
public:
    ScriptedMessages() { Messages::SetSink(this); }
    ~ScriptedMessages() override { Messages::SetSink(nullptr); }

    QStringList shown;     // infos and errors, in order
    QStringList asked;     // questions, in order
    QList<bool> okAnswers; // answers to askOkCancel, taken from the front (Cancel when empty)
    QList<MessageAnswer> yncAnswers;
    bool fullScreen = false;
    QStringList popups;

    void showInfo(const QString& text, bool) override { shown << text; }
    void showError(const QString& text) override { shown << text; }
    bool askOkCancel(const QString& text) override {
        asked << text;
        return okAnswers.isEmpty() ? false : okAnswers.takeFirst();
    }
    MessageAnswer askYesNoCancel(const QString& text) override {
        asked << text;
        return yncAnswers.isEmpty() ? MessageAnswer::Cancel : yncAnswers.takeFirst();
    }
    QStringList askedDefaultNo; // the questions asked with "No" preselected (also in asked)
    MessageAnswer askYesNoCancelDefaultNo(const QString& text) override {
        askedDefaultNo << text;
        return askYesNoCancel(text);
    }
    void showFadingPopup(const QString& text, int, int) override { popups << text; }
    bool isFullScreenForeground() override { return fullScreen; }
};
