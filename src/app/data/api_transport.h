#pragma once
// The service client's HTTP exchange: one attempt of a request with the redirects it may follow, and
// the reply helpers the payment request and the Google token exchange share. Internal to data.
#include "data/api_client.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>
#include <optional>

namespace apiinternal {

// One complete HTTP answer.
struct HttpAnswer {
    int status = 0;
    QUrl url;   // of the request that produced it, after redirects
    ApiHeaders headers;
    QByteArray body;
    ApiHeaders requestHeaders;   // what the request that produced it carried
    // Where a redirect to another origin pointed: its 3xx is the answer, nothing was sent there.
    std::optional<QUrl> refusedRedirect;

    // First value of a header, its name matched case-insensitively; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

// A request with the headers in order, redirects and cookies left to the caller.
QNetworkRequest makeRequest(const QUrl &url, const ApiHeaders &headers);

// Whether a reply's error leaves it without a usable answer, even when a status line had arrived.
bool isTransportError(QNetworkReply::NetworkError error);
// Qt 6.4 may finish a reply without an error when the connection closed part-way through a body of
// announced length; such an answer is a broken connection.
void throwIfBodyCutShort(const HttpAnswer &answer);

// Issues the request with a body Qt cannot rewind, so Qt never sends it a second time by itself.
QNetworkReply *sendOnce(QNetworkAccessManager *network, const QByteArray &method, const QNetworkRequest &request,
                        const QByteArray &body = {});

// The first request of an attempt; redirects change it hop by hop.
struct Hop {
    QByteArray method;
    QUrl url;
    ApiHeaders headers;
    std::optional<QByteArray> body;
};

// The answer of a finished reply to `hop`; fails with HttpClientException when the reply brought none
// or cut its body short.
HttpAnswer answerOf(QNetworkReply *reply, const Hop &hop);

// One attempt: the request and the redirects it is allowed to follow, within one time limit. A
// redirect within the origin is followed; one to another origin, whatever its status, is not (the
// answer names it in refusedRedirect). Fails with TimeoutException or HttpClientException when no
// answer came.
QCoro::Task<HttpAnswer> performAttempt(QNetworkAccessManager *network, Hop hop, std::chrono::milliseconds limit);

// Logs the WARN "api redirect not followed" of a refused redirect, with the other origin it named.
void logRefusedRedirect(const HttpAnswer &answer, const Json &method, const Json &path);

} // namespace apiinternal
