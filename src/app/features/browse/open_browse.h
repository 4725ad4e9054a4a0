#pragma once
// Opening the browse and search page with optional filters.
#include "shared/screens.h"

#include <QString>

#include <optional>

// What the browse page is opened with: a cast member or genre by its slug, else its positive id as
// text, else none (an empty genre); the cast's name goes with it even when it has neither.
struct BrowseArguments {
    std::optional<QString> cast;
    std::optional<QString> castLabel;
    bool dubbedOnly = false;
    QString genre;
    QString initialType;
    QString status;
    bool top250Imdb = false;

    static BrowseArguments from(const BrowseFilters &filters);
};

// Pushes the browse page on the navigator enclosing `context` and returns at once.
void openBrowse(QWidget *context, const BrowseFilters &filters = {});
