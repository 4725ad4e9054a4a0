/*
 * Accepts loopback connections until one delivers a request head or the overall deadline passes,
 * then reports that single outcome. Callers use listen, then wait; accept gives each connection a
 * buffer and a timer, read collects bytes, and settle stores the result before emitting settled.
 * m_settled guards against a second outcome, whichever source it comes from. The winning socket
 * leaves m_buffers, so close does not abort it and it stays usable for an answer.
 */
#pragma once
// The one-shot loopback listener of the Google sign-in; internal to it.
#include "data/windows_google_auth.h"

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <chrono>

// Takes the first complete request head that reaches it on any connection. Browsers open spare
// connections that never send anything; those neither count nor block.
class LoopbackRedirect : public QObject {
    Q_OBJECT
public:
    explicit LoopbackRedirect(std::chrono::milliseconds headTimeout) : m_headTimeout(headTimeout)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &LoopbackRedirect::accept);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { settle(nullptr, {}); });
    }
    ~LoopbackRedirect() override { close(); }

    // Port 0 lets the system pick a free port, which port() reports afterwards.
    bool listen() { return m_server.listen(QHostAddress(QHostAddress::LocalHost), 0); }
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

    void wait(std::chrono::milliseconds limit)
    {
        m_deadline.start(limit);
    }

    bool isSettled() const { return m_settled; }
    bool timedOut() const { return m_settled && !m_socket; }
    QTcpSocket *socket() const { return m_socket; }
    const QUrlQuery &query() const { return m_query; }

    // Closes the listener and every connection at once.
    void close()
    {
        m_deadline.stop();
        m_server.close();
        // The keys are copied and the hash emptied first because abort can emit disconnected,
        // whose handler calls drop. With the entry gone, drop returns at once and the loop does
        // not run over a changing container.
        const auto sockets = m_buffers.keys();
        m_buffers.clear();
        for (QTcpSocket *socket : sockets) {
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
        }
    }

Q_SIGNALS:
    void settled(bool timedOut);

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            if (m_settled) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            m_buffers.insert(socket, {});
            // The socket owns its timer, so the timer cannot fire for a deleted socket.
            auto *headTimer = new QTimer(socket);
            headTimer->setSingleShot(true);
            // A connection that started a head and stalls is dropped; the wait goes on.
            connect(headTimer, &QTimer::timeout, this, [this, socket] {
                // value() also gives an empty array for a socket already taken out of m_buffers,
                // so the timer leaves the winning connection alone.
                if (!m_buffers.value(socket).isEmpty())
                    drop(socket);
            });
            headTimer->start(m_headTimeout);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                if (socket != m_socket)
                    drop(socket);
            });
        }
    }

    void drop(QTcpSocket *socket)
    {
        if (!m_buffers.remove(socket))
            return;
        socket->abort();
        socket->deleteLater();
    }

    void read(QTcpSocket *socket)
    {
        if (m_settled || !m_buffers.contains(socket))
            return;
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        // The blank line may arrive split over several reads, so the whole buffer is searched each
        // time. Without it, 8192 bytes still wait for more, while 8193 settle with an empty query.
        if (end < 0 && buffer.size() <= kLoopbackRequestHeadLimit)
            return;
        // An oversized or malformed head counts as a request without a state.
        QUrlQuery query;
        if (end >= 0 && end <= kLoopbackRequestHeadLimit) {
            const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            // For "GET /?code=a HTTP/1.1" the split gives three parts, and the query taken from
            // the middle one is "code=a".
            if (requestLine.size() == 3 && requestLine[2].startsWith("HTTP/")) {
                const QUrl target = QUrl::fromEncoded(requestLine[1]);
                if (target.isValid())
                    query = QUrlQuery(target.query(QUrl::FullyEncoded));
            }
        }
        settle(socket, query);
    }

    void settle(QTcpSocket *socket, QUrlQuery query)
    {
        if (m_settled)
            return;
        m_settled = true;
        m_deadline.stop();
        m_socket = socket;
        m_query = std::move(query);
        // This invalidates the buffer reference held in read, which must not use it after calling
        // settle.
        if (socket)
            m_buffers.remove(socket);
        // Emitted last, so that a slot already finds the final socket and query.
        Q_EMIT settled(socket == nullptr);
    }

    QTcpServer m_server;
    QTimer m_deadline;
    std::chrono::milliseconds m_headTimeout;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    // A QPointer because m_server is the socket's parent and the socket can be deleted while this
    // is still held.
    QPointer<QTcpSocket> m_socket;
    QUrlQuery m_query;
    bool m_settled = false;
};

