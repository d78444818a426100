// STD: data of the system services. The timer, keyboard and lifecycle
// routines follow the tables.
#include "lib/STD.h"

#include <cstdio>
#include <new>

#include "lib/VGAX.h"
#include "platform/stop_hold.h"

// Entry i is 16384 * sin(i degrees) truncated toward zero; at the degrees where
// that is a whole number the entries are set so that no entry reaches 16384
// (16383 at 90), and the sum of two entries always fits a signed 16-bit word.
const int16_t iSin_Table[360] = {
    0,      285,    571,    857,    1142,   1427,   1712,   1996,   2280,   2563,    // 0
    2845,   3126,   3406,   3685,   3963,   4240,   4516,   4790,   5062,   5334,    // 10
    5603,   5871,   6137,   6401,   6663,   6924,   7182,   7438,   7691,   7943,    // 20
    8192,   8438,   8682,   8923,   9161,   9397,   9630,   9860,   10086,  10310,   // 30
    10531,  10748,  10963,  11173,  11381,  11585,  11785,  11982,  12175,  12365,   // 40
    12550,  12732,  12910,  13084,  13254,  13420,  13582,  13740,  13894,  14043,   // 50
    14188,  14329,  14466,  14598,  14725,  14848,  14967,  15081,  15190,  15295,   // 60
    15395,  15491,  15582,  15668,  15749,  15825,  15897,  15964,  16025,  16082,   // 70
    16135,  16182,  16224,  16261,  16294,  16321,  16344,  16361,  16374,  16381,   // 80
    16383,  16381,  16374,  16361,  16344,  16321,  16294,  16261,  16224,  16182,   // 90
    16135,  16082,  16025,  15964,  15897,  15825,  15749,  15668,  15582,  15491,   // 100
    15395,  15295,  15190,  15081,  14967,  14848,  14725,  14598,  14466,  14329,   // 110
    14188,  14043,  13894,  13740,  13582,  13420,  13254,  13084,  12910,  12732,   // 120
    12550,  12365,  12175,  11982,  11785,  11585,  11381,  11173,  10963,  10748,   // 130
    10531,  10310,  10086,  9860,   9630,   9397,   9161,   8923,   8682,   8438,    // 140
    8191,   7943,   7691,   7438,   7182,   6924,   6663,   6401,   6137,   5871,    // 150
    5603,   5334,   5062,   4790,   4516,   4240,   3963,   3685,   3406,   3126,    // 160
    2845,   2563,   2280,   1996,   1712,   1427,   1142,   857,    571,    285,     // 170
    0,      -285,   -571,   -857,   -1142,  -1427,  -1712,  -1996,  -2280,  -2563,   // 180
    -2845,  -3126,  -3406,  -3685,  -3963,  -4240,  -4516,  -4790,  -5062,  -5334,   // 190
    -5603,  -5871,  -6137,  -6401,  -6663,  -6924,  -7182,  -7438,  -7691,  -7943,   // 200
    -8192,  -8438,  -8682,  -8923,  -9161,  -9397,  -9630,  -9860,  -10086, -10310,  // 210
    -10531, -10748, -10963, -11173, -11381, -11585, -11785, -11982, -12175, -12365,  // 220
    -12550, -12732, -12910, -13084, -13254, -13420, -13582, -13740, -13894, -14043,  // 230
    -14188, -14329, -14466, -14598, -14725, -14848, -14967, -15081, -15190, -15295,  // 240
    -15395, -15491, -15582, -15668, -15749, -15825, -15897, -15964, -16025, -16082,  // 250
    -16135, -16182, -16224, -16261, -16294, -16321, -16344, -16361, -16374, -16381,  // 260
    -16383, -16381, -16374, -16361, -16344, -16321, -16294, -16261, -16224, -16182,  // 270
    -16135, -16082, -16025, -15964, -15897, -15825, -15749, -15668, -15582, -15491,  // 280
    -15395, -15295, -15190, -15081, -14967, -14848, -14725, -14598, -14466, -14329,  // 290
    -14188, -14043, -13894, -13740, -13582, -13420, -13254, -13084, -12910, -12732,  // 300
    -12550, -12365, -12175, -11982, -11785, -11585, -11381, -11173, -10963, -10748,  // 310
    -10531, -10310, -10086, -9860,  -9630,  -9397,  -9161,  -8923,  -8682,  -8438,   // 320
    -8191,  -7943,  -7691,  -7438,  -7182,  -6924,  -6663,  -6401,  -6137,  -5871,   // 330
    -5603,  -5334,  -5062,  -4790,  -4516,  -4240,  -3963,  -3685,  -3406,  -3126,   // 340
    -2845,  -2563,  -2280,  -1996,  -1712,  -1427,  -1142,  -857,   -571,   -285,    // 350
};

