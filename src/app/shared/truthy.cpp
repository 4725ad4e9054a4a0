/*
 * Tests the type before reading the value, so each get matches what is stored.
 */
#include "shared/truthy.h"

bool detailTruthy(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() > 0;
    if (!value.is_string())
        return false;   // null, maps and lists have no flag text
    // The text "2" is false, though the number 2 is true.
    const QString text = toQString(value.get_ref<const std::string &>()).trimmed().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
}
