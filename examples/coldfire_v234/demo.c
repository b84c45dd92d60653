/* The ColdFire V2/V3/V4 example of BrevikCFW: runs from RAM, where the debugger downloads it;
 * a loop long enough for breakpoints, steps and timed runs, and results to look at. */
#include <stdint.h>

volatile uint32_t counter;
volatile uint32_t total;
volatile uint32_t results[4];

__attribute__((noinline)) uint32_t scale(uint32_t value) { return value * 3u + 1u; }

int main(void)
{
    for (uint32_t i = 0; i < 16; ++i) {
        total += scale(i);
        ++counter;
    }
    results[0] = total;
    results[1] = counter;
    results[2] = 0x600DF00Du;
    results[3] = 0xC0FFEEu;
    return 0;
}
