// How the process's heap treats memory given back: the program sets it once at start, and the
// benchmarks that stand for the program do the same.
#pragma once

namespace engine {

// Keeps up to 128 MiB of freed heap for reuse instead of handing it back to the system at once,
// and serves blocks up to 32 MiB from the heap. Each message decoded (and each batch merged)
// frees what the one before used; handed back, that memory had to be faulted in and zeroed page
// by page again by the next one, which made decoding a large message cost several times as much
// per value as a small one.
void KeepFreedMemoryForReuse();

}  // namespace engine
