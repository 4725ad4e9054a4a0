#pragma once
// How the service client tells its failures apart: the failure of a reply that brought no answer,
// and the reason word the log gives a failed attempt. Internal to the client and its tests.
#include "data/api_exception.h"

#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <exception>

namespace apiinternal {

// The failure of a reply that brought no answer, its kind set from the reply's error.
HttpClientException transportFailure(QNetworkReply *reply, const QUrl &url);

// The log's reason word for a failure of the HTTP client.
QString reasonWord(HttpClientException::Kind kind);

// Whether the failure counts as a network failure, and the reason word of the log.
struct FailureKind {
    bool network = false;
    QString reason;
};
FailureKind networkFailureKind(std::exception_ptr failure);

} // namespace apiinternal
