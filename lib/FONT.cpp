// FONT: the font object, its file reader and writer, and the character and
// string operations over the FONTX routines.
#include "lib/FONT.h"

#include "lib/STD.h"

namespace {

// The reader takes the packed glyphs in blocks of at most this many bytes.
constexpr WORD READ_BLOCK_SIZE = 64000;
// The writer gathers packets in a buffer of this size.
constexpr WORD WRITE_BUFFER_SIZE = 16000;
constexpr WORD MAX_RUN = 128;
constexpr BYTE NO_OPERATION = 0x80;

// The index of a character's glyph, or -1 when it has none.
int16_t CHAR_INDEX(char c) {
  int16_t iIndex = static_cast<int16_t>(static_cast<signed char>(c) - FIRST_CHAR);
  return iIndex >= 0 && iIndex < static_cast<int16_t>(NUMBER_OF_CHARS) ? iIndex : -1;
}

WORD GLYPH_SIZE(const font* lpFont, WORD wIndex) {
  return static_cast<WORD>(lpFont->lpFont_Width[wIndex] * lpFont->bFont_Height);
}

void RELEASE_FONT(font* lpFont) {
  if (lpFont->lpFont_Data != nullptr) {
    for (WORD w = 0; w < NUMBER_OF_CHARS; ++w) delete[] lpFont->lpFont_Data[w];
    delete[] lpFont->lpFont_Data;
    lpFont->lpFont_Data = nullptr;
  }
  delete[] lpFont->lpFont_Width;
  lpFont->lpFont_Width = nullptr;
}

// The packed stream as the reader walks it: the block in the buffer, how much
// of it the last read filled, and the next byte to take.
struct packed_stream {
  int16_t iHandle;
  BYTE* lpBuffer;
  WORD wBlock_Size;
  WORD wBytes_Read;
  WORD wBuffer_Pos;
};

// Reads the next block. A failed read counts as one that found nothing, so
// only bytes that were read are ever taken.
void READ_BLOCK(packed_stream* lpStream) {
  WORD wRead = read_file(lpStream->iHandle, lpStream->lpBuffer, lpStream->wBlock_Size);
  lpStream->wBytes_Read = wRead > lpStream->wBlock_Size ? 0 : wRead;
  lpStream->wBuffer_Pos = 0;
}

// Takes one byte; false when the stream has ended. The next block is read as
// soon as the last byte of the current one has been taken.
BOOL TAKE_BYTE(packed_stream* lpStream, BYTE* bByte) {
  if (lpStream->wBuffer_Pos >= lpStream->wBytes_Read) return 0;
  *bByte = lpStream->lpBuffer[lpStream->wBuffer_Pos++];
  if (lpStream->wBuffer_Pos == lpStream->wBytes_Read) READ_BLOCK(lpStream);
  return 1;
}

// Unpacks one glyph of wChar_Size bytes; false when the stream ends early or
// a run would pass the end of the glyph. *wData_Pos is then the number of
// bytes filled, and nothing beyond the glyph has been written.
BOOL UNPACK_GLYPH(packed_stream* lpStream, BYTE* lpGlyph, WORD wChar_Size, WORD* wData_Pos) {
  while (*wData_Pos < wChar_Size) {
    const WORD wRoom = static_cast<WORD>(wChar_Size - *wData_Pos);
    BYTE bControl;
    if (!TAKE_BYTE(lpStream, &bControl)) return 0;
    if (bControl == NO_OPERATION) continue;
    const int8_t cId = static_cast<int8_t>(bControl);
    if (cId < 0) {
      const WORD wCount = static_cast<WORD>(-cId + 1);
      BYTE bData;
      if (wCount > wRoom || !TAKE_BYTE(lpStream, &bData)) return 0;
      fill_bytes(lpGlyph + *wData_Pos, bData, wCount);
      *wData_Pos = static_cast<WORD>(*wData_Pos + wCount);
    } else {
      WORD n = static_cast<WORD>(cId + 1);
      if (n > wRoom) return 0;
      // A run that reaches the end of the block: its first part is the rest
      // of this block, the remainder starts the next.
      if (lpStream->wBuffer_Pos + n >= lpStream->wBytes_Read) {
        const WORD bCount = static_cast<WORD>(lpStream->wBytes_Read - lpStream->wBuffer_Pos);
        copy_bytes(lpGlyph + *wData_Pos, lpStream->lpBuffer + lpStream->wBuffer_Pos,
                   static_cast<int16_t>(bCount));
        *wData_Pos = static_cast<WORD>(*wData_Pos + bCount);
        n = static_cast<WORD>(n - bCount);
        READ_BLOCK(lpStream);
        if (n > lpStream->wBytes_Read) return 0;
      }
      copy_bytes(lpGlyph + *wData_Pos, lpStream->lpBuffer + lpStream->wBuffer_Pos,
                 static_cast<int16_t>(n));
      lpStream->wBuffer_Pos = static_cast<WORD>(lpStream->wBuffer_Pos + n);
      *wData_Pos = static_cast<WORD>(*wData_Pos + n);
    }
  }
  return 1;
}

// The writer's side: packets gathered in the buffer, written out before one
// would not fit. A write that moves fewer bytes than asked ends the program.
struct packet_buffer {
  int16_t iHandle;
  BYTE* lpBuffer;
  WORD wBuffer_Pos;
};

[[noreturn]] void WRITE_FAILED(packet_buffer* lpOut) {
  delete[] lpOut->lpBuffer;
  close_file(lpOut->iHandle);
  terminate_program("Unable to write FONT file");
}

void WRITE_OR_FAIL(packet_buffer* lpOut, const void* lpData, WORD wCount) {
  if (write_file(lpOut->iHandle, lpData, wCount) != wCount) WRITE_FAILED(lpOut);
}

void FLUSH(packet_buffer* lpOut) {
  WRITE_OR_FAIL(lpOut, lpOut->lpBuffer, lpOut->wBuffer_Pos);
  lpOut->wBuffer_Pos = 0;
}

// Appends a control byte and wCount data bytes, making room first.
void APPEND_PACKET(packet_buffer* lpOut, BYTE bControl, const BYTE* lpData, WORD wCount) {
  if (lpOut->wBuffer_Pos + 1 + wCount > WRITE_BUFFER_SIZE) FLUSH(lpOut);
  lpOut->lpBuffer[lpOut->wBuffer_Pos++] = bControl;
  copy_bytes(lpOut->lpBuffer + lpOut->wBuffer_Pos, lpData, static_cast<int16_t>(wCount));
  lpOut->wBuffer_Pos = static_cast<WORD>(lpOut->wBuffer_Pos + wCount);
}

// Packs one glyph: literal runs of up to 128 bytes that end where three equal
// bytes begin, and repeat runs of 3 to 128 equal bytes.
void PACK_GLYPH(packet_buffer* lpOut, const BYTE* d, WORD wChar_Size) {
  WORD wData_Pos = 0;
  while (wData_Pos < wChar_Size) {
    WORD wOld_Data_Pos = wData_Pos;
    while (wData_Pos < wChar_Size && wData_Pos - wOld_Data_Pos < MAX_RUN &&
           !(wData_Pos + 2 < wChar_Size && d[wData_Pos] == d[wData_Pos + 1] &&
             d[wData_Pos] == d[wData_Pos + 2])) {
      ++wData_Pos;
    }
    const WORD wLiteral = static_cast<WORD>(wData_Pos - wOld_Data_Pos);
    if (wLiteral >= 1) {
      APPEND_PACKET(lpOut, static_cast<BYTE>(wLiteral - 1), d + wOld_Data_Pos, wLiteral);
    }
    if (wData_Pos == wChar_Size) break;
    if (wLiteral == MAX_RUN) continue;

    wOld_Data_Pos = wData_Pos;
    while (wData_Pos < wChar_Size && wData_Pos - wOld_Data_Pos < MAX_RUN &&
           d[wData_Pos] == d[wOld_Data_Pos]) {
      ++wData_Pos;
    }
    const WORD wRepeat = static_cast<WORD>(wData_Pos - wOld_Data_Pos);
    APPEND_PACKET(lpOut, static_cast<BYTE>(1 - wRepeat), d + wOld_Data_Pos, 1);
  }
}

}  // namespace

