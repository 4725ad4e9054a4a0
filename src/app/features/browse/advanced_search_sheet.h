#pragma once
// The advanced search sheet: sort, content type, genres, countries, an actor, the two score ranges
// and four feature flags over a working copy of the filters. Answers the edited filters on apply,
// nothing when closed otherwise.
#include "features/browse/advanced_search_picker.h"
#include "features/browse/advanced_search_state.h"

#include <QCoroTask>

#include <optional>

class QWidget;

struct AdvancedSearchSheetInputs {
    AdvancedSearchState initialState;
    SearchScoreRange imdbBounds;   // the service's IMDb bounds
    SharedFuture<std::optional<OptionList>> cachedGenreOptions;
    SharedFuture<OptionList> genreOptions;
    OptionSearch genreSearch;
    SharedFuture<std::optional<OptionList>> cachedCountryOptions;
    SharedFuture<OptionList> countryOptions;
    OptionSearch countrySearch;
    SharedFuture<std::optional<OptionList>> cachedCastOptions;
    SharedFuture<OptionList> castOptions;
    OptionSearch castSearch;
    AdvancedSearchTimings timings;
};

QCoro::Task<std::optional<AdvancedSearchState>> showAdvancedSearchSheet(QWidget *context, AdvancedSearchSheetInputs inputs);

// The sheet's content without the sheet around it (for a look at a given width).
QWidget *createAdvancedSearchContent(AdvancedSearchSheetInputs inputs, QWidget *parent = nullptr);
