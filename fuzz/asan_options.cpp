// The fuzzers' AddressSanitizer settings, built in, so that every run has
// them (the bounded tests, and the hour-long runs by hand).
//
// Freed memory is held back from reuse, to catch its use after the free, in
// a quarantine of 256 MiB by default; with the allocator's caches for the
// many sizes a fuzzer's inputs come in, that grew a fuzzer past 1 GB in
// 2.7 million runs, towards libFuzzer's 2 GB limit within the hour. 16 MiB
// still holds back the frees of many runs.

extern "C" const char* __asan_default_options();

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}
