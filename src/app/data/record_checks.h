#pragma once
// What a read checks of each record it answers, by the record's kind: each field the screens read of
// that kind is of the type they read it as. Read anyway, a number sent for a title would show as the
// title and a map sent for a comment's text as its JSON. A single record that fails is an unreadable
// answer; an item of a list that fails is dropped, with the items nested in it (a section's titles, a
// comment's replies) checked the same way. Internal to the client and its tests.
#include "core/json.h"

#include <optional>

namespace apiinternal {

// A title its readers can draw: an id, and each field they read of the type they read it as.
bool isReadableTitle(const Json &record);
// A home section of the type its readers take, its titles each read as a title; without the ones that
// are not. None when the section is not readable, or none of the titles it had is.
std::optional<Json> readableSection(const Json &record);
// A comment of the type its readers take, without the replies that are not readable. None when the
// comment itself is not.
std::optional<Json> readableComment(const Json &record);
// A title's files as their walk takes them: a list or a map, or a map whose "data" is one; a list
// holds lists or maps, unless it is empty.
bool isReadableFilesAnswer(const Json &answer);

} // namespace apiinternal
