#pragma once
// The filter set the advanced search edits: an immutable value with a shared default, and the
// constant option lists of its two dropdowns.
#include "data/resource.h"
#include "features/browse/browse_filters.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class AdvancedSearchState {
    struct NotGiven {};

public:
    // An optional argument of copyWith: left out keeps the field, std::nullopt clears it.
    template<typename T>
    using Change = std::variant<NotGiven, std::optional<T>>;

    std::optional<QString> type;
    QStringList genres;
    std::optional<QString> status;
    QStringList countries;
    std::optional<QString> sort;
    std::optional<QString> castMember;
    std::optional<int> releaseYear;
    ScoreRange imdbRange;
    ScoreRange neskRange;
    bool hasSubtitlesOnly = false;
    bool hasDubbedOnly = false;
    bool has4kOnly = false;
    bool hasHdrOnly = false;

    // What reset gives: no type, sort, genres, countries or actor, both ranges 0 to 10, no flags.
    static const AdvancedSearchState &defaults();

    struct Changes {
        Change<QString> castMember;
        std::optional<QStringList> countries;
        std::optional<QStringList> genres;
        std::optional<bool> has4kOnly;
        std::optional<bool> hasDubbedOnly;
        std::optional<bool> hasHdrOnly;
        std::optional<bool> hasSubtitlesOnly;
        std::optional<ScoreRange> imdbRange;
        std::optional<ScoreRange> neskRange;
        Change<int> releaseYear;
        Change<QString> sort;
        Change<QString> type;
    };
    // A new state with the given changes; the status is always carried over.
    AdvancedSearchState copyWith(const Changes &changes) const;

    friend bool operator==(const AdvancedSearchState &, const AdvancedSearchState &) = default;
};

struct AdvancedDropdownOption {
    std::optional<QString> value;
    QString label;
};

const QList<AdvancedDropdownOption> &advancedSortOptions();
const QList<AdvancedDropdownOption> &advancedTypeOptions();

// How a filter names an option: its slug, else its id of 1 or more as decimal text, else nothing
// (such an option is shown but cannot be chosen).
QString filterOptionKey(const Resource &option);
