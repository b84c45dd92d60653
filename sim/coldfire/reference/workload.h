/* The reference workload: plain C that the simulated ColdFire cores run and the host runs
 * too; both must leave the same results. No division and nothing from a C library, so the
 * bare-metal build needs no libgcc (the cross compiler carries none for ColdFire). */
#ifndef VARNOK_CF_REFERENCE_WORKLOAD_H
#define VARNOK_CF_REFERENCE_WORKLOAD_H

#include <stdint.h>

#define WORKLOAD_RESULTS 12

static const uint8_t workload_text[] = "The quick brown fox jumps over the lazy dog 0123456789";

static uint16_t workload_crc16(const uint8_t* p, uint32_t n) {
    uint16_t crc = 0xFFFF;
    while (n--) {
        crc ^= (uint16_t)(*p++ << 8);
        for (int i = 0; i < 8; ++i)
            crc = (uint16_t)((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

static uint32_t workload_fib(uint32_t n) {
    uint32_t a = 0, b = 1;
    while (n--) {
        uint32_t t = a + b;
        a = b;
        b = t;
    }
    return a;
}

/* Insertion sort of a pseudo-random array of signed values; returns a weighted sum. */
static uint32_t workload_sort(void) {
    int32_t v[48];
    uint32_t x = 12345;
    for (int i = 0; i < 48; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = (int32_t)(x >> 8) - (1 << 22);
    }
    for (int i = 1; i < 48; ++i) {
        int32_t k = v[i];
        int j = i - 1;
        while (j >= 0 && v[j] > k) {
            v[j + 1] = v[j];
            --j;
        }
        v[j + 1] = k;
    }
    uint32_t sum = 0;
    for (int i = 0; i < 48; ++i)
        sum = sum * 31u + (uint32_t)v[i];
    return sum;
}

static uint32_t workload_primes(void) {
    uint8_t composite[1000];
    for (int i = 0; i < 1000; ++i)
        composite[i] = 0;
    uint32_t count = 0;
    for (int i = 2; i < 1000; ++i) {
        if (composite[i])
            continue;
        ++count;
        for (int j = i * i; j < 1000; j += i)
            composite[j] = 1;
    }
    return count;
}

/* Narrow signed and unsigned values: sign and zero extension (MVS and MVZ on ISA_C). */
static uint32_t workload_narrow(void) {
    int8_t sc[8] = {-128, -7, -1, 0, 1, 7, 100, 127};
    uint8_t uc[8] = {255, 200, 128, 127, 1, 0, 33, 17};
    int16_t ss[4] = {-32768, -300, 300, 32767};
    int32_t sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += sc[i] * 3 + uc[i] - ss[i & 3];
    return (uint32_t)sum;
}

static uint32_t workload_bits(uint32_t x) {
    uint32_t pop = 0, rev = 0, swapped;
    for (int i = 0; i < 32; ++i) {
        pop += (x >> i) & 1;
        rev = (rev << 1) | ((x >> i) & 1);
    }
    swapped = x << 24 | (x & 0xFF00u) << 8 | (x >> 8 & 0xFF00u) | x >> 24;
    return pop ^ rev ^ swapped;
}

static uint32_t workload_hash(const uint8_t* s) {
    uint32_t h = 2166136261u;
    while (*s)
        h = (h ^ *s++) * 16777619u;
    return h;
}

static uint32_t workload_mix(uint32_t seed) {
    uint32_t a = seed, b = 0x9E3779B9u, c = 7;
    for (int i = 0; i < 64; ++i) {
        a += b;
        b ^= a << 7 | a >> 25;
        c = c * 5u + (a & 0xFFFF);
        if ((int32_t)c < 0)
            c = ~c;
    }
    return a ^ b ^ c;
}

static void workload_run(uint32_t* r) {
    r[0] = 0x5AFE0001u;
    r[1] = workload_crc16(workload_text, sizeof workload_text - 1);
    r[2] = workload_fib(40);
    r[3] = workload_sort();
    r[4] = workload_primes();
    r[5] = workload_narrow();
    r[6] = workload_bits(0x12345678u);
    r[7] = workload_bits(0xF00FA55Au);
    r[8] = workload_hash(workload_text);
    r[9] = workload_mix(1);
    r[10] = workload_mix(0xDEADBEEFu);
    r[11] = 0x5AFE0002u;
}

#endif
