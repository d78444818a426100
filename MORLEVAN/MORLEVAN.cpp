/*
 * Runs an interactive editor in which arrow keys change the 13 numbers that shape a moving set of
 * bobs. Each frame waits for a retrace, animates the set on the page not shown, handles at most
 * one key and then swaps the pages. A key edit changes iBobs_Values and the column on screen at
 * once, but the set takes it up only when a countdown in main reaches its rebuild frame. Drawing
 * goes through the shared wVideo_Offset, so code that redirects it must put it back.
 */
#include "MORLEVAN/MORLEVAN.h"

#include "MORLEVAN/BUILTIN.h"
#include "lib/STD.h"
#include "lib/VGA.h"

palette Palette;
font Font("morlevan.fnt");
sinus_bobs_2d Bobs(155, 95, 50, 45);

int16_t iBobs_Values[kNumber_Of_Values] = {
    kStart_Values[0],  kStart_Values[1],  kStart_Values[2], kStart_Values[3], kStart_Values[4],
    kStart_Values[5],  kStart_Values[6],  kStart_Values[7], kStart_Values[8], kStart_Values[9],
    kStart_Values[10], kStart_Values[11], kStart_Values[12]};
BYTE bCur_Var = 0;

namespace {

// Video offsets of pages 0 and 1, on both of which the column stands.
constexpr WORD kPage_0_Offset = 0x0000;
// At four pixels per address a 320 x 200 page takes 16,000 addresses, so page 0 ends below 0x4000
// (16,384).
constexpr WORD kPage_1_Offset = 0x4000;

// Key codes of the keyboard service: Escape, and each arrow on the keypad and
// on the separate arrow keys.
enum : BYTE {
  KEY_ESCAPE = 1,
  KEY_PAD_UP = 72,
  KEY_PAD_LEFT = 75,
  KEY_PAD_RIGHT = 77,
  KEY_PAD_DOWN = 80,
  KEY_UP = 100,
  KEY_LEFT = 101,
  KEY_DOWN = 102,
  KEY_RIGHT = 103,
};

// The closing screen: eight lines centred on column 160, each at its top row.
struct closing_line {
  WORD y;
  char szText[48];
};

const closing_line Closing_Lines[8] = {
    {20, "Morlevan v1.1"},
    {40, "Coded by the Morlevan crew"},
    {48, "05.09.93"},
    {90, "GREETINGS"},
    {110, "to everyone who codes for the fun of it,"},
    {118, "to all who keep old machines running"},
    {126, "and to you, for trying this editor"},
    {180, "I hope this editor will prove useful!"},
};

void write_marker(char cMarker) {
  // Both pages get the marker because they are shown in turn; the saved offset then returns later
  // drawing to the current write page.
  WORD wSaved_Offset = wVideo_Offset;
  wVideo_Offset = kPage_0_Offset;
  Font.write_char(0, static_cast<WORD>(8 * bCur_Var), cMarker);
  wVideo_Offset = kPage_1_Offset;
  Font.write_char(0, static_cast<WORD>(8 * bCur_Var), cMarker);
  wVideo_Offset = wSaved_Offset;
}

void decrease_value(WORD* wDelay) {
  int16_t iValue = iBobs_Values[bCur_Var];
  // At a limit this returns before touching wDelay, so a held key does not put off a rebuild
  // already pending. The equality test is enough because the count starts at 15 and moves by one.
  if ((bCur_Var == kBobs_Var && iValue == kMin_Bobs) || iValue <= kMin_Value) return;
  iBobs_Values[bCur_Var] = static_cast<int16_t>(iValue - 1);
  write_variable(bCur_Var);
  *wDelay = kRebuild_Delay;
}

void increase_value(WORD* wDelay) {
  int16_t iValue = iBobs_Values[bCur_Var];
  if ((bCur_Var == kBobs_Var && iValue == kMax_Bobs) || iValue >= kMax_Value) return;
  iBobs_Values[bCur_Var] = static_cast<int16_t>(iValue + 1);
  write_variable(bCur_Var);
  *wDelay = kRebuild_Delay;
}

}  // namespace

void init_bobs() {
  const int16_t* v = iBobs_Values;
  Bobs.init(static_cast<WORD>(v[0]), static_cast<WORD>(v[1]), static_cast<WORD>(v[2]),
            static_cast<WORD>(v[3]), static_cast<WORD>(v[4]), static_cast<WORD>(v[5]),
            static_cast<WORD>(v[6]), static_cast<WORD>(v[7]), static_cast<WORD>(v[8]),
            static_cast<WORD>(v[9]), static_cast<WORD>(v[10]), static_cast<WORD>(v[11]),
            static_cast<WORD>(v[12]));
}

