#pragma once
// How the service client reads an answer body: its text by charset, its JSON, or a summary of a
// body that is not JSON. Internal to the client and its tests.
#include "core/json.h"
#include "data/api_transport.h"

#include <QString>

namespace apiinternal {

inline constexpr char kCheckoutCreated[] = "Payment checkout created.";

// Body bytes as text by the answer's charset; throws ResponseDecodingException on invalid bytes.
QString decodeBodyText(const HttpAnswer &answer);
// The same, with invalid bytes replaced; for diagnostics only.
QString decodeBodyTextLeniently(const HttpAnswer &answer);
// The decoded answer: its JSON, a summary of a non-JSON body, or null for an empty one.
Json decodeResponse(const HttpAnswer &answer, const QString &baseUrl);
QString plainTextResponseMessage(const QString &text);
QString firstUrlFromNonJsonResponse(const HttpAnswer &answer, const QString &bodyText, const QString &baseUrl);

} // namespace apiinternal
