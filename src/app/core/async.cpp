#include "core/async.h"

#include <QCoroTimer>
#include <QDebug>

namespace {
UncaughtErrorHandler &handlerSlot()
{
    static UncaughtErrorHandler handler;
    return handler;
}
} // namespace

TimeoutException::TimeoutException(std::chrono::milliseconds limit)
    : std::runtime_error("timed out after " + std::to_string(limit.count()) + " ms"), m_limit(limit)
{
}

void setUncaughtErrorHandler(UncaughtErrorHandler handler)
{
    handlerSlot() = std::move(handler);
}

QString describeException(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

void reportUncaughtError(std::exception_ptr error)
{
    if (auto &handler = handlerSlot()) {
        try {
            handler(error);
        } catch (...) {
        }
        return;
    }
    qWarning().noquote() << "uncaught platform error:" << describeException(error);
}

QCoro::Task<> delay(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}
