#pragma once
// One record the service returned: an immutable copy of a JSON object with tolerant getters that try
// several keys, accept numbers sent as text and fall back to empty values. Copies are cheap (shared).
#include "core/json.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

class Resource {
public:
    Resource();                                   // an empty record
    static Resource fromJson(const Json &value);  // a non-object gives an empty record
    static Resource fromJson(Json &&value);

    // The record's own entries, in the service's order.
    const Json &json() const;
    bool isEmpty() const;

    qint64 id() const;
    QString postType() const;
    QString title() const;
    QString originalTitle() const;
    QString plot() const;
    QString slug() const;
    qint64 year() const;
    double rating() const;
    qint64 runtimeSeconds() const;
    Json flags() const;
    QList<Resource> genres() const;
    QList<Resource> collections() const;
    QList<Resource> postThumbnails() const;
    QList<Resource> posts() const;
    QList<Resource> cast() const;
    qint64 postCount() const;
    QString poster() const;
    QString cover() const;
    QString image(const QString &collection, const std::optional<QString> &fallbackCollection = std::nullopt) const;

    QString firstString(std::initializer_list<std::string_view> keys, const QString &fallback = {}) const;

    // The basic readers every accessor rests on; callers may use them for keys without an accessor.
    QString string(std::string_view key, const QString &fallback = {}) const;
    qint64 integer(std::string_view key, qint64 fallback = 0) const;
    double real(std::string_view key, double fallback) const;
    double realPath(std::initializer_list<std::string_view> keys) const;

    friend bool operator==(const Resource &a, const Resource &b) { return a.json() == b.json(); }

private:
    explicit Resource(std::shared_ptr<const Json> json);
    std::shared_ptr<const Json> m_json;
};

// An array's object elements in order, or the "data" array of an object; anything else gives none.
QList<Resource> resourceList(const Json &value);

Q_DECLARE_METATYPE(Resource)
