// What GCC's generated code calls: block moves, fills, comparisons and the
// length of a text.  Built so that the loops are not turned back into calls.
#include <stddef.h>

#define NO_PATTERNS __attribute__((optimize("no-tree-loop-distribute-patterns")))

extern "C" {

// Block moves and fills are string instructions (ES = DS, the direction flag
// clear): a loop of C would take several instructions a byte.
void* memcpy(void* d, const void* s, size_t n) {
    void* di = d;
    asm volatile("rep movsb" : "+D"(di), "+S"(s), "+c"(n) : : "memory");
    return d;
}

NO_PATTERNS void* memmove(void* d, const void* s, size_t n) {
    unsigned char* dp = static_cast<unsigned char*>(d);
    const unsigned char* sp = static_cast<const unsigned char*>(s);
    if (dp < sp) {
        while (n--) *dp++ = *sp++;
    } else {
        while (n--) dp[n] = sp[n];
    }
    return d;
}

void* memset(void* d, int c, size_t n) {
    void* di = d;
    asm volatile("rep stosb" : "+D"(di), "+c"(n) : "a"(c) : "memory");
    return d;
}

NO_PATTERNS int memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* ap = static_cast<const unsigned char*>(a);
    const unsigned char* bp = static_cast<const unsigned char*>(b);
    for (; n; --n, ++ap, ++bp)
        if (*ap != *bp) return *ap < *bp ? -1 : 1;
    return 0;
}

NO_PATTERNS size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

void __cxa_pure_virtual() {}
}
