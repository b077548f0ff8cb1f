// The address sanitizer's allocator settings for the libFuzzer programs. A
// freed block waits in quarantine before it is handed out again, so that a
// use after the free is caught; by default 256 MB of blocks wait. The targets
// that make text boxes and widgets allocate and free a few megabytes an
// input, so with that much waiting nearly every allocation of a run took
// fresh pages from the system, and a run cost three times what it does with
// blocks recycled sooner. A block is still held through the next 16 MB freed,
// many times what the input that freed it goes on to free. ASAN_OPTIONS in
// the environment still override these.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}
