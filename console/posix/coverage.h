#pragma once
// A coverage build (JQ_COVERAGE) writes its counters out before the program
// dies of a signal or leaves through _exit, which would lose them; in every
// other build this does nothing. Not async-signal-safe, so only for the
// coverage build, whose ends are exercised by tests alone.

#ifdef JQ_COVERAGE
extern "C" void __gcov_dump(void);
inline void save_coverage_counters() { __gcov_dump(); }
#else
inline void save_coverage_counters() {}
#endif
