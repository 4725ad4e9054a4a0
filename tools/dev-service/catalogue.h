#pragma once
// The stand-in's larger catalogue: the fixed sample titles plus generated ones from a fixed seed, and
// home sections of every presentation the home page knows.
#include "sample_data.h"

#include <vector>

// How many titles are generated beside the fixed ones (300 unless set); takes effect only before the
// catalogue is first used.
void setGeneratedTitleCount(int count);
// The fixed sample titles first, then the generated ones; the same seed gives the same list.
const std::vector<SampleTitle> &catalogueTitles();
const SampleTitle *catalogueTitle(int id);

// A post record with the loose extras the service sends: flags, update texts, statuses, cast.
SampleJson cataloguePost(const SampleTitle &title, const QUrl &mediaBase);
// Public collections: thumbnail records with pictures under "image" and as posters (some shared), one
// with only its own picture and one with none.
SampleJson publicCollections(const QUrl &mediaBase);
// The home sections ("/main-page-lists"): plain rails, a single-title banner, updated and hot series,
// collections and one section with nothing in it.
SampleJson catalogueHomeSections(const QUrl &mediaBase);
