#pragma once
// glibc keeps what the program frees: once its mmap threshold has followed the large pictures up, a
// picture freed in the middle of the heap stays resident until the heap is trimmed. A moment that
// lets go of many pictures at once asks for them to go back to the system here.

// Once at start, before the first picture: memory blocks larger than a full window's frame get
// mappings of their own, which go back to the system when freed. glibc otherwise raises its
// threshold to the largest block freed so far, after which page-size pictures come from the heap
// (a worker's own arena for those made on workers) and stay resident once freed: a worker arena's
// top is out of malloc_trim's reach.
void mapLargeBlocksApart();

// Trims the allocator's free memory once the widgets deleted later so far are gone (their deferred
// deletions run first); several asks before then trim once. Does nothing where the C library keeps
// no such memory.
void releaseFreedMemoryLater();
