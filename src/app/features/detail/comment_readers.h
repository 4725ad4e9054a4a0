#pragma once
// What a comment card shows, read from the loosely shaped comment records of the service: each
// reader tries its keys in a fixed order and falls back to a fixed text or nothing.
#include "data/resource.h"

#include <QDate>
#include <QList>
#include <QString>

#include <initializer_list>
#include <string_view>

struct JalaliDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const JalaliDate &) const = default;
};

// The author's name; service placeholders such as "12345" or "user_42" count as no name.
QString commentUser(const Resource &comment);
// The first user-perceived character of the name, upper-cased; "ک" for a blank name.
QString commentInitial(const QString &name);
// The author's picture URL, trimmed; empty when there is none.
QString commentAvatar(const Resource &comment);
// The local date of the comment in the Jalali calendar; empty when there is no readable date.
QString commentDate(const Resource &comment);
QString jalaliCommentDate(const QDate &localDate);
JalaliDate gregorianToJalali(int year, int month, int day);
// The first usable count under `keys`: numbers rounded half away from zero, integer texts as they
// read; 0 when none. Always within the range of int.
int commentReactionCount(const Resource &comment, std::initializer_list<std::string_view> keys);
int commentLikes(const Resource &comment);
int commentDislikes(const Resource &comment);
// The first non-empty list of "children", "replies".
QList<Resource> commentReplies(const Resource &comment);
QString commentText(const Resource &comment);
// As sent; empty when there is none.
QString commentRating(const Resource &comment);
// Only the JSON value true marks a spoiler.
bool commentIsSpoiler(const Resource &comment);