font::font(const char* _szFilename) : lpFont_Data(nullptr), lpFont_Width(nullptr), bFont_Height(0) {
  WORD w = 0;
  for (; w < MAX_FILENAME && _szFilename[w] != 0; ++w) szFilename[w] = _szFilename[w];
  szFilename[w] = 0;
}

font::~font() {
  RELEASE_FONT(this);
}

void font::load() {
  packed_stream Stream;
  Stream.iHandle = open_file(szFilename);
  if (Stream.iHandle == -1) terminate_program("Unable to open FONT file");
  // A second load replaces the font read by the first.
  RELEASE_FONT(this);

  // Header: what a short or failed read leaves out counts as 0.
  if (read_file(Stream.iHandle, &bFont_Height, 1) != 1) bFont_Height = 0;
  lpFont_Width = new BYTE[NUMBER_OF_CHARS];
  WORD wWidths = read_file(Stream.iHandle, lpFont_Width, NUMBER_OF_CHARS);
  if (wWidths > NUMBER_OF_CHARS) wWidths = 0;
  fill_bytes(lpFont_Width + wWidths, 0, static_cast<WORD>(NUMBER_OF_CHARS - wWidths));

  lpFont_Data = new BYTE*[NUMBER_OF_CHARS];
  for (WORD w = 0; w < NUMBER_OF_CHARS; ++w) lpFont_Data[w] = new BYTE[GLYPH_SIZE(this, w)];

  // The packed data: everything after the header.
  const DWORD dwSize = file_size(Stream.iHandle);
  const DWORD dwPosition = seek_file(Stream.iHandle, 0, 1);
  const DWORD dwLength = dwPosition > dwSize ? 0 : dwSize - dwPosition;
  Stream.wBlock_Size = dwLength > READ_BLOCK_SIZE ? READ_BLOCK_SIZE : static_cast<WORD>(dwLength);
  Stream.lpBuffer = new BYTE[Stream.wBlock_Size];
  READ_BLOCK(&Stream);

  // Once the stream fails, the rest of the font is filled with 0.
  BOOL blIntact = 1;
  for (WORD w = 0; w < NUMBER_OF_CHARS; ++w) {
    const WORD wChar_Size = GLYPH_SIZE(this, w);
    WORD wData_Pos = 0;
    if (blIntact) blIntact = UNPACK_GLYPH(&Stream, lpFont_Data[w], wChar_Size, &wData_Pos);
    if (wData_Pos < wChar_Size) {
      fill_bytes(lpFont_Data[w] + wData_Pos, 0, static_cast<WORD>(wChar_Size - wData_Pos));
    }
  }

  delete[] Stream.lpBuffer;
  close_file(Stream.iHandle);
}

