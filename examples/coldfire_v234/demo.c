/* The ColdFire V2/V3/V4 example of BrevikCFW: runs from RAM, where the debugger downloads it;
 * a loop long enough for breakpoints, steps and timed runs, and results to look at. */
#include <stdint.h>

volatile uint32_t counter;
volatile uint32_t total;
volatile uint32_t results[4];

/* Globals of every kind the variables window shows, with values the download sets (the
 * program itself never touches them, so its code is the same as without them). */
enum mode { MODE_IDLE, MODE_RUN, MODE_STOP };
struct point {
    int16_t x;
    int16_t y;
};
int8_t g_s8 = -5;
uint8_t g_u8 = 200;
int16_t g_s16 = -1234;
uint16_t g_u16 = 54321;
int32_t g_s32 = -100000;
uint32_t g_u32 = 0xCAFEBABEu;
enum mode g_mode = MODE_STOP;
struct point g_point = {17, -3};
uint16_t g_table[3] = {0x1111, 0x2222, 0x3333};
uint16_t *g_ptr = &g_table[1];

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
