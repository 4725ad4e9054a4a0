#pragma once
// The sheet in which a title is added to one of the user's collections, or to a new one.
#include "data/resource.h"

#include <QCoroTask>

class QWidget;

// Opens the sheet for `post` over the window holding `context`; completes when it closes.
QCoro::Task<> showAddToCollectionSheet(QWidget *context, Resource post);
