#pragma once
// Blocks for inflated pages, mapped apart from the heap: a freed block goes
// back to the system, where malloc would keep such blocks in each thread's
// arena. Mapping and faulting in a fresh block for every page costs much of
// a long image's time, so the few last freed blocks wait for the next pages.
#include <cstddef>

// A block of size bytes, not cleared; null when there is no memory.
unsigned char *take_page_block(size_t size);
// Gives back a block taken with that size.
void give_page_block(unsigned char *block, size_t size);