void font::save() {
  packet_buffer Out;
  Out.iHandle = create_file(szFilename);
  if (Out.iHandle == -1) terminate_program("Unable to create FONT file");
  Out.lpBuffer = nullptr;
  Out.wBuffer_Pos = 0;

  // An empty font is written as one of 95 glyphs of width 0.
  BYTE lpNo_Widths[NUMBER_OF_CHARS] = {};
  const BYTE* lpWidths = lpFont_Width != nullptr ? lpFont_Width : lpNo_Widths;
  WRITE_OR_FAIL(&Out, &bFont_Height, 1);
  WRITE_OR_FAIL(&Out, lpWidths, NUMBER_OF_CHARS);

  Out.lpBuffer = new BYTE[WRITE_BUFFER_SIZE];
  for (WORD w = 0; w < NUMBER_OF_CHARS && lpFont_Data != nullptr; ++w) {
    const WORD wChar_Size = GLYPH_SIZE(this, w);
    PACK_GLYPH(&Out, lpFont_Data[w], wChar_Size);
    // Written out when the next glyph might not fit; the signed test also
    // covers glyphs whose doubled size exceeds the buffer.
    if (static_cast<int32_t>(Out.wBuffer_Pos) >
        static_cast<int32_t>(WRITE_BUFFER_SIZE) - 2 * static_cast<int32_t>(wChar_Size)) {
      FLUSH(&Out);
    }
  }
  FLUSH(&Out);
  delete[] Out.lpBuffer;
  close_file(Out.iHandle);
}

