/* The C library's 32-bit stub list, empty: freestanding 16-bit builds use
   the library's headers only, never its code. */
