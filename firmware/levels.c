/*
 * Maps a level to its timer setting: 127 gives 126, 128 stays 128.
 */
#include "levels.h"

struct level_pwm level_to_pwm(uint8_t level)
{
    struct level_pwm pwm;
    pwm.connected = level != 0;
    pwm.ocr = level == 0 ? 0 : level >= 128 ? level : (uint8_t)(level - 1);
    return pwm;
}
