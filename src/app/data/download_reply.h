#pragma once
// Awaiting a streamed reply of a transfer, with the connection and idle limits (private to the
// download manager).
#include "data/download_manager.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>

#include <coroutine>

class ReplyWaiter : public QObject {
public:
    ReplyWaiter(QNetworkReply *reply, const DownloadTuning &tuning);

    struct Awaiter {
        ReplyWaiter *waiter;
        bool (ReplyWaiter::*ready)() const;
        bool await_ready() const { return waiter->m_expired || (waiter->*ready)(); }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const {}
    };

    // Until the status line and headers are in, the reply has ended, or a limit passed.
    Awaiter headers() { return {this, &ReplyWaiter::hasHeaders}; }
    // Until body bytes can be read, the reply has ended, or a limit passed.
    Awaiter data() { return {this, &ReplyWaiter::hasData}; }

    // Throws DownloadFailure when a limit passed or the reply failed.
    void throwIfFailed() const;
    // The same, and also when the reply ended without an HTTP answer.
    void throwIfFailedBeforeHeaders() const;

private:
    bool hasHeaders() const;
    bool hasData() const;
    void activity();
    void armTimer();
    void timerExpired();
    void wake();

    QNetworkReply *m_reply;
    DownloadTuning m_tuning;
    // Armed once per limit and moved on only when it fires: bytes arriving every few microseconds
    // only stamp the clock.
    QTimer m_timer;
    QElapsedTimer m_sinceActivity;
    bool m_sent = false;
    bool m_expired = false;
    bool m_expiredBeforeSent = false;
    std::coroutine_handle<> m_handle;
    bool (ReplyWaiter::*m_ready)() const = nullptr;
};
