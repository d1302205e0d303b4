// A module that loads but exports no entry point.
extern "C" __attribute__((visibility("default"))) int FixtureSomethingElse() { return 1; }
