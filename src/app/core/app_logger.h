#pragma once
// The ordered, redacting, size-bounded file log "corvane.log" beside the executable.
#include "core/json.h"

#include <QCoroTask>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <exception>
#include <optional>

// Callers only queue an entry (time, level, message, data); formatting, redaction and file access
// happen on one worker thread, one entry after the other, in call order. Nothing here ever throws.
// Each write appends to the file on its own, so a second process can log into the same file.
class AppLogger {
public:
    // Created on first use and never destroyed, so logging stays safe during shutdown.
    static AppLogger &instance();

    // Writes "logger initialized" with the log folder and waits for that write; never fails.
    QCoro::Task<> initialize();

    // `data` is a JSON object (anything else counts as empty); its key order is kept in the line.
    void info(const QString &message, Json data = Json::object());
    void warning(const QString &message, Json data = Json::object());
    // The failure text goes under "exception", the stack under "stack", both with secrets removed.
    void error(const QString &message, Json data = Json::object(), std::optional<QString> exception = std::nullopt,
               std::optional<QString> stackTrace = std::nullopt);
    // A null `exception` means none; otherwise its text is describeException's.
    void error(const QString &message, Json data, std::exception_ptr exception,
               std::optional<QString> stackTrace = std::nullopt);

    // A message of the toolkit's own (its message handler's): critical and fatal ones are the ERROR
    // "uncaught toolkit error" with the library's name; debug, info and warning output is a WARN
    // "toolkit message" with its category. Either way the text passes the redaction like any other.
    void toolkitMessage(QtMsgType type, const char *category, const QString &message);

    // A free text as the log writes it: a link keeps its host and path, named secrets and bearer
    // tokens become "<redacted>". For what leaves the program elsewhere (the console). Any thread.
    static QString redacted(const QString &text);

    // Completes on the awaiting thread once every entry queued before the call has been written or lost.
    QCoro::Task<> flush();

    // Tests point the log at their own folder; empty restores the executable's folder. Entries take
    // the folder that is set when they are queued.
    void setDirectoryOverride(const QString &folder);
    QString directory() const;

    // Tests slow every entry's write down by this much to show that call order survives slow files.
    void setWriteDelayForTesting(std::chrono::milliseconds delay);
    // Tests hold every write back until released, to see what callers do while no write can finish.
    void holdWritesForTesting(bool held);

    AppLogger(const AppLogger &) = delete;
    AppLogger &operator=(const AppLogger &) = delete;

private:
    AppLogger();
    ~AppLogger() = delete;

    struct Private;
    Private *const d;
};

inline AppLogger &appLogger()
{
    return AppLogger::instance();
}
