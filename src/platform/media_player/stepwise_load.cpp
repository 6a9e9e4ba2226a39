/*
 * Loads the dependencies of a shared library one by one, ahead of the library itself. The names
 * come from the ELF files on disk: each file is mapped, its needed names are read, and a
 * depth-first walk puts them in load order. Each is then opened by its own dlopen call, with a
 * yield in between. An object that cannot be found or read is left out of the list, together with
 * what only it needs.
 */
#include "platform/media_player/stepwise_load.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>

#include <cstring>
#include <optional>
#include <vector>

namespace media::stepwise {

namespace {

// A file mapped read-only for as long as it is read.
class Mapped {
 public:
  // A failure at any step leaves data_ null, which at and text answer with null. The mapping stays
  // valid after the descriptor is closed.
  explicit Mapped(const QString& path) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        data_ = static_cast<const unsigned char*>(p);
        size_ = size_t(st.st_size);
      }
    }
    ::close(fd);
  }
  ~Mapped() {
    if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
  }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;

  template <class T>
  const T* at(size_t offset, size_t count = 1) const {
    // Dividing the bytes left avoids an overflow in count * sizeof(T). With 100 bytes, offset 64
    // and 16-byte entries, 36 / 16 allows 2, so a count of 3 gets null.
    if (!data_ || offset > size_ || count > (size_ - offset) / sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(data_ + offset);
  }
  const char* text(size_t offset) const {
    if (!data_ || offset >= size_) return nullptr;
    // The terminating zero must lie inside the file, or reading the string would run past the
    // mapping.
    const void* end = std::memchr(data_ + offset, 0, size_ - offset);
    return end ? reinterpret_cast<const char*>(data_ + offset) : nullptr;
  }

 private:
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
};

// The DT_NEEDED names of a 64-bit ELF shared object; none when it is not one.
std::optional<QStringList> neededOf(const QString& path) {
  Mapped f(path);
  const auto* eh = f.at<Elf64_Ehdr>(0);
  if (!eh || std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) return std::nullopt;
  const auto* ph = f.at<Elf64_Phdr>(eh->e_phoff, eh->e_phnum);
  if (!ph) return std::nullopt;
  // The dynamic section holds memory addresses, but the file is mapped as it lies on disk. A
  // segment with p_vaddr 0x2000 and p_offset 0x1000 turns address 0x2340 into offset 0x1340.
  auto fileOffset = [&](Elf64_Addr vaddr) -> std::optional<size_t> {
    for (int i = 0; i < eh->e_phnum; ++i)
      if (ph[i].p_type == PT_LOAD && vaddr >= ph[i].p_vaddr && vaddr < ph[i].p_vaddr + ph[i].p_filesz)
        return size_t(vaddr - ph[i].p_vaddr + ph[i].p_offset);
    return std::nullopt;
  };
  QStringList needed;
  for (int i = 0; i < eh->e_phnum; ++i) {
    if (ph[i].p_type != PT_DYNAMIC) continue;
    const size_t count = ph[i].p_filesz / sizeof(Elf64_Dyn);
    const auto* dyn = f.at<Elf64_Dyn>(ph[i].p_offset, count);
    if (!dyn) return std::nullopt;
    std::optional<size_t> strtab;
    // Offsets into the string table, turned into text after the loop because DT_STRTAB may follow
    // the DT_NEEDED entries.
    std::vector<Elf64_Xword> names;
    for (size_t j = 0; j < count && dyn[j].d_tag != DT_NULL; ++j) {
      if (dyn[j].d_tag == DT_STRTAB) strtab = fileOffset(dyn[j].d_un.d_ptr);
      if (dyn[j].d_tag == DT_NEEDED) names.push_back(dyn[j].d_un.d_val);
    }
    if (!strtab) return std::nullopt;
    for (Elf64_Xword n : names)
      if (const char* s = f.text(*strtab + n)) needed << QString::fromLocal8Bit(s);
  }
  return needed;
}

// The folders the loader looks in for system libraries, the C library's own first.
const QStringList& libraryFolders() {
  static const QStringList folders = [] {
    QStringList list;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&::dlopen), &info) && info.dli_fname)
      list << QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
    for (const char* d : {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/lib", "/usr/lib"})
      if (!list.contains(QString::fromLatin1(d))) list << QString::fromLatin1(d);
    return list;
  }();
  return folders;
}

QString pathOf(const QString& soname) {
  if (soname.contains(QLatin1Char('/'))) return QFileInfo::exists(soname) ? soname : QString();
  // The first folder holding the name wins; an empty result makes order skip the object.
  for (const QString& folder : libraryFolders()) {
    const QString p = folder + QLatin1Char('/') + soname;
    if (QFileInfo::exists(p)) return p;
  }
  return {};
}

bool alreadyLoaded(const QString& soname) {
  void* h = ::dlopen(soname.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);  // drops only the reference NOLOAD took
  return h != nullptr;
}

// Dependencies before dependants; each name once.
void order(const QString& soname, QSet<QString>& seen, QStringList& out, bool self) {
  // Marked before the recursion, so two libraries that need each other do not recurse for ever.
  if (seen.contains(soname)) return;
  seen.insert(soname);
  if (alreadyLoaded(soname)) return;
  const QString path = pathOf(soname);
  if (path.isEmpty()) return;
  const std::optional<QStringList> needed = neededOf(path);
  if (!needed) return;
  // If the root needs A and B, and A needs B, the visit to A adds B and then A; the root's own B
  // is then skipped.
  for (const QString& n : *needed) order(n, seen, out, true);
  if (self) out << soname;
}

}  // namespace

Steps loadDependencies(const QString& soname) {
  QSet<QString> seen;
  QStringList names;
  order(soname, seen, names, false);
  Steps steps;
  QElapsedTimer t;
  for (const QString& name : names) {
    t.start();
    // The handle is never closed, so the object stays loaded. A failure only leaves the name out
    // of the result.
    if (::dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL)) steps.loaded << name;
    steps.longestMs = std::max(steps.longestMs, double(t.nsecsElapsed()) / 1e6);
    ::sched_yield();  // a thread waiting for the lock gets it before the next object
  }
  return steps;
}

}  // namespace media::stepwise