// Entry i is 16384 * cos(i degrees) truncated toward zero, with its own fixed
// whole-number entries (16384 at 0, so the position arithmetic never reads it).
const int16_t iCos_Table[360] = {
    16384,  16381,  16374,  16361,  16344,  16321,  16294,  16261,  16224,  16182,   // 0
    16135,  16082,  16025,  15964,  15897,  15825,  15749,  15668,  15582,  15491,   // 10
    15395,  15295,  15190,  15081,  14967,  14848,  14725,  14598,  14466,  14329,   // 20
    14188,  14043,  13894,  13740,  13582,  13420,  13254,  13084,  12910,  12732,   // 30
    12550,  12365,  12175,  11982,  11785,  11585,  11381,  11173,  10963,  10748,   // 40
    10531,  10310,  10086,  9860,   9630,   9397,   9161,   8923,   8682,   8438,    // 50
    8191,   7943,   7691,   7438,   7182,   6924,   6663,   6401,   6137,   5871,    // 60
    5603,   5334,   5062,   4790,   4516,   4240,   3963,   3685,   3406,   3126,    // 70
    2845,   2563,   2280,   1996,   1712,   1427,   1142,   857,    571,    285,     // 80
    0,      -285,   -571,   -857,   -1142,  -1427,  -1712,  -1996,  -2280,  -2563,   // 90
    -2845,  -3126,  -3406,  -3685,  -3963,  -4240,  -4516,  -4790,  -5062,  -5334,   // 100
    -5603,  -5871,  -6137,  -6401,  -6663,  -6924,  -7182,  -7438,  -7691,  -7943,   // 110
    -8192,  -8438,  -8682,  -8923,  -9161,  -9397,  -9630,  -9860,  -10086, -10310,  // 120
    -10531, -10748, -10963, -11173, -11381, -11585, -11785, -11982, -12175, -12365,  // 130
    -12550, -12732, -12910, -13084, -13254, -13420, -13582, -13740, -13894, -14043,  // 140
    -14188, -14329, -14466, -14598, -14725, -14848, -14967, -15081, -15190, -15295,  // 150
    -15395, -15491, -15582, -15668, -15749, -15825, -15897, -15964, -16025, -16082,  // 160
    -16135, -16182, -16224, -16261, -16294, -16321, -16344, -16361, -16374, -16381,  // 170
    -16383, -16381, -16374, -16361, -16344, -16321, -16294, -16261, -16224, -16182,  // 180
    -16135, -16082, -16025, -15964, -15897, -15825, -15749, -15668, -15582, -15491,  // 190
    -15395, -15295, -15190, -15081, -14967, -14848, -14725, -14598, -14466, -14329,  // 200
    -14188, -14043, -13894, -13740, -13582, -13420, -13254, -13084, -12910, -12732,  // 210
    -12550, -12365, -12175, -11982, -11785, -11585, -11381, -11173, -10963, -10748,  // 220
    -10531, -10310, -10086, -9860,  -9630,  -9397,  -9161,  -8923,  -8682,  -8438,   // 230
    -8191,  -7943,  -7691,  -7438,  -7182,  -6924,  -6663,  -6401,  -6137,  -5871,   // 240
    -5603,  -5334,  -5062,  -4790,  -4516,  -4240,  -3963,  -3685,  -3406,  -3126,   // 250
    -2845,  -2563,  -2280,  -1996,  -1712,  -1427,  -1142,  -857,   -571,   -285,    // 260
    0,      285,    571,    857,    1142,   1427,   1712,   1996,   2280,   2563,    // 270
    2845,   3126,   3406,   3685,   3963,   4240,   4516,   4790,   5062,   5334,    // 280
    5603,   5871,   6137,   6401,   6663,   6924,   7182,   7438,   7691,   7943,    // 290
    8192,   8438,   8682,   8923,   9161,   9397,   9630,   9860,   10086,  10310,   // 300
    10531,  10748,  10963,  11173,  11381,  11585,  11785,  11982,  12175,  12365,   // 310
    12550,  12732,  12910,  13084,  13254,  13420,  13582,  13740,  13894,  14043,   // 320
    14188,  14329,  14466,  14598,  14725,  14848,  14967,  15081,  15190,  15295,   // 330
    15395,  15491,  15582,  15668,  15749,  15825,  15897,  15964,  16025,  16082,   // 340
    16135,  16182,  16224,  16261,  16294,  16321,  16344,  16361,  16374,  16381,   // 350
};

