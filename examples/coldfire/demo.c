/* The ColdFire V1 example of BrevikCFW: a small program with code in flash and one routine
 * that the debugger downloads into RAM, watched variables of several types and loops long
 * enough for breakpoints, counters, steps and timed runs. */
#include <stdint.h>

struct point {
    int16_t x;
    int16_t y;
};

volatile uint32_t counter;        /* passes through the main loop */
volatile uint32_t total;          /* sum of the samples, accumulated in RAM code */
volatile uint16_t samples[8];
volatile struct point last_point;
volatile uint32_t spin_count = 1000; /* delay loop length (in RAM: the debugger sets it) */
volatile uint8_t done;

/* Runs from RAM, where a breakpoint is a HALT word written over the code. */
__attribute__((section(".ramcode"), noinline)) uint32_t ram_accumulate(uint32_t sum, uint32_t value)
{
    return sum + value;
}

/* Runs from flash, where breakpoints take the debug module's hardware slots. */
__attribute__((noinline)) uint16_t scale(uint16_t value)
{
    return (uint16_t)(value * 3u + 1u);
}

__attribute__((noinline)) void fill_samples(uint32_t seed)
{
    for (int i = 0; i < 8; ++i)
        samples[i] = scale((uint16_t)(seed + (uint32_t)i));
}

__attribute__((noinline)) void spin(void)
{
    for (uint32_t n = spin_count; n != 0; --n)
        __asm__ volatile("nop");
}

__attribute__((noinline)) void finish(void)
{
    done = 1;
}

int main(void)
{
    for (;;) {
        fill_samples(counter);
        uint32_t sum = 0;
        for (int i = 0; i < 8; ++i)
            sum = ram_accumulate(sum, samples[i]);
        total = sum;
        last_point.x = (int16_t)counter;
        last_point.y = (int16_t)(sum & 0x7FFF);
        spin();
        if (++counter == 3)
            finish();
    }
}
