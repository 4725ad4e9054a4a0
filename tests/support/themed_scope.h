#pragma once
// A theme's scope, set on, over a page's widgets, holding the theme value its experience applies, as
// the experience frame does: the widgets below look as they do under that experience, without its
// stage or phases.
#include <QString>
#include <QWidget>

#include <memory>

namespace testsupport {

// `name` is one of "plain", "breaking bad", "stranger things", "froopyland", "microverse",
// "money heist", "interstellar", "house of the dragon", "silo", "gryffindor", "hufflepuff",
// "slytherin". Takes `content`; answers the scope holding it, or `content` itself for "plain".
std::unique_ptr<QWidget> underTheme(const QString &name, QWidget *content);

} // namespace testsupport
