#pragma once
// The grouping and label helpers of download_groups that other units of the data floor use and that
// tests check one by one. Not part of its interface.
#include "data/download_groups.h"

#include <initializer_list>
#include <string_view>

// Fixed texts.
QString downloadLinksTitle();      // title of a group without a season or name
QString x265Marker();              // " • x265": appended to version keys and quality titles of x265 files

// Groups.
QList<DownloadFileTypeGroup> fileTypeGroupsFromFiles(const QList<Resource> &files, bool separateCodecs = true);
QList<DownloadQualityGroup> qualityGroupsFromFiles(const QList<Resource> &files);
// The files collected from every element of the array, each carrying the inherited fields under its
// own. Anything but an array gives none.
QList<Resource> resourceFilesFrom(const Json &array, const Json &inherited = Json::object());

// Labels.
QString downloadVersionGroupKey(const QString &key, const Resource &file);
QString downloadVersionTitle(const QString &key, const std::optional<Resource> &info);
QString downloadVersionLabel(const QString &key);
QString downloadQualityTitle(const Resource &record);
QString downloadQualityGroupTitle(const QString &key, const Resource &record, const QList<Resource> &files);
QString downloadCodecFamily(const Resource &file);   // "x265", "x264" or empty
QString downloadVersionSubtitle(const Resource &record);
QString downloadFileTypeSubtitle(const std::optional<Resource> &record);
QString downloadQualitySubtitle(const Resource &record);
QString qualityGroupSubtitleFromFiles(const QList<Resource> &files);
QString humanDownloadGroupKey(const QString &key);
QString downloadGroupTitle(const Json &node, const QString &parentTitle);
QString firstNodeString(const Json &node, std::initializer_list<std::string_view> keys);
