// VGAX: the adapter work of the tweaked mode: mode setup, display start
// address, line pitch and clearing the write page.
#pragma once

#include "platform/pc.h"

void init_tweaked_mode();
void set_display_offset(WORD wOffset);
void set_display_width(WORD wWidth);
void clear_screen(BYTE bColor);
