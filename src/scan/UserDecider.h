#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "util/Messages.h"

// Where a long operation (rescan, rename, removal) puts its questions and the texts it tells,
// so that the desktop program shows message boxes, the CLI answers by its switches and tests
// script the answers. Only MessageAnswer::Yes consents.
class UserDecider {
public:
    virtual ~UserDecider() = default;
    // A Yes/No/Cancel question.
    virtual MessageAnswer ask(const QString& text) = 0;
    // The same about a step that cannot be taken back (removing files from the disk): where
    // a button is preselected, it is "No".
    virtual MessageAnswer askDefaultNo(const QString& text) { return ask(text); }
    // A plain message with an OK button.
    virtual void tell(const QString& text) = 0;
};

// Routes to the program's message boxes (Messages), for callers on the window thread.
class MessagesDecider : public UserDecider {
public:
    MessageAnswer ask(const QString& text) override { return Messages::AskYesNoCancel(text); }
    MessageAnswer askDefaultNo(const QString& text) override {
        return Messages::AskYesNoCancelDefaultNo(text);
    }
    void tell(const QString& text) override { Messages::ShowInfo(text); }
};

// Answers every question the same way and records everything (CLI, tests); onTell and onAsk,
// when set, see each text as it comes.
class FixedAnswerDecider : public UserDecider {
public:
    explicit FixedAnswerDecider(MessageAnswer answer = MessageAnswer::No) : answer_(answer) {}

    MessageAnswer ask(const QString& text) override {
        asked << text;
        if (onAsk) onAsk(text, answer_);
        return answer_;
    }
    void tell(const QString& text) override {
        told << text;
        if (onTell) onTell(text);
    }

    QStringList asked;
    QStringList told;
    std::function<void(const QString&, MessageAnswer)> onAsk;
    std::function<void(const QString&)> onTell;

private:
    MessageAnswer answer_;
};
