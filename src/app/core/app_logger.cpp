#include "core/app_logger.h"
// Placeholder until the real logger lands.
struct AppLogger::Private { QString dir; };
AppLogger::AppLogger() : d(std::make_unique<Private>()) {}
AppLogger::~AppLogger() = default;
AppLogger &AppLogger::instance() { static AppLogger *l = new AppLogger; return *l; }
QCoro::Task<> AppLogger::initialize() { co_return; }
void AppLogger::info(const QString &, const Json &) {}
void AppLogger::warning(const QString &, const Json &) {}
void AppLogger::error(const QString &, const Json &, std::optional<QString>, std::optional<QString>) {}
void AppLogger::error(const QString &, const Json &, std::exception_ptr, std::optional<QString>) {}
QCoro::Task<> AppLogger::flush() { co_return; }
void AppLogger::setDirectoryOverride(const QString &f) { d->dir = f; }
QString AppLogger::directory() const { return d->dir; }
