#pragma once
// Opening what a profile list shows.
#include "data/resource.h"

class QWidget;

// Opens the detail page of the record's nested title: the first of "post", "resource" and
// "post_data" that is present and not null, when it is an object; otherwise of the record itself.
void openProfilePostDetails(QWidget *context, const Resource &record);