// ---------------------------------------------------------------------------
// Retrace timer and timer processes.

namespace {

const WORD kTimer_Vector = 0x08;
const WORD kKeyboard_Vector = 0x09;

// The far address in an interrupt vector: offset at 4n, segment at 4n + 2.
DWORD read_vector(WORD wNumber) {
  WORD wOffset = peek(0, static_cast<WORD>(wNumber * 4));
  WORD wSegment = peek(0, static_cast<WORD>(wNumber * 4 + 2));
  return static_cast<DWORD>(wSegment) << 16 | wOffset;
}

// Writes a vector, the offset first, then the segment.
void write_vector(WORD wNumber, DWORD dwAddress) {
  poke(0, static_cast<WORD>(wNumber * 4), lo_word(dwAddress));
  poke(0, static_cast<WORD>(wNumber * 4 + 2), hi_word(dwAddress));
}

bool timer_installed() {
  return read_vector(kTimer_Vector) == far_address(TIMER_INTERRUPT);
}

bool keyboard_handler_installed() {
  return read_vector(kKeyboard_Vector) == far_address(KEYBOARD_HANDLER);
}

void set_timer_count(WORD wCount) {
  outportb(TIMER_CONTROL, CHANNEL_0_RATE_GENERATOR);
  outportb(TIMER_CHANNEL_0, static_cast<BYTE>(wCount));
  outportb(TIMER_CHANNEL_0, static_cast<BYTE>(wCount >> 8));
}

}  // namespace

DWORD lpTimer_Process[TIMER_PROCESS_SLOTS];
WORD wNumber_Of_Processes;
volatile BYTE bRetrace_Count;
volatile WORD bRetrace_Clock;
DWORD OLD_INT_08H;

void enable_retrace_timer() {
  disable();
  // A second enable keeps the vector found by the first, so that disabling
  // still puts back the handler that was there before the program.
  DWORD dwVector = read_vector(kTimer_Vector);
  if (dwVector != far_address(TIMER_INTERRUPT)) OLD_INT_08H = dwVector;
  write_vector(kTimer_Vector, far_address(TIMER_INTERRUPT));
  // Find the start of a vertical retrace: let one in progress pass, then wait
  // for the next to begin, and start counting from that moment.
  while (inportb(INPUT_STATUS_1) & VERTICAL_RETRACE) {
  }
  while (!(inportb(INPUT_STATUS_1) & VERTICAL_RETRACE)) {
  }
  set_timer_count(RETRACE_TIMER_COUNT);
  enable();
}

void disable_retrace_timer() {
  disable();
  // Without an enable before, the vector was never changed: only the rate is set.
  if (OLD_INT_08H != 0) write_vector(kTimer_Vector, OLD_INT_08H);
  set_timer_count(0);
  enable();
}

void install_timer_process(DWORD lpProcess) {
  if (wNumber_Of_Processes >= TIMER_PROCESS_SLOTS) return;
  // The entry is complete before the count admits it.
  lpTimer_Process[wNumber_Of_Processes] = lpProcess;
  ++wNumber_Of_Processes;
}

void uninstall_timer_process(WORD wProcess_Number) {
  if (wProcess_Number >= wNumber_Of_Processes) return;
  for (WORD w = wProcess_Number; w + 1 < wNumber_Of_Processes; ++w) {
    lpTimer_Process[w] = lpTimer_Process[w + 1];
  }
  --wNumber_Of_Processes;
}

void wait_for_retrace(BYTE bNumber_Of_Retraces) {
  while (static_cast<int16_t>(bRetrace_Count) < static_cast<int16_t>(bNumber_Of_Retraces) - 1) {
    idle();
  }
  bRetrace_Count = 0;
  while (bRetrace_Count == 0) idle();
  bRetrace_Count = 0;
}

WORD get_retrace_clock() {
  return bRetrace_Clock;
}

void reset_retrace_clock() {
  disable();
  bRetrace_Clock = 0;
  enable();
}

void raster_meter(BYTE bOn) {
  BYTE bValue = bOn ? 0xFF : 0x00;
  outportb(DAC_WRITE_INDEX, 0);
  outportb(DAC_DATA, bValue);
  outportb(DAC_DATA, bValue);
  outportb(DAC_DATA, bValue);
}

