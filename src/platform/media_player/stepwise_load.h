#pragma once
// A library that brings a few hundred others, loaded by one dlopen, holds the dynamic
// loader's lock for the whole load (100 ms and more for the codec stack), and every
// thread the event loop starts meanwhile waits for that lock to set up its TLS: the
// window stalls. Loading the dependencies first, one object a call, leaves the lock
// free between objects, so such a wait is one object's load at most.

#include <QString>
#include <QStringList>

namespace media::stepwise {

struct Steps {
  QStringList loaded;  // sonames, in the order they were loaded
  double longestMs = 0;
};

// Loads what `soname` needs (not `soname` itself), deepest first, each object by its
// own dlopen and never unloaded. Objects already in the process are skipped; one whose
// file is not found in the system's library folders, or is no 64-bit ELF file, is left
// for the library's own load to find.
Steps loadDependencies(const QString& soname);

}  // namespace media::stepwise
