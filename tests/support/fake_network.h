#pragma once
// A network manager for failures and origins loopback cannot give: requests to scripted hosts get a
// scripted answer or failure (a failed host lookup, an https service); every other request goes to
// the real network stack, so a test server on 127.0.0.1 still answers.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

struct FakeAnswer {
    // A failure when not NoError: the reply ends with it and carries no status.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static FakeAnswer failure(QNetworkReply::NetworkError error);
    static FakeAnswer withStatus(int status, QList<QPair<QByteArray, QByteArray>> headers = {}, QByteArray body = {});
};

struct FakeRequest {
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;   // in the order the request set them
    QByteArray body;
};

class FakeNetworkManager : public QNetworkAccessManager {
public:
    explicit FakeNetworkManager(QObject *parent = nullptr);

    // Every request to `host` (any scheme and port) is answered with `answer`.
    void script(const QString &host, const FakeAnswer &answer);
    // Scripted requests in the order they came; requests that went to the network are not kept.
    QList<FakeRequest> requests() const { return m_requests; }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    QMap<QString, FakeAnswer> m_scripts;
    QList<FakeRequest> m_requests;
};