// ---------------------------------------------------------------------------
// Keyboard.

BYTE lpScanCode_Buffer[SCANCODE_RING_SIZE];
volatile WORD wScanCode_Buffer_Size;
WORD wScanCode_Buffer_Head;
volatile WORD wScanCode_Buffer_Tail;
key_struct lpKeyboard_Buffer[KEY_RING_SIZE];
WORD wKeyboard_Buffer_Size;
WORD wKeyboard_Buffer_Head;
WORD wKeyboard_Buffer_Tail;
volatile BOOL blEscape_Pressed;
volatile BOOL blScanCode_Overflow;
DWORD OLD_INT_09H;

namespace {

const BYTE kPrefix_E0 = 0x60;  // E0h with bit 7 cleared
const BYTE kPrefix_E1 = 0x61;  // E1h with bit 7 cleared
const BYTE kKey_Pause = 89;

// Key code of a scan code after E0h, or 0 if it names no key.
BYTE extended_key_code(BYTE bScan_Code) {
  switch (bScan_Code) {
    case 0x37:
      return 84;  // Print Screen
    case 0x46:
      return 89;  // Break
    case 0x1C:
      return 90;  // keypad Enter
    case 0x38:
      return 91;  // right Alt
    case 0x1D:
      return 92;  // right Ctrl
    case 0x35:
      return 93;  // keypad slash
    case 0x52:
      return 94;  // Insert
    case 0x47:
      return 95;  // Home
    case 0x49:
      return 96;  // Page Up
    case 0x53:
      return 97;  // Delete
    case 0x4F:
      return 98;  // End
    case 0x51:
      return 99;  // Page Down
    case 0x48:
      return 100;  // Up
    case 0x4B:
      return 101;  // Left
    case 0x50:
      return 102;  // Down
    case 0x4D:
      return 103;  // Right
    default:
      return 0;
  }
}

// The next byte of a prefixed sequence. The bytes of one sequence arrive one
// interrupt after another, so an empty ring is waited on while the handler is
// installed. Without it the rest can never come, and when the ring overflowed
// after the prefix the rest was dropped: false then drops the sequence.
bool read_sequence_byte(BYTE* bScan_Code, BYTE* bStatus) {
  if (wScanCode_Buffer_Size == 0 && (blScanCode_Overflow || !keyboard_handler_installed())) {
    return false;
  }
  read_scancode(bScan_Code, bStatus);
  return true;
}

}  // namespace

void enable_keyboard_handler() {
  disable();
  // As with the timer, a second install keeps the vector found by the first.
  DWORD dwVector = read_vector(kKeyboard_Vector);
  if (dwVector != far_address(KEYBOARD_HANDLER)) OLD_INT_09H = dwVector;
  write_vector(kKeyboard_Vector, far_address(KEYBOARD_HANDLER));
  enable();
}

void disable_keyboard_handler() {
  disable();
  if (OLD_INT_09H != 0) write_vector(kKeyboard_Vector, OLD_INT_09H);
  enable();
}

void lock_keyboard() {
  outportb(PIC_MASK, static_cast<BYTE>(inportb(PIC_MASK) | KEYBOARD_IRQ_BIT));
}

void unlock_keyboard() {
  outportb(PIC_MASK, static_cast<BYTE>(inportb(PIC_MASK) & ~KEYBOARD_IRQ_BIT));
}

void read_scancode(BYTE* bScan_Code, BYTE* bStatus) {
  while (wScanCode_Buffer_Size == 0) idle();
  disable();
  BYTE bByte = lpScanCode_Buffer[wScanCode_Buffer_Head];
  *bScan_Code = static_cast<BYTE>(bByte & 0x7F);
  *bStatus = (bByte & 0x80) ? 0 : 1;
  if (++wScanCode_Buffer_Head >= SCANCODE_RING_SIZE) wScanCode_Buffer_Head = 0;
  wScanCode_Buffer_Size = static_cast<WORD>(wScanCode_Buffer_Size - 1);
  enable();
}

void add_key(BYTE bKey_Code, BYTE bKey_Status) {
  // A ring that holds 1000 unread events keeps them and drops the new one.
  if (wKeyboard_Buffer_Size >= KEY_RING_SIZE) return;
  lpKeyboard_Buffer[wKeyboard_Buffer_Tail].bKey_Code = bKey_Code;
  lpKeyboard_Buffer[wKeyboard_Buffer_Tail].bKey_Status = bKey_Status;
  if (++wKeyboard_Buffer_Tail >= KEY_RING_SIZE) wKeyboard_Buffer_Tail = 0;
  ++wKeyboard_Buffer_Size;
}

