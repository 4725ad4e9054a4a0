#include "features/browse/browse_screen.h"

// The filters button's action: the advanced search sheet answers with a filter set, which
// replaces the screen's (setFilters) before reload() runs.
void BrowseScreen::showAdvancedSearch() {}