void switch_pages() {
  // Relies on the write page being the opposite of the shown one, which main sets up before its
  // loop.
  if (bDisplay_Page == 0) {
    set_display_page(1);
    set_write_page(0);
  } else if (bDisplay_Page == 1) {
    set_display_page(0);
    set_write_page(1);
  }
}

void write_variable(BYTE bVar_Num) {
  char szString[5] = " 000";
  // Taking the marker from bCur_Var keeps the "#" in place when the selected entry is rewritten
  // after a change.
  if (bVar_Num == bCur_Var) szString[0] = '#';
  int iValue = iBobs_Values[bVar_Num];
  // The digits start where they end at position 3 (the limits keep the value
  // within 0 to 360), so every entry reads as three digits.
  int iPosition = iValue < 10 ? 3 : iValue < 100 ? 2 : 1;
  // For 45, iPosition is 2: 5 goes to index 3, 4 to index 2, and the preset 0 at index 1 stays,
  // giving "045".
  for (int i = 3; i >= iPosition; i--) {
    szString[i] = static_cast<char>('0' + iValue % 10);
    iValue /= 10;
  }

  WORD wSaved_Offset = wVideo_Offset;
  wVideo_Offset = kPage_0_Offset;
  Font.write(0, static_cast<WORD>(8 * bVar_Num), szString);
  wVideo_Offset = kPage_1_Offset;
  Font.write(0, static_cast<WORD>(8 * bVar_Num), szString);
  wVideo_Offset = wSaved_Offset;
}

void draw_arrow() {
  write_marker('#');
}

void erase_arrow() {
  write_marker(' ');
}

void morlevan::main() {
  WORD wDelay;
  BOOL blFinished;
  BYTE bKey_Code;

  set_graphics_mode();
  Bobs.assign_bitmap(lpBitmap);
  Palette.assign(lpPalette);
  wait_for_retrace(1);
  Palette.save_palette(0, 255);
  Font.load();
  init_bobs();
  set_display_page(0);
  set_write_page(1);
  wait_for_retrace(1);
  blPixel_Mask = false;
  for (BYTE i = 0; i < kNumber_Of_Values; i++) write_variable(i);
  wDelay = 0;
  bCur_Var = 0;
  blFinished = false;

  while (!blFinished) {
    wait_for_retrace(1);
    // A change sets wDelay to 72, so the old set moves on for 71 frames and the 72nd rebuilds it;
    // another change before then restarts the count.
    if (wDelay != 1) {
      Bobs.erase(1);
      Bobs.draw();
      Bobs.transfer();
      Bobs.move();
    } else {
      // The rebuild frame: clean both pages of bobs, then start the set anew.
      Bobs.erase(1);
      switch_pages();
      wait_for_retrace(1);
      Bobs.erase(0);
      init_bobs();
    }
    if (wDelay > 0) wDelay--;
    blPixel_Mask = false;

    if (key_pressed()) {
      bKey_Code = get_key();
      switch (bKey_Code) {
        case KEY_ESCAPE:
          blFinished = true;
          break;
        case KEY_PAD_UP:
        case KEY_UP:
          // The marker must be erased before bCur_Var changes, since its row is computed from
          // bCur_Var.
          erase_arrow();
          bCur_Var = bCur_Var == 0 ? kBobs_Var : static_cast<BYTE>(bCur_Var - 1);
          draw_arrow();
          break;
        case KEY_PAD_DOWN:
        case KEY_DOWN:
          erase_arrow();
          bCur_Var = bCur_Var == kBobs_Var ? 0 : static_cast<BYTE>(bCur_Var + 1);
          draw_arrow();
          break;
        case KEY_PAD_LEFT:
        case KEY_LEFT:
          decrease_value(&wDelay);
          break;
        case KEY_PAD_RIGHT:
        case KEY_RIGHT:
          increase_value(&wDelay);
          break;
        default:
          break;
      }
    }
    switch_pages();
  }

  clear_screen(0);
  for (const closing_line& Line : Closing_Lines) Font.write_centered(160, Line.y, Line.szText);
  // The closing lines were written to the hidden page, so this swap shows them all at once.
  switch_pages();
  wait_for_key(KEY_ESCAPE);
  set_text_mode();
}
