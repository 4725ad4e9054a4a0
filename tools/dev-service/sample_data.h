#pragma once
// The stand-in service's catalogue and account: made-up titles, home sections and one user.
#include <nlohmann/json.hpp>

#include <QString>
#include <QUrl>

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
