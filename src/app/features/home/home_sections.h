#pragma once
// How the home page presents each section the service sends.
#include "data/resource.h"

#include <QList>

enum class HomeSectionKind { Collections, SinglePost, UpdatedSeries, Posters };

bool isCollectionSection(const Resource &section);
bool isUpdatedSeriesSection(const Resource &section);
bool isHotSeriesSection(const Resource &section);
// Hot series share the updated-series presentation.
HomeSectionKind homeSectionKind(const Resource &section);
bool homeSectionHasHeader(HomeSectionKind kind);

// The sections worth a block: those with posts or collections, in their order.
QList<Resource> keptHomeSections(const QList<Resource> &sections);

// What is new in a series, from whichever of the service's loose keys tells it; empty when none does.
QString updatedSeriesInfo(const Resource &post);

// The posts of the section that feeds the hero: the first with posts and the smallest "sort_order"
// (a missing or unreadable one counts as 2^30); none when no section has posts.
QList<Resource> homeHeroPosts(const QList<Resource> &sections);
