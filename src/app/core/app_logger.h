#pragma once
// The ordered, redacting, size-bounded file log "corvane.log" beside the executable.
#include "core/json.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class AppLogger {
public:
    static AppLogger &instance();

    // Resolves and creates the log folder, then writes "logger initialized"; never fails.
    QCoro::Task<> initialize();

    // Queue one entry; cheap for the caller, never throws. The write happens later, in call order.
    void info(const QString &message, const Json &data = Json::object());
    void warning(const QString &message, const Json &data = Json::object());
    void error(const QString &message, const Json &data = Json::object(),
               std::optional<QString> exception = std::nullopt, std::optional<QString> stackTrace = std::nullopt);
    void error(const QString &message, const Json &data, std::exception_ptr exception,
               std::optional<QString> stackTrace = std::nullopt);

    // Completes when every entry queued before the call has been written (or abandoned).
    QCoro::Task<> flush();

    // Tests point the log at their own folder; empty restores the executable's folder.
    void setDirectoryOverride(const QString &folder);
    QString directory() const;

    ~AppLogger();

private:
    AppLogger();
    struct Private;
    std::unique_ptr<Private> d;
};

inline AppLogger &appLogger() { return AppLogger::instance(); }
