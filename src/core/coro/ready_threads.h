#pragma once
// Making a thread takes the dynamic loader's lock (for the new thread's TLS), and a
// library load on another thread holds that lock for as long as it relocates: the
// player library with its codec stack holds it for 100 ms and more. A thread the event
// loop starts while such a load runs stalls the window for that long, so the threads
// the loop hands work to are made beforehand and kept.

#include <QThreadPool>

namespace core {

// Leaves `pool` with at least `count` idle threads (fewer when its limit is lower),
// made now on the calling thread. They are never retired.
void keepThreadsReady(QThreadPool& pool, int count);

}  // namespace core
