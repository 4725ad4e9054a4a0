#include "platform/memory_release.h"

#include <QObject>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// GUI thread only.
bool pending = false;

// Deleted later itself: its deferred deletion comes after those posted before it.
class Trim : public QObject {
public:
    ~Trim() override
    {
        pending = false;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
};

} // namespace

void mapLargeBlocksApart()
{
#if defined(__GLIBC__)
    // Above 1280 x 720 at 4 bytes a pixel: a frame-sized picture made on every frame keeps reusing
    // the heap, only the rarer page-sized ones pay for a mapping.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

void releaseFreedMemoryLater()
{
    if (pending)
        return;
    pending = true;
    (new Trim)->deleteLater();
}
