/* Bare-metal reference program: run the workload, leave the results at the start of RAM
 * (section .results) and stop with HALT. */
#include "workload.h"

uint32_t results[WORKLOAD_RESULTS] __attribute__((section(".results")));

/* What gcc may call for block copies and clears. */
void* memcpy(void* d, const void* s, unsigned long n) {
    uint8_t* dp = d;
    const uint8_t* sp = s;
    while (n--)
        *dp++ = *sp++;
    return d;
}

void* memset(void* d, int c, unsigned long n) {
    uint8_t* dp = d;
    while (n--)
        *dp++ = (uint8_t)c;
    return d;
}

int main(void) {
    workload_run(results);
    return 0;
}
