/*
 * In debug builds only, reports a call from the wrong thread by printing its file, line and
 * function to stderr, flushing, then aborting.
 */
#include "engine/sequence_checker.h"

#ifndef NDEBUG
#include <cstdio>
#include <cstdlib>

namespace engine {

void SequenceChecker::failOnWrongSequence(const CallSite& where) {
  std::fprintf(stderr,
               "%s:%u: %s was called on a thread other than the one its object is used on "
               "(its header names the one thread it may be used from)\n",
               where.file, static_cast<unsigned>(where.line), where.function);
  std::fflush(stderr);
  std::abort();
}

}  // namespace engine
#endif
