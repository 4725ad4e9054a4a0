#pragma once
// The dialog that names, describes and makes public or private a personal collection. It sends
// nothing: the caller sends what it returns.
#include "data/resource.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

struct PersonalCollectionFormData {
    QString title;         // trimmed, never empty
    QString description;   // trimmed
    bool isPublic = false;
};

// Nothing when the user cancels. With `initial` the dialog edits that collection.
QCoro::Task<std::optional<PersonalCollectionFormData>> showPersonalCollectionForm(QWidget *context,
                                                                                  std::optional<Resource> initial = std::nullopt);
