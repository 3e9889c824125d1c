#pragma once

#include <functional>
#include <stdexcept>

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files read, written and appended with retries; writes go to a temporary file that is
// renamed into place, readable and writable by the user only.
namespace TextFiles {

// A failed file operation; what() carries the program's English message.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// Default retry plans: the _5x helpers wait 1 s, the settings store 200 ms; 11 attempts.
constexpr int kAttempts = 11;
constexpr int kRetryWaitMs = 1000;
constexpr int kSettingsRetryWaitMs = 200;

// Runs step until it returns true, at most `attempts` times, sleeping waitMs between
// attempts. Returns whether one attempt succeeded.
bool Retry(int attempts, int waitMs, const std::function<bool()>& step);

// Decodes file bytes: UTF-8 (with or without its byte-order mark), UTF-16 by its mark.
QString DecodeText(const QByteArray& bytes);

// Lines of the file (empty when it does not exist, without waiting); retried, then
// FileError "ReadFromFile_s_5x failed: " + path.
QStringList ReadFromFile_s_5x(const QString& path, int waitMs = kRetryWaitMs);
// The whole text, trimmed of blanks and control characters.
QString ReadTextFromFile_s_5x(const QString& path, int waitMs = kRetryWaitMs);

// Appends UTF-8 text (no line break added); a new file starts with the UTF-8 byte-order
// mark and its folder is created. Retried, then FileError "AppendToFile_5x failed: " + path.
void AppendToFile_5x(const QString& path, const QString& text, int waitMs = kRetryWaitMs);
// One attempt at appending text + CR LF; failures are ignored.
void AppendLineToFile(const QString& path, const QString& text);

// Bytes of a string list as the program writes it: UTF-8 byte-order mark, every line followed
// by CR LF, an empty last line left out.
QByteArray EncodeStringList(const QStringList& lines);

// Writes bytes to a temporary file beside path, then renames it into place; user-only
// permissions; the folder is created when missing. On failure returns false and sets error.
bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// One attempt at writing the list; returns false (with error) on failure.
bool SaveStringList(const QStringList& lines, const QString& path, QString* error = nullptr);
// Splits the text into lines and saves them (the folder is created when missing).
bool SaveTextToFile(const QString& path, const QString& text, QString* error = nullptr);
// SaveStringList retried (11 attempts, waitMs apart). Returns whether it was written.
bool SaveStringListRetry(const QStringList& lines, const QString& path, int waitMs = kSettingsRetryWaitMs,
                         QString* error = nullptr);

} // namespace TextFiles