void convert_keys() {
  BYTE bCode, bStatus;
  // The size, not head against tail, says whether bytes wait: a full ring has
  // head equal to tail and converts like any other.
  while (wScanCode_Buffer_Size != 0) {
    read_scancode(&bCode, &bStatus);
    if (bCode == kPrefix_E0) {
      if (!read_sequence_byte(&bCode, &bStatus)) return;
      if (bCode == kPrefix_E0 && !read_sequence_byte(&bCode, &bStatus)) return;
      BYTE bKey_Code = extended_key_code(bCode);
      if (bKey_Code != 0) add_key(bKey_Code, bStatus);
    } else if (bCode == kPrefix_E1) {
      if (!read_sequence_byte(&bCode, &bStatus)) return;
      if (bCode == kPrefix_E1 && !read_sequence_byte(&bCode, &bStatus)) return;
      add_key(kKey_Pause, 1);
      add_key(kKey_Pause, 0);
    } else {
      add_key(bCode, bStatus);
    }
  }
}

BOOL key_pressed() {
  convert_keys();
  WORD wIndex = wKeyboard_Buffer_Head;
  for (WORD w = 0; w < wKeyboard_Buffer_Size && w < KEY_RING_SIZE; ++w) {
    if (lpKeyboard_Buffer[wIndex].bKey_Status == 1) return 1;
    if (++wIndex >= KEY_RING_SIZE) wIndex = 0;
  }
  return 0;
}

BYTE get_key() {
  for (;;) {
    convert_keys();
    if (wKeyboard_Buffer_Size == 0) {
      idle();
      continue;
    }
    key_struct Key = lpKeyboard_Buffer[wKeyboard_Buffer_Head];
    if (++wKeyboard_Buffer_Head >= KEY_RING_SIZE) wKeyboard_Buffer_Head = 0;
    --wKeyboard_Buffer_Size;
    if (Key.bKey_Status == 1) return Key.bKey_Code;
  }
}

void clear_buffer() {
  convert_keys();
  wKeyboard_Buffer_Head = 0;
  wKeyboard_Buffer_Tail = 0;
  wKeyboard_Buffer_Size = 0;
}

BYTE wait_for_key(BYTE bKey_Code) {
  clear_buffer();
  if (bKey_Code == 0) return get_key();
  while (get_key() != bKey_Code) {
  }
  return bKey_Code;
}

BOOL escape_pressed() {
  if (!blEscape_Pressed) return 0;
  blEscape_Pressed = 0;
  return 1;
}

void wait_for_escape() {
  while (!blEscape_Pressed) idle();
  blEscape_Pressed = 0;
}

// ---------------------------------------------------------------------------
// Program start, end and fatal errors.

namespace {

const char* const kMemory_Message = "Error allocating memory - Free up some RAM and try again\n\n";
const char* const kSignature = "Morlevan v1.1 - sinus bobs editor\n";

// What both fatal routines do before printing: about a second with the last
// picture still shown, then timer and keyboard handed back and text mode set.
// The wait needs the retrace timer; outside the span in which it runs there is
// no tick to wait for, and the routine goes on at once.
void shut_down_for_fatal_error() {
  hold_stop_requests();
  if (timer_installed()) wait_for_retrace(70);
  disable_retrace_timer();
  disable_keyboard_handler();
  REGS Regs;
  Regs.ax = 0x0003;
  int86(0x10, &Regs, &Regs);
}

}  // namespace

void init_program() {
  wNumber_Of_Processes = 0;
  clear_buffer();
  enable_retrace_timer();
  enable_keyboard_handler();
  blEscape_Pressed = 0;
  std::set_new_handler(new_error_handler);
}

void exit_program() {
  disable_retrace_timer();
  convert_keys();
  disable_keyboard_handler();
}

void terminate_program(const char* szError) {
  shut_down_for_fatal_error();
  std::printf("%s\n", szError);
  std::fflush(stdout);
  dos_exit(1);
}

void new_error_handler() {
  shut_down_for_fatal_error();
  std::fputs(kMemory_Message, stdout);
  std::fputs(kSignature, stdout);
  std::fflush(stdout);
  dos_exit(1);
}
