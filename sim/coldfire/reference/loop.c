/* The speed benchmark's loop: a register-bound mix of adds, shifts, exclusive ors and a
 * multiply, run `loop_count` times (set by the benchmark before it starts the program). */
#include <stdint.h>

volatile uint32_t loop_count __attribute__((section(".results"))) = 0;
volatile uint32_t loop_result __attribute__((section(".results")));

int main(void) {
    uint32_t n = loop_count, a = 1, b = 0x9E3779B9u;
    while (n--) {
        a = a * 5u + b;
        b ^= a >> 3;
        b += 0x01010101u;
    }
    loop_result = a ^ b;
    return 0;
}
