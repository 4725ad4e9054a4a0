#pragma once
// The stand-in's larger catalogue: the fixed sample titles plus generated ones from a fixed seed, and
// home sections of every presentation the home page knows.
#include "sample_data.h"

#include <vector>

// The fixed sample titles first, then `generatedCount` more; the same seed gives the same list.
const std::vector<SampleTitle> &catalogueTitles(int generatedCount = 300);
const SampleTitle *catalogueTitle(int id);

// A post record with the loose extras the service sends: flags, update texts, statuses, cast.
SampleJson cataloguePost(const SampleTitle &title, const QUrl &mediaBase);
// Public collections, each with a few posts.
SampleJson publicCollections(const QUrl &mediaBase);
// The home sections ("/main-page-lists"): plain rails, a single-title banner, updated and hot series,
// collections and one section with nothing in it.
SampleJson catalogueHomeSections(const QUrl &mediaBase);
