// Bytes of heap in use by the whole process, from every thread and library.
//
// Plain builds count them in the malloc family that this unit defines for the
// test program (its definitions win over the C library's, which still does
// the work); sanitizer builds, whose runtime replaces malloc, ask the
// sanitizer's allocator. Link it only into a program that wants the count.
#pragma once

#include <cstddef>

namespace horlotest {

std::size_t HeapBytesInUse();

}  // namespace horlotest