void font::set_start_color(BYTE bColor) {
  if (lpFont_Data == nullptr) return;
  for (WORD w = 0; w < NUMBER_OF_CHARS; ++w) {
    BYTE* lpGlyph = lpFont_Data[w];
    const WORD wChar_Size = GLYPH_SIZE(this, w);
    for (WORD j = 0; j < wChar_Size; ++j) {
      if (lpGlyph[j] != 0) lpGlyph[j] = static_cast<BYTE>(lpGlyph[j] + bColor);
    }
  }
}

void font::write_char(WORD x, WORD y, char c) {
  const int16_t iIndex = CHAR_INDEX(c);
  if (iIndex < 0 || lpFont_Data == nullptr) return;
  draw_char(x, y, lpFont_Width[iIndex], bFont_Height, lpFont_Data[iIndex]);
}

void font::write_char_xline(WORD x, WORD y, char c, BYTE bLine_Number) {
  const int16_t iIndex = CHAR_INDEX(c);
  if (iIndex < 0 || lpFont_Data == nullptr) return;
  draw_char_xline(x, y, lpFont_Width[iIndex], bFont_Height, bLine_Number, lpFont_Data[iIndex]);
}

void font::write_char_yline(WORD x, WORD y, char c, BYTE bLine_Number) {
  const int16_t iIndex = CHAR_INDEX(c);
  if (iIndex < 0 || lpFont_Data == nullptr) return;
  draw_char_yline(x, y, lpFont_Width[iIndex], bFont_Height, bLine_Number, lpFont_Data[iIndex]);
}

WORD font::string_width(const char* szString) {
  if (lpFont_Width == nullptr) return 0;
  return ::string_width(szString, lpFont_Width);
}

void font::write_xline(WORD x, WORD y, BYTE bLine_Number, const char* szString) {
  if (lpFont_Data == nullptr) return;
  WORD xCur = x;
  for (const char* lpChar = szString; *lpChar != 0; ++lpChar) {
    const int16_t iIndex = CHAR_INDEX(*lpChar);
    if (iIndex < 0) continue;
    const WORD wChar_Width = lpFont_Width[iIndex];
    draw_char_xline(xCur, y, wChar_Width, bFont_Height, bLine_Number, lpFont_Data[iIndex]);
    xCur = static_cast<WORD>(xCur + wChar_Width);
  }
}

void font::write(WORD x, WORD y, const char* szString) {
  if (lpFont_Data == nullptr) return;
  WORD xCur = x;
  for (const char* lpChar = szString; *lpChar != 0; ++lpChar) {
    const int16_t iIndex = CHAR_INDEX(*lpChar);
    if (iIndex < 0) continue;
    write_char(xCur, y, *lpChar);
    xCur = static_cast<WORD>(xCur + lpFont_Width[iIndex]);
  }
}

void font::write_centered(WORD x, WORD y, const char* szString) {
  write(static_cast<WORD>(x - string_width(szString) / 2), y, szString);
}
