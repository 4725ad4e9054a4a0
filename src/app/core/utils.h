#pragma once
// Small text helpers shared by every screen.
#include "core/json.h"

#include <QString>

#include <concepts>

// The text with each ASCII digit 0-9 replaced by its Persian form (U+06F0..U+06F9); everything else
// passes through unchanged.
QString faDigits(const QString &text);
// The text with Persian (U+06F0..U+06F9) and Arabic-Indic (U+0660..U+0669) digits as ASCII ones, so
// numbers written either way read and compare alike.
QString latinDigits(QString text);
// The value's text form ("null" for null, "7.5" for a real) in Persian digits.
QString faDigits(const Json &value);
inline QString faDigits(const char *text) { return faDigits(QString::fromUtf8(text)); }
template<std::integral T>
    requires(!std::same_as<T, bool>)
QString faDigits(T value)
{
    return faDigits(QString::number(value));
}

// The text to show after a successful service action: the answer's "message" when there is one,
// else a fixed confirmation.
QString successMessage(const Json &answer);
