#pragma once
// The stand-in service's catalogue and account: made-up titles, home sections and one user.
#include <nlohmann/json.hpp>

#include <QString>
#include <QUrl>

#include <string_view>
#include <vector>

using SampleJson = nlohmann::ordered_json;

struct SampleTitle {
    int id;
    QString slug;
    QString title;
    QString postType;   // movie, tv_show or mini_series
    double imdb;
    int year;
    QString plot;
    QString genre;
};

// The service's genres, in the order GET /api/genres lists them.
struct SampleGenre {
    const char *slug;
    const char *name;
};
const std::vector<SampleGenre> &sampleGenres();
// The record of the genre `slug` as the service sends it everywhere (id, slug, title); null for a slug
// it does not know.
SampleJson genreRecord(std::string_view slug);

const std::vector<SampleTitle> &sampleTitles();
const SampleTitle *sampleTitle(int id);

// A post record as the service sends it; images point at `mediaBase` (".../media").
SampleJson postRecord(const SampleTitle &title, const QUrl &mediaBase);

struct SampleAccount {
    QString email;
    QString password;
    QString name;
};
SampleJson userRecord(const SampleAccount &account, const QUrl &mediaBase);
