#include "core/app_teardown.h"

#include <QCoreApplication>
#include <QPointer>

#include <vector>

namespace {

std::vector<QPointer<QObject>> &doomed()
{
    static auto *objects = new std::vector<QPointer<QObject>>;   // read by the post routine at exit
    return *objects;
}

void deleteDoomed()
{
    // Newest first, as the objects were made on top of the older ones.
    std::vector<QPointer<QObject>> objects;
    objects.swap(doomed());
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        delete it->data();
}

} // namespace

void deleteBeforeApplicationEnds(QObject *object)
{
    if (!object)
        return;
    std::vector<QPointer<QObject>> &objects = doomed();
    if (objects.empty())
        qAddPostRoutine(deleteDoomed);
    std::erase_if(objects, [](const QPointer<QObject> &p) { return p.isNull(); });
    objects.emplace_back(object);
}
