// Some tests provoke allocation failure with impossible sizes. Under the
// address and thread sanitizers such a request would end the program instead
// of returning null, so let their allocators return null as malloc does.
// Without a sanitizer these functions are never called.
#define ZU_TEST_EXPORT extern "C" __attribute__((visibility("default"), used))

ZU_TEST_EXPORT const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
ZU_TEST_EXPORT const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}
